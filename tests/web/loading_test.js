// Loading: the page says what it is doing from its first paint, fetches the
// code and the data beside the script, the glyphs of the lines over the
// picture once the first title frame is shown (an F1 menu opened sooner waits
// for them), and the music only once the sound may start too (the first key,
// click or touch), the title's track first; a track that never arrives leaves
// the game playing in silence. Run by scripts/test-web.sh.
'use strict';
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const test = require('node:test');
const {LaunchChromium} = require('./chromium.js');
const {top, StartServer, Problems, WaitFor, Sleep, TitleShown, WaitForLog, PressKey, StartAttempt, Screenshot,
       PictureDigest} = require('./page.js');

const problems = Problems();
const files = {script: /\/mirukaro[^/]*\.js$/, code: /\/mirukaro[^/]*\.wasm$/, data: /\/mirukaro[^/]*\.data$/,
               glyphs: /\/glyphs\.[0-9a-f]{8}\.data$/, track: /\/track\.[0-9a-f]{8}\.ogg$/};
const Kind = address => Object.keys(files).find(kind => files[kind].test(new URL(address).pathname));

// The title's track, by the game's name for it and the site's file.
function TitleTrack() {
  const name = /titleMusicFile = "([^"]+)"/.exec(fs.readFileSync(path.join(top, 'game/game_state.h'), 'utf8'))[1];
  const site = path.resolve(process.env.MIRUKARO_WEB_SITE || path.join(top, 'build-web/site'));
  const page = fs.readFileSync(path.join(site, 'index.html'), 'utf8');
  const file = new RegExp(`'${name}':\\s*\\['(track\\.[0-9a-f]{8}\\.ogg)'`).exec(page);
  assert.ok(file, `the page names the title's track ${name}`);
  return {name, file: file[1]};
}

// A page whose requests pass through hold(request, kind), which continues
// them (or not) when it likes.
async function HeldPage(browser, name, hold) {
  const context = await browser.createBrowserContext();
  const page = problems.watch(await context.newPage(), name);
  // The page's own requests, never answered by its service worker.
  await page.setBypassServiceWorker(true);
  await page.setRequestInterception(true);
  page.on('request', request => {
    const kind = Kind(request.url());
    if (kind) hold(request, kind);
    else request.continue();
  });
  return {context, page};
}

test('loading', async t => {
  const {server, url} = await StartServer();
  const {browser, close} = await LaunchChromium();
  try {
    await t.test('from the first paint: the name, a bar of the bytes and what it is doing', async () => {
      let release;
      const released = new Promise(wake => { release = wake; });
      const {context, page} = await HeldPage(browser, 'first paint', (request, kind) => {
        if (kind === 'code') released.then(() => request.continue());
        else request.continue();
      });
      await page.goto(url, {waitUntil: 'domcontentloaded'});
      const said = () => page.evaluate(() => {
        const box = document.getElementById('loading');
        const bar = document.getElementById('progress');
        return {shown: !box.hidden && box.getBoundingClientRect().height > 0, text: box.innerText,
                value: bar.value, max: bar.max, label: bar.getAttribute('aria-label')};
      });
      const first = await said();
      assert.equal(first.shown, true);
      assert.match(first.text, /ミルカロ[\s\S]*Mirukaro/);
      assert.match(first.text, /Loading the game/);
      assert.equal(first.label, 'Loading the game');
      // The script and the data arrive while the code is held: the bar counts them.
      const counted = await WaitFor('the bar to move', async () => {
        const now = await said();
        return now.value > 40000 && now;
      });
      assert.ok(counted.value < counted.max, `${counted.value} of ${counted.max}: the code is still to come`);
      assert.match(counted.text, /Loading the game: [0-9.]+ of [0-9.]+ MB/);
      await Screenshot(page, 'loading');
      release();
      await WaitFor('the title', () => TitleShown(page).catch(() => false), 20000);
      assert.equal(await page.evaluate(() => document.getElementById('loading').hidden), true);
      await context.close();
    });

    await t.test('the code and the data are asked for beside the script, not after it', async () => {
      // The script is answered only once the code and the data have been
      // asked for: a page that waited for the script would never show its title.
      const seen = new Set();
      let answerScript;
      const bothAsked = new Promise(wake => { answerScript = wake; });
      const {context, page} = await HeldPage(browser, 'side by side', (request, kind) => {
        seen.add(kind);
        if (seen.has('code') && seen.has('data')) answerScript();
        if (kind === 'script') Promise.race([bothAsked, Sleep(5000)]).then(() => request.continue());
        else request.continue();
      });
      await page.goto(url);
      await WaitFor('the title', () => TitleShown(page).catch(() => false), 20000);
      const order = await page.evaluate(() => performance.getEntriesByType('resource')
        .map(entry => ({name: entry.name.replace(/^.*\//, ''), start: entry.startTime, end: entry.responseEnd})));
      const script = order.find(entry => /^mirukaro\..*\.js$/.test(entry.name));
      for (const kind of [/\.wasm$/, /\.data$/]) {
        const entry = order.find(file => kind.test(file.name));
        assert.ok(entry.start < script.end, `${entry.name} asked for before the script arrived`);
      }
      await context.close();
    });

    // The F1 menu over the title, opened as soon as the title shows; its
    // picture below the notices' rows once it stands still.
    async function MenuAtOnce(page) {
      await WaitFor('the title', () => TitleShown(page).catch(() => false), 20000);
      const title = await PictureDigest(page, 40);
      await page.focus('#canvas');
      await PressKey(page, 'F1');
      return title;
    }
    async function StillPicture(page) {
      let last = null;
      return WaitFor('the picture to stand still', async () => {
        await Sleep(300);
        const now = await PictureDigest(page, 40);
        const still = now === last;
        last = now;
        return still && {digest: now};
      });
    }

    await t.test('the glyphs after the first title frame; the F1 menu opened before them waits and shows its text', async () => {
      let titleBefore = null, release;
      const released = new Promise(wake => { release = wake; });
      const {context, page} = await HeldPage(browser, 'glyphs held', async (request, kind) => {
        if (kind !== 'glyphs') return request.continue();
        titleBefore = await TitleShown(page).catch(() => false);
        released.then(() => request.continue());
      });
      await page.goto(url);
      const title = await MenuAtOnce(page);
      await Sleep(1000);
      assert.equal(titleBefore, true, 'the title frame was on the canvas before the glyphs were asked for');
      assert.equal(await PictureDigest(page, 40), title, 'the menu waits for its glyphs, over the title as it was');
      release();
      const held = await StillPicture(page);
      assert.notEqual(held.digest, title, 'the menu is drawn once its glyphs arrive');
      await Screenshot(page, 'menu-after-glyphs');
      await context.close();

      const {context: again, page: other} = await HeldPage(browser, 'glyphs at once', (request) => request.continue());
      await other.goto(url);
      await WaitFor('the glyphs asked for', () => other.evaluate(() =>
        performance.getEntriesByType('resource').some(entry => /\/glyphs\.[0-9a-f]{8}\.data$/.test(entry.name) &&
                                                                entry.responseEnd > 0)), 20000);
      await MenuAtOnce(other);
      assert.equal((await StillPicture(other)).digest, held.digest, 'the same menu as with its glyphs there before');
      await again.close();
    });

    await t.test('glyphs that never arrive: the menu opens without its texts, and the game plays', async () => {
      const {context, page} = await HeldPage(browser, 'no glyphs', (request, kind) => {
        if (kind === 'glyphs') request.abort('failed');
        else request.continue();
      });
      await page.goto(url);
      await MenuAtOnce(page);
      await Sleep(500);
      await PressKey(page, 'Escape');
      await Sleep(300);
      await StartAttempt(page, 0);
      await WaitFor('the attempt', async () => !(await TitleShown(page)));
      await context.close();
    });

    await t.test('the music once the sound may start, the title\'s first; each sounds once it arrives', async () => {
      const title = TitleTrack();
      const asked = [];
      let titleBefore = null;
      const {context, page} = await HeldPage(browser, 'music', async (request, kind) => {
        if (kind !== 'track') return request.continue();
        asked.push(request.url().replace(/^.*\//, ''));
        if (titleBefore === null) titleBefore = await TitleShown(page).catch(() => false);
        request.continue();
      });
      await page.goto(url);
      await WaitFor('the title', () => TitleShown(page).catch(() => false), 20000);
      await Sleep(1500);
      assert.deepEqual(asked, [], 'no music before a key: the line is the game\'s own files\'');
      await PressKey(page, 'KeyZ');  // no key of the game's
      await WaitFor('the four tracks asked for', () => asked.length === 4);
      assert.equal(titleBefore, true, 'the title frame was on the canvas before the first track was asked for');
      assert.equal(asked[0], title.file, 'the title\'s track first');
      assert.equal(new Set(asked).size, 4);
      const log = await WaitForLog(page, /(sound .*: arrived[\s\S]*){4}/);
      assert.match(log, new RegExp(`sound ${title.name}: arrived`));
      assert.doesNotMatch(log, /sound .*: (?!arrived)/, 'no track failed');
      await context.close();
    });

    await t.test('a track that never arrives: silence, logged, and the game plays', async () => {
      const {context, page} = await HeldPage(browser, 'no music', (request, kind) => {
        if (kind === 'track') request.abort('failed');
        else request.continue();
      });
      await page.goto(url);
      await WaitFor('the title', () => TitleShown(page).catch(() => false), 20000);
      await StartAttempt(page, 0);
      await WaitFor('the attempt', async () => !(await TitleShown(page)));
      const log = await WaitForLog(page, /(did not arrive[\s\S]*){4}/);
      assert.match(log, /sound .*\.ogg: did not arrive \(.+\); it stays silent/);
      await context.close();
    });

    await t.test('no page logged an error or threw', () => {
      // The aborted tracks' and glyphs' own "Failed to load resource" are the browser's report of the test's refusal.
      assert.deepEqual(problems.filter(problem => !/^no (music|glyphs): console error Failed to load resource/.test(problem)), []);
    });
  } finally {
    await close();
    server.kill();
  }
});
