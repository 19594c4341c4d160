// Figures of the browser build in headless Chromium (run by scripts/bench-web.sh):
// navigation to the first title frame, passes a second over a minute on the
// title with its music, the main thread's busy time per pass, the same over
// an Extreme attempt and its result, and what the page transfers. The passes are the benchmark page's own notes
// (window.mirukaroPassTimes: when each was let through and when it ended);
// the presents are counted where a picture reaches the canvas (one
// putImageData), which a pass showing the same picture again does not do.
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const zlib = require('node:zlib');
const {LaunchChromium} = require('../tests/web/chromium.js');

const [url, site, seconds = '60'] = process.argv.slice(2);

// The game's files carry a content hash in their names (mirukaro-bench.3f9a2c1b.js);
// they are shown by their plain names.
function CompressedSizes() {
  const names = fs.readdirSync(site);
  const game = ['js', 'wasm', 'data'].map(extension =>
    names.find(name => new RegExp(`^mirukaro(-bench)?\\.[0-9a-f]{8}\\.${extension}$`).test(name)));
  return ['index.html', ...game, 'icon.png'].map(file => {
    const bytes = fs.readFileSync(path.join(site, file));
    const name = file.replace(/^mirukaro(-bench)?\.[0-9a-f]{8}\./, 'mirukaro.');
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
      window.mirukaroPassTimes = [];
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
    const counts = () => ({presents: window.benchPresents.length, passes: window.mirukaroPassTimes.length,
                           time: performance.now()});
    const start = await page.evaluate(counts);
    const startTask = await metric('TaskDuration');
    const startScript = await metric('ScriptDuration');
    await new Promise(wake => setTimeout(wake, Number(seconds) * 1000));
    const end = await page.evaluate(counts);
    const taskSeconds = (await metric('TaskDuration')) - startTask;
    const scriptSeconds = (await metric('ScriptDuration')) - startScript;
    const times = await page.evaluate((from, to) => window.mirukaroPassTimes.slice(from, to), start.passes, end.passes);
    const passes = times.length;
    const presents = end.presents - start.presents;
    const elapsed = (end.time - start.time) / 1000;
    // Intervals between the passes' let-through times, as the Linux pace figure takes them.
    const intervals = [];
    for (let i = 1; i < passes; ++i) intervals.push(times[i][0] - times[i - 1][0]);
    intervals.sort((a, b) => a - b);
    const quantile = q => intervals[Math.min(intervals.length - 1, Math.floor(q * intervals.length))];
    const errors = intervals.map(v => Math.abs(v - 1000 / 60)).sort((a, b) => a - b);

    const sizes = CompressedSizes();
    const raw = sizes.reduce((sum, file) => sum + file.raw, 0);
    const gzip = sizes.reduce((sum, file) => sum + file.gzip, 0);
    console.log(`navigation to the first title frame: ${firstTitleMs.toFixed(0)} ms`);
    // The rate from the passes' own times, first to last of the window.
    const span = (times[passes - 1][0] - times[0][0]) / 1000;
    console.log(`passes a second over ${elapsed.toFixed(1)} s: ${((passes - 1) / span).toFixed(3)} ` +
                `(${passes} passes, ${presents} of them put on the canvas)`);
    console.log(`interval between passes: median ${quantile(0.5).toFixed(2)} ms, 1% ${quantile(0.01).toFixed(2)} ms, ` +
                `99% ${quantile(0.99).toFixed(2)} ms, longest ${intervals[intervals.length - 1].toFixed(2)} ms; ` +
                `p99 of abs(interval - 1/60 s) ${errors[Math.floor(0.99 * (errors.length - 1))].toFixed(2)} ms`);
    console.log(`main thread busy per pass: ${(taskSeconds * 1000 / passes).toFixed(3)} ms ` +
                `(script ${(scriptSeconds * 1000 / passes).toFixed(3)} ms), ${(taskSeconds / elapsed * 100).toFixed(2)} % of the time`);

    // An Extreme attempt, standing still, and its result screen: every pass of the attempt is shown.
    await page.keyboard.down('ArrowUp');
    await new Promise(wake => setTimeout(wake, 120));
    await page.keyboard.up('ArrowUp');
    await page.keyboard.down('Enter');
    await new Promise(wake => setTimeout(wake, 120));
    await page.keyboard.up('Enter');
    const playStart = await page.evaluate(counts);
    const playTask = await metric('TaskDuration');
    await new Promise(wake => setTimeout(wake, 10000));
    const playEnd = await page.evaluate(counts);
    const playSeconds = (await metric('TaskDuration')) - playTask;
    const playPasses = playEnd.passes - playStart.passes;
    console.log(`Extreme attempt and its result, ${((playEnd.time - playStart.time) / 1000).toFixed(1)} s: ` +
                `${playPasses} passes, ${playEnd.presents - playStart.presents} put on the canvas; main thread busy ` +
                `${(playSeconds * 1000 / playPasses).toFixed(3)} ms a pass, ` +
                `${(playSeconds / ((playEnd.time - playStart.time) / 1000) * 100).toFixed(2)} % of the time`);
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
