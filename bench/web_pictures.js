// Every picture a page shows, as hashes, so that two builds can be compared
// pixel for pixel (run by bench/web-pictures.sh): the title at Normal and at
// Hard, the erase question, the F1 menu on its first line and on its last,
// a replay watched from its start (every picture the canvas is given, the
// overlay's mark on them) to its result screen, and then the same in English.
// Prints one line a step: its name, how many pictures, and a hash of each in
// order (the same picture twice in a row counted once). With SHOTS=DIR it
// writes a PNG of each step's last picture there.
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const {LaunchChromium} = require('../tests/web/chromium.js');
const {WaitFor, Sleep, PressKey, TitleShown} = require('../tests/web/page.js');

const [url, replayFile] = process.argv.slice(2);

// Runs in the page before its scripts: a hash of every picture put on the canvas.
function WatchPictures() {
  window.pictureHashes = [];
  const put = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function (image, ...rest) {
    const words = new Uint32Array(image.data.buffer, image.data.byteOffset, image.data.byteLength / 4);
    let hash = 2166136261 ^ image.width ^ (image.height << 16);
    for (let i = 0; i < words.length; ++i) hash = Math.imul(hash ^ words[i], 16777619);
    const text = (hash >>> 0).toString(16).padStart(8, '0');
    if (window.pictureHashes[window.pictureHashes.length - 1] !== text) window.pictureHashes.push(text);
    return put.call(this, image, ...rest);
  };
}

async function Main() {
  const {browser, close} = await LaunchChromium();
  try {
    const page = await browser.newPage();
    await page.setViewport({width: 800, height: 700});
    await page.evaluateOnNewDocument(WatchPictures);
    const replay = fs.readFileSync(replayFile).toString('base64url');
    await page.goto(url);
    await WaitFor('the title', () => TitleShown(page), 30000);
    await page.focus('#canvas');
    await PressKey(page, 'KeyZ');  // no key of the game's: the sound may start
    let from = 0;
    // The pictures since the last step, once none has come for a second.
    const Step = async name => {
      let count = -1;
      for (;;) {
        await Sleep(1000);
        const now = await page.evaluate(() => window.pictureHashes.length);
        if (now === count) break;
        count = now;
      }
      const hashes = await page.evaluate(from => window.pictureHashes.slice(from), from);
      from += hashes.length;
      console.log(`${name}: ${hashes.length} ${hashes.join(' ')}`);
      if (process.env.SHOTS) {
        fs.mkdirSync(process.env.SHOTS, {recursive: true});
        const canvas = await page.$('#canvas');
        await canvas.screenshot({path: path.join(process.env.SHOTS, `${name.replace(/[^a-z0-9]+/gi, '-')}.png`)});
      }
    };
    const Press = async (key, wait = 150) => {
      await PressKey(page, key);
      await Sleep(wait);
    };
    for (const language of ['default', 'other']) {
      await Step(`${language}: the title`);
      await Press('ArrowDown');
      await Step(`${language}: Hard`);
      await Press('ArrowUp');
      await Press('KeyA');
      await Step(`${language}: the erase question`);
      await Press('KeyN');
      await Press('F1');
      await Step(`${language}: the menu`);
      for (let i = 0; i < 11; ++i) await Press('ArrowUp', 60);
      await Step(`${language}: the menu's last line`);
      await Press('F1');
      await page.evaluate(replay => { location.hash = `#replay=${replay}`; }, replay);
      await WaitFor('the replay to end', async () => {
        const before = await page.evaluate(() => window.pictureHashes.length);
        await Sleep(1500);
        return before === await page.evaluate(() => window.pictureHashes.length);
      }, 120000);
      await Step(`${language}: the replay and its result`);
      await Press('Enter', 500);
      await page.evaluate(() => { location.hash = ''; });
      if (language === 'other') break;
      // The other language, from the settings panel.
      await page.click('#open-settings');
      await WaitFor('the settings rows', () => page.evaluate(() =>
        document.querySelectorAll('#setting-list .setting').length > 0));
      await page.evaluate(() => {
        for (const row of document.querySelectorAll('#setting-list .setting'))
          if (/^(言語|Language)/.test(row.querySelector('.label').textContent)) row.querySelector('[data-name=more]').click();
      });
      await Sleep(500);
      await page.click('#close-settings');
      await page.focus('#canvas');
      await Sleep(500);
      from = await page.evaluate(() => window.pictureHashes.length);
    }
  } finally {
    await close();
  }
}

Main().catch(error => {
  console.error(error);
  process.exit(1);
});
