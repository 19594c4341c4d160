// Replays in the browser build: an attempt's replay is kept in the site's
// storage beside its record, Save replay downloads exactly those bytes, Copy
// link copies the page's address with them in base64url, and opening that
// link watches the attempt (the overlay's mark in the corner, then the result,
// and no record written). A replay file chosen with the button or dropped onto
// the page is watched too; too large or damaged ones are refused on the page.
// A link opened during an attempt waits for the title.
// Erasing the best times removes the best replays from the storage.
// MIRUKARO_WEB_REPLAY names a replay made by another build's replay tool, of
// MIRUKARO_WEB_REPLAY_PASSES passes; MIRUKARO_REPLAY, the replay tool to check
// the downloaded file with. Run by scripts/test-web.sh.
'use strict';
const assert = require('node:assert/strict');
const {spawnSync} = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const test = require('node:test');
const {LaunchChromium} = require('./chromium.js');
const {areas, records, StartServer, Problems, WaitFor, Sleep, LitPixels, TitleShown, StoredFile, WaitForLog,
       PressKey, StartAttempt, Screenshot} = require('./page.js');

const problems = Problems();
const Watch = problems.watch;
const standingStillHard = 184;  // passes a Hard attempt lasts standing still

function MarkShown(page) {
  return LitPixels(page, areas.mark).then(lit => lit > 20);
}

function Status(page) {
  return page.evaluate(() => document.getElementById('status').textContent);
}

test('replays in the browser build', async t => {
  const {server, url} = await StartServer();
  const {browser, close} = await LaunchChromium();
  const downloads = fs.mkdtempSync(path.join(os.tmpdir(), 'mirukaro-downloads-'));
  try {
    const context = browser.defaultBrowserContext();
    await context.overridePermissions(url, ['clipboard-read', 'clipboard-write', 'clipboard-sanitized-write']);
    const cdp = await browser.target().createCDPSession();
    await cdp.send('Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: downloads});

    let page = Watch(await browser.newPage(), 'player');
    await page.goto(url);
    await WaitFor('the title', () => TitleShown(page));
    let replay, link;

    await t.test('before any attempt the replay buttons are off; the buttons are under the picture', async () => {
      const buttons = await page.evaluate(() => ['save-replay', 'copy-link', 'open-replay'].map(id => {
        const button = document.getElementById(id);
        const box = button.getBoundingClientRect(), picture = document.getElementById('canvas').getBoundingClientRect();
        return {id, disabled: button.disabled, text: button.textContent, below: box.top >= picture.bottom,
                visible: box.width > 0 && box.height > 0};
      }));
      assert.deepEqual(buttons.map(button => [button.id, button.disabled, button.below, button.visible]),
                       [['save-replay', true, true, true], ['copy-link', true, true, true],
                        ['open-replay', false, true, true]]);
      assert.equal(await MarkShown(page), false, 'no mark on the title');
    });

    await t.test('a Hard attempt keeps its replay as last.mkr and best-2.mkr in the storage', async () => {
      await StartAttempt(page, 1);
      replay = await WaitFor('last.mkr in IndexedDB', () => StoredFile(page, 'replays/last.mkr'), 20000);
      assert.deepEqual(Buffer.from(replay.slice(0, 4)).toString('latin1'), 'MKRP');
      assert.deepEqual(await StoredFile(page, records[1]), [standingStillHard, 0, 0, 0]);
      assert.deepEqual(await WaitFor('best-2.mkr', () => StoredFile(page, 'replays/best-2.mkr')), replay);
      await WaitFor('the replay buttons on', () => page.evaluate(() => !document.getElementById('save-replay').disabled));
    });

    await t.test('Save replay downloads the game\'s last.mkr byte for byte', async () => {
      await page.click('#save-replay');
      const saved = path.join(downloads, 'last.mkr');
      await WaitFor('the download', () => fs.existsSync(saved) && fs.statSync(saved).size === replay.length);
      assert.deepEqual(Array.from(fs.readFileSync(saved)), replay);
      assert.notEqual(await page.evaluate(() => document.activeElement.id), 'save-replay', 'keys stay the game\'s');
      if (process.env.MIRUKARO_REPLAY) {
        const verify = spawnSync(process.env.MIRUKARO_REPLAY, ['--verify', saved], {cwd: downloads, encoding: 'utf8'});
        assert.equal(verify.status, 0, verify.stderr);
        assert.equal(verify.stdout.trim(), `Hard frames=${standingStillHard}`);
      }
    });

    await t.test('Copy link copies the address with the replay in base64url', async () => {
      await page.click('#copy-link');
      await WaitFor('the copy', async () => /copied/.test(await Status(page)));
      link = await page.evaluate(() => navigator.clipboard.readText());
      assert.equal(link, `${url}#replay=${Buffer.from(replay).toString('base64url')}`);
      assert.match(link.slice(url.length), /^#replay=[A-Za-z0-9_-]+$/, 'no padding, no + or /');
    });

    await t.test('opening the link watches the attempt, and writes no record', async () => {
      const lastBefore = await StoredFile(page, 'replays/last.mkr');
      await page.close();  // one copy of the game at a time
      page = Watch(await browser.newPage(), 'link');
      await page.goto(link);
      await WaitFor('the replay\'s mark', () => MarkShown(page));
      await Screenshot(page, 'replay-link');
      assert.match(await Status(page), /music/, 'the page says how the music joins');
      assert.equal(await TitleShown(page), false, 'the attempt is shown, not the title');
      await WaitFor('the end of the replay', async () => !(await MarkShown(page)), 15000);
      await WaitForLog(page, new RegExp(`the replay matched to its end, ${standingStillHard} passes`));
      await Screenshot(page, 'replay-link-result');
      assert.deepEqual(await StoredFile(page, records[1]), [standingStillHard, 0, 0, 0]);
      assert.deepEqual(await StoredFile(page, 'replays/last.mkr'), lastBefore, 'watching writes no replay');
      await PressKey(page, 'Enter');  // back to the title
      await WaitFor('the title after the replay', () => TitleShown(page));
    });

    await t.test('a replay file chosen with the button is watched', {skip: !process.env.MIRUKARO_WEB_REPLAY}, async () => {
      const [chooser] = await Promise.all([page.waitForFileChooser(), page.click('#open-replay')]);
      await chooser.accept([process.env.MIRUKARO_WEB_REPLAY]);
      await WaitFor('the replay\'s mark', () => MarkShown(page));
      const passes = Number(process.env.MIRUKARO_WEB_REPLAY_PASSES);
      await WaitFor('the end of the replay', async () => !(await MarkShown(page)), passes / 60 * 1000 + 15000);
      await WaitForLog(page, new RegExp(`the replay matched to its end, ${passes} passes`));
      await PressKey(page, 'Enter');
      await WaitFor('the title after the replay', () => TitleShown(page));
    });

    await t.test('a replay dropped onto the page is watched; too large or damaged ones are refused', async () => {
      // Drops a file of these bytes onto the page, as a file manager would.
      const Drop = (bytes, name) => page.evaluate((bytes, name) => {
        const data = new DataTransfer();
        data.items.add(new File([new Uint8Array(bytes)], name));
        for (const type of ['dragover', 'drop'])
          document.body.dispatchEvent(new DragEvent(type, {dataTransfer: data, bubbles: true, cancelable: true}));
      }, bytes, name);
      await Drop(replay, 'best-2.mkr');
      await WaitFor('the dropped replay\'s mark', () => MarkShown(page));
      await PressKey(page, 'Escape');  // ends it early
      await WaitFor('the title after Esc', () => TitleShown(page));
      assert.equal(await MarkShown(page), false);

      const cases = [
        {name: 'a file over the limit', drop: 1310721, says: /too large for a replay/},
        {name: 'a link over the limit', hash: 'A'.repeat(1747628), says: /too long for a replay/},
        {name: 'a link that is not base64url', hash: 'MKRP*!', says: /damaged/},
        {name: 'a link of one character too many', hash: 'TUtSUAAAA', says: /damaged/},
      ];
      for (const {name, drop, hash, says} of cases) {
        if (drop) await page.evaluate(size => {
          const data = new DataTransfer();
          data.items.add(new File([new Uint8Array(size)], 'huge.mkr'));
          document.body.dispatchEvent(new DragEvent('drop', {dataTransfer: data, bubbles: true, cancelable: true}));
        }, drop);
        else await page.evaluate(hash => { location.hash = 'replay=' + hash; }, hash);
        await WaitFor(`the refusal of ${name}`, async () => says.test(await Status(page)), 5000);
        await Sleep(300);
        assert.equal(await MarkShown(page), false, `${name} is not watched`);
        assert.ok(await TitleShown(page), `${name}: the title plays on`);
      }
      // A replay that is no replay at all: the game says so and plays on.
      await page.evaluate(() => { location.hash = 'replay=TUtSUAAAAA'; });
      await WaitForLog(page, /replay from the page: /);
      assert.ok(await TitleShown(page));
    });

    await t.test('a link opened during an attempt waits for the title: the attempt\'s result is seen first', async () => {
      const lastBefore = JSON.stringify(await StoredFile(page, 'replays/last.mkr'));
      // Hard, as the replays left it; Up once, so that this attempt's replay is
      // not the one before's again (the random numbers stand where they stood then).
      await StartAttempt(page, 0);
      await Sleep(200);
      await PressKey(page, 'ArrowUp');
      await page.evaluate(hash => { location.hash = 'replay=' + hash; }, Buffer.from(replay).toString('base64url'));
      await WaitFor('the attempt\'s end', async () =>
        JSON.stringify(await StoredFile(page, 'replays/last.mkr')) !== lastBefore, 20000);
      await Sleep(1500);
      await Screenshot(page, 'replay-link-during-attempt');
      assert.equal(await MarkShown(page), false, 'the attempt\'s result stays, the replay waits');
      assert.equal(await TitleShown(page), false, 'the result screen, not the title');
      await PressKey(page, 'Enter');  // back to the title, where the replay starts
      await WaitFor('the replay\'s mark once the result is left', () => MarkShown(page));
      await WaitFor('the end of the replay', async () => !(await MarkShown(page)), 15000);
      await PressKey(page, 'Enter');
      await WaitFor('the title after the replay', () => TitleShown(page));
    });

    await t.test('erasing the best times removes the best replays from the storage', async () => {
      assert.ok(await StoredFile(page, 'replays/best-2.mkr'));
      await PressKey(page, 'KeyA');
      await Sleep(200);
      await PressKey(page, 'KeyY');
      await WaitFor('best-2.mkr removed', async () => (await StoredFile(page, 'replays/best-2.mkr')) === null);
      assert.ok(await StoredFile(page, 'replays/last.mkr'), 'the last attempt stays');
      assert.notDeepEqual(await StoredFile(page, records[1]), [standingStillHard, 0, 0, 0], 'the record erased');
    });

    await t.test('no page threw or logged an error', () => {
      assert.deepEqual(problems, []);
    });
  } finally {
    await close();
    server.kill();
    fs.rmSync(downloads, {recursive: true, force: true});
  }
});
