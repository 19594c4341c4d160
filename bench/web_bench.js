// Figures of the browser build in headless Chromium (run by scripts/bench-web.sh):
// navigation to the first title frame, passes a second over a minute on the
// title with its music, the main thread's busy time per pass, the same over
// an Extreme attempt and its result, and what the page transfers. The passes are the benchmark page's own notes
// (window.mirukaroPassTimes: when each was let through and when it ended);
// the presents are counted where a picture reaches the canvas (one
// putImageData), which a pass showing the same picture again does not do.
// Then the cadence of Extreme attempts on display frames, quiet and with other
// work on the machine, cold loads under two emulated networks (the first
// title frame, the first paint and the bytes on the wire before that frame,
// and when the service worker is ready for offline play), and Lighthouse's
// scores as a phone.
'use strict';
const {spawn} = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const {pathToFileURL} = require('node:url');
const zlib = require('node:zlib');
const {LaunchChromium} = require('../tests/web/chromium.js');

const [url, site, seconds = '60', loads = '5'] = process.argv.slice(2);

// The networks of the loading figures, in bits a second as they are usually
// given; CDP takes bytes a second.
const networks = [
  {name: 'Fast 4G', down: 8.1e6, up: 1.5e6, latency: 165},
  {name: '3G', down: 1.44e6, up: 675e3, latency: 563},
];
// The display frames each cadence figure counts, in play.
const cadenceFrames = 600;

const Sleep = milliseconds => new Promise(wake => setTimeout(wake, milliseconds));

// The game's files carry a content hash in their names (mirukaro-bench.3f9a2c1b.js);
// they are shown by their plain names.
const PlainName = file => file.replace(/^mirukaro(-bench)?\.[0-9a-f]{8}\./, 'mirukaro.');

function CompressedSizes() {
  const names = fs.readdirSync(site);
  const game = ['js', 'wasm', 'data'].map(extension =>
    names.find(name => new RegExp(`^mirukaro(-bench)?\\.[0-9a-f]{8}\\.${extension}$`).test(name)));
  // Tracks kept beside the .data (track.HASH.ogg), where the build has them.
  const tracks = names.filter(name => /^track\.[0-9a-f]{8}\.ogg$/.test(name)).sort();
  return ['index.html', ...game, ...tracks, 'icon.png'].map(file => {
    const bytes = fs.readFileSync(path.join(site, file));
    return {name: PlainName(file), raw: bytes.length, gzip: zlib.gzipSync(bytes, {level: 9}).length};
  });
}

// Runs in the page before its scripts: each present's time, the first with
// the title's text lit, and (once benchStartFrames is called) the presents
// of each display frame.
function WatchPresents() {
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
  // [time, presents since the frame before] for every animation frame. Only
  // started for the cadence: a frame loop of its own would change the
  // busy-time figures.
  window.benchFrames = [];
  window.benchStartFrames = () => {
    let seen = window.benchPresents.length;
    const Frame = time => {
      window.benchFrames.push([time, window.benchPresents.length - seen]);
      seen = window.benchPresents.length;
      requestAnimationFrame(Frame);
    };
    requestAnimationFrame(Frame);
  };
}

async function Press(page, key) {
  await page.keyboard.down(key);
  await Sleep(120);  // held over a few passes, so that the game sees it
  await page.keyboard.up(key);
}

// Extreme attempts from the title (Extreme chosen already), standing still,
// until CADENCE display frames in play are counted: the frames from the
// attempt's first picture to its result's. Each frame that showed two or
// more new pictures is doubled, each that showed none is missing.
async function Cadence(page) {
  const played = [];
  let attempts = 0;
  while (played.length < cadenceFrames && attempts < 20) {
    ++attempts;
    const from = await page.evaluate(() => window.benchFrames.length);
    await Press(page, 'Enter');
    // The attempt has ended once no picture has come for half a second (the
    // result screen stays as it is).
    let last = -1;
    for (;;) {
      await Sleep(500);
      const presents = await page.evaluate(() => window.benchPresents.length);
      if (presents === last) break;
      last = presents;
    }
    const frames = await page.evaluate(from => window.benchFrames.slice(from), from);
    const first = frames.findIndex(frame => frame[1] > 0);
    let end = frames.length;
    while (end > 0 && frames[end - 1][1] === 0) --end;
    if (first >= 0) played.push(...frames.slice(first, end));
    await Press(page, 'Enter');  // back to the title
    await Sleep(300);
  }
  const counted = played.slice(0, cadenceFrames);
  // The display's rate, from the frames' own times within each attempt.
  const gaps = [];
  for (let i = 1; i < counted.length; ++i) {
    const gap = counted[i][0] - counted[i - 1][0];
    if (gap < 200) gaps.push(gap);
  }
  gaps.sort((a, b) => a - b);
  return {
    frames: counted.length, attempts,
    doubled: counted.filter(frame => frame[1] >= 2).length,
    missing: counted.filter(frame => frame[1] === 0).length,
    pictures: counted.reduce((sum, frame) => sum + frame[1], 0),
    rate: 1000 / gaps[Math.floor(gaps.length / 2)],
  };
}

// Other work on the machine: half its cores (at least two) busy for as long
// as the work runs.
async function WithMachineBusy(work) {
  const count = Math.max(2, Math.floor(os.cpus().length / 2));
  const children = [];
  for (let i = 0; i < count; ++i)
    children.push(spawn(process.execPath, ['-e', 'for (;;) {}'], {stdio: 'ignore'}));
  try {
    await Sleep(1000);  // until they all run
    return {count, result: await work()};
  } finally {
    for (const child of children) child.kill('SIGKILL');
  }
}

// One cold load of the page: a fresh incognito context (no HTTP cache, no
// service worker, no stored data), the network emulated, the cache disabled.
// Until the first title frame, or with WHOLE until the page has asked for
// nothing more for two seconds.
async function ColdLoad(browser, network, whole) {
  const context = await browser.createBrowserContext();
  try {
    const page = await context.newPage();
    await page.setViewport({width: 800, height: 600});
    await page.evaluateOnNewDocument(WatchPresents);
    const client = await page.createCDPSession();
    const requests = new Map();
    client.on('Network.requestWillBeSent', event =>
      requests.set(event.requestId, {url: event.request.url, type: event.type, bytes: 0, end: null}));
    client.on('Network.responseReceived', event => {
      const request = requests.get(event.requestId);
      if (request) request.response = event.response;
    });
    client.on('Network.loadingFinished', event => {
      const request = requests.get(event.requestId);
      if (request) Object.assign(request, {bytes: event.encodedDataLength, end: event.timestamp});
    });
    client.on('Network.loadingFailed', event => {
      const request = requests.get(event.requestId);
      if (request) Object.assign(request, {failed: event.errorText, end: event.timestamp});
    });
    await client.send('Network.enable');
    await client.send('Network.setCacheDisabled', {cacheDisabled: true});
    // The page registers its worker once it shows the game; the tracks that
    // come after must still be the page's own requests on the emulated network.
    await client.send('Network.setBypassServiceWorker', {bypass: true});
    const conditions = {offline: false, latency: network.latency, downloadThroughput: network.down / 8,
                        uploadThroughput: network.up / 8};
    await client.send('Network.emulateNetworkConditions', conditions);
    // The service worker's own requests go over the same network.
    context.on('targetcreated', async target => {
      if (target.type() !== 'service_worker') return;
      const worker = await target.createCDPSession().catch(() => null);
      if (!worker) return;
      await worker.send('Network.enable').catch(() => {});
      await worker.send('Network.emulateNetworkConditions', conditions).catch(() => {});
    });
    await page.goto(url, {waitUntil: 'domcontentloaded', timeout: 120000});
    const firstTitle = await (await page.waitForFunction(() => window.benchFirstTitle,
                                                         {timeout: 120000, polling: 50})).jsonValue();
    await Sleep(300);  // for the network's events of the same moment to arrive
    const timing = await page.evaluate(() => ({
      paints: Object.fromEntries(performance.getEntriesByType('paint').map(entry => [entry.name, entry.startTime])),
      requestStart: performance.getEntriesByType('navigation')[0].requestStart,
    }));
    // CDP stamps its events on the browser's monotonic clock in seconds, the
    // page counts from its navigation: the document's request, seen by both,
    // ties the two.
    const documentRequest = [...requests.values()].find(request => request.type === 'Document' && request.response);
    const origin = documentRequest.response.timing.requestTime * 1000 + documentRequest.response.timing.sendStart -
                   timing.requestStart;
    const PageTime = stamp => stamp * 1000 - origin;
    const before = [...requests.values()].filter(request => request.end !== null && !request.failed &&
                                                            PageTime(request.end) <= firstTitle)
      .map(request => ({name: PlainName(decodeURIComponent(new URL(request.url).pathname.replace(/^.*\//, '')) ||
                                        'index.html'),
                        bytes: request.bytes, end: PageTime(request.end)}))
      .sort((a, b) => a.end - b.end);
    const pending = [...requests.values()].filter(request => request.end === null || PageTime(request.end) > firstTitle)
      .map(request => PlainName(new URL(request.url).pathname.replace(/^.*\//, '')));
    // When the service worker is ready for offline play (the page registers
    // it once it shows the game), on the page's clock.
    const workerReady = await page.evaluate(() => Promise.race([
      navigator.serviceWorker.ready.then(() => performance.now()),
      new Promise(wake => setTimeout(() => wake(null), 60000))]));
    let total = null;
    if (whole) {
      // Until nothing has been in flight for two seconds (a minute at most).
      let quiet = 0;
      for (let waited = 0; quiet < 2000 && waited < 60000; waited += 100) {
        await Sleep(100);
        quiet = [...requests.values()].some(request => request.end === null) ? 0 : quiet + 100;
      }
      const finished = [...requests.values()].filter(request => !request.failed);
      total = {bytes: finished.reduce((sum, request) => sum + request.bytes, 0), count: finished.length};
    }
    return {firstTitle, firstPaint: timing.paints['first-paint'], firstContentfulPaint: timing.paints['first-contentful-paint'],
            before, beforeBytes: before.reduce((sum, request) => sum + request.bytes, 0), pending, total,
            workerAfterTitle: workerReady === null ? undefined : workerReady - firstTitle};
  } finally {
    await context.close();
  }
}

// Median, least and most of some numbers, as milliseconds.
function Spread(values) {
  const sorted = values.filter(value => value !== undefined).sort((a, b) => a - b);
  if (sorted.length === 0) return 'none';
  const median = sorted.length % 2 ? sorted[(sorted.length - 1) / 2]
                                   : (sorted[sorted.length / 2 - 1] + sorted[sorted.length / 2]) / 2;
  return `median ${median.toFixed(0)} ms (${sorted[0].toFixed(0)} to ${sorted[sorted.length - 1].toFixed(0)})`;
}

const KiB = bytes => `${(bytes / 1024).toFixed(1)} KiB`;

async function Main() {
  const {browser, close} = await LaunchChromium();
  try {
    // SECONDS 0: the loads alone (of any build of the page, which need not be
    // the benchmark's).
    if (Number(seconds) > 0) {
      const page = await browser.newPage();
      await page.setViewport({width: 800, height: 600});
      await page.evaluateOnNewDocument(WatchPresents);
      const client = await page.createCDPSession();
      await client.send('Performance.enable');
      await page.goto(url);
      const firstTitle = await page.waitForFunction(() => window.benchFirstTitle, {timeout: 30000, polling: 50});
      const firstTitleMs = await firstTitle.jsonValue();
      await page.keyboard.press('KeyZ');  // a key press, so that the music starts; no key of the game's

      await Sleep(2000);
      const metric = async name => (await client.send('Performance.getMetrics')).metrics.find(m => m.name === name).value;
      const counts = () => ({presents: window.benchPresents.length, passes: window.mirukaroPassTimes.length,
                             time: performance.now()});
      const start = await page.evaluate(counts);
      const startTask = await metric('TaskDuration');
      const startScript = await metric('ScriptDuration');
      await Sleep(Number(seconds) * 1000);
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
      await Press(page, 'ArrowUp');
      await Press(page, 'Enter');
      const playStart = await page.evaluate(counts);
      const playTask = await metric('TaskDuration');
      await Sleep(10000);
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

      // The cadence, from the result screen the attempt above ended on.
      await Press(page, 'Enter');
      await Sleep(300);
      await page.evaluate(() => window.benchStartFrames());
      // The machine's load average as each starts: other work than ours shows in it.
      const ShowCadence = (what, load, figure) =>
        console.log(`cadence, ${what}: ${figure.doubled} doubled and ${figure.missing} missing of ${figure.frames} ` +
                    `display frames in play (${figure.pictures} pictures, ${figure.attempts} attempts, ` +
                    `display ${figure.rate.toFixed(1)} Hz, load average ${load.toFixed(1)} before)`);
      const quietLoad = os.loadavg()[0];
      ShowCadence('quiet', quietLoad, await Cadence(page));
      const busyLoad = os.loadavg()[0];
      const busy = await WithMachineBusy(() => Cadence(page));
      ShowCadence(`${busy.count} busy processes beside it`, busyLoad, busy.result);
      await page.close();
    }

    // Cold loads, each network in turn; the first also waits for the whole
    // site, for the total bytes. LOADS 0 makes none.
    let total = null;
    for (const network of Number(loads) > 0 ? networks : []) {
      const runs = [];
      for (let i = 0; i < Number(loads); ++i) runs.push(await ColdLoad(browser, network, total === null && i === 0));
      total = total || runs[0].total;
      console.log(`${network.name} (${network.down / 1e6} Mb/s down, ${network.up / 1e6} Mb/s up, ` +
                  `${network.latency} ms round trip), ${runs.length} cold loads:`);
      console.log(`  first title frame: ${Spread(runs.map(run => run.firstTitle))}`);
      console.log(`  first paint: ${Spread(runs.map(run => run.firstPaint))}; first contentful paint: ` +
                  `${Spread(runs.map(run => run.firstContentfulPaint))}`);
      console.log(`  the service worker ready for offline play after the first title frame: ` +
                  `${Spread(runs.map(run => run.workerAfterTitle))}`);
      const bytes = runs.map(run => run.beforeBytes).sort((a, b) => a - b);
      console.log(`  on the wire before the first title frame: ${KiB(bytes[0])}` +
                  (bytes[0] === bytes[bytes.length - 1] ? '' : ` to ${KiB(bytes[bytes.length - 1])}`));
      // The requests of the load whose first title frame was the median.
      const median = [...runs].sort((a, b) => a.firstTitle - b.firstTitle)[Math.floor(runs.length / 2)];
      for (const request of median.before)
        console.log(`    ${request.name}: ${KiB(request.bytes)}, done at ${request.end.toFixed(0)} ms`);
      if (median.pending.length) console.log(`    still loading then: ${median.pending.join(', ')}`);
    }
    if (total) console.log(`the whole site load on the wire: ${KiB(total.bytes)} in ${total.count} requests`);

    // Lighthouse's own navigation as a phone (its default: a mid-range phone's
    // screen, its simulated slow 4G and a CPU four times slower), LOADS times:
    // each category's score and the loading figures, the median by the
    // performance score.
    if (Number(loads) > 0) {
      // Found as require finds it (NODE_PATH), imported as the module it is.
      const {navigation} = await import(pathToFileURL(require.resolve('lighthouse')).href);
      const runs = [];
      for (let i = 0; i < Number(loads); ++i) {
        const context = await browser.createBrowserContext();
        try {
          const result = await navigation(await context.newPage(), url, {flags: {logLevel: 'error'}});
          runs.push(result.lhr);
        } finally {
          await context.close();
        }
      }
      runs.sort((a, b) => a.categories.performance.score - b.categories.performance.score);
      const lhr = runs[Math.floor(runs.length / 2)];
      const score = id => Math.round(lhr.categories[id].score * 100);
      const audit = id => lhr.audits[id].displayValue;
      console.log(`Lighthouse as a phone, ${runs.length} loads, the median: performance ${score('performance')} ` +
                  `(all: ${runs.map(run => Math.round(run.categories.performance.score * 100)).join(', ')}), ` +
                  `accessibility ${score('accessibility')}, best practices ${score('best-practices')}, SEO ${score('seo')}`);
      console.log(`  first contentful paint ${audit('first-contentful-paint')}, largest contentful paint ` +
                  `${audit('largest-contentful-paint')}, total blocking time ${audit('total-blocking-time')}, ` +
                  `cumulative layout shift ${audit('cumulative-layout-shift')}, speed index ${audit('speed-index')}`);
      const element = lhr.audits['largest-contentful-paint-element'];
      const item = element && element.details && element.details.items && element.details.items[0];
      const node = item && (item.node || (item.items && item.items[0] && item.items[0].node));
      if (node) console.log(`  the largest paint: ${node.selector} (${node.snippet.slice(0, 80)})`);
    }
  } finally {
    await close();
  }
}

Main().catch(error => {
  console.error(error);
  process.exit(1);
});
