// The pages of both programs in a browser (Debian's headless Chromium, or
// Firefox ESR with a window on a private Xvfb: TOLVANE_WEB_BROWSER, see
// browser.mjs), as a user meets them: the caption, the hidden cursor, the heights handed to WebGL and the
// pictures against the desktop program's, the frames in flight, a resize by
// the grip (outside the client area) and by the browser window, the size
// bound, the close button, the German decimal comma, a browser without
// WebGL and a page opened hidden (the program's boxes, which wait for OK),
// a lost WebGL context, the pictures at pixel ratios 1.25, 2 and 3, the
// CPU a page without WebGL takes, and pages that cannot start (opened from a file, a
// .wasm or .js missing, truncated or corrupt), run with node's test runner:
//
//   TOLVANE_WEB_PAGES=build-web/app TOLVANE_WEB_NATIVE=DIR TOLVANE_WEB_ARTIFACTS=DIR \
//     [TOLVANE_WEB_BROWSER=chromium|firefox] node --test tests/web/page-tests.mjs
//
// TOLVANE_WEB_NATIVE holds the desktop programs' runs under Xvfb with
// tolvane-draw-dump (tools/web-checks.sh makes them): run-VARIANT/heights.bin
// and run-VARIANT/heights.bin.frame-K.ppm.
import {after, before, describe, test} from 'node:test';
import assert from 'node:assert/strict';
import {copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {dirname, join} from 'node:path';
import {fileURLToPath, pathToFileURL} from 'node:url';
import {cpuBetween, engineName, launch, pageProcessKind, processes, serve} from './browser.mjs';
import {compare, crop, fromGl, readPng, readPpm, whiteness, writePng} from './pictures.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const pages = process.env.TOLVANE_WEB_PAGES;
const native = process.env.TOLVANE_WEB_NATIVE;
// As the desktop tests' TOLVANE_SKIP_UNLESS_CI: without the desktop runs the
// comparison with them is skipped, except in CI (CI set and not empty),
// where it must run and so fails.
const nativeMissing = 'TOLVANE_WEB_NATIVE is not set (tools/web-checks.sh sets it)';
const skipUnlessCi = reason => !process.env.CI && reason;
const engine = engineName();
const artifacts = join(process.env.TOLVANE_WEB_ARTIFACTS || join(process.env.TMPDIR || '/tmp', 'tolvane-web-artifacts'),
                       engine);
if (!pages) throw new Error('TOLVANE_WEB_PAGES must name the folder of the pages (build-web/app)');
mkdirSync(artifacts, {recursive: true});
const recorder = readFileSync(join(here, 'recorder.js'), 'utf8');

// The wave steps whose pictures are compared: the surface at rest, the
// ripple on its way out, the whole surface moving.
const photographed = [0, 30, 60, 150];
// The sets of heights compared with the desktop program's, from the first.
const heightSets = 170;
// Lit pixels of one picture that the other has within one pixel: SwiftShader
// and llvmpipe both follow GL's rules for points and lines, but place the
// odd pixel of a line's end or of a line crossing a pixel's corner
// otherwise.
const nearEnough = 0.97;
// And the lit pixels' counts are within this share of each other.
const countsWithin = 0.03;

let server;
before(async () => { server = await serve(pages); });
after(async () => { await server.close(); });

// A browser (with WebGL or not, in language `lang`, at pixel ratio
// `scale`), the page of `variant` opened in it with the recorder and
// `setup` (scripts run before the page's own), and what the page logs.
async function open(variant, {webgl = true, lang = null, scale = 1, setup = [], wanted = [], maxSets = 0,
                              url = null} = {}) {
  const browser = await launch({webgl, lang, scale});
  const page = await browser.newPage();
  const log = [];
  page.on('console', message => log.push(message.text()));
  page.on('pageerror', error => log.push(`page error: ${error.message}`));
  await page.evaluateOnNewDocument(`${recorder}(${JSON.stringify(wanted)}, ${maxSets})`);
  for (const script of setup) await page.evaluateOnNewDocument(script);
  await page.goto(url || `${server.url}tolvane-${variant}.html`);
  return {browser, page, log};
}

const caption = page => page.$eval('.tw-window:not([hidden]) .tw-caption', e => e.textContent);
const recorded = (page, what) => page.evaluate(what => window.__tolvaneRecorder[what], what);

async function waitForTitle(page, pattern, ms = 8000) {
  await page.waitForFunction(source => new RegExp(source).test(document.title), {timeout: ms, polling: 50},
                             pattern.source);
  return page.title();
}

// Waits, up to `ms`, for `predicate` in the page; on time-out it returns, so
// that the assertions after it say what the page has instead.
async function settle(page, predicate, arg, ms = 20000) {
  try {
    await page.waitForFunction(predicate, {timeout: ms, polling: 50}, arg);
  } catch (error) {
    if (error.name !== 'TimeoutError') throw error;
  }
}

// Waits, up to `ms`, until the browser has run `n` animation frames in the
// page: turns that a page still drawing (or spinning) would have taken too.
// Counted by requestAnimationFrame alone, so the page's own timers and
// messages are not touched.
async function animationFrames(page, n, ms = 60000) {
  let timer;
  const bound = new Promise((_, fail) => {
    timer = setTimeout(() => fail(new Error(`fewer than ${n} animation frames in ${ms} ms`)), ms);
  });
  try {
    await Promise.race([bound, page.evaluate(n => new Promise(done => {
      let left = n;
      const step = () => (--left <= 0 ? done() : requestAnimationFrame(step));
      requestAnimationFrame(step);
    }), n)]);
  } finally {
    clearTimeout(timer);
  }
}

for (const variant of ['mesh', 'points']) {
  describe(`${engine}: tolvane-${variant} page`, () => {
    test('shows "Brellow", then the frame rate every two seconds, in its caption and the page title; the cursor is hidden over its 640x480 client area; one window in the page', async () => {
      const {browser, page, log} = await open(variant);
      try {
        await page.waitForSelector('.tw-window:not([hidden])', {timeout: 5000});
        const client = await page.$eval('.tw-window:not([hidden]) .tw-client', e => ({
          width: e.width, height: e.height, cssWidth: e.getBoundingClientRect().width,
          cssHeight: e.getBoundingClientRect().height, cursor: getComputedStyle(e).cursor}));
        assert.deepEqual(client, {width: 640, height: 480, cssWidth: 640, cssHeight: 480, cursor: 'none'});
        // The titles as the page set them, with its own clock (a busy
        // machine may keep this test from looking in time).
        await page.waitForFunction(() => window.__tolvaneRecorder.titles.filter(t => /^FPS: /.test(t[0])).length >= 2,
                                   {timeout: 12000, polling: 50});
        const titles = await recorded(page, 'titles');
        assert.equal(titles[0][0], 'Brellow', JSON.stringify(titles));
        const reports = titles.filter(t => /^FPS: /.test(t[0]));
        assert.equal(titles.length, 1 + reports.length, JSON.stringify(titles));
        for (const [text] of reports) {
          // The general format: at most 15 significant digits, '.' for an
          // English browser.
          assert.match(text, /^FPS: \d+(\.\d+)?$/);
          assert.ok(text.replace(/\D/g, '').replace(/^0+/, '').length <= 15, text);
        }
        // The program reads its tick count a moment before it sets the
        // caption, so the page's clock at the two titles may be a little
        // closer than the 2000 ms between the ticks (1999.3 ms was seen).
        const interval = reports[1][1] - reports[0][1];
        assert.ok(interval > 1950 && interval < 4000, `the next report came after ${interval} ms`);
        assert.equal(await caption(page), await page.title());
        assert.equal(await page.$$eval('.tw-box', boxes => boxes.length), 0, 'no message box');
        // One window in the page: the program's second form is never shown,
        // and the window made before the one with WebGL is gone, so neither
        // was made in it.
        assert.equal(await page.$$eval('.tw-window', windows => windows.length), 1, 'windows in the page');
        await page.screenshot({path: join(artifacts, `page-${variant}.png`)});
      } finally {
        await browser.close();
      }
      assert.deepEqual(log.filter(line => /error/i.test(line) && !/GL Driver Message/.test(line)), []);
    });

    test('hands WebGL the desktop program\'s heights, bit for bit, and draws the desktop program\'s pictures', {skip: !native && skipUnlessCi(nativeMissing)}, async () => {
      assert.ok(native, `${nativeMissing} (CI is set: this test must run here)`);
      const reference = readFileSync(join(native, `run-${variant}`, 'heights.bin'));
      const setBytes = 900 * 4;
      assert.ok(reference.length >= heightSets * setBytes, `the desktop run recorded ${reference.length / setBytes} sets`);
      const {browser, page} = await open(variant, {wanted: photographed, maxSets: heightSets});
      try {
        // Recording every vertex of every draw makes the page slow: the
        // mesh's 170 sets took 9-26 s in root's runs and over 60 s in some
        // of an ordinary user's (sandboxed) Chromium.
        await page.waitForFunction(n => window.__tolvaneRecorder.sets.length >= n, {timeout: 180000, polling: 100},
                                   heightSets);
        // Each photographed set's picture is read in the frame that draws it.
        await settle(page, wanted => wanted.every(k => k in window.__tolvaneRecorder.photos), photographed);
        const heights = Buffer.from(await page.evaluate(() => window.__tolvaneRecorder.heightsBase64()), 'base64');
        assert.equal(heights.length, heightSets * setBytes);
        for (let k = 0; k < heightSets; ++k) {
          const ours = heights.subarray(k * setBytes, (k + 1) * setBytes);
          const theirs = reference.subarray(k * setBytes, (k + 1) * setBytes);
          assert.ok(ours.equals(theirs), `set of heights ${k} differs from the desktop program's`);
        }
        for (const k of photographed) {
          const photo = await page.evaluate(k => window.__tolvaneRecorder.photoBase64(k), k);
          assert.ok(photo, `no frame drawn with set ${k}`);
          const ours = fromGl(photo.width, photo.height, Buffer.from(photo.rgba, 'base64'));
          const theirs = readPpm(join(native, `run-${variant}`, `heights.bin.frame-${k}.ppm`));
          writePng(join(artifacts, `frame-${variant}-${k}-page.png`), ours);
          writePng(join(artifacts, `frame-${variant}-${k}-desktop.png`), theirs);
          const result = compare(ours, theirs);
          writeFileSync(join(artifacts, `frame-${variant}-${k}.json`), JSON.stringify(result));
          const what = `set ${k}: ${JSON.stringify(result)}`;
          assert.ok(result.litA > 500 && result.litB > 500, `too little drawn, ${what}`);
          assert.ok(Math.abs(result.litA - result.litB) <= countsWithin * result.litB, `lit pixels differ, ${what}`);
          assert.ok(result.nearAinB >= nearEnough && result.nearBinA >= nearEnough, `pictures differ, ${what}`);
        }
      } finally {
        await browser.close();
      }
    });
  });
}

describe(`${engine}: tolvane-mesh page, the window`, () => {
  test('resizes by its grip and with the browser window when maximised: new viewport, projection and frame', async () => {
    const {browser, page} = await open('mesh', {maxSets: 1});
    try {
      await waitForTitle(page, /^FPS: /);
      const grip = await (await page.$('.tw-window:not([hidden]) .tw-grip')).boundingBox();
      // The grip lies in the frame, outside the client area: all 640 x 480
      // pixels of it are the program's.
      const client = await (await page.$('.tw-window:not([hidden]) .tw-client')).boundingBox();
      assert.ok(grip.y >= client.y + client.height || grip.x >= client.x + client.width,
                `the grip ${JSON.stringify(grip)} overlaps the client area ${JSON.stringify(client)}`);
      assert.equal(await page.evaluate((x, y) => document.elementFromPoint(x, y).className,
                                       client.x + client.width - 1, client.y + client.height - 1), "tw-client");
      const x = grip.x + grip.width / 2, y = grip.y + grip.height / 2;
      await page.mouse.move(x, y);
      await page.mouse.down();
      for (let i = 1; i <= 5; ++i) await page.mouse.move(x + 20 * i, y + 12 * i);
      await page.mouse.up();
      const size = () => page.$eval('.tw-window:not([hidden]) .tw-client', e => [e.width, e.height]);
      assert.deepEqual(await size(), [740, 540]);
      // OnResize set the viewport to the new size and drew with it, and the
      // frames after it keep it.
      await page.waitForFunction(() => {
        const r = window.__tolvaneRecorder, v = r.viewports[r.viewports.length - 1];
        return v && v[2] === 740 && v[3] === 540 && r.frames > v[4] + 5;
      }, {timeout: 5000, polling: 50});
      await page.click('.tw-window:not([hidden]) .tw-max');
      await page.setViewport({width: 1000, height: 700});
      await settle(page, () => {
        const frame = document.querySelector('.tw-window:not([hidden])'), canvas = frame.querySelector('.tw-client');
        const bar = frame.querySelector('.tw-bar').offsetHeight, r = window.__tolvaneRecorder;
        const v = r.viewports[r.viewports.length - 1];
        return canvas.width === innerWidth - 6 && canvas.height === innerHeight - bar - 6 &&
               v[2] === canvas.width && v[3] === canvas.height && r.frames > v[4];
      });
      const filled = await page.$eval('.tw-window:not([hidden])', frame => {
        const bar = frame.querySelector('.tw-bar').offsetHeight, canvas = frame.querySelector('.tw-client');
        return {canvas: [canvas.width, canvas.height], expected: [innerWidth - 6, innerHeight - bar - 6]};
      });
      assert.deepEqual(filled.canvas, filled.expected);
      const viewport = await page.evaluate(() => {
        const r = window.__tolvaneRecorder;
        return r.viewports[r.viewports.length - 1].slice(0, 4);
      });
      assert.deepEqual(viewport, [0, 0, ...filled.expected]);
      await page.screenshot({path: join(artifacts, 'page-mesh-maximised.png')});
    } finally {
      await browser.close();
    }
  });

  test('the close button ends the program: its windows go, it draws no more, and the page says it ended', async () => {
    const {browser, page} = await open('mesh', {maxSets: 1});
    try {
      await waitForTitle(page, /^FPS: /);
      await page.click('.tw-window:not([hidden]) .tw-close');
      await page.waitForSelector('#ended', {timeout: 5000});
      assert.equal(await page.$eval('#ended', e => e.textContent), 'tolvane-mesh has ended.');
      assert.equal(await page.title(), 'tolvane-mesh (ended)');
      // Both forms were destroyed: the main window and the hidden dialog.
      assert.equal(await page.$$eval('.tw-window', windows => windows.length), 0);
      const draws = await recorded(page, 'draws');
      await animationFrames(page, 30);
      assert.equal(await recorded(page, 'draws'), draws, 'it drew after the close');
      await page.screenshot({path: join(artifacts, 'page-mesh-ended.png')});
    } finally {
      await browser.close();
    }
  });
});

describe(`${engine}: tolvane-mesh page, the bounds`, () => {
  // The client area as the page has it, its drawing buffer, and the
  // viewport the program last set.
  const state = page => page.$eval('.tw-window:not([hidden]) .tw-client', canvas => {
    const r = window.__tolvaneRecorder, v = r.viewports[r.viewports.length - 1];
    return {client: [canvas.width, canvas.height], css: [canvas.getBoundingClientRect().width, canvas.getBoundingClientRect().height],
            viewport: v.slice(0, 4), frames: r.frames};
  });
  // Chromium takes a drag far past the viewport's edge, as a mouse pointer
  // captured by the grip goes on past the browser window. WebDriver BiDi
  // (Firefox) moves the pointer only within the viewport: there the drag
  // is made in strokes to the viewport's corner, each after scrolling the
  // grip to the viewport's top left (the page gets room to scroll past the
  // window), until it has gone as far or the window stops growing.
  async function drag(page, dx, dy) {
    const stroke = async (sx, sy) => {
      const grip = await (await page.$('.tw-window:not([hidden]) .tw-grip')).boundingBox();
      const x = grip.x + grip.width / 2, y = grip.y + grip.height / 2;
      await page.mouse.move(x, y);
      await page.mouse.down();
      for (let i = 1; i <= 4; ++i) await page.mouse.move(x + sx * i / 4, y + sy * i / 4);
      await page.mouse.up();
    };
    if (engine !== 'firefox') return stroke(dx, dy);
    await page.evaluate(() => { document.body.style.padding = '0 12000px 12000px 0'; });
    for (let done = [0, 0], strokes = 0; (done[0] < dx || done[1] < dy) && strokes < 40; ++strokes) {
      await page.$eval('.tw-window:not([hidden]) .tw-grip', g => {
        const box = g.getBoundingClientRect();
        window.scrollTo(scrollX + box.left - 20, scrollY + box.top - 20);
      });
      const grip = await (await page.$('.tw-window:not([hidden]) .tw-grip')).boundingBox();
      const view = await page.evaluate(() => [innerWidth, innerHeight]);
      const before = await page.$eval('.tw-window:not([hidden]) .tw-client', c => [c.clientWidth, c.clientHeight]);
      const sx = Math.max(0, Math.min(dx - done[0], Math.floor(view[0] - grip.x - grip.width / 2 - 20)));
      const sy = Math.max(0, Math.min(dy - done[1], Math.floor(view[1] - grip.y - grip.height / 2 - 20)));
      await stroke(sx, sy);
      done = [done[0] + sx, done[1] + sy];
      const after = await page.$eval('.tw-window:not([hidden]) .tw-client', c => [c.clientWidth, c.clientHeight]);
      if (after[0] === before[0] && after[1] === before[1]) break;
    }
  }

  // A context whose limits are 1000 x 700 (as a smaller GPU has them), and
  // the browser's own: a drag of 8000 px gives the largest client area the
  // context draws, its drawing buffer as large, and the program goes on.
  const limited = `for (const proto of [WebGLRenderingContext.prototype, WebGL2RenderingContext.prototype]) {
    const getParameter = proto.getParameter;
    proto.getParameter = function(name) {
      if (name === this.MAX_VIEWPORT_DIMS) return new Int32Array([1000, 700]);
      return getParameter.apply(this, arguments);
    };
  }`;
  for (const [what, setup] of [['limits of 1000 x 700', [limited]], ["the browser's own limits", []]]) {
    test(`a drag of the grip by 8000 px stops at what the context draws (${what})`, async () => {
      const {browser, page} = await open('mesh', {maxSets: 1, setup});
      try {
        await waitForTitle(page, /^FPS: /);
        await drag(page, 8000, 8000);
        const limits = await page.$eval('.tw-window:not([hidden]) .tw-client', canvas => {
          const gl = canvas.getContext('webgl2') || canvas.getContext('webgl');
          const dims = gl.getParameter(gl.MAX_VIEWPORT_DIMS);
          return {dims: [dims[0], dims[1]], buffer: [gl.drawingBufferWidth, gl.drawingBufferHeight],
                  renderbuffer: gl.getParameter(gl.MAX_RENDERBUFFER_SIZE)};
        });
        const after = await state(page);
        assert.ok(after.client[0] > 740 && after.client[1] > 540, `the drag did not resize: ${JSON.stringify(after)}`);
        assert.ok(after.client[0] <= Math.min(limits.dims[0], limits.renderbuffer) &&
                  after.client[1] <= Math.min(limits.dims[1], limits.renderbuffer), JSON.stringify({after, limits}));
        assert.deepEqual(limits.buffer, after.client, 'the drawing buffer is smaller than the client area');
        assert.deepEqual(after.css, after.client);
        if (setup.length) assert.deepEqual(after.client, [1000, 700]);
        // The program has its viewport at the new size and draws on.
        await page.waitForFunction(size => {
          const r = window.__tolvaneRecorder, v = r.viewports[r.viewports.length - 1];
          return v[2] === size[0] && v[3] === size[1] && r.frames > v[4] + 3;
        }, {timeout: 60000, polling: 100}, after.client);
      } finally {
        await browser.close();
      }
    });
  }
});

describe(`${engine}: the frames in flight`, () => {
  // The page's own answer of its fences taken away: every fence seems done
  // at once, so the page runs ahead of the GPU, as a page without the bound
  // does. The recorder's count must see that, or it could not fail.
  const runAhead = `{
    const proto = WebGL2RenderingContext.prototype;
    proto.clientWaitSync = function() { return this.ALREADY_SIGNALED; };
  }`;
  for (const variant of ['points', 'mesh']) {
    test(`tolvane-${variant}: a frame starts with at most one earlier frame not yet done by the GPU, so at most two are in flight`, async () => {
      const {browser, page} = await open(variant, {maxSets: 1});
      try {
        await page.waitForFunction(() => window.__tolvaneRecorder.frames >= 1500, {timeout: 120000, polling: 200});
        const {ahead, aheadSeen} = await page.evaluate(() => window.__tolvaneRecorder);
        assert.ok(ahead <= 1, `a frame started with ${ahead} frames not done: ${JSON.stringify(aheadSeen)}`);
      } finally {
        await browser.close();
      }
    });
  }
  test('tolvane-points made to run ahead (its fences always answer "done"): the count sees more in flight', async () => {
    const {browser, page} = await open('points', {maxSets: 1, setup: [runAhead]});
    try {
      await page.waitForFunction(() => window.__tolvaneRecorder.frames >= 1500, {timeout: 120000, polling: 200});
      const {ahead, aheadSeen} = await page.evaluate(() => window.__tolvaneRecorder);
      assert.ok(ahead > 2, `running ahead, a frame started with at most ${ahead} frames not done: ${JSON.stringify(aheadSeen)}`);
    } finally {
      await browser.close();
    }
  });
});

describe(`${engine}: tolvane-mesh page, a lost WebGL context`, () => {
  test('stops drawing and says so while the context is lost, then sets its GL state up again and draws on', async () => {
    // The page's turns while the context is lost: messages and timers.
    const turns = `window.__turns = 0;
      const post = MessagePort.prototype.postMessage;
      MessagePort.prototype.postMessage = function() { ++window.__turns; return post.apply(this, arguments); };
      const timer = window.setTimeout;
      window.setTimeout = function() { ++window.__turns; return timer.apply(this, arguments); };`;
    const {browser, page, log} = await open('mesh', {maxSets: 1, setup: [turns]});
    // The extension is taken while the context is there: a lost one gives none.
    const lose = what => page.$eval('.tw-window:not([hidden]) .tw-client', (canvas, what) => {
      window.__lose = window.__lose || canvas.getContext('webgl2').getExtension('WEBGL_lose_context');
      window.__lose[what]();
    }, what);
    const snap = async () => {
      await page.evaluate(() => { window.__tolvaneRecorder.snap = null; window.__tolvaneRecorder.snapNext = true; });
      await page.waitForFunction(() => window.__tolvaneRecorder.snap, {timeout: 20000, polling: 50});
      return page.evaluate(() => window.__tolvaneRecorder.snap);
    };
    try {
      await waitForTitle(page, /^FPS: /);
      const before = await snap();
      assert.ok(before.lit > 5000, `too little drawn before: ${JSON.stringify(before)}`);
      await lose('loseContext');
      await page.waitForSelector('.tw-window.tw-lost .tw-lost-note', {visible: true, timeout: 5000});
      await page.screenshot({path: join(artifacts, 'page-mesh-context-lost.png')});
      const lost = await page.evaluate(() => [window.__tolvaneRecorder.frames, window.__turns, document.title]);
      await animationFrames(page, 90);
      const still = await page.evaluate(() => [window.__tolvaneRecorder.frames, window.__turns, document.title]);
      assert.equal(still[0], lost[0], 'it drew while the context was lost');
      assert.ok(still[1] - lost[1] <= 2, `${still[1] - lost[1]} turns while the context was lost`);
      assert.equal(still[2], lost[2], 'the caption changed while nothing was drawn');
      await lose('restoreContext');
      await page.waitForSelector('.tw-window.tw-lost', {hidden: true, timeout: 5000});
      const after = await snap();
      // The wave has moved on meanwhile; the picture is the same grid, at
      // the viewport and camera it had.
      assert.deepEqual([after.width, after.height], [640, 480]);
      assert.ok(Math.abs(after.lit - before.lit) < 0.25 * before.lit, `drawn before ${before.lit}, after ${after.lit}`);
      const title = await page.title();
      await page.waitForFunction(previous => document.title !== previous && /^FPS: /.test(document.title),
                                 {timeout: 8000, polling: 50}, title);
      await page.screenshot({path: join(artifacts, 'page-mesh-context-restored.png')});
    } finally {
      await browser.close();
    }
    assert.deepEqual(log.filter(line => /error/i.test(line) && !/GL Driver Message/.test(line)), []);
  });
});

describe(`${engine}: a page that cannot start says why, in its window`, () => {
  const failure = async page => {
    await page.waitForSelector('.tw-failed', {timeout: 20000});
    return {text: await page.$eval('.tw-failed', e => e.textContent), title: await page.title()};
  };

  test('opened from a file: it must be served over HTTP, and how', async () => {
    const {browser, page} = await open('mesh', {url: pathToFileURL(join(pages, 'tolvane-mesh.html')).href});
    try {
      const {text, title} = await failure(page);
      assert.equal(title, 'tolvane-mesh (cannot start)');
      assert.match(text, /must be served over HTTP/);
      assert.match(text, /python3 -m http\.server/);
      assert.match(text, /tools\/web-run\.sh mesh/);
      await page.screenshot({path: join(artifacts, 'page-mesh-file.png')});
    } finally {
      await browser.close();
    }
  });

  const cut = bytes => bytes.subarray(0, Math.floor(bytes.length / 2));
  const garble = bytes => {
    const out = Buffer.from(bytes);
    out.fill(0xa5, Math.floor(out.length / 2), Math.floor(out.length / 2) + 64);
    return out;
  };
  for (const [file, what, change, expected] of [
    ['tolvane-mesh.wasm', 'missing', null, /tolvane-mesh\.wasm could not be loaded \(HTTP 404/],
    ['tolvane-mesh.wasm', 'truncated', cut, /tolvane-mesh\.wasm is damaged/],
    ['tolvane-mesh.wasm', 'corrupt', garble, /tolvane-mesh\.wasm is damaged/],
    ['tolvane-mesh.js', 'missing', null, /tolvane-mesh\.js could not be loaded \(HTTP 404/],
    ['tolvane-mesh.js', 'truncated', cut, /tolvane-mesh\.js is damaged/],
    ['tolvane-mesh.js', 'corrupt', garble, /tolvane-mesh\.js is damaged/],
  ]) {
    test(`${file} ${what}: a message naming it`, async () => {
      const dir = mkdtempSync(join(process.env.TMPDIR || tmpdir(), 'tolvane-broken-'));
      const broken = await (async () => {
        for (const name of ['tolvane-mesh.html', 'tolvane-mesh.js', 'tolvane-mesh.wasm']) {
          if (name !== file) copyFileSync(join(pages, name), join(dir, name));
          else if (change) writeFileSync(join(dir, name), change(readFileSync(join(pages, name))));
        }
        return serve(dir);
      })();
      const {browser, page} = await open('mesh', {url: `${broken.url}tolvane-mesh.html`});
      try {
        const {text, title} = await failure(page);
        assert.equal(title, 'tolvane-mesh (cannot start)');
        assert.match(text, expected);
        assert.equal(await page.$$eval('.tw-window', w => w.length), 0);
        await page.screenshot({path: join(artifacts, `page-mesh-${file.split('.')[1]}-${what}.png`)});
      } finally {
        await browser.close();
        await broken.close();
        rmSync(dir, {recursive: true, force: true});
      }
    });
  }
});

describe(`${engine}: the decimal separator of the browser's language`, () => {
  // The browser sets up its language data at the first Intl.NumberFormat
  // (10 to 20 ms of the page's one thread): the page asks for it only
  // once the program has drawn.
  const numberFormats = `{
    const NumberFormat = Intl.NumberFormat;
    Intl.NumberFormat = function() {
      if (window.__numberFormatAtDraw === undefined) window.__numberFormatAtDraw = window.__tolvaneRecorder.draws;
      return new NumberFormat(...arguments);
    };
    Intl.NumberFormat.prototype = NumberFormat.prototype;
  }`;
  for (const [lang, separator] of [['de-DE', ','], ['en-US', '.']]) {
    test(`${lang}: "${separator}", found after the first frame`, async () => {
      const {browser, page} = await open('points', {lang, setup: [numberFormats]});
      try {
        assert.equal(await page.evaluate(() => navigator.language), lang);
        await settle(page, () => /^FPS: \d+\D\d+$/.test(document.title));
        const title = await page.title();
        assert.match(title, /^FPS: \d+\D\d+$/, `titles: ${JSON.stringify(await recorded(page, 'titles'))}, ` +
                     `draws: ${await recorded(page, 'draws')}`);
        assert.equal(title.replace(/^FPS: \d+(\D)\d+$/, '$1'), separator, title);
        const atDraw = await page.evaluate(() => window.__numberFormatAtDraw);
        assert.ok(atDraw > 0, `the browser's number format was first made after ${atDraw} draw calls`);
      } finally {
        await browser.close();
      }
    });
  }
});

describe(`${engine}: the program's message boxes, modal in the page`, () => {
  // Each waits for OK before the program goes on: until then the window is
  // not shown and nothing is drawn.
  async function boxWaitsForOk(page, {title, text, press, shot}) {
    await page.waitForSelector('.tw-box', {timeout: 8000});
    await page.screenshot({path: join(artifacts, shot)});
    const box = await page.$eval('.tw-box', b => ({
      title: b.querySelector('.tw-caption').textContent, text: b.querySelector('.tw-text').textContent,
      buttons: [...b.querySelectorAll('button')].map(button => button.textContent)}));
    assert.deepEqual(box, {title, text, buttons: ['OK']});
    await animationFrames(page, 120);
    assert.equal(await page.$$eval('.tw-window:not([hidden])', w => w.length), 0, 'a window was shown');
    assert.equal(await page.$$eval('.tw-box', b => b.length), 1);
    assert.equal(await recorded(page, 'frames'), 0, 'it drew while the box was up');
    assert.doesNotMatch(await page.title(), /FPS/);
    await press();
    await page.waitForSelector('.tw-box', {hidden: true, timeout: 3000});
  }

  test('a browser without WebGL: ":-)~ hrc == NULL", then the program runs on with its caption', async () => {
    const {browser, page} = await open('mesh', {webgl: false, maxSets: 1});
    try {
      await boxWaitsForOk(page, {title: 'tolvane-mesh', text: ':-)~ hrc == NULL',
                                 press: () => page.click('.tw-box .tw-ok'), shot: 'page-mesh-box-no-webgl.png'});
      await page.waitForSelector('.tw-window:not([hidden])', {timeout: 3000});
      // The frame-rate interval began before the box: the first frame after
      // OK reports the one frame of it (as on the desktop), the next report
      // the frames drawn without GL.
      const first = await waitForTitle(page, /^FPS: /);
      assert.match(first, /^FPS: 0\.\d+$/);
      await page.waitForFunction(previous => document.title !== previous, {timeout: 5000, polling: 20}, first);
      assert.match(await page.title(), /^FPS: \d+(\.\d+)?$/);
      assert.equal(await caption(page), await page.title());
      assert.equal(await page.$$eval('.tw-box', b => b.length), 0, 'a second box ("Could not MakeCurrent")');
      await page.screenshot({path: join(artifacts, 'page-mesh-no-webgl.png')});
      // With no GPU to pace it, the program takes its turns at the
      // browser's animation frames: the frames its caption counts are no
      // more than the animation frames the browser runs meanwhile (counted
      // by a loop of the test's own in the page), whatever the load, where
      // a page that spins counts thousands a second. And the page's process
      // takes a small share of a core: a page that spins takes all of one
      // whenever it gets a core, and even under load far more than this.
      await page.evaluate(() => {
        window.__animationFrames = 0;
        const count = () => { ++window.__animationFrames; requestAnimationFrame(count); };
        requestAnimationFrame(count);
      });
      const reading = async () => ({procs: processes(browser.process().pid), t: Date.now(),
                                    titles: (await recorded(page, 'titles')).length,
                                    animationFrames: await page.evaluate(() => window.__animationFrames)});
      const start = await reading();
      // Two more frame-rate reports: the second covers only time measured here.
      await page.waitForFunction(n => window.__tolvaneRecorder.titles.length >= n, {timeout: 20000, polling: 100},
                                 start.titles + 2);
      const end = await reading();
      const rates = (await recorded(page, 'titles')).slice(start.titles).map(t => Number(t[0].replace(/^FPS: /, '')));
      const seconds = (end.t - start.t) / 1000, rafRate = (end.animationFrames - start.animationFrames) / seconds;
      const use = cpuBetween(start.procs, end.procs, pageProcessKind[engine]), cpu = use.page / seconds;
      assert.ok(use.found > 0, `no process of the page's kind (${pageProcessKind[engine]}) below the browser's`);
      const what = JSON.stringify({rates, rafRate, cpuShare: cpu, seconds});
      assert.ok(rafRate > 0, `no animation frames: ${what}`);
      assert.ok(rates[1] <= 1.5 * rafRate + 5, `it turned faster than the browser's animation frames: ${what}`);
      assert.ok(cpu < 0.35, `the page's process took ${(100 * cpu).toFixed(0)} % of a core: ${what}`);
    } finally {
      await browser.close();
    }
  });

  test('a page opened hidden (a background tab): the priority box in Cyrillic, then the program runs on', async () => {
    const hidden = `Object.defineProperty(Document.prototype, 'hidden', {get: () => true});
                    Object.defineProperty(Document.prototype, 'visibilityState', {get: () => 'hidden'});`;
    const {browser, page} = await open('points', {setup: [hidden], maxSets: 1});
    try {
      await boxWaitsForOk(page, {title: 'Внимание!!!', text: 'Не удалось установить повышенный приоритет!!!',
                                 press: () => page.keyboard.press('Enter'), shot: 'page-points-box-priority.png'});
      await page.waitForSelector('.tw-window:not([hidden])', {timeout: 3000});
      assert.match(await waitForTitle(page, /^FPS: /), /^FPS: \d+(\.\d+)?$/);
    } finally {
      await browser.close();
    }
  });
});

describe(`${engine}: the pictures at the screen's pixel ratio`, () => {
  // At each ratio the client area is 640 x 480 CSS pixels with a backing
  // store of the screen's pixels, the program's viewport covers all of it,
  // its matrix (aspect and camera) is the one it has at ratio 1, and the
  // browser's own picture of the client area (a screenshot, in the
  // screen's pixels) shows the points and lines white, not smeared into
  // grey by scaling.
  const client = page => page.$eval('.tw-window:not([hidden]) .tw-client', canvas => {
    const r = window.__tolvaneRecorder, box = canvas.getBoundingClientRect();
    return {backing: [canvas.width, canvas.height], css: [box.width, box.height], box: [box.left, box.top],
            viewport: r.viewports[r.viewports.length - 1].slice(0, 4), mvp: r.mvp, ratio: devicePixelRatio,
            frames: r.frames};
  });
  const shoot = async (page, state, name) => {
    const picture = readPng(Buffer.from(await page.screenshot({encoding: 'base64'}), 'base64'));
    const [bx, by] = [Math.ceil(state.box[0] * state.ratio), Math.ceil(state.box[1] * state.ratio)];
    const area = crop(picture, bx + 1, by + 1, Math.floor(640 * state.ratio) - 2, Math.floor(480 * state.ratio) - 2);
    writePng(join(artifacts, name), area);
    return whiteness(area);
  };
  const reference = {};
  for (const variant of ['points', 'mesh']) {
    for (const ratio of [1, 1.25, 2, 3]) {
      test(`tolvane-${variant} at ratio ${ratio}: a backing store of ${Math.round(640 * ratio)} x ${Math.round(480 * ratio)}, the same camera, white points and lines`, async () => {
        const {browser, page} = await open(variant, {scale: ratio, maxSets: 1});
        try {
          await waitForTitle(page, /^FPS: /);
          const state = await client(page);
          const backing = [Math.round(640 * ratio), Math.round(480 * ratio)];
          assert.equal(state.ratio, ratio);
          assert.deepEqual({backing: state.backing, css: state.css, viewport: state.viewport},
                           {backing, css: [640, 480], viewport: [0, 0, ...backing]});
          assert.equal(state.mvp.length, 16);
          if (ratio === 1) reference[variant] = state.mvp;
          else if (reference[variant]) assert.deepEqual(state.mvp, reference[variant], 'the camera changed with the ratio');
          const seen = await shoot(page, state, `ratio-${variant}-${ratio}.png`);
          assert.ok(seen.lit > 500, `too little drawn: ${JSON.stringify(seen)}`);
          assert.ok(seen.white >= 0.9, `grey, not white: ${JSON.stringify(seen)}`);
        } finally {
          await browser.close();
        }
      });
    }
  }

  test('tolvane-points while the ratio changes from 1 to 2 and back: the backing store follows, the client size stays', async () => {
    const {browser, page} = await open('points', {maxSets: 1});
    try {
      await waitForTitle(page, /^FPS: /);
      for (const ratio of [2, 1]) {
        await page.setViewport({width: 800, height: 600, deviceScaleFactor: ratio});
        const backing = [640 * ratio, 480 * ratio];
        await page.waitForFunction(backing => {
          const canvas = document.querySelector('.tw-window:not([hidden]) .tw-client');
          const r = window.__tolvaneRecorder, v = r.viewports[r.viewports.length - 1];
          return canvas.width === backing[0] && canvas.height === backing[1] && v[2] === backing[0] &&
                 v[3] === backing[1] && r.frames > v[4] + 3;
        }, {timeout: 20000, polling: 50}, backing);
        const state = await client(page);
        assert.deepEqual(state.css, [640, 480]);
        const seen = await shoot(page, state, `ratio-points-changed-${ratio}.png`);
        assert.ok(seen.lit > 500 && seen.white >= 0.9, JSON.stringify(seen));
      }
    } finally {
      await browser.close();
    }
  });
});
