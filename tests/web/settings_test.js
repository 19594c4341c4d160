// The settings panel beside the picture: the game's own settings, changed
// there, kept in the site's storage across a reload, and moved by M in the
// game as on the desktop; a key bound there moves the arrow. Run by
// scripts/test-web.sh.
'use strict';
const assert = require('node:assert/strict');
const test = require('node:test');
const {LaunchChromium} = require('./chromium.js');
const {areas, StartServer, Problems, WaitFor, Sleep, LitPixels, TitleShown, StoredFile, PressKey, Screenshot} =
  require('./page.js');

const problems = Problems();

// The panel's rows as [label, value].
function Rows(page) {
  return page.evaluate(() => Array.from(document.querySelectorAll('#setting-list .setting:not([hidden])'),
    row => [row.querySelector('.label').textContent,
            row.querySelector('output') ? row.querySelector('output').textContent : row.querySelector('input').value]));
}

async function Value(page, label) {
  const row = (await Rows(page)).find(([name]) => name === label);
  return row && row[1];
}

async function OpenPanel(page) {
  await page.click('#open-settings');
  await WaitFor('the settings rows', async () => (await Rows(page)).length === 19);
}

test('the settings panel', async t => {
  const {server, url} = await StartServer();
  const {browser, close} = await LaunchChromium({lang: 'ja-JP'});  // the game's texts in Japanese
  try {
    const page = problems.watch(await browser.newPage(), 'player');
    await page.setViewport({width: 1280, height: 720});
    await page.goto(url);
    await WaitFor('the title', () => TitleShown(page));

    await t.test('opens beside the picture, never over it, with the game\'s defaults', async () => {
      await OpenPanel(page);
      const boxes = await page.evaluate(() => {
        const panel = document.getElementById('settings').getBoundingClientRect();
        const picture = document.getElementById('canvas').getBoundingClientRect();
        return {panelLeft: panel.left, pictureRight: picture.right, pictureWidth: picture.width};
      });
      assert.ok(boxes.pictureRight <= boxes.panelLeft, `the picture ends at ${boxes.pictureRight}, the panel starts at ${boxes.panelLeft}`);
      assert.ok(boxes.pictureWidth > 500, 'the picture keeps its room');
      assert.equal(await Value(page, '音楽の音量'), '100');
      assert.equal(await Value(page, '消音'), 'オフ');
      assert.equal(await Value(page, 'キー: 上'), 'Up');
      await Screenshot(page, 'settings-panel');
    });

    await t.test('a change is applied and kept in the storage', async () => {
      await page.click('button[aria-label="More: 消音"]');
      await WaitFor('mute on', async () => (await Value(page, '消音')) === 'オン');
      await page.click('button[aria-label="Less: 音楽の音量"]');
      await WaitFor('the music at 90', async () => (await Value(page, '音楽の音量')) === '90');
      await page.click('button[aria-label="Set: キー: 上"]');
      await PressKey(page, 'KeyW');
      await WaitFor('up bound to W', async () => (await Value(page, 'キー: 上')) === 'W');
      const ini = await WaitFor('mirukaro.ini in the storage', async () => {
        const bytes = await StoredFile(page, 'mirukaro.ini');
        const text = bytes && Buffer.from(bytes).toString('utf8');
        return text && /^mute = true$/m.test(text) && /^up = W$/m.test(text) && text;
      });
      assert.match(ini, /^music = 90$/m);
    });

    await t.test('a key bound in the panel moves the arrow; the old one no longer does', async () => {
      await page.click('#close-settings');
      await PressKey(page, 'ArrowUp');
      await Sleep(200);
      assert.ok((await LitPixels(page, areas.arrowNormal)) > 20, 'Up left the arrow at Normal');
      await PressKey(page, 'KeyW');
      await WaitFor('the arrow off Normal', async () => (await LitPixels(page, areas.arrowNormal)) < 20);
    });

    await t.test('the settings stay across a reload, and M in the game moves the panel\'s mute', async () => {
      await page.reload();
      await WaitFor('the title again', () => TitleShown(page));
      await OpenPanel(page);
      assert.equal(await Value(page, '消音'), 'オン');
      assert.equal(await Value(page, '音楽の音量'), '90');
      assert.equal(await Value(page, 'キー: 上'), 'W');
      await page.focus('#canvas');
      await PressKey(page, 'KeyM');
      await WaitFor('mute off after M', async () => (await Value(page, '消音')) === 'オフ', 5000);
    });

    await t.test('English turns the panel English', async () => {
      await page.click('button[aria-label="More: 言語"]');
      await WaitFor('the English labels', async () => (await Value(page, 'Language')) === 'English');
    });

    await t.test('no page threw or logged an error', () => {
      assert.deepEqual(problems, []);
    });
  } finally {
    await close();
    server.kill();
  }
});
