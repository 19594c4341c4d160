// The board's page (mirukaro-board's /board/) in headless Chromium: the three
// boards listed, the top 100 of one with more players, a name with markup
// shown as text, the player's own rank read from the game's storage (and the
// page without it), English and Japanese, a phone's 390 px and a desktop's
// 1920 px, and Watch opening the game (the site served by the same process)
// watching the replay to its end. The entries are real attempts played by
// the Linux replay tool and verified by the board; its test clock stands in
// for the attempts' length. MIRUKARO_BOARD names the server and
// MIRUKARO_LINUX_REPLAY (else MIRUKARO_REPLAY) the replay tool; Watch needs
// the site (MIRUKARO_WEB_SITE). Run by scripts/test-web.sh.
'use strict';
const assert = require('node:assert/strict');
const {spawn, spawnSync} = require('node:child_process');
const crypto = require('node:crypto');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const test = require('node:test');
const {LaunchChromium} = require('./chromium.js');
const {top, areas, Problems, WaitFor, LitPixels, WaitForLog, Screenshot} = require('./page.js');

const board = process.env.MIRUKARO_BOARD || path.join(top, 'build/board/mirukaro-board');
const replayTool = process.env.MIRUKARO_LINUX_REPLAY || process.env.MIRUKARO_REPLAY;
const site = process.env.MIRUKARO_WEB_SITE || path.join(top, 'build-web/site');
const hasSite = fs.existsSync(path.join(site, 'index.html'));
const markup = '<svg onload=a()>';  // 16 characters, as long as a name may be
const problems = Problems();

// The board on 127.0.0.1 with a database, a secret and a test clock in a
// folder of its own; the site too when there is one.
async function StartBoard(folder) {
  const clock = path.join(folder, 'clock');
  fs.writeFileSync(clock, '0\n');
  const log = path.join(folder, 'board.log');
  const args = ['--listen', '127.0.0.1:0', '--database', `sqlite:${path.join(folder, 'board.sqlite')}`,
                '--secret-file', path.join(folder, 'board.secret'), '--test-clock-file', clock,
                '--challenges-per-minute', '0', '--submissions-per-minute', '0',
                '--player-challenges-per-minute', '0', '--player-submissions-per-minute', '0',
                '--challenge-lifetime', '86400'];
  if (hasSite) args.push('--site', site);
  const out = fs.openSync(log, 'a');
  const server = spawn(board, args, {cwd: folder, stdio: ['ignore', out, out],
                                     env: {...process.env, MIRUKARO_BOARD_TEST_CLOCK: '1'}});
  const port = await WaitFor('the board to listen', () => {
    const found = /listening on 127\.0\.0\.1:(\d+)/.exec(fs.readFileSync(log, 'utf8'));
    return found && Number(found[1]);
  }, 20000);
  const url = `http://127.0.0.1:${port}`;
  await WaitFor('the board\'s verifiers', () => fetch(`${url}/api/v1/health`).then(r => r.ok, () => false), 20000);
  let offset = 0;
  const Advance = seconds => {
    offset += Math.ceil(seconds * 1000);
    fs.writeFileSync(`${clock}.new`, `${offset}\n`);
    fs.renameSync(`${clock}.new`, clock);
  };
  return {server, url, Advance};
}

// An attempt standing still on the challenge's seed, as the game records it.
function Attempt(folder, seed, difficulty) {
  const keys = path.join(folder, 'keys'), record = path.join(folder, 'attempt.mkr');
  const lines = [];
  for (let i = 0; i < difficulty - 1; ++i) lines.push(`${2 + 2 * i} Down`);
  lines.push(`${2 + 2 * difficulty} Return`);
  fs.writeFileSync(keys, lines.join('\n') + '\n');
  // The trace (stdout) of the recording run is not wanted, nor the missing pictures' messages.
  const run = (args, output) => {
    const ran = spawnSync(replayTool, args, {cwd: folder, encoding: 'utf8', stdio: ['ignore', output, 'ignore']});
    assert.equal(ran.status, 0, `${replayTool} ${args.join(' ')}`);
    return ran.stdout;
  };
  run(['--seed', String(seed), '--frames', '40000', '--keys', keys, '--record', record], 'ignore');
  const frames = Number(/frames=(\d+)/.exec(run(['--verify', record], 'pipe'))[1]);
  return {bytes: fs.readFileSync(record), frames};
}

async function Submit({url, Advance}, folder, token, name, difficulty) {
  const Post = (where, body, headers = {}) => fetch(`${url}/api/v1/${where}`, {
    method: 'POST', headers: {'Content-Type': 'application/json', ...headers}, body: JSON.stringify(body)});
  const challenge = await (await Post('challenges', {difficulty})).json();
  const {bytes, frames} = Attempt(folder, challenge.seed, difficulty);
  Advance(frames / 60 + 1);
  const answer = await Post('submissions', {challenge: challenge.challenge, name, replay: bytes.toString('base64url')},
                            {Authorization: `Bearer ${token}`});
  const body = await answer.text();
  assert.equal(answer.status, 201, body);
  return {...JSON.parse(body), bytes};
}

// Puts the player's token where the browser game keeps it: the entry
// board-token of its IndexedDB store, 64 hex digits as a file's bytes.
function StoreToken(page, token) {
  return page.evaluate(token => new Promise((done, failed) => {
    const request = indexedDB.open('Mirukaro', 1);
    request.onupgradeneeded = () => request.result.createObjectStore('files');
    request.onerror = () => failed(request.error);
    request.onsuccess = () => {
      const database = request.result;
      const writing = database.transaction('files', 'readwrite');
      writing.objectStore('files').put(new TextEncoder().encode(token), 'board-token');
      writing.oncomplete = () => {
        database.close();
        done();
      };
      writing.onerror = () => failed(writing.error);
    };
  }), token);
}

// Whether the page made the game's database (it must not, where there was none).
function GameDatabaseExists(page) {
  return page.evaluate(() => new Promise(done => {
    const request = indexedDB.open('Mirukaro');
    request.onupgradeneeded = () => {
      request.transaction.abort();
      done(false);
    };
    request.onsuccess = () => {
      request.result.close();
      done(true);
    };
    request.onerror = () => {};
  }));
}

// What the page shows: each board's heading, state and rows as text.
function Shown(page) {
  return page.evaluate(() => Array.from(document.querySelectorAll('.board'), section => ({
    id: section.id,
    visible: section.getBoundingClientRect().height > 0,
    heading: section.querySelector('h2').textContent,
    state: section.querySelector('p.state').textContent,
    rows: Array.from(section.querySelectorAll('tbody tr'), row => ({
      cells: Array.from(row.cells, cell => cell.textContent),
      mine: row.classList.contains('mine'),
      watch: row.querySelector('a').href,
    })),
  })));
}

const BoardsLoaded = page => page.evaluate(() =>
  Array.from(document.querySelectorAll('.board')).every(section => !/Loading|読み込み中/.test(section.textContent)));

test('the board\'s page', {skip: !fs.existsSync(board) && `no mirukaro-board at ${board}`}, async t => {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'mirukaro-board-page-'));
  const server = await StartBoard(folder);
  const {browser, close} = await LaunchChromium();
  try {
    // 101 players on Normal, the first two on Hard too, none on Extreme.
    const players = [];
    for (let i = 0; i < 101; ++i) {
      const token = crypto.randomBytes(32).toString('hex');
      const name = i === 0 ? markup : i === 1 ? 'ミルカロ好き' : `Player ${i}`;
      players.push({token, name, ...(await Submit(server, folder, token, name, 1))});
    }
    for (const player of players.slice(0, 2)) await Submit(server, folder, player.token, player.name, 2);
    const answer = await (await fetch(`${server.url}/api/v1/boards/1?limit=100`)).json();
    const last = players.find(player => !answer.entries.some(entry => entry.id === player.id));
    const first = players.find(player => player.id === answer.entries[0].id);

    const context = await browser.createBrowserContext();
    const page = problems.watch(await context.newPage(), 'board');
    await page.setViewport({width: 1920, height: 1080});
    const address = `${server.url}/board/`;

    await t.test('the three boards, the top 100 of each, a name with markup as text', async () => {
      await page.goto(address);
      await WaitFor('the boards', () => BoardsLoaded(page));
      const [normal, hardBoard, extreme] = await Shown(page);
      assert.equal(normal.rows.length, 100);
      assert.deepEqual(normal.rows.map(row => row.cells[0]), answer.entries.map(entry => String(entry.rank)));
      assert.deepEqual(normal.rows.map(row => row.cells[1]), answer.entries.map(entry => entry.name));
      assert.deepEqual(normal.rows.map(row => row.cells[2]), answer.entries.map(entry => `${entry.seconds} s`));
      assert.match(normal.heading, /^Normal · 101 players$/);
      assert.equal(hardBoard.rows.length, 2);
      assert.equal(extreme.rows.length, 0);
      assert.equal(extreme.state, 'No times yet.');
      assert.ok([normal, hardBoard, extreme].every(board => board.visible), 'side by side on a desktop');
      assert.ok(hardBoard.rows.some(row => row.cells[1] === markup), 'the name as it was given');
      assert.equal(await page.evaluate(() => document.querySelectorAll('td svg, td img').length), 0);
      assert.equal(await page.$eval('#me', element => element.hidden), true, 'no token: no own rank');
      assert.equal(await GameDatabaseExists(page), false, 'the page made no storage of the game\'s');
      await Screenshot(page, 'board-1920');
    });

    await t.test('the player\'s own rank, beyond the top 100 too', async () => {
      await StoreToken(page, last.token);
      await page.reload();
      await WaitFor('the own rank', () => page.$eval('#me', element => !element.hidden && element.textContent));
      assert.ok((await page.$eval('#me', element => element.textContent))
                .startsWith(`You, ${last.name}: Normal #101 of 101 (${Math.floor(last.frames / 60)} s)`));
      assert.ok((await Shown(page))[0].rows.every(row => !row.mine));
      await StoreToken(page, first.token);
      await page.reload();
      await WaitFor('the own row', async () => (await Shown(page))[0].rows.some(row => row.mine));
      const rows = (await Shown(page))[0].rows;
      assert.deepEqual(rows.filter(row => row.mine).map(row => row.cells[1]), [first.name]);
      assert.ok((await page.$eval('#me', element => element.textContent)).startsWith(`You, ${first.name}: Normal #1 of 101 (`));
    });

    await t.test('in Japanese, and on a phone one board at a time', async () => {
      await page.click('#language');
      assert.equal(await page.evaluate(() => document.documentElement.lang), 'ja');
      assert.ok((await page.$eval('#me', element => element.textContent)).startsWith(`あなた（${first.name}）: Normal 101人中1位`));
      await Screenshot(page, 'board-1920-ja');
      await page.setViewport({width: 390, height: 844, isMobile: true, hasTouch: true});
      await WaitFor('one board', async () => (await Shown(page)).filter(board => board.visible).length === 1);
      assert.equal(await page.evaluate(() => document.documentElement.scrollWidth), 390, 'nothing wider than the phone');
      assert.equal((await Shown(page))[0].rows[0].cells[2], `${answer.entries[0].seconds}秒`);
      await Screenshot(page, 'board-390-ja');
      await page.click('#language');
      const tabs = await page.$$('#tabs button');
      await tabs[1].tap();
      const shown = (await Shown(page)).filter(board => board.visible);
      assert.deepEqual(shown.map(board => [board.id, board.rows.length]), [['board-2', 2]]);
      await tabs[0].tap();
      await Screenshot(page, 'board-390');
      // The language chosen is kept.
      await page.reload();
      await WaitFor('the boards', () => BoardsLoaded(page));
      assert.equal(await page.evaluate(() => document.documentElement.lang), 'en');
    });

    await t.test('Watch opens the game watching the replay to its end', {skip: !hasSite && `no site in ${site}`},
                 async () => {
      await page.setViewport({width: 1280, height: 900});
      // The shortest attempt on the page, so that it is soon watched.
      const shortest = answer.entries[answer.entries.length - 1];
      const link = await page.$(`a[href$="/replays/${shortest.id}"]`);
      await Promise.all([page.waitForNavigation(), link.click()]);
      const watched = page.url();
      assert.equal(watched.replace(/#.*$/, ''), `${server.url}/`);
      const bytes = players.find(player => player.id === shortest.id).bytes;
      assert.equal(watched.slice(watched.indexOf('#')), `#replay=${bytes.toString('base64url')}`);
      await WaitFor('the replay\'s mark', async () => (await LitPixels(page, areas.mark)) > 20, 20000);
      await Screenshot(page, 'board-watch');
      await WaitFor('the end of the replay', async () => (await LitPixels(page, areas.mark)) <= 20,
                    shortest.frames / 60 * 1000 + 15000);
      await WaitForLog(page, new RegExp(`the replay matched to its end, ${shortest.frames} passes`));
      await Screenshot(page, 'board-watch-end');
    });

    await t.test('no page threw or logged an error', () => {
      assert.deepEqual(problems, []);
    });
    await context.close();
  } finally {
    await close();
    server.server.kill();
    fs.rmSync(folder, {recursive: true, force: true});
  }
});
