// Each page beside its bare twin (bare.cpp) in one headless Chromium: both
// in one tab, side by side (side.html), each from its own origin (127.0.0.1
// and localhost, so each runs in its own renderer process), the sides
// swapped every round. A run's rate is the mean of its caption reports
// after the first. Where a page sits (left or right, which origin) favours
// it by as much as 1.5 on a busy machine, so each pair of rounds, one each
// way, gives one ratio: the geometric mean of its two.
//
// With `alone`, each runs by itself instead, in turn (page, twin, twin,
// page, ...), which shows each one's own cost without the other taking its
// share of the machine.
//
//   node bench/web/bench.mjs BUILD-WEB ROUNDS SECONDS [alone]
import {launch, serve, sleep} from '../../tests/web/browser.mjs';

const [root, rounds = '6', seconds = '9', mode = 'side'] = process.argv.slice(2);
if (Number(rounds) % 2 !== 0) {
  console.error('ROUNDS must be even: the rounds go in pairs, one each way');
  process.exit(2);
}
if (!root) {
  console.error('usage: node bench.mjs BUILD-WEB [ROUNDS] [SECONDS]');
  process.exit(2);
}
const server = await serve(root);
const port = new URL(server.url).port;
const origins = [`http://127.0.0.1:${port}/`, `http://localhost:${port}/`];
// Site isolation for every site: the two origins' pages in two processes.
const browser = await launch({width: 1340, height: 540, args: ['--site-per-process']});

// The rates of the pages at `left` and `right`, side by side.
async function run(left, right) {
  if (mode === 'alone') return [await runAlone(left), await runAlone(right)];
  const page = await browser.newPage();
  await page.goto(`${origins[0]}bench/web/side.html?left=${encodeURIComponent(left)}&right=${encodeURIComponent(right)}`);
  await sleep(500);
  const frames = [left, right].map(url => page.frames().find(frame => frame.url() === url));
  if (frames.some(frame => !frame)) throw new Error('the pages did not load');
  const reports = [[], []], last = ['', ''];
  const end = Date.now() + Number(seconds) * 1000;
  while (Date.now() < end) {
    for (let i = 0; i < 2; ++i) {
      const title = await frames[i].evaluate(() => document.title);
      if (title !== last[i] && /^FPS: /.test(title)) reports[i].push(Number(title.slice(5).replace(',', '.')));
      last[i] = title;
    }
    await sleep(50);
  }
  await page.close();
  return reports.map(r => r.slice(1).reduce((a, b) => a + b, 0) / Math.max(1, r.length - 1));
}

// The rate of the page at `url` by itself.
async function runAlone(url) {
  const page = await browser.newPage();
  await page.goto(url);
  const reports = [];
  let last = '';
  const end = Date.now() + Number(seconds) * 1000;
  while (Date.now() < end) {
    const title = await page.title();
    if (title !== last && /^FPS: /.test(title)) reports.push(Number(title.slice(5).replace(',', '.')));
    last = title;
    await sleep(50);
  }
  await page.close();
  return reports.slice(1).reduce((a, b) => a + b, 0) / Math.max(1, reports.length - 1);
}

const median = values => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
try {
  for (const variant of ['points', 'mesh']) {
    const ratios = [], programRates = [], bareRates = [];
    for (let round = 0; round < Number(rounds); ++round) {
      const swap = round % 2 === 1;
      const program = origins[swap ? 1 : 0] + `app/tolvane-${variant}.html`;
      const bare = origins[swap ? 0 : 1] + `bench/web/tolvane-bare-${variant}.html`;
      const [a, b] = swap ? await run(bare, program) : await run(program, bare);
      const [programRate, bareRate] = swap ? [b, a] : [a, b];
      ratios.push(programRate / bareRate);
      programRates.push(programRate);
      bareRates.push(bareRate);
      console.log(`tolvane-${variant} round ${round + 1} (${swap ? 'twin left' : 'page left'}): page ${programRate.toFixed(1)} fps, ` +
                  `twin ${bareRate.toFixed(1)} fps, ratio ${(programRate / bareRate).toFixed(3)}`);
    }
    const pairs = [];
    for (let i = 0; i + 1 < ratios.length; i += 2) pairs.push(Math.sqrt(ratios[i] * ratios[i + 1]));
    const fixed = v => v.toFixed(3);
    console.log(`tolvane-${variant} page / bare twin (${mode === 'alone' ? 'each alone' : 'side by side'}) over ${pairs.length} pairs of rounds: min ${fixed(Math.min(...pairs))}, ` +
                `median ${fixed(median(pairs))}, max ${fixed(Math.max(...pairs))} ` +
                `(page ~${median(programRates).toFixed(0)} fps, twin ~${median(bareRates).toFixed(0)} fps)`);
  }
} finally {
  await browser.close();
  await server.close();
}
