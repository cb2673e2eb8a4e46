// What the browser tests and the web tools share: Debian's Chromium started
// headless with a fresh profile, driven over the DevTools protocol
// (puppeteer-core), and a static server for the pages on 127.0.0.1.
import {spawnSync} from 'node:child_process';
import {mkdtempSync, rmSync, readFileSync, statSync, existsSync} from 'node:fs';
import {createServer} from 'node:http';
import {tmpdir} from 'node:os';
import {join, extname, resolve, sep} from 'node:path';
import puppeteer from 'puppeteer-core';

// The Chromium to drive: $TOLVANE_CHROMIUM, else the first of Debian's on
// PATH.
export function chromiumPath() {
  if (process.env.TOLVANE_CHROMIUM) return process.env.TOLVANE_CHROMIUM;
  for (const name of ['chromium-headless-shell', 'chromium']) {
    const found = spawnSync('sh', ['-c', `command -v ${name}`], {encoding: 'utf8'});
    if (found.status === 0 && found.stdout.trim()) return found.stdout.trim();
  }
  throw new Error('no Chromium found: install chromium-headless-shell (or chromium), or set TOLVANE_CHROMIUM');
}

// Starts the browser. `args` come on top of the usual ones: software WebGL
// (SwiftShader, as Mesa's llvmpipe on the desktop), nothing fetched in the
// background, a profile of its own; the sandbox needs an ordinary user, so
// it is off only for root.
export async function launch({args = [], width = 800, height = 600} = {}) {
  const profile = mkdtempSync(join(process.env.TMPDIR || tmpdir(), 'tolvane-chromium-'));
  const flags = [
    '--use-gl=swiftshader', '--enable-unsafe-swiftshader',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    '--disable-default-apps', '--disable-extensions', '--no-first-run', '--no-default-browser-check',
    '--metrics-recording-only', '--disable-breakpad', '--disable-domain-reliability',
    `--user-data-dir=${profile}`, `--window-size=${width},${height}`,
    ...args,
  ];
  if (process.getuid && process.getuid() === 0) flags.push('--no-sandbox');
  const browser = await puppeteer.launch({
    executablePath: chromiumPath(), headless: true, args: flags, userDataDir: profile,
    defaultViewport: {width, height},
  });
  const close = browser.close.bind(browser);
  browser.close = async () => {
    try { await close(); } finally { rmSync(profile, {recursive: true, force: true}); }
  };
  return browser;
}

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
