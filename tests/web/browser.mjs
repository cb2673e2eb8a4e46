// What the browser tests and the web tools share: a browser started with a
// fresh profile and driven by puppeteer-core, and a static server for the
// pages on 127.0.0.1. Two engines, each Debian's:
//   - chromium: headless, with software WebGL (SwiftShader), over the
//     DevTools protocol;
//   - firefox: Firefox ESR over WebDriver BiDi, with a window on a private
//     Xvfb (a headless Firefox gives no WebGL here; on Xvfb it draws with
//     Mesa's llvmpipe).
// The engine is `engine` where given, else $TOLVANE_WEB_BROWSER (default
// chromium).
import {spawn, spawnSync} from 'node:child_process';
import {mkdtempSync, readdirSync, rmSync, readFileSync, statSync, existsSync} from 'node:fs';
import {createServer} from 'node:http';
import {tmpdir} from 'node:os';
import {join, extname, resolve, sep} from 'node:path';
import puppeteer from 'puppeteer-core';

export const engines = ['chromium', 'firefox'];
export function engineName() {
  const engine = process.env.TOLVANE_WEB_BROWSER || 'chromium';
  if (!engines.includes(engine)) throw new Error(`TOLVANE_WEB_BROWSER must be one of ${engines.join(', ')}, not ${engine}`);
  return engine;
}

function onPath(names) {
  for (const name of names) {
    const found = spawnSync('sh', ['-c', `command -v ${name}`], {encoding: 'utf8'});
    if (found.status === 0 && found.stdout.trim()) return found.stdout.trim();
  }
  return null;
}

// The Chromium to drive: $TOLVANE_CHROMIUM, else the first of Debian's on
// PATH.
export function chromiumPath() {
  if (process.env.TOLVANE_CHROMIUM) return process.env.TOLVANE_CHROMIUM;
  const found = onPath(['chromium-headless-shell', 'chromium']);
  if (found) return found;
  throw new Error('no Chromium found: install chromium-headless-shell (or chromium), or set TOLVANE_CHROMIUM');
}

// The Firefox to drive: $TOLVANE_FIREFOX, else Debian's firefox-esr.
export function firefoxPath() {
  if (process.env.TOLVANE_FIREFOX) return process.env.TOLVANE_FIREFOX;
  const found = onPath(['firefox-esr', 'firefox']);
  if (found) return found;
  throw new Error('no Firefox found: install firefox-esr (tools/bootstrap.sh does), or set TOLVANE_FIREFOX');
}

// One private Xvfb for this process's Firefox windows, on a display number
// it picks itself (-displayfd), stopped when the process ends.
let xvfb = null;
function display() {
  if (xvfb) return xvfb;
  xvfb = new Promise((done, fail) => {
    const server = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1600x1200x24', '-nolisten', 'tcp', '-noreset'],
                         {stdio: ['ignore', 'ignore', 'pipe', 'pipe']});
    let text = '', errors = '';
    server.stderr.on('data', chunk => { errors += chunk; });
    server.stdio[3].on('data', chunk => {
      text += chunk;
      if (/\n/.test(text)) done(`:${text.trim()}`);
    });
    server.on('exit', code => fail(new Error(`Xvfb ended (status ${code}) before it named its display: ${errors}`)));
    server.on('error', fail);
    server.unref();
    server.stdio[3].unref();
    server.stderr.unref();
    process.on('exit', () => { try { server.kill('SIGTERM'); } catch { /* gone */ } });
  });
  return xvfb;
}

// Starts the browser. `webgl: false` starts it without WebGL, `lang` sets
// the browser's language, `scale` its devicePixelRatio; `args` are extra
// command-line arguments for Chromium. Chromium runs headless with software
// WebGL (SwiftShader, as Mesa's llvmpipe on the desktop), nothing fetched
// in the background, and a profile of its own; its sandbox needs an
// ordinary user, so it is off only for root. Firefox gets a window on the
// private Xvfb and a profile of its own.
export async function launch({engine = engineName(), args = [], width = 800, height = 600, webgl = true, lang = null,
                              scale = 1} = {}) {
  const profile = mkdtempSync(join(process.env.TMPDIR || tmpdir(), `tolvane-${engine}-`));
  const defaultViewport = {width, height, deviceScaleFactor: scale};
  let browser;
  if (engine === 'firefox') {
    const prefs = {'webgl.disabled': !webgl, 'webgl.force-enabled': webgl, 'gfx.webrender.software': true,
                   'browser.shell.checkDefaultBrowser': false, 'datareporting.policy.dataSubmissionEnabled': false,
                   'toolkit.telemetry.reportingpolicy.firstRun': false, 'app.update.disabledForTesting': true};
    if (lang) prefs['intl.accept_languages'] = lang;
    browser = await puppeteer.launch({
      browser: 'firefox', executablePath: firefoxPath(), headless: false, userDataDir: profile,
      extraPrefsFirefox: prefs, defaultViewport, args: [`--width=${width + 40}`, `--height=${height + 160}`],
      env: {...process.env, DISPLAY: await display(), MOZ_CRASHREPORTER_DISABLE: '1'},
    });
  } else {
    const flags = [
      '--use-gl=swiftshader', '--enable-unsafe-swiftshader',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      '--disable-default-apps', '--disable-extensions', '--no-first-run', '--no-default-browser-check',
      '--metrics-recording-only', '--disable-breakpad', '--disable-domain-reliability',
      `--user-data-dir=${profile}`, `--window-size=${width},${height}`,
      ...(webgl ? [] : ['--disable-webgl', '--disable-3d-apis']),
      ...(lang ? [`--accept-lang=${lang}`] : []),
      ...args,
    ];
    if (process.getuid && process.getuid() === 0) flags.push('--no-sandbox');
    browser = await puppeteer.launch({
      executablePath: chromiumPath(), headless: true, args: flags, userDataDir: profile, defaultViewport,
    });
  }
  browser.engine = engine;
  const close = browser.close.bind(browser);
  browser.close = async () => {
    try { await close(); } finally { rmSync(profile, {recursive: true, force: true}); }
  };
  return browser;
}

// The browser's process that runs a page (Chromium's renderer, Firefox's
// web content process): of the processes below the browser's, those of
// that kind.
export const pageProcessKind = {chromium: /--type=renderer/, firefox: /-contentproc.*\btab\b/};

const types = {'.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.wasm': 'application/wasm',
               '.png': 'image/png', '.css': 'text/css'};

// Serves the files under `root` on 127.0.0.1 (port 0: any free one).
// Resolves to {url, close}.
export function serve(root, port = 0) {
  root = resolve(root);
  const server = createServer((request, response) => {
    const path = decodeURIComponent(new URL(request.url, 'http://x').pathname);
    let file = resolve(join(root, path));
    if (file !== root && !file.startsWith(root + sep)) {
      response.writeHead(403).end();
      return;
    }
    if (existsSync(file) && statSync(file).isDirectory()) file = join(file, 'index.html');
    if (!existsSync(file)) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, {'Content-Type': types[extname(file)] || 'application/octet-stream',
                             'Cache-Control': 'no-store'});
    response.end(readFileSync(file));
  });
  return new Promise((done, fail) => {
    server.on('error', fail);
    server.listen(port, '127.0.0.1', () => {
      done({url: `http://127.0.0.1:${server.address().port}/`,
            close: () => new Promise(closed => server.close(closed))});
    });
  });
}

export const sleep = ms => new Promise(done => setTimeout(done, ms));

const ticks = 100;  // USER_HZ: /proc's clock ticks per second on Linux

// The processes below `pid` (the browser's): {pid: {command, cpu}}, cpu
// being its CPU time so far in seconds (utime + stime of /proc/PID/stat).
export function processes(pid) {
  const children = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      const command = readFileSync(`/proc/${entry}/cmdline`, 'utf8').replace(/\0/g, ' ');
      children.set(Number(entry), {parent: Number(fields[1]), command,
                                   cpu: (Number(fields[11]) + Number(fields[12])) / ticks});
    } catch { /* the process has gone */ }
  }
  const result = {};
  const walk = p => {
    for (const [child, info] of children) {
      if (info.parent === p) { result[child] = {command: info.command, cpu: info.cpu}; walk(child); }
    }
  };
  walk(pid);
  return result;
}

// The CPU seconds that the page's process (of those of `kind`, the one
// whose time grew most) and the processes of `other` took between two
// readings of processes().
export function cpuBetween(before, after, kind, other = null) {
  const grew = pattern => Object.keys(after).filter(p => pattern.test(after[p].command) && before[p])
                                            .map(p => after[p].cpu - before[p].cpu);
  const pages = grew(kind);
  return {page: Math.max(0, ...pages), found: pages.length, other: other ? grew(other).reduce((a, b) => a + b, 0) : 0};
}
