// What a player sees when the game cannot run as it should, each in English
// and in Japanese with what to do: a file of the game that does not arrive
// (Retry loads it again), the page opened from disk, JavaScript off, no
// WebAssembly, site data blocked (the browser's own setting: the game plays
// and never claims another tab), a second tab (Play here takes the game over
// at once, the first one saying that it moved, also when it does not answer);
// and the browser asked to keep the site's storage after the first best
// time. Each case in a browser profile of its own. Run by scripts/test-web.sh.
'use strict';
const assert = require('node:assert/strict');
const http = require('node:http');
const path = require('node:path');
const test = require('node:test');
const {LaunchChromium} = require('./chromium.js');
const {top, records, StartServer, Problems, WaitFor, Sleep, TitleShown, StoredFile, StartAttempt, Screenshot} =
  require('./page.js');

// Pages that play as they should: nothing thrown, no error logged.
const problems = Problems();
// Pages where a load fails: the browser logs the failed request, but nothing
// may go uncaught.
const uncaught = [];
function WatchUncaught(page, name) {
  page.on('pageerror', error => uncaught.push(`${name}: uncaught ${error.message}`));
  return page;
}

// The page's message instead of the game: its text, its Japanese, its button.
function Message(page) {
  return page.evaluate(() => {
    const message = document.getElementById('message');
    if (message.hidden) return null;
    const button = message.querySelector('button');
    return {text: message.textContent, japanese: Array.from(message.querySelectorAll('[lang="ja"]'), span => span.textContent).join(''),
            button: button ? button.textContent : null, canvasHidden: document.getElementById('canvas').hidden};
  });
}

function Notice(page) {
  return page.evaluate(() => {
    const notice = document.getElementById('notice');
    return notice.hidden ? '' : notice.textContent;
  });
}

// The game's files as the page asks for them (their names may carry a hash).
const files = {script: /\/mirukaro[^/]*\.js$/, code: /\/mirukaro[^/]*\.wasm$/, data: /\/mirukaro[^/]*\.data$/};

// A host in front of the site that, while cutting() says so, drops the
// connection halfway through the game's data, after promising all of it.
function StartCuttingHost(site, cutting) {
  const host = http.createServer(async (request, response) => {
    try {
      const address = new URL(request.url, site);
      const answer = await fetch(address, {headers: {'accept-encoding': 'identity'}});
      const body = Buffer.from(await answer.arrayBuffer());
      response.writeHead(answer.status, {'content-type': answer.headers.get('content-type') || 'text/plain',
                                         'content-length': body.length, 'cache-control': 'no-store'});
      if (!cutting() || !files.data.test(address.pathname)) return response.end(body);
      response.write(body.subarray(0, body.length >> 1), () => setTimeout(() => response.destroy(), 50));
    } catch (error) {
      response.destroy();
    }
  });
  return new Promise(ready => host.listen(0, '127.0.0.1', () =>
    ready({host, url: `http://127.0.0.1:${host.address().port}/`})));
}

test('failures a player understands', async t => {
  const {server, url} = await StartServer();
  let cutting = false;
  const cuttingHost = await StartCuttingHost(url, () => cutting);
  const {browser, close} = await LaunchChromium();
  const Fresh = async (name, normal) => {
    const context = await browser.createBrowserContext();
    const page = await context.newPage();
    return {context, page: normal ? problems.watch(page, name) : WatchUncaught(page, name)};
  };
  try {
    await t.test('a file that does not arrive: a plain message and Retry, which then plays', async () => {
      const cases = [
        {name: 'the script refused', file: files.script, fail: request => request.abort('failed')},
        {name: 'the script not found', file: files.script, fail: request => request.respond({status: 404, body: ''})},
        {name: 'the code refused', file: files.code, fail: request => request.abort('failed')},
        {name: 'the code not found', file: files.code, fail: request => request.respond({status: 404, body: ''})},
        {name: 'the code damaged', file: files.code,
         fail: request => request.respond({status: 200, contentType: 'application/wasm', body: Buffer.from('not wasm')})},
        {name: 'the data refused', file: files.data, fail: request => request.abort('failed')},
        {name: 'the data not found', file: files.data, fail: request => request.respond({status: 404, body: ''})},
        {name: 'the data cut off', host: cuttingHost.url},
        // Short, with a Content-Length that matches what was sent.
        {name: 'the data short', file: files.data,
         fail: request => request.respond({status: 200, contentType: 'application/octet-stream',
                                           body: Buffer.alloc(4096)})},
      ];
      for (const {name, file, fail, host} of cases) {
        const {context, page} = await Fresh(name);
        let refused = true;
        if (fail) {
          await page.setRequestInterception(true);
          page.on('request', request => {
            if (refused && file.test(new URL(request.url()).pathname)) fail(request);
            else request.continue();
          });
        }
        cutting = true;
        await page.goto(host || url);
        const said = await WaitFor(`${name}: the message`, () => Message(page));
        await Screenshot(page, `failure-${name.replace(/ /g, '-')}`);
        assert.match(said.text, /could not be loaded[\s\S]*press Retry/, name);
        assert.match(said.japanese, /読み込めませんでした/, `${name}: in Japanese`);
        assert.doesNotMatch(said.text, /ASSERTIONS|Aborted|undefined/, `${name}: no developer's words`);
        assert.match(said.button, /^Retry/, name);
        assert.equal(said.canvasHidden, true);
        refused = false;
        cutting = false;
        await page.click('#message button');
        await WaitFor(`${name}: the title after Retry`, () => TitleShown(page).catch(() => false), 20000);
        await context.close();
      }
    });

    await t.test('the page opened from disk says to serve it over HTTP', async () => {
      const {context, page} = await Fresh('from disk');
      const site = path.resolve(process.env.MIRUKARO_WEB_SITE || path.join(top, 'build-web/site'));
      await page.goto(`file://${site}/index.html`);
      const said = await WaitFor('the message', () => Message(page));
      await Screenshot(page, 'failure-from-disk');
      assert.match(said.text, /served over HTTP[\s\S]*scripts\/serve-web\.sh/);
      assert.match(said.text, /HTTP で配信/);
      assert.match(said.japanese, /ファイルとして開かれた/, 'the Japanese marked as such');
      assert.doesNotMatch(said.text, /Failed to fetch/);
      await context.close();
    });

    await t.test('JavaScript off: the page says to allow it', async () => {
      const {context, page} = await Fresh('no JavaScript');
      await page.setJavaScriptEnabled(false);
      await page.goto(url);
      const shown = await page.evaluate(() => ({
        text: document.body.innerText, japanese: document.querySelector('[lang="ja"] > noscript > p').innerText,
        width: document.querySelector('noscript > p').getBoundingClientRect().width}));
      await Screenshot(page, 'failure-no-javascript');
      assert.match(shown.text, /needs JavaScript: allow it/);
      assert.match(shown.japanese, /JavaScript を許可/);
      assert.ok(shown.width > 0, 'shown');
      await context.close();
    });

    await t.test('no WebAssembly: what to do, in both languages', async () => {
      const {context, page} = await Fresh('no WebAssembly', true);
      await page.evaluateOnNewDocument(() => {
        Object.defineProperty(window, 'WebAssembly', {value: undefined, configurable: true});
      });
      await page.goto(url);
      const said = await WaitFor('the message', () => Message(page));
      assert.match(said.text, /cannot run WebAssembly[\s\S]*recent Firefox/);
      assert.match(said.text, /WebAssembly を許可/);
      assert.match(said.japanese, /使えないため/, 'the Japanese marked as such');
      await context.close();
    });

    await t.test('site data blocked: the game plays, says once that the times are not kept, claims no other tab', async () => {
      // Chromium's own setting that refuses cookies and site data: Web Locks,
      // IndexedDB's writes and the service worker are all refused.
      const blocked = await LaunchChromium({preferences: {profile: {default_content_setting_values: {cookies: 2}}}});
      try {
        const page = problems.watch(await blocked.browser.newPage(), 'site data blocked');
        await page.goto(url);
        await WaitFor('the title', () => TitleShown(page), 20000);
        assert.equal(await Message(page), null, 'no message instead of the game');
        const notice = await WaitFor('the notice', () => Notice(page));
        assert.match(notice, /keeps no site data[\s\S]*last only while this page is open/);
        assert.match(notice, /ベストタイムはこのページを閉じると消えます/);
        await Screenshot(page, 'failure-site-data-blocked');
        await StartAttempt(page, 1);
        await WaitFor('the attempt', async () => !(await TitleShown(page)), 5000);
        await Sleep(4000);  // the attempt ends and its best time is kept in memory
        assert.equal(await Notice(page), notice, 'said once');
        assert.ok(!/already open/.test(await page.evaluate(() => document.body.innerText)), 'no other tab claimed');
      } finally {
        await blocked.close();
      }
    });

    // A second page of the game: its refusal, and Play here, which takes the
    // game over from the first at once (hold: what the first page gets of
    // it, in its own script before the page's).
    const PlayHere = async (name, hold) => {
      const {context, page: first} = await Fresh(`${name}: first tab`, true);
      if (hold) await first.evaluateOnNewDocument(hold);
      await first.goto(url);
      await WaitFor('the title', () => TitleShown(first));
      await StartAttempt(first, 1);
      const record = await WaitFor('the first tab\'s record', () => StoredFile(first, records[1]), 20000);
      const second = problems.watch(await context.newPage(), `${name}: second tab`);
      await second.goto(url);
      const said = await WaitFor('the refusal', () => Message(second), 20000);
      assert.match(said.text, /already open in another tab[\s\S]*Play here/);
      assert.match(said.japanese, /別のタブ/);
      assert.match(said.button, /^Play here/);
      await Screenshot(second, `failure-second-tab-${name}`);
      const asked = Date.now();
      await second.click('#message button');
      await WaitFor('the title in the second tab', () => TitleShown(second).catch(() => false), 20000);  // it reloads
      const took = Date.now() - asked;
      const moved = await WaitFor('the first tab\'s word', () => Message(first));
      assert.match(moved.text, /moved to another tab or window/);
      assert.match(moved.japanese, /別のタブかウィンドウに移りました/);
      assert.match(moved.button, /^Play here/);
      await Screenshot(first, `failure-moved-${name}`);
      assert.deepEqual(await StoredFile(second, records[1]), record, 'the best time went with the game');
      // The second plays and keeps its own: the first writes no more.
      await second.bringToFront();
      await StartAttempt(second, 0, 'ArrowLeft');
      await WaitFor('the second tab\'s Normal record', () => StoredFile(second, records[0]), 30000);
      await second.keyboard.up('ArrowLeft');
      await context.close();
      return took;
    };

    await t.test('Play here in a second tab takes the game over at once; the first says it moved', async t => {
      const took = await PlayHere('asked');
      t.diagnostic(`the game moved in ${took} ms`);
      assert.ok(took < 8000, `the game took ${took} ms to move`);
    });

    await t.test('a first tab that does not answer has the game taken from it', async t => {
      // One that hears nothing of the second (a frozen tab's page, or a
      // browser without broadcast channels): its lock is taken.
      t.diagnostic(`the game taken in ${await PlayHere('unanswered', () => { delete window.BroadcastChannel; })} ms`);
    });

    await t.test('the browser is asked to keep the storage after the first best time', async () => {
      const {context, page} = await Fresh('persist', true);
      await page.evaluateOnNewDocument(() => {
        window.persistAsked = 0;
        navigator.storage.persisted = async () => false;
        navigator.storage.persist = async () => { ++window.persistAsked; return false; };
      });
      await page.goto(url);
      await WaitFor('the title', () => TitleShown(page));
      await Sleep(500);
      assert.equal(await page.evaluate(() => window.persistAsked), 0, 'not before a best time');
      await StartAttempt(page, 1);
      await WaitFor('the Hard record', () => StoredFile(page, records[1]), 20000);
      await WaitFor('persist() asked', () => page.evaluate(() => window.persistAsked === 1));
      await context.close();
    });

    await t.test('nothing went uncaught; the pages that played logged no error', () => {
      assert.deepEqual(uncaught, []);
      assert.deepEqual(problems, []);
    });
  } finally {
    await close();
    server.kill();
    cuttingHost.host.close();
  }
});
