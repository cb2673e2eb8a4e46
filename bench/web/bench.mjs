// Each page against its like-for-like bare twin (bare.cpp), per frame: the
// renderer process's CPU time and the frame rate. Each run is one page
// alone in a fresh headless Chromium; the runs go A B B A in every round
// (page, twin, twin, page), so that a machine whose load drifts favours
// neither. The control is the twin against itself, measured the same way:
// what the measurement alone gives where both sides do the same work.
//
// A run waits for the page's first frame-rate report, then measures for
// SECONDS: the frames it drew (its fences: page and twin make one after
// each frame, and a counter on fenceSync costs both the same), the CPU
// time of its renderer process and of the GPU process (utime + stime in
// /proc/PID/stat; the renderer is the one whose time grew most).
//
//   node bench/web/bench.mjs BUILD-WEB [ROUNDS] [SECONDS] [points|mesh]...
import {readFileSync} from 'node:fs';
import {cpuBetween, launch, processes, serve, sleep} from '../../tests/web/browser.mjs';

const [root, rounds = '4', seconds = '8', ...wanted] = process.argv.slice(2);
if (!root) {
  console.error('usage: node bench.mjs BUILD-WEB [ROUNDS] [SECONDS]');
  process.exit(2);
}
const server = await serve(root);
// One run of `url` alone: frames a second and CPU microseconds per frame.
async function run(url) {
  const browser = await launch({width: 800, height: 600});
  try {
    const page = await browser.newPage();
    await page.evaluateOnNewDocument(() => {
      window.__frames = 0;
      const fenceSync = WebGL2RenderingContext.prototype.fenceSync;
      WebGL2RenderingContext.prototype.fenceSync = function() { ++window.__frames; return fenceSync.apply(this, arguments); };
    });
    await page.goto(url);
    await page.waitForFunction(() => /^FPS: /.test(document.title), {timeout: 60000, polling: 100});
    const pid = browser.process().pid;
    const before = processes(pid), frames0 = await page.evaluate(() => window.__frames), t0 = Date.now();
    await sleep(Number(seconds) * 1000);
    const after = processes(pid), frames1 = await page.evaluate(() => window.__frames), t1 = Date.now();
    const {page: renderer, other: gpu} = cpuBetween(before, after, /--type=renderer/, /--type=gpu-process/);
    const frames = frames1 - frames0;
    return {fps: frames / ((t1 - t0) / 1000), renderer: renderer * 1e6 / frames, gpu: gpu * 1e6 / frames};
  } finally {
    await browser.close();
  }
}

const load = () => readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');
const median = values => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const geo = (a, b) => Math.sqrt(a * b);
const f = (v, d = 3) => v.toFixed(d);
try {
  console.log(`load average at the start: ${load()}`);
  for (const variant of wanted.length ? wanted : ['points', 'mesh']) {
    const pageUrl = `${server.url}app/tolvane-${variant}.html`, twinUrl = `${server.url}bench/web/tolvane-bare-${variant}.html`;
    // Each comparison: A B B A per round, the ratio of each round the
    // geometric mean of its two A/B pairs.
    for (const [what, a, b] of [['page / twin', pageUrl, twinUrl], ['twin / twin', twinUrl, twinUrl]]) {
      const fps = [], cpu = [], runs = [];
      for (let round = 1; round <= Number(rounds); ++round) {
        const a1 = await run(a), b1 = await run(b), b2 = await run(b), a2 = await run(a);
        runs.push(a1, b1, b2, a2);
        fps.push(geo(a1.fps / b1.fps, a2.fps / b2.fps));
        cpu.push(geo(a1.renderer / b1.renderer, a2.renderer / b2.renderer));
        console.log(`tolvane-${variant} ${what} round ${round}: ` +
                    [a1, b1, b2, a2].map(r => `${f(r.fps, 0)} fps ${f(r.renderer, 1)}/${f(r.gpu, 0)} us`).join(', ') +
                    ` (renderer/GPU CPU per frame); fps ratio ${f(fps.at(-1))}, renderer CPU ratio ${f(cpu.at(-1))}`);
      }
      const side = (list, k) => median(list.filter((_, i) => i % 4 === 0 || i % 4 === 3).map(r => r[k]));
      const other = (list, k) => median(list.filter((_, i) => i % 4 === 1 || i % 4 === 2).map(r => r[k]));
      console.log(`tolvane-${variant} ${what} over ${rounds} rounds: renderer CPU per frame ratio median ${f(median(cpu))} ` +
                  `(min ${f(Math.min(...cpu))}, max ${f(Math.max(...cpu))}), fps ratio median ${f(median(fps))} ` +
                  `(min ${f(Math.min(...fps))}, max ${f(Math.max(...fps))}); A ${f(side(runs, 'renderer'), 1)} us, ` +
                  `B ${f(other(runs, 'renderer'), 1)} us renderer CPU per frame, A ${f(side(runs, 'fps'), 0)} fps, ` +
                  `B ${f(other(runs, 'fps'), 0)} fps`);
    }
  }
  console.log(`load average at the end: ${load()}`);
} finally {
  await server.close();
}
