// The page on the board. Served by mirukaro-board --site (SQLite, on
// 127.0.0.1) it uses its own server's board with no setting: the first line
// says what is sent and where, an attempt played with keys goes up by itself,
// the result says its rank, and the board lists it with the server's own
// passes, those of the replay tool's --verify of the page's last.mkr, and its
// board page's Watch link plays it in the game to its end; the
// board's link shows beside the canvas, the token is kept in the site's
// storage, the name is typed in the settings panel, and "Forget me on the
// board" there removes the player from the board and the token from the page. Served elsewhere (scripts/serve-web.sh) with no board named, the
// board is off and no link shows. MIRUKARO_BOARD is the Linux mirukaro-board
// (its verifier beside it), MIRUKARO_REPLAY the replay tool. Run by
// scripts/test-web.sh.
'use strict';
const assert = require('node:assert/strict');
const {spawn, spawnSync} = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const test = require('node:test');
const {LaunchChromium} = require('./chromium.js');
const {areas, StartServer, Problems, WaitFor, LitPixels, TitleShown, StoredFile, WaitForLog, StartAttempt,
       Screenshot} = require('./page.js');

const problems = Problems();
const standingStillHard = 184;  // passes a Hard attempt lasts standing still

// mirukaro-board on a free port of 127.0.0.1, serving the site too.
async function StartBoard(folder) {
  const log = path.join(folder, 'board.log');
  const out = fs.openSync(log, 'a');
  const board = spawn(process.env.MIRUKARO_BOARD,
                      ['--listen', '127.0.0.1:0', '--database', `sqlite:${path.join(folder, 'board.sqlite')}`,
                       '--secret-file', path.join(folder, 'board.secret'), '--site', process.env.MIRUKARO_WEB_SITE],
                      {cwd: folder, stdio: ['ignore', out, out]});
  fs.closeSync(out);
  const port = await WaitFor('the board to listen', () => {
    const match = /listening on 127\.0\.0\.1:(\d+)/.exec(fs.readFileSync(log, 'utf8'));
    return match && Number(match[1]);
  }, 20000);
  const url = `http://127.0.0.1:${port}/`;
  await WaitFor('the board\'s verifiers', async () => {
    try {
      return (await fetch(url + 'api/v1/health')).status === 200;
    } catch (error) {
      return false;
    }
  }, 20000);
  return {board, url};
}

function BoardLink(page) {
  return page.evaluate(() => {
    const link = document.getElementById('board-link');
    return link.hidden ? null : link.href;
  });
}

test('the page on the board', async t => {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'mirukaro-web-board-'));
  const {board, url} = await StartBoard(folder);
  const {browser, close} = await LaunchChromium();
  try {
    await t.test('served by mirukaro-board, the page uses its board: an attempt goes up and its rank is said',
      async () => {
        const page = problems.watch(await browser.newPage(), 'on the board');
        await page.goto(url);
        await WaitFor('the title', () => TitleShown(page));
        await WaitForLog(page, /board: a challenge at hand for each difficulty/, 20000);
        const told = await WaitForLog(page, /board: each played attempt's replay, the name and a random token/);
        assert.match(told, new RegExp(`sent to ${url.slice(0, -1).replace(/\./g, '\\.')}`));
        assert.equal(await WaitFor('the board\'s link', () => BoardLink(page)), url + 'board/');
        await Screenshot(page, 'board-title');
        // The name, typed in the panel's field.
        await page.click('#open-settings');
        const field = await WaitFor('the name\'s field', () => page.$('input[aria-label="Name on the board"]'));
        await field.type('ウェブ');
        await field.press('Enter');
        await WaitForLog(page, /\[board\] name = ウェブ/);
        await page.click('#close-settings');
        await StartAttempt(page, 1);
        const said = await WaitForLog(page, /board: entry \d+ on Hard, \d+ passes: 1st of 1, a personal best/, 30000);
        await Screenshot(page, 'board-result');
        assert.match(said, new RegExp(`on Hard, ${standingStillHard} passes`));
        const listed = await (await fetch(url + 'api/v1/boards/2')).json();
        assert.equal(listed.total, 1);
        const entry = listed.entries[0];
        assert.equal(entry.name, 'ウェブ');
        // The server's passes are the replay tool's.
        const last = await StoredFile(page, 'replays/last.mkr');
        assert.ok(last, 'replays/last.mkr is kept');
        const file = path.join(folder, 'last.mkr');
        fs.writeFileSync(file, Buffer.from(last));
        const verified = spawnSync(process.env.MIRUKARO_REPLAY, ['--verify', file], {encoding: 'utf8'});
        assert.equal(verified.status, 0, verified.stderr);
        assert.equal(entry.frames, Number(/frames=(\d+)/.exec(verified.stdout)[1]));
        assert.equal(entry.frames, standingStillHard);
        // The token, in the site's storage: 64 hex digits.
        const token = await StoredFile(page, 'board-token');
        assert.match(token ? Buffer.from(token).toString('utf8') : '', /^[0-9a-f]{64}\n?$/);
        // The board's page lists it, and its Watch link plays it in the game to its end.
        await page.setViewport({width: 1280, height: 900});
        await page.goto(url + 'board/');
        const watch = await WaitFor('the entry\'s Watch link', () => page.$(`a[href$="/replays/${entry.id}"]`), 20000);
        await Promise.all([page.waitForNavigation(), watch.click()]);
        await WaitFor('the replay\'s mark', async () => (await LitPixels(page, areas.mark)) > 20, 20000);
        await WaitFor('the end of the replay', async () => (await LitPixels(page, areas.mark)) <= 20, 20000);
        await WaitForLog(page, new RegExp(`the replay matched to its end, ${standingStillHard} passes`));
        // Forget me on the board, asked in the panel: the board holds nothing of the player's, the
        // token is gone and the board is off.
        page.once('dialog', dialog => dialog.accept());
        await page.click('#open-settings');
        await page.click('button[aria-label="Forget: Forget me on the board"]');
        await WaitForLog(page, /board: the board removed the player and every entry; the token is forgotten/);
        assert.equal((await (await fetch(url + 'api/v1/boards/2')).json()).total, 0);
        assert.equal(await StoredFile(page, 'board-token'), null);
        await WaitFor('the link gone', async () => (await BoardLink(page)) === null);
        await Screenshot(page, 'board-forgotten');
        await page.close();
      });

    await t.test('served elsewhere with no board named, the board is off and no link shows', async () => {
      const {server, url: elsewhere} = await StartServer();
      try {
        const page = problems.watch(await browser.newPage(), 'elsewhere');
        await page.goto(elsewhere);
        await WaitFor('the title', () => TitleShown(page));
        await WaitForLog(page, /board: off/);
        assert.equal(await BoardLink(page), null);
        await page.close();
      } finally {
        server.kill();
      }
    });

    await t.test('no page threw or logged an error', () => {
      assert.deepEqual(problems, []);
    });
  } finally {
    await close();
    board.kill();
    await new Promise(ended => board.exitCode !== null ? ended() : board.once('exit', ended));
    fs.rmSync(folder, {recursive: true, force: true});
  }
});
