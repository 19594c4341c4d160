// Figures of the browser build in headless Chromium (run by scripts/bench-web.sh):
// navigation to the first title frame, passes a second over a minute on the
// title with its music, the main thread's busy time per pass, and what the
// page transfers. The presents are counted where the picture reaches the
// canvas: SDL puts the whole frame with one putImageData per pass.
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const zlib = require('node:zlib');
const {LaunchChromium} = require('../tests/web/chromium.js');

const [url, site, seconds = '60'] = process.argv.slice(2);

function CompressedSizes() {
  const files = ['index.html', 'mirukaro.js', 'mirukaro.wasm', 'mirukaro.data', 'icon.png'];
  return files.map(name => {
    const bytes = fs.readFileSync(path.join(site, name));
    return {name, raw: bytes.length, gzip: zlib.gzipSync(bytes, {level: 9}).length};
  });
}

async function Main() {
  const {browser, close} = await LaunchChromium();
  try {
    const page = await browser.newPage();
    await page.setViewport({width: 800, height: 600});
    await page.evaluateOnNewDocument(() => {
      // Each present's time; the first with the title's text lit.
      window.benchPresents = [];
      window.benchFirstTitle = null;
      const put = CanvasRenderingContext2D.prototype.putImageData;
      CanvasRenderingContext2D.prototype.putImageData = function (image, ...rest) {
        const now = performance.now();
        window.benchPresents.push(now);
        if (window.benchFirstTitle === null && image.width === 620) {
          for (let y = 50; y < 114 && window.benchFirstTitle === null; ++y)
            for (let x = 110; x < 366; ++x)
              if (image.data[(y * 620 + x) * 4] > 200) { window.benchFirstTitle = now; break; }
        }
        return put.call(this, image, ...rest);
      };
    });
    const client = await page.createCDPSession();
    await client.send('Performance.enable');
    await page.goto(url);
    const firstTitle = await page.waitForFunction(() => window.benchFirstTitle, {timeout: 30000, polling: 50});
    const firstTitleMs = await firstTitle.jsonValue();
    await page.keyboard.press('KeyZ');  // a key press, so that the music starts; no key of the game's

    await new Promise(wake => setTimeout(wake, 2000));
    const metric = async name => (await client.send('Performance.getMetrics')).metrics.find(m => m.name === name).value;
    const startCount = await page.evaluate(() => window.benchPresents.length);
    const startTask = await metric('TaskDuration');
    const startScript = await metric('ScriptDuration');
    const startTime = await page.evaluate(() => performance.now());
    await new Promise(wake => setTimeout(wake, Number(seconds) * 1000));
    const end = await page.evaluate(() => ({count: window.benchPresents.length, time: performance.now(),
                                             presents: window.benchPresents}));
    const taskSeconds = (await metric('TaskDuration')) - startTask;
    const scriptSeconds = (await metric('ScriptDuration')) - startScript;
    const passes = end.count - startCount;
    const elapsed = (end.time - startTime) / 1000;
    const intervals = [];
    for (let i = startCount + 1; i < end.count; ++i) intervals.push(end.presents[i] - end.presents[i - 1]);
    intervals.sort((a, b) => a - b);
    const quantile = q => intervals[Math.min(intervals.length - 1, Math.floor(q * intervals.length))];

    const sizes = CompressedSizes();
    const raw = sizes.reduce((sum, file) => sum + file.raw, 0);
    const gzip = sizes.reduce((sum, file) => sum + file.gzip, 0);
    console.log(`navigation to the first title frame: ${firstTitleMs.toFixed(0)} ms`);
    // The rate from the presents' own times, first to last of the window.
    const span = (end.presents[end.count - 1] - end.presents[startCount]) / 1000;
    console.log(`passes a second over ${elapsed.toFixed(1)} s: ${((passes - 1) / span).toFixed(3)} ` +
                `(${passes} passes)`);
    console.log(`interval between presents: median ${quantile(0.5).toFixed(2)} ms, 1% ${quantile(0.01).toFixed(2)} ms, ` +
                `99% ${quantile(0.99).toFixed(2)} ms, longest ${intervals[intervals.length - 1].toFixed(2)} ms`);
    console.log(`main thread busy per pass: ${(taskSeconds * 1000 / passes).toFixed(3)} ms ` +
                `(script ${(scriptSeconds * 1000 / passes).toFixed(3)} ms)`);
    for (const file of sizes)
      console.log(`  ${file.name}: ${(file.raw / 1024).toFixed(1)} KiB, gzip -9 ${(file.gzip / 1024).toFixed(1)} KiB`);
    console.log(`transfer: ${(raw / 1024).toFixed(1)} KiB, gzip -9 ${(gzip / 1024).toFixed(1)} KiB`);
  } finally {
    await close();
  }
}

Main().catch(error => {
  console.error(error);
  process.exit(1);
});
