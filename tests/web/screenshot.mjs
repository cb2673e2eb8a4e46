// Opens a page in headless Chromium, waits SECONDS and then until the page
// has drawn (its title gives a frame rate) or says it cannot start (at most
// a minute more), and saves a screenshot:
//
//   node tests/web/screenshot.mjs URL SECONDS FILE.png
//   node tests/web/screenshot.mjs FOLDER PAGE SECONDS FILE.png   (serves FOLDER on 127.0.0.1 itself)
//
// Prints the page's title at that moment.
import {existsSync, statSync} from 'node:fs';
import {launch, serve, sleep} from './browser.mjs';

const args = process.argv.slice(2);
let server = null, url, seconds, file;
if (args.length === 4 && existsSync(args[0]) && statSync(args[0]).isDirectory()) {
  server = await serve(args[0]);
  url = server.url + args[1];
  [, , seconds, file] = args;
} else if (args.length === 3) {
  [url, seconds, file] = args;
} else {
  console.error('usage: node screenshot.mjs URL SECONDS FILE.png | FOLDER PAGE SECONDS FILE.png');
  process.exit(2);
}
const browser = await launch({width: 700, height: 560});
try {
  const page = await browser.newPage();
  page.on('pageerror', error => console.error(`page error: ${error.message}`));
  await page.goto(url);
  await sleep(Number(seconds) * 1000);
  await page.waitForFunction(() => /^FPS: |\((cannot start|ended)\)$/.test(document.title),
                             {timeout: 60000, polling: 50}).catch(error => {
    if (error.name !== 'TimeoutError') throw error;
  });
  console.log(await page.title());
  await page.screenshot({path: file});
} finally {
  await browser.close();
  if (server) await server.close();
}
