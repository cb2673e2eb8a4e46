// Each page alone in a fresh headless Chromium, from its first frame until
// the wave comes to rest (its 3906th vertex upload: the surface at the
// start, then one upload after each of the 3905 wave steps that change
// it): how long that took, the frames drawn, and the share of the wall time
// that lay in gaps of over 100 ms between frames (a frame ends with a
// fence; the page makes one after each frame).
//
//   node bench/web/rest.mjs BUILD-WEB [points|mesh]...
import {readFileSync} from 'node:fs';
import {launch, serve, sleep} from '../../tests/web/browser.mjs';

const [root, ...wanted] = process.argv.slice(2);
if (!root) {
  console.error('usage: node rest.mjs BUILD-WEB [points|mesh]...');
  process.exit(2);
}
const variants = wanted.length ? wanted : ['points', 'mesh'];
const restUpload = 3906;
const limit = 600;  // seconds: only a guard against a page that never gets there
const load = () => readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');

const server = await serve(root);
try {
  for (const variant of variants) {
    const browser = await launch();
    try {
      const page = await browser.newPage();
      await page.evaluateOnNewDocument(rest => {
        const r = window.__rest = {uploads: 0, frames: [], restAt: 0};
        for (const proto of [WebGLRenderingContext.prototype, WebGL2RenderingContext.prototype]) {
          const bufferData = proto.bufferData, bufferSubData = proto.bufferSubData, fenceSync = proto.fenceSync;
          const count = target => {
            if (target === 0x8892 && ++r.uploads === rest) r.restAt = performance.now();  // ARRAY_BUFFER
          };
          proto.bufferData = function(target) { count(target); return bufferData.apply(this, arguments); };
          proto.bufferSubData = function(target) { count(target); return bufferSubData.apply(this, arguments); };
          if (fenceSync) {
            proto.fenceSync = function() { if (!r.restAt) r.frames.push(performance.now()); return fenceSync.apply(this, arguments); };
          }
        }
      }, restUpload);
      const loadBefore = load();
      await page.goto(`${server.url}app/tolvane-${variant}.html`);
      await page.waitForFunction(() => window.__rest.restAt > 0, {timeout: limit * 1000, polling: 1000});
      const result = await page.evaluate(() => {
        const r = window.__rest, f = r.frames;
        let gaps = 0, longest = 0;
        for (let i = 1; i < f.length; ++i) {
          const gap = f[i] - f[i - 1];
          if (gap > 100) gaps += gap;
          longest = Math.max(longest, gap);
        }
        const wall = r.restAt - f[0];
        return {seconds: wall / 1000, frames: f.length, gapShare: gaps / wall, longest};
      });
      console.log(`tolvane-${variant}: rest ${result.seconds.toFixed(1)} s after its first frame, ` +
                  `${result.frames} frames (${(result.frames / result.seconds).toFixed(0)} a second), ` +
                  `${(100 * result.gapShare).toFixed(2)} % of the time in gaps over 100 ms, longest gap ` +
                  `${result.longest.toFixed(0)} ms; load average ${loadBefore} before, ${load()} after`);
    } finally {
      await browser.close();
    }
    await sleep(500);
  }
} finally {
  await server.close();
}
