// Replays in the browser build: an attempt's replay is kept in the site's
// storage beside its record, Save replay downloads exactly those bytes, Copy
// link copies the page's address with them in base64url (or hands it to the
// system's share sheet where there is one), and opening that link watches the
// attempt (the overlay's mark in the corner, then the result, and no record
// written), the line beside the buttons saying what the game does. A replay
// file chosen with the button or dropped onto the page is watched too; too
// large ones are refused on the page, and damaged or cut-off links, by the
// page or the game, are said to be so in both languages, with Play.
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

// Whether each of the elements (by id) is shown.
function Shown(page, ids) {
  return page.evaluate(ids => ids.map(id => document.getElementById(id).checkVisibility()), ids);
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
      // A system with a share sheet (Web Share), as a phone's.
      await page.evaluateOnNewDocument(() => {
        navigator.share = async shared => { window.sharedWith = shared; };
        navigator.canShare = shared => typeof shared.url === 'string';
      });
      await page.goto(link);
      await WaitFor('the replay\'s mark', () => MarkShown(page));
      await Screenshot(page, 'replay-link');
      assert.match(await Status(page), /^Watching a replay: click or press a key for the music/,
                   'the page says what the game does, and how the music joins');
      assert.deepEqual(await Shown(page, ['stop-replay', 'watch-again', 'play', 'save-replay', 'copy-link']),
                       [true, true, true, false, false], 'the replay\'s buttons in place of the others');
      assert.equal(await TitleShown(page), false, 'the attempt is shown, not the title');
      await WaitFor('the end of the replay', async () => !(await MarkShown(page)), 15000);
      await WaitFor('the end said', async () => /^The replay has ended/.test(await Status(page)));
      assert.deepEqual(await Shown(page, ['stop-replay', 'watch-again', 'play']), [false, true, true]);
      await WaitForLog(page, new RegExp(`the replay matched to its end, ${standingStillHard} passes`));
      await Screenshot(page, 'replay-link-result');
      assert.deepEqual(await StoredFile(page, records[1]), [standingStillHard, 0, 0, 0]);
      assert.deepEqual(await StoredFile(page, 'replays/last.mkr'), lastBefore, 'watching writes no replay');
      await PressKey(page, 'Enter');  // back to the title
      await WaitFor('the title after the replay', () => TitleShown(page));
      assert.deepEqual(await Shown(page, ['play', 'save-replay', 'copy-link']), [false, true, true],
                       'the title\'s buttons again');
      // Where the system has a share sheet, the link goes there.
      assert.equal(await page.$eval('#copy-link', button => button.textContent), 'Share link');
      await page.click('#copy-link');
      const shared = await WaitFor('the share sheet', () => page.evaluate(() => window.sharedWith));
      assert.equal(shared.url, link);
      assert.match(shared.title, /Mirukaro/);
      await WaitFor('the sharing said', async () => /shared/.test(await Status(page)));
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

      // A link cut short by a chat program, and one with a byte changed (its
      // checksum no longer holds): refused by the game, not by the page.
      const text = Buffer.from(replay).toString('base64url');
      const changed = Buffer.from(replay);
      changed[changed.length >> 1] ^= 0x40;
      const damaged = /damaged or incomplete[\s\S]*Play[\s\S]*壊れているか、途中で切れています/;
      const cases = [
        {name: 'a file over the limit', drop: 1310721, says: /too large for a replay/},
        {name: 'a link over the limit', hash: 'A'.repeat(1747628), says: /too long for a replay/},
        {name: 'a link that is not base64url', hash: 'MKRP*!', says: damaged, play: true},
        {name: 'a link of one character too many', hash: 'TUtSUAAAA', says: damaged, play: true},
        {name: 'a link that is no replay\'s at all', hash: 'TUtSUAAAAA', says: damaged, play: true},
        {name: 'a link cut short', hash: text.slice(0, Math.floor(text.length * 0.15) * 4), says: damaged, play: true},
        {name: 'a link with a byte changed', hash: changed.toString('base64url'), says: damaged, play: true},
      ];
      for (const {name, drop, hash, says, play} of cases) {
        await page.evaluate(() => {
          window.toldWatching = false;
          new MutationObserver(() => {
            if (/Watching/.test(document.getElementById('status').textContent)) window.toldWatching = true;
          }).observe(document.getElementById('status'), {childList: true, characterData: true, subtree: true});
        });
        if (drop) await page.evaluate(size => {
          const data = new DataTransfer();
          data.items.add(new File([new Uint8Array(size)], 'huge.mkr'));
          document.body.dispatchEvent(new DragEvent('drop', {dataTransfer: data, bubbles: true, cancelable: true}));
        }, drop);
        else await page.evaluate(hash => { location.hash = 'replay=' + hash; }, hash);
        await WaitFor(`the refusal of ${name}`, async () => says.test(await Status(page)), 5000);
        await Sleep(300);
        assert.equal(await MarkShown(page), false, `${name} is not watched`);
        assert.equal(await page.evaluate(() => window.toldWatching), false, `${name}: never said to be watched`);
        assert.ok(await TitleShown(page), `${name}: the title plays on`);
        if (!play) continue;
        assert.match(await page.$eval('#status', status => Array.from(status.querySelectorAll('[lang="ja"]'),
                                                                        span => span.textContent).join('')), /壊れて/,
                     'the Japanese marked as such');
        await Screenshot(page, `replay-refused-${name.replace(/\W+/g, '-')}`);
        await page.click('#play');
        await WaitFor('the replay\'s buttons gone', async () =>
          (await Shown(page, ['play', 'save-replay'])).join() === 'false,true');
        assert.equal(await page.evaluate(() => location.hash), '', `${name}: the link left the address`);
        assert.match(await Status(page), /Press Return to start/);
      }
      await WaitForLog(page, /replay from the page: /);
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
