// What the browser tests share: the site served on 127.0.0.1, the page's
// picture and storage as a player's browser holds them, and every page's
// uncaught errors. The pages are driven by puppeteer-core (chromium.js).
'use strict';
const {spawn} = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');

const top = path.resolve(__dirname, '../..');

// Where the game draws (620 x 480 picture coordinates): the title's texts,
// and the overlay's mark in the top-right corner (not the game's picture).
const areas = {
  title: {x: 110, y: 50, width: 256, height: 64},
  arrowNormal: {x: 15, y: 200, width: 32, height: 40},
  arrowHard: {x: 15, y: 300, width: 32, height: 40},
  mark: {x: 540, y: 0, width: 80, height: 32},
};
const records = ['セーブデータ1.dat', 'セーブデータ2.dat', 'セーブデータ3.dat'];

// scripts/serve-web.sh on a free port (the site of MIRUKARO_WEB_SITE, else build-web/site).
function StartServer() {
  return new Promise((ready, fail) => {
    const server = spawn(path.join(top, 'scripts/serve-web.sh'), ['0'], {stdio: ['ignore', 'pipe', 'inherit']});
    server.on('error', fail);
    server.on('exit', code => fail(new Error(`serve-web.sh ended with ${code}`)));
    server.stdout.setEncoding('utf8');
    server.stdout.once('data', line => ready({server, url: line.trim()}));
  });
}

// Every page of a run: what it threw or logged as an error.
function Problems() {
  const problems = [];
  Object.defineProperty(problems, 'watch', {enumerable: false, value: (page, name) => {
    page.on('pageerror', error => problems.push(`${name}: uncaught ${error.message}`));
    page.on('console', message => {
      if (message.type() === 'error') problems.push(`${name}: console error ${message.text()}`);
    });
    return page;
  }});
  return problems;
}

async function WaitFor(what, check, milliseconds = 15000) {
  const until = Date.now() + milliseconds;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > until) throw new Error(`timed out waiting for ${what}`);
    await new Promise(wake => setTimeout(wake, 50));
  }
}

const Sleep = milliseconds => new Promise(wake => setTimeout(wake, milliseconds));

// How many pixels of an area of the picture are lit.
function LitPixels(page, area) {
  return page.evaluate(({x, y, width, height}) => {
    const canvas = document.getElementById('canvas');
    if (canvas.width !== 620 || canvas.height !== 480) return -1;
    const pixels = canvas.getContext('2d').getImageData(x, y, width, height).data;
    let lit = 0;
    for (let i = 0; i < pixels.length; i += 4) if (pixels[i] + pixels[i + 1] + pixels[i + 2] > 384) ++lit;
    return lit;
  }, area);
}

const TitleShown = async page => (await LitPixels(page, areas.title)) > 500;

// A digest of the picture, from its row top down (the platform's notices,
// which go in their time whatever the game does, are above row 40): the same
// while the game stands still.
function PictureDigest(page, top = 0) {
  return page.evaluate(top => {
    const pixels = document.getElementById('canvas').getContext('2d').getImageData(0, top, 620, 480 - top).data;
    let hash = 0;
    for (let i = 0; i < pixels.length; i += 4) hash = (hash * 31 + pixels[i] + pixels[i + 1] * 7 + pixels[i + 2] * 13) | 0;
    return hash;
  }, top);
}

// A file of the game's folder as IndexedDB holds it: its bytes, or null. The
// store is opened without making it: a database that is not there yet gets
// its upgrade aborted. (indexedDB.databases() is not asked: in Chromium it
// sometimes never answers after the site's data was cleared.) A read that has
// not ended in 10 s fails, naming its step, instead of waiting for the
// protocol's time limit.
function StoredFile(page, name) {
  return page.evaluate(name => {
    let step = 'opening the store';
    const read = new Promise((done, failed) => {
      const request = indexedDB.open('Mirukaro');
      request.onupgradeneeded = () => request.transaction.abort();
      request.onerror = () => request.error && request.error.name === 'AbortError' ? done(null) : failed(request.error);
      request.onsuccess = () => {
        const database = request.result;
        if (!database.objectStoreNames.contains('files')) {
          database.close();
          return done(null);
        }
        step = 'reading the entry';
        const get = database.transaction('files').objectStore('files').get(name);
        get.onsuccess = () => {
          database.close();
          done(get.result instanceof Uint8Array ? Array.from(get.result) : null);
        };
        get.onerror = () => {
          database.close();
          failed(get.error);
        };
      };
    });
    const late = new Promise((_, failed) => setTimeout(() => failed(new Error(`${step} did not end in 10 s`)), 10000));
    return Promise.race([read, late]);
  }, name);
}

// Log.txt as the storage holds it (UTF-16 with its mark), as text.
async function StoredLog(page) {
  const bytes = await StoredFile(page, 'Log.txt');
  return bytes ? Buffer.from(bytes.slice(2)).toString('utf16le') : '';
}

// Hides the page behind a blank one of its browser and back: the game stores
// Log.txt when its tab is hidden. Back, the page holds the game paused
// until a key (Z, none of the game's), as a player's would.
async function KeepLog(page) {
  const other = await page.browserContext().newPage();
  await other.bringToFront();
  await Sleep(200);
  await other.close();
  await page.bringToFront();
  await Resume(page);
}

// Where the page holds the game paused under its shade: a key (Z, none of
// the game's), or on a touch screen a touch on the picture, which only ends
// the pause.
async function Resume(page) {
  const paused = () => page.evaluate(() => !document.getElementById('pause').hidden).catch(() => false);
  await WaitFor('the page shown', () => page.evaluate(() => document.visibilityState === 'visible'), 5000);
  await Sleep(50);
  if (!(await paused())) return;
  const touch = await page.evaluate(() => {
    if (!document.body.classList.contains('touch')) return null;
    const {left, top, width, height} = document.getElementById('canvas').getBoundingClientRect();
    return {x: left + width / 2, y: top + height / 2};
  });
  if (touch) await page.touchscreen.tap(touch.x, touch.y);
  else await page.keyboard.press('KeyZ');
  await WaitFor('the pause ended', async () => !(await paused()), 5000);
}

// Waits until the stored Log.txt matches.
function WaitForLog(page, pattern, milliseconds = 15000) {
  return WaitFor(`${pattern} in Log.txt`, async () => {
    await KeepLog(page);
    const log = await StoredLog(page);
    return pattern.test(log) && log;
  }, milliseconds);
}

async function PressKey(page, key, holdMilliseconds = 100) {
  await page.keyboard.down(key);
  await Sleep(holdMilliseconds);
  await page.keyboard.up(key);
}

// From the title at Normal: an attempt of the difficulty (0 Normal, 1 Hard),
// standing still unless a key is held through it.
async function StartAttempt(page, which, holdKey) {
  for (let i = 0; i < which; ++i) {
    await PressKey(page, 'ArrowDown');
    await Sleep(100);  // a release the game sees before the next press
  }
  if (holdKey) await page.keyboard.down(holdKey);
  await PressKey(page, 'Enter');
}

// Whether two boxes (getBoundingClientRect's) share any area.
const Overlap = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;

// Runs in the page: the contrast of an element's text on what is behind it
// (its own background or its nearest ancestor's, else the black page), as
// WCAG reckons it.
function Contrast(page, selector) {
  return page.$eval(selector, element => {
    const channels = text => text.match(/[\d.]+/g).map(Number);
    const luminance = ([r, g, b]) => {
      const linear = value => (value /= 255) <= 0.04045 ? value / 12.92 : ((value + 0.055) / 1.055) ** 2.4;
      return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
    };
    let ground = [0, 0, 0];
    for (let at = element; at; at = at.parentElement) {
      const back = channels(getComputedStyle(at).backgroundColor);
      if (back.length === 3 || back[3] === 1) {
        ground = back.slice(0, 3);
        break;
      }
    }
    const [lighter, darker] = [luminance(channels(getComputedStyle(element).color)), luminance(ground)]
      .sort((a, b) => b - a);
    return (lighter + 0.05) / (darker + 0.05);
  });
}

// A screenshot for a person to look at, in MIRUKARO_WEB_SHOTS when it is set.
async function Screenshot(page, name) {
  const folder = process.env.MIRUKARO_WEB_SHOTS;
  if (!folder) return;
  fs.mkdirSync(folder, {recursive: true});
  await page.screenshot({path: path.join(folder, `${name}.png`)});
}

module.exports = {top, areas, records, StartServer, Problems, WaitFor, Sleep, LitPixels, TitleShown, PictureDigest,
                  StoredFile, StoredLog, KeepLog, Resume, WaitForLog, PressKey, StartAttempt, Overlap, Contrast,
                  Screenshot};
