// The browser build's storage when things go wrong, each case in a browser
// profile of its own: the origin's quota used up, a second tab opened while
// the first plays, the site's data cleared while the game runs, malformed
// entries in the store, and Web Audio refused. The game always plays on, and
// what it could not do is said on the page or in Log.txt. Run by
// scripts/test-web.sh.
'use strict';
const assert = require('node:assert/strict');
const test = require('node:test');
const {LaunchChromium} = require('./chromium.js');
const {records, StartServer, Problems, WaitFor, Sleep, TitleShown, StoredFile, StoredLog, WaitForLog,
       PressKey, Resume, StartAttempt} = require('./page.js');

const problems = Problems();
const Watch = problems.watch;
const standingStillHard = 184;  // passes of a Hard attempt standing still
const hardRecord = records[1], normalRecord = records[0];

function Notice(page) {
  return page.evaluate(() => {
    const notice = document.getElementById('notice');
    return notice.hidden ? '' : notice.textContent;
  });
}

// Back to the title from the result screen.
async function BackToTitle(page) {
  await PressKey(page, 'Enter');
  await WaitFor('the title', () => TitleShown(page));
}

test('the browser\'s storage when things go wrong', async t => {
  const {server, url} = await StartServer();
  const origin = new URL(url).origin;
  const {browser, close} = await LaunchChromium();
  // A page of the game in a profile of its own.
  const Fresh = async name => {
    const context = await browser.createBrowserContext();
    return {context, page: Watch(await context.newPage(), name)};
  };
  try {
    await t.test('storage full at a new best: the game plays on, says so, and keeps later bests', async () => {
      const {context, page} = await Fresh('quota');
      await page.goto(url);
      await WaitFor('the title', () => TitleShown(page));
      const cdp = await page.createCDPSession();
      // One byte: nothing more fits (0 would mean no limit of the test's).
      await cdp.send('Storage.overrideQuotaForOrigin', {origin, quotaSize: 1});
      await StartAttempt(page, 1);
      const notice = await WaitFor('the notice', () => Notice(page), 20000);
      assert.match(notice, /best time could not be kept[\s\S]*storage is full/, 'the page says why');
      assert.equal(await StoredFile(page, hardRecord), null);
      await BackToTitle(page);
      // Space again: the next best is stored, and the log says what went before.
      await cdp.send('Storage.overrideQuotaForOrigin', {origin});
      await PressKey(page, 'ArrowUp');
      await StartAttempt(page, 0);
      await WaitFor('the Normal record in IndexedDB', () => StoredFile(page, normalRecord), 30000);
      const log = await WaitForLog(page, /セーブデータ2\.dat.*(write failed|not written)/);
      assert.match(log, /storage/);
      await context.close();
    });

    await t.test('a second tab opened while the first plays never loses the first\'s new best', async () => {
      const {context, page: first} = await Fresh('first tab');
      await first.goto(url);
      await WaitFor('the title', () => TitleShown(first));
      const second = Watch(await context.newPage(), 'second tab');
      // The second tab asks for the single-copy lock while the first plays
      // and is let have it only once the first has closed; it notes whether
      // it opened the storage before it held the lock.
      await second.evaluateOnNewDocument(() => {
        window.lockHeld = false;
        window.openedWithoutLock = false;
        window.mayTakeLock = false;
        const request = navigator.locks.request.bind(navigator.locks);
        navigator.locks.request = async (name, options, grant) => {
          while (!window.mayTakeLock) await new Promise(wake => setTimeout(wake, 20));
          return request(name, options, lock => {
            if (lock) window.lockHeld = true;
            return grant(lock);
          });
        };
        const open = indexedDB.open.bind(indexedDB);
        indexedDB.open = (...how) => {
          if (!window.lockHeld) window.openedWithoutLock = true;
          return open(...how);
        };
      });
      await first.bringToFront();
      await Resume(first);
      await StartAttempt(first, 1);
      await second.goto(url);
      await WaitFor('the first tab\'s new best', () => StoredFile(first, hardRecord), 20000);
      const best = await WaitFor('its replay', () => StoredFile(first, 'replays/best-2.mkr'));
      assert.deepEqual(await StoredFile(first, hardRecord), [standingStillHard, 0, 0, 0]);
      await first.close();
      await second.evaluate(() => { window.mayTakeLock = true; });
      await second.bringToFront();
      await WaitFor('the title in the second tab', () => TitleShown(second), 20000);
      // A worse Hard attempt (Left held from the start) writes no record over the better one.
      const lastBefore = JSON.stringify(await StoredFile(second, 'replays/last.mkr'));
      await StartAttempt(second, 1, 'ArrowLeft');
      await WaitFor('the second tab\'s attempt', async () =>
        JSON.stringify(await StoredFile(second, 'replays/last.mkr')) !== lastBefore, 20000);
      await second.keyboard.up('ArrowLeft');
      await Sleep(500);
      assert.deepEqual(await StoredFile(second, hardRecord), [standingStillHard, 0, 0, 0], 'not rolled back');
      assert.deepEqual(await StoredFile(second, 'replays/best-2.mkr'), best, 'the best replay kept');
      assert.equal(await second.evaluate(() => window.openedWithoutLock), false, 'read only once the lock was held');
      await context.close();
    });

    await t.test('site data cleared while the game runs: the next best is stored again; a lost one is reported', async () => {
      const {context, page} = await Fresh('cleared');
      await page.goto(url);
      await WaitFor('the title', () => TitleShown(page));
      await StartAttempt(page, 1);
      await WaitFor('the Hard record', () => StoredFile(page, hardRecord), 20000);
      await BackToTitle(page);
      const cdp = await page.createCDPSession();
      await cdp.send('Storage.clearDataForOrigin', {origin, storageTypes: 'all'});
      assert.equal(await StoredFile(page, hardRecord), null, 'cleared');
      await PressKey(page, 'ArrowUp');
      await StartAttempt(page, 0);
      await WaitFor('the Normal record in the storage made anew', () => StoredFile(page, normalRecord), 30000);
      assert.equal(await Notice(page), '', 'nothing to report');
      // A storage that ends its transactions but keeps nothing: the read-back
      // notices, the write is tried again, and the page says it failed.
      await BackToTitle(page);
      await page.evaluate(() => { IDBObjectStore.prototype.put = function () { return {}; }; });
      await StartAttempt(page, 2);
      const notice = await WaitFor('the notice', () => Notice(page), 30000);
      assert.match(notice, /best time could not be kept[\s\S]*did not keep what was written/);
      assert.equal(await StoredFile(page, records[2]), null);
      await context.close();
    });

    await t.test('a malformed stored entry is skipped and logged, and the game starts', async () => {
      const cases = [
        {name: 'the game\'s store', database: 'Mirukaro', objects: 'files',
         entries: [['セーブデータ3.dat', 'not bytes'], ['Log.txt', {contents: [1, 2]}], [7, [1, 2, 3, 4]],
                   ['../outside', [1]], [normalRecord, [9, 0, 0, 0]]],
         kept: [normalRecord, [9, 0, 0, 0]]},
        {name: 'an earlier version\'s store', database: '/mirukaro', objects: 'FILE_DATA',
         entries: [['/mirukaro/セーブデータ3.dat', {contents: 'not bytes'}], ['/mirukaro/セーブデータ2.dat', 12],
                   ['/mirukaro/セーブデータ1.dat', {timestamp: 1, mode: 33206, contents: [11, 0, 0, 0]}]],
         kept: [normalRecord, [11, 0, 0, 0]]},
      ];
      for (const {name, database, objects, entries, kept} of cases) {
        const {context, page} = await Fresh(name);
        // A page of the site that is not the game writes the entries first.
        const setup = request => request.url() === `${url}setup` ?
          request.respond({contentType: 'text/html', body: '<!doctype html><link rel="icon" href="icon.png">'}) :
          request.continue();
        await page.setRequestInterception(true);
        page.on('request', setup);
        await page.goto(`${url}setup`);
        await page.evaluate((database, objects, entries) => new Promise((done, failed) => {
          const request = indexedDB.open(database, database === 'Mirukaro' ? 1 : 21);
          request.onupgradeneeded = () => request.result.createObjectStore(objects);
          request.onerror = () => failed(request.error);
          request.onsuccess = () => {
            const transaction = request.result.transaction(objects, 'readwrite');
            for (const [key, value] of entries) {
              const bytes = v => Array.isArray(v) ? new Uint8Array(v) : v;
              const stored = value && value.contents ? Object.assign({}, value, {contents: bytes(value.contents)}) : bytes(value);
              transaction.objectStore(objects).put(stored, key);
            }
            transaction.oncomplete = () => { request.result.close(); done(); };
            transaction.onerror = () => failed(transaction.error);
          };
        }), database, objects, entries);
        page.off('request', setup);
        await page.setRequestInterception(false);
        await page.goto(url);
        await WaitFor(`the title with ${name}`, () => TitleShown(page), 20000);
        assert.equal(await Notice(page), '', `${name}: the storage works`);
        assert.deepEqual(await StoredFile(page, kept[0]), kept[1], `${name}: the sound entry is kept`);
        const log = await WaitForLog(page, /storage: skipped/);
        const skipped = log.match(/storage: skipped[^\n]*/g);
        assert.equal(skipped.length, entries.length - 1, `${name}: each bad entry logged: ${skipped.join(' | ')}`);
        await context.close();
      }
    });

    await t.test('Web Audio refused: caught and logged, and the game plays on', async () => {
      const cases = [
        {name: 'the context refused', refuse: 'throw', says: /NotAllowedError: audio is off in this test/},
        {name: 'no Web Audio at all', refuse: 'absent', says: /this browser has no Web Audio/},
      ];
      for (const {name, refuse, says} of cases) {
        const {context, page} = await Fresh(name);
        await page.evaluateOnNewDocument(refuse => {
          const Refused = function () { throw new DOMException('audio is off in this test', 'NotAllowedError'); };
          for (const property of ['AudioContext', 'webkitAudioContext'])
            Object.defineProperty(window, property, {value: refuse === 'throw' ? Refused : undefined, configurable: true});
        }, refuse);
        await page.goto(url);
        await WaitFor('the title', () => TitleShown(page));
        await PressKey(page, 'KeyZ');  // the first key, which would start the sound
        await Sleep(300);
        await StartAttempt(page, 1);
        await WaitFor(`${name}: the attempt's record`, () => StoredFile(page, hardRecord), 20000);
        const log = await StoredLog(page);
        const line = (log.match(/audio: the browser refused Web Audio[^\n]*/) || [''])[0];
        assert.match(line, says, `${name}: logged`);
        assert.match(line, /the game plays on without sound/);
        await context.close();
      }
    });

    await t.test('no page threw or logged an error', () => {
      assert.deepEqual(problems, []);
    });
  } finally {
    await close();
    server.kill();
  }
});
