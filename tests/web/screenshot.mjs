// Opens a page in headless Chromium, waits, and saves a screenshot:
//
//   node tests/web/screenshot.mjs URL SECONDS FILE.png
//
// Prints the page's title at that moment.
import {launch, sleep} from './browser.mjs';

const [url, seconds, file] = process.argv.slice(2);
if (!url || !seconds || !file) {
  console.error('usage: node screenshot.mjs URL SECONDS FILE.png');
  process.exit(2);
}
const browser = await launch({width: 700, height: 560});
try {
  const page = await browser.newPage();
  page.on('pageerror', error => console.error(`page error: ${error.message}`));
  await page.goto(url);
  await sleep(Number(seconds) * 1000);
  console.log(await page.title());
  await page.screenshot({path: file});
} finally {
  await browser.close();
}
