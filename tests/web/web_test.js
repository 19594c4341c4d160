// The browser build (build-web/site) in headless Chromium on 127.0.0.1: the
// title is drawn, Down moves the arrow, a Hard attempt standing still leaves
// its record in IndexedDB and a reload keeps it, a second tab refuses, and no
// page throws or logs an error. Run by scripts/test-web.sh.
'use strict';
const assert = require('node:assert/strict');
const {spawn} = require('node:child_process');
const path = require('node:path');
const test = require('node:test');
const {LaunchChromium} = require('./chromium.js');

const top = path.resolve(__dirname, '../..');

// Where the title draws its texts (620 x 480 picture coordinates).
const areas = {
  title: {x: 110, y: 50, width: 256, height: 64},
  arrowNormal: {x: 15, y: 200, width: 32, height: 40},
  arrowHard: {x: 15, y: 300, width: 32, height: 40},
};
const hardRecord = 'セーブデータ2.dat';

function StartServer() {
  return new Promise((ready, fail) => {
    const server = spawn(path.join(top, 'scripts/serve-web.sh'), ['0'], {stdio: ['ignore', 'pipe', 'inherit']});
    server.on('error', fail);
    server.on('exit', code => fail(new Error(`serve-web.sh ended with ${code}`)));
    server.stdout.setEncoding('utf8');
    server.stdout.once('data', line => ready({server, url: line.trim()}));
  });
}

// Every page of the run: what it threw or logged as an error.
const problems = [];
function Watch(page, name) {
  page.on('pageerror', error => problems.push(`${name}: uncaught ${error.message}`));
  page.on('console', message => {
    if (message.type() === 'error') problems.push(`${name}: console error ${message.text()}`);
  });
  return page;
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

// A file of the game's folder as IndexedDB holds it: its bytes, or null.
function StoredFile(page, name) {
  return page.evaluate(async name => {
    const known = await indexedDB.databases();
    if (!known.some(database => database.name === 'Mirukaro')) return null;
    const database = await new Promise((opened, failed) => {
      const request = indexedDB.open('Mirukaro');
      request.onsuccess = () => opened(request.result);
      request.onerror = () => failed(request.error);
    });
    try {
      if (!database.objectStoreNames.contains('files')) return null;
      const entry = await new Promise((read, failed) => {
        const request = database.transaction('files').objectStore('files').get(name);
        request.onsuccess = () => read(request.result);
        request.onerror = () => failed(request.error);
      });
      return entry ? Array.from(entry, byte => byte & 0xff) : null;
    } finally {
      database.close();
    }
  }, name);
}

async function PressKey(page, key, holdMilliseconds = 100) {
  await page.keyboard.down(key);
  await new Promise(wake => setTimeout(wake, holdMilliseconds));
  await page.keyboard.up(key);
}

test('the browser build', async t => {
  const {server, url} = await StartServer();
  const {browser, close} = await LaunchChromium();
  try {
    const page = Watch(await browser.newPage(), 'first tab');
    // A window smaller than the picture: the canvas keeps 620 x 480 pixels all the same.
    await page.setViewport({width: 500, height: 420});
    await page.goto(url);

    await t.test('the title is drawn', async () => {
      await WaitFor('the title', async () => (await LitPixels(page, areas.title)) > 500);
      assert.ok((await LitPixels(page, areas.arrowNormal)) > 50, 'the arrow at Normal');
      assert.equal(await LitPixels(page, areas.arrowHard), 0);
      const scaled = await page.evaluate(() => {
        const box = document.getElementById('canvas').getBoundingClientRect();
        return {width: box.width, height: box.height, fits: Math.min(innerHeight, innerWidth * 480 / 620),
                rendering: getComputedStyle(document.getElementById('canvas')).imageRendering};
      });
      assert.equal(Math.round(scaled.height), Math.round(scaled.fits), 'scaled to the window');
      assert.ok(Math.abs(scaled.width / scaled.height - 620 / 480) < 0.01, 'proportion kept');
      assert.equal(scaled.rendering, 'pixelated');
    });

    await t.test('F11 and the button turn fullscreen on and off', async () => {
      const fullscreen = () => page.evaluate(() => document.fullscreenElement !== null);
      await page.keyboard.press('F11');
      await WaitFor('fullscreen on F11', fullscreen, 5000);
      await page.keyboard.press('F11');
      await WaitFor('fullscreen off on F11', async () => !(await fullscreen()), 5000);
      await page.click('#fullscreen');
      await WaitFor('fullscreen on the button', fullscreen, 5000);
      assert.notEqual(await page.evaluate(() => document.activeElement.id), 'fullscreen', 'keys stay the game\'s');
      await page.evaluate(() => document.exitFullscreen());
      await WaitFor('fullscreen off', async () => !(await fullscreen()), 5000);
    });

    await t.test('Down moves the arrow, and the page does not scroll', async () => {
      await PressKey(page, 'ArrowDown');
      await WaitFor('the arrow at Hard', async () => (await LitPixels(page, areas.arrowHard)) > 50);
      assert.equal(await LitPixels(page, areas.arrowNormal), 0);
      assert.equal(await page.evaluate(() => scrollY), 0);
    });

    await t.test('a game controller picks the difficulty too', async () => {
      // Headless Chromium has no pads: one is made up through the Gamepad API.
      await page.evaluate(() => {
        const buttons = Array.from({length: 17}, () => ({pressed: false, touched: false, value: 0}));
        const pad = {id: 'Test pad', index: 0, connected: true, mapping: 'standard', timestamp: 1,
                     axes: [0, 0, 0, 0], buttons};
        window.testPad = pad;
        navigator.getGamepads = () => [pad, null, null, null];
        const event = new Event('gamepadconnected');
        Object.defineProperty(event, 'gamepad', {value: pad});
        window.dispatchEvent(event);
      });
      const press = async button => {
        const set = down => page.evaluate((button, down) => {
          Object.assign(window.testPad.buttons[button], {pressed: down, value: down ? 1 : 0});
          window.testPad.timestamp += 1;
        }, button, down);
        await set(true);
        await new Promise(wake => setTimeout(wake, 100));
        await set(false);
      };
      const dpadUp = 12, dpadDown = 13;
      await press(dpadUp);
      await WaitFor('the arrow back at Normal', async () => (await LitPixels(page, areas.arrowNormal)) > 50);
      await press(dpadDown);
      await WaitFor('the arrow at Hard again', async () => (await LitPixels(page, areas.arrowHard)) > 50);
    });

    await t.test('a Hard attempt standing still leaves its record in IndexedDB', async () => {
      await PressKey(page, 'Enter');
      const record = await WaitFor('the record in IndexedDB', () => StoredFile(page, hardRecord), 20000);
      assert.deepEqual(record, [0xb8, 0, 0, 0]);
    });

    await t.test('after a reload the record is still there', async () => {
      const firstLog = JSON.stringify(await StoredFile(page, 'Log.txt'));
      await page.reload();
      await WaitFor('the title again', async () => (await LitPixels(page, areas.title)) > 500);
      // Hiding the tab writes the folder through, with this run's Log.txt: a
      // record that the reload had not read back would be gone from IndexedDB.
      const other = Watch(await browser.newPage(), 'blank tab');
      await other.bringToFront();
      const log = await WaitFor('the new Log.txt in IndexedDB', async () => {
        const stored = await StoredFile(page, 'Log.txt');
        return stored && JSON.stringify(stored) !== firstLog && stored;
      });
      assert.deepEqual(log.slice(0, 2), [0xff, 0xfe], 'Log.txt is UTF-16 with its mark');
      assert.deepEqual(await StoredFile(page, hardRecord), [0xb8, 0, 0, 0]);
      await other.close();
      await page.bringToFront();
    });

    await t.test('the sound starts at a key press; the game and its music stand still while the tab is hidden', async () => {
      await PressKey(page, 'KeyZ');  // no key of the game's
      const other = Watch(await browser.newPage(), 'blank tab');
      await other.bringToFront();
      await new Promise(wake => setTimeout(wake, 500));
      await page.bringToFront();
      await new Promise(wake => setTimeout(wake, 500));
      await other.bringToFront();  // writes Log.txt through once more
      const log = await WaitFor('the pause in Log.txt', async () => {
        const bytes = await StoredFile(page, 'Log.txt');
        const text = bytes ? Buffer.from(bytes).toString('utf16le') : '';
        return /paused[\s\S]*resumed/.test(text) && text;
      });
      assert.match(log, /audio: emscripten driver[\s\S]*paused/, 'the sound was started before the pause');
      await other.close();
      await page.bringToFront();
    });

    await t.test('a second tab says the game is open elsewhere and does not run', async () => {
      const second = Watch(await browser.newPage(), 'second tab');
      await second.goto(url);
      const text = await WaitFor('the refusal', () => second.evaluate(() => {
        const message = document.getElementById('message');
        return !message.hidden && message.textContent;
      }));
      assert.match(text, /already open in another tab/);
      assert.equal(await second.evaluate(() => document.getElementById('canvas').hidden), true);
      await second.close();
    });

    await t.test('a browser without WebAssembly gets a plain message; without storage the game plays and says so', async () => {
      const cases = [
        {name: 'no WebAssembly', hide: 'WebAssembly', shown: 'message', says: /cannot run WebAssembly/},
        {name: 'no IndexedDB', hide: 'indexedDB', shown: 'notice', says: /last only while this page is open/},
      ];
      await page.close();  // the game may run in the next tab
      for (const {name, hide, shown, says} of cases) {
        const lacking = Watch(await browser.newPage(), name);
        await lacking.evaluateOnNewDocument(property => {
          Object.defineProperty(window, property, {value: undefined, configurable: true});
        }, hide);
        await lacking.goto(url);
        const text = await WaitFor(`the ${shown} for ${name}`, () => lacking.evaluate(id => {
          const element = document.getElementById(id);
          return !element.hidden && element.textContent;
        }, shown));
        assert.match(text, says, name);
        if (shown === 'notice') {
          await WaitFor('the title without storage', async () => (await LitPixels(lacking, areas.title)) > 500);
        }
        await lacking.close();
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
