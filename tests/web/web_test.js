// The browser build (build-web/site) in headless Chromium on 127.0.0.1: the
// title is drawn (and again after the window is resized), Down moves the
// arrow, a Hard attempt standing still leaves its record in IndexedDB and a
// reload keeps it, a second tab refuses, and no page throws or logs an error.
// Run by scripts/test-web.sh.
'use strict';
const assert = require('node:assert/strict');
const test = require('node:test');
const {LaunchChromium} = require('./chromium.js');
const {areas, records, StartServer, Problems, WaitFor, LitPixels, StoredFile, PressKey, Resume} = require('./page.js');

const hardRecord = records[1];
const problems = Problems();
const Watch = problems.watch;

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
        const bar = document.getElementById('controls').getBoundingClientRect();
        const help = document.getElementById('help').getBoundingClientRect();
        return {width: box.width, height: box.height,
                fits: Math.min(innerHeight - bar.height - help.height, innerWidth * 480 / 620),
                below: bar.top >= box.bottom && help.top >= bar.bottom,
                rendering: getComputedStyle(document.getElementById('canvas')).imageRendering};
      });
      assert.equal(Math.round(scaled.height), Math.round(scaled.fits), 'scaled to the window');
      assert.ok(Math.abs(scaled.width / scaled.height - 620 / 480) < 0.01, 'proportion kept');
      assert.equal(scaled.rendering, 'pixelated');
      assert.ok(scaled.below, 'the buttons are under the picture, not over it');
    });

    await t.test('a resized browser window shows the picture again', async () => {
      // The canvas is cleared when its size is set, as at every resize.
      await page.setViewport({width: 900, height: 600});
      await WaitFor('the title after a resize', async () => (await LitPixels(page, areas.title)) > 500, 5000);
      await page.setViewport({width: 500, height: 420});
      await WaitFor('the title after a resize back', async () => (await LitPixels(page, areas.title)) > 500, 5000);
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
      await Resume(page);  // back, the game goes on at a key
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
