// The game's language and keys in the page: the settings' language follows
// the browser's (navigator.languages, here Chromium's --lang), Japanese where
// it is Japanese and English otherwise, until the player chooses one; and the
// Esc that closes the F1 menu over a watched replay never ends the replay.
// Run by scripts/test-web.sh.
'use strict';
const assert = require('node:assert/strict');
const test = require('node:test');
const {LaunchChromium} = require('./chromium.js');
const {areas, StartServer, Problems, WaitFor, Sleep, LitPixels, TitleShown, WaitForLog, PressKey, StartAttempt,
       StoredFile, Screenshot} = require('./page.js');

const problems = Problems();
const standingStillHard = 184;  // passes a Hard attempt lasts standing still

// The label of the panel's first row, the music's volume, in the game's language.
async function FirstLabel(page) {
  await page.click('#open-settings');
  const label = await WaitFor('the settings rows', () => page.evaluate(() => {
    const row = document.querySelector('#setting-list .setting:not([hidden]) .label');
    return row && row.textContent;
  }));
  await page.click('#close-settings');
  return label;
}

for (const [lang, label] of [['en-US', 'Music volume'], ['ja-JP', '音楽の音量']]) {
  test(`the default language under --lang=${lang}`, async () => {
    const {server, url} = await StartServer();
    const {browser, close} = await LaunchChromium({lang});
    try {
      const page = problems.watch(await browser.newPage(), lang);
      await page.goto(url);
      await WaitFor('the title', () => TitleShown(page));
      const languages = await page.evaluate(() => navigator.languages.join(','));
      assert.equal(await FirstLabel(page), label, `navigator.languages: ${languages}`);
      // A language chosen in the panel wins over the browser's, across a reload.
      await page.click('#open-settings');
      await page.click(`button[aria-label="More: ${lang === 'en-US' ? 'Language' : '言語'}"]`);
      await Sleep(300);
      await page.click('#close-settings');
      await page.reload();
      await WaitFor('the title again', () => TitleShown(page));
      assert.equal(await FirstLabel(page), lang === 'en-US' ? '音楽の音量' : 'Music volume');
    } finally {
      await close();
      server.kill();
    }
  });
}

test('the Esc that closes the menu over a watched replay', async () => {
  const {server, url} = await StartServer();
  const {browser, close} = await LaunchChromium({lang: 'ja-JP'});
  try {
    const page = problems.watch(await browser.newPage(), 'player');
    await page.goto(url);
    await WaitFor('the title', () => TitleShown(page));
    await page.focus('#canvas');
    await StartAttempt(page, 1);
    await WaitFor('best-2.mkr in IndexedDB', () => StoredFile(page, 'replays/best-2.mkr'), 20000);
    await Sleep(300);
    await PressKey(page, 'Enter');  // the result screen, back to the title (Hard still chosen)
    await WaitFor('the title after the attempt', () => TitleShown(page));
    await PressKey(page, 'KeyW');
    await WaitFor('the replay\'s mark', async () => (await LitPixels(page, areas.mark)) > 20);
    await PressKey(page, 'F1');
    await Sleep(300);
    await PressKey(page, 'Escape', 300);
    await Sleep(300);
    await Screenshot(page, 'replay-after-menu');
    assert.ok((await LitPixels(page, areas.mark)) > 20, 'the Esc that closed the menu ended the replay');
    await WaitForLog(page, new RegExp(`the replay matched to its end, ${standingStillHard} passes`));
  } finally {
    await close();
    server.kill();
  }
});

test('no page threw or logged an error', () => {
  assert.deepEqual(problems, []);
});
