// How soon each page draws its first frame against its bare twin
// (bare.cpp): from the navigation's start to the first draw call, each run
// one page alone in a fresh headless Chromium, A B B A in every round (page,
// twin, twin, page), the median of the runs of each; then the twin against
// itself the same way, the control. Where the page's time goes: when its
// .js and .wasm had arrived, when the wasm module was compiled and
// instantiated, when the program's main started, when it made its WebGL
// context, and its first draw.
//
//   node bench/web/startup.mjs BUILD-WEB [RUNS] [points|mesh]...   (RUNS of each side, default 10)
import {readFileSync} from 'node:fs';
import {launch, serve} from '../../tests/web/browser.mjs';

const [root, runs = '10', ...wanted] = process.argv.slice(2);
if (!root) {
  console.error('usage: node startup.mjs BUILD-WEB [RUNS] [points|mesh]...');
  process.exit(2);
}
const server = await serve(root);

// Marks in the page's own time (performance.now(), 0 at the navigation's
// start).
const marks = () => {
  const m = window.__startup = {};
  const at = name => { if (!(name in m)) m[name] = performance.now(); };
  for (const name of ['instantiate', 'instantiateStreaming', 'compile', 'compileStreaming']) {
    const original = WebAssembly[name];
    if (!original) continue;
    WebAssembly[name] = function() {
      at('wasm start');
      return original.apply(this, arguments).then(result => { at('wasm ready'); return result; });
    };
  }
  // The runtime is ready (the module instantiated, its constructors run)
  // when the program's main is about to start.
  let module;
  Object.defineProperty(window, 'Module', {configurable: true, get: () => module, set: value => {
    if (value && !value.__marked) {
      const ready = value.onRuntimeInitialized;
      value.onRuntimeInitialized = function() { at('main'); return ready && ready.apply(this, arguments); };
      value.__marked = true;
    }
    module = value;
  }});
  const getContext = HTMLCanvasElement.prototype.getContext;
  HTMLCanvasElement.prototype.getContext = function(type) {
    if (/webgl/.test(type)) at('context');
    return getContext.apply(this, arguments);
  };
  for (const proto of [WebGLRenderingContext.prototype, WebGL2RenderingContext.prototype]) {
    const drawElements = proto.drawElements;
    proto.drawElements = function() { at('first draw'); return drawElements.apply(this, arguments); };
  }
};

async function run(url) {
  const browser = await launch({width: 800, height: 600});
  try {
    const page = await browser.newPage();
    await page.evaluateOnNewDocument(marks);
    await page.goto(url);
    await page.waitForFunction(() => 'first draw' in window.__startup, {timeout: 60000, polling: 20});
    return await page.evaluate(() => {
      const m = {...window.__startup};
      for (const entry of performance.getEntriesByType('resource')) {
        if (/\.js$/.test(entry.name)) m['js arrived'] = entry.responseEnd;
        if (/\.wasm$/.test(entry.name)) m['wasm arrived'] = entry.responseEnd;
      }
      const nav = performance.getEntriesByType('navigation')[0];
      if (nav) m['html arrived'] = nav.responseEnd;
      return m;
    });
  } finally {
    await browser.close();
  }
}

const load = () => readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');
const median = values => {
  const sorted = [...values].sort((a, b) => a - b), n = sorted.length;
  return n % 2 ? sorted[(n - 1) / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
};
const order = ['html arrived', 'js arrived', 'wasm start', 'wasm arrived', 'wasm ready', 'main', 'context', 'first draw'];
const summary = list => order.filter(k => list.some(m => k in m))
                             .map(k => `${k} ${median(list.filter(m => k in m).map(m => m[k])).toFixed(1)}`).join(', ');
try {
  console.log(`load average at the start: ${load()}`);
  for (const variant of wanted.length ? wanted : ['points', 'mesh']) {
    const pageUrl = `${server.url}app/tolvane-${variant}.html`, twinUrl = `${server.url}bench/web/tolvane-bare-${variant}.html`;
    for (const [what, a, b] of [['page / twin', pageUrl, twinUrl], ['twin / twin', twinUrl, twinUrl]]) {
      const as = [], bs = [];
      for (let round = 0; round < Math.ceil(Number(runs) / 2); ++round) {
        as.push(await run(a));
        bs.push(await run(b), await run(b));
        as.push(await run(a));
      }
      const ma = median(as.map(m => m['first draw'])), mb = median(bs.map(m => m['first draw']));
      console.log(`tolvane-${variant} ${what}: first draw ${ma.toFixed(1)} ms against ${mb.toFixed(1)} ms after the ` +
                  `navigation's start, ratio ${(ma / mb).toFixed(2)} (medians of ${as.length} and ${bs.length} runs)`);
      console.log(`  A (ms): ${summary(as)}`);
      console.log(`  B (ms): ${summary(bs)}`);
    }
  }
  console.log(`load average at the end: ${load()}`);
} finally {
  await server.close();
}
