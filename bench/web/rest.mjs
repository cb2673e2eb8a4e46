// Each page alone in a fresh headless Chromium, from its first frame until
// the wave comes to rest: the first frame that draws set 3906 of the
// surface's heights (set 0 is the surface at the start; each of the wave
// steps 1 to 3906 changes it, 3907 sets in all). A frame's set is the
// vertex buffer as the frame's draws find it, whatever partial uploads
// made it (the mesh's first frame uploads in parts before its full
// upload), and a new set is one that differs from the last frame's. How
// long that took, the frames drawn, and the share of the wall time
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
const restSet = 3906;
const limit = 600;  // seconds: only a guard against a page that never gets there
const load = () => readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');

const server = await serve(root);
try {
  for (const variant of variants) {
    const browser = await launch();
    try {
      const page = await browser.newPage();
      await page.evaluateOnNewDocument(rest => {
        const r = window.__rest = {set: -1, frames: [], restAt: 0};
        let vertices = null, changed = false;
        for (const proto of [WebGLRenderingContext.prototype, WebGL2RenderingContext.prototype]) {
          const bufferData = proto.bufferData, bufferSubData = proto.bufferSubData, fenceSync = proto.fenceSync;
          const flush = proto.flush;
          proto.bufferData = function(target, data) {
            if (target === this.ARRAY_BUFFER && ArrayBuffer.isView(data)) {
              const bytes = new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
              changed = changed || !vertices || vertices.length !== bytes.length || !bytes.every((b, i) => b === vertices[i]);
              vertices = bytes.slice();
            }
            return bufferData.apply(this, arguments);
          };
          proto.bufferSubData = function(target, offset, data) {
            if (target === this.ARRAY_BUFFER && vertices && ArrayBuffer.isView(data) &&
                offset + data.byteLength <= vertices.length) {
              const bytes = new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
              for (let i = 0; i < bytes.length && !changed; ++i) changed = bytes[i] !== vertices[offset + i];
              vertices.set(bytes, offset);
            }
            return bufferSubData.apply(this, arguments);
          };
          // A frame ends with its flush: the set it drew.
          proto.flush = function() {
            if (changed) {
              changed = false;
              if (++r.set === rest && !r.restAt) r.restAt = performance.now();
            }
            return flush.apply(this, arguments);
          };
          if (fenceSync) {
            proto.fenceSync = function() { if (!r.restAt) r.frames.push(performance.now()); return fenceSync.apply(this, arguments); };
          }
        }
      }, restSet);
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
