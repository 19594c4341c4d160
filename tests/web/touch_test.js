// The touch controls on a phone's screen, upright and sideways, in Chromium's
// touch emulation: they are beside or below the picture and never over it
// (tests/web/phone_test.js: from the first picture), a swipe on the picture
// moves the title's arrow,
// the stick's eight directions hold the arrows a keyboard would, the Return
// button starts an attempt that the stick steers (its replay holds Left), and
// a real key or a game controller hides them. Run by scripts/test-web.sh.
'use strict';
const assert = require('node:assert/strict');
const test = require('node:test');
const {LaunchChromium} = require('./chromium.js');
const {areas, StartServer, Problems, WaitFor, Sleep, LitPixels, TitleShown, StoredFile, PressKey, Overlap, Screenshot} =
  require('./page.js');

const problems = Problems();
const replayLeft = 4;  // the Left bit of a replay's key states

// margin: a point outside the picture, before the controls show.
const layouts = [
  {name: 'portrait', width: 390, height: 844, margin: {x: 195, y: 830}},
  {name: 'landscape', width: 844, height: 390, margin: {x: 20, y: 20}},
];
const names = ['Move', 'Return', 'A', 'Y', 'N'];

function ControlsShown(page) {
  return page.evaluate(() => {
    const stick = document.querySelector('[aria-label="Move"]');
    return stick !== null && stick.getBoundingClientRect().width > 0;
  });
}

// The boxes of the picture, the rows under it, the viewport and the controls by name.
function Boxes(page, names) {
  return page.evaluate(names => {
    const box = element => {
      const {left, top, right, bottom} = element.getBoundingClientRect();
      return {left, top, right, bottom};
    };
    return {
      canvas: box(document.getElementById('canvas')),
      rows: ['controls', 'help'].map(id => document.getElementById(id)).filter(row => row && !row.hidden).map(box),
      view: {left: 0, top: 0, right: innerWidth, bottom: innerHeight},
      controls: names.map(name => {
        const element = document.querySelector(`[aria-label="${name}"]`);
        return element && {name, ...box(element)};
      }),
    };
  }, names);
}

function Centre(box) {
  return {x: (box.left + box.right) / 2, y: (box.top + box.bottom) / 2};
}

async function Swipe(page, from, dx, dy) {
  const touch = await page.touchscreen.touchStart(from.x, from.y);
  for (let step = 1; step <= 5; ++step) {
    await touch.move(from.x + dx * step / 5, from.y + dy * step / 5);
    await Sleep(16);
  }
  await touch.end();
}

async function Tap(page, name) {
  const control = (await Boxes(page, [name])).controls[0];
  const {x, y} = Centre(control);
  const touch = await page.touchscreen.touchStart(x, y);
  await Sleep(100);
  await touch.end();
}

// Records in the page the keys held as the game's listener on the window sees
// them, with the key codes they carry.
function RecordKeys(page) {
  return page.evaluate(() => {
    window.heldKeys = new Set();
    window.keyCodes = {};
    addEventListener('keydown', event => {
      window.heldKeys.add(event.code);
      window.keyCodes[event.code] = [event.key, event.keyCode, event.which];
    });
    addEventListener('keyup', event => window.heldKeys.delete(event.code));
  });
}

const HeldKeys = page => page.evaluate(() => Array.from(window.heldKeys).sort());

// The key states of a replay's passes (its runs), as a set.
function ReplayKeys(bytes) {
  const buffer = Buffer.from(bytes);
  const end = 30 + buffer.readUInt32LE(26);
  const seen = new Set();
  for (let offset = 30; offset < end;) {
    const run = buffer[offset++];
    if (run >> 4 === 0) while (buffer[offset++] & 0x80);  // a LEB128 length
    seen.add(run & 15);
  }
  return seen;
}

test('the touch controls', async t => {
  const {server, url} = await StartServer();
  const {browser, close} = await LaunchChromium();
  try {
    for (const layout of layouts) {
      const page = problems.watch(await browser.newPage(), layout.name);
      await page.setViewport({width: layout.width, height: layout.height, hasTouch: true, isMobile: true});
      await page.goto(url);
      await WaitFor('the title', () => TitleShown(page));

      await t.test(`${layout.name}: the controls are beside or below the picture`, async () => {
        await WaitFor('the controls', () => ControlsShown(page), 5000);
        await page.touchscreen.tap(layout.margin.x, layout.margin.y);  // the sound's touch
        await Sleep(300);
        const {canvas, rows, view, controls} = await Boxes(page, names);
        assert.ok(canvas.right - canvas.left > 0.9 * Math.min(layout.width, layout.height),
                  `the picture keeps its room: ${JSON.stringify(canvas)}`);
        for (const control of controls) {
          assert.ok(control, 'every control has its name');
          assert.ok(!Overlap(control, canvas), `${control.name} is over the picture`);
          for (const row of rows) assert.ok(!Overlap(control, row), `${control.name} is over the rows under the picture`);
          assert.ok(control.left >= 0 && control.top >= 0 && control.right <= view.right && control.bottom <= view.bottom,
                    `${control.name} is out of the window: ${JSON.stringify(control)}`);
        }
        const [stick, ...buttons] = controls;
        if (layout.name === 'portrait') {
          for (const control of controls) assert.ok(control.top >= canvas.bottom, `${control.name} is below the picture`);
        } else {
          assert.ok(stick.right <= canvas.left, 'the stick is at the left of the picture');
          for (const button of buttons) assert.ok(button.left >= canvas.right, `${button.name} is at its right`);
        }
      });

      await t.test(`${layout.name}: a swipe on the picture moves the title's arrow`, async () => {
        const {canvas} = await Boxes(page, []);
        assert.ok((await LitPixels(page, areas.arrowNormal)) > 20, 'the arrow at Normal');
        await Swipe(page, Centre(canvas), 0, 80);
        await WaitFor('the arrow at Hard', async () => (await LitPixels(page, areas.arrowHard)) > 20, 5000);
        assert.ok((await LitPixels(page, areas.arrowNormal)) < 20, 'one swipe, one step');
        assert.equal(await TitleShown(page), true, 'a swipe is no tap');
        await Screenshot(page, `touch-${layout.name}`);
        await Swipe(page, Centre(canvas), 0, -80);
        await WaitFor('the arrow back at Normal', async () => (await LitPixels(page, areas.arrowNormal)) > 20, 5000);
      });

      if (layout.name === 'portrait') {
        await t.test('the stick\'s eight directions hold the arrows a keyboard holds', async () => {
          await RecordKeys(page);
          const stick = (await Boxes(page, ['Move'])).controls[0];
          const centre = Centre(stick), reach = (stick.right - stick.left) * 0.4;
          const expected = [['ArrowRight'], ['ArrowRight', 'ArrowUp'], ['ArrowUp'], ['ArrowLeft', 'ArrowUp'],
                            ['ArrowLeft'], ['ArrowDown', 'ArrowLeft'], ['ArrowDown'], ['ArrowDown', 'ArrowRight']];
          const at = eighth => ({x: centre.x + reach * Math.cos(eighth * Math.PI / 4),
                                 y: centre.y - reach * Math.sin(eighth * Math.PI / 4)});
          for (const [eighth, keys] of expected.entries()) {
            const touch = await page.touchscreen.touchStart(at(eighth).x, at(eighth).y);
            await Sleep(50);
            assert.deepEqual(await HeldKeys(page), keys, `direction ${eighth * 45}°`);
            await touch.end();
            await Sleep(50);
            assert.deepEqual(await HeldKeys(page), [], `released after ${eighth * 45}°`);
          }
          // One finger turning round: each direction replaces the last.
          const touch = await page.touchscreen.touchStart(at(0).x, at(0).y);
          for (const [eighth, keys] of expected.entries()) {
            await touch.move(at(eighth).x, at(eighth).y);
            await Sleep(30);
            assert.deepEqual(await HeldKeys(page), keys, `turned to ${eighth * 45}°`);
          }
          await touch.move(centre.x, centre.y);
          await Sleep(30);
          assert.deepEqual(await HeldKeys(page), [], 'nothing held at the centre');
          await touch.end();
          assert.deepEqual(await page.evaluate(() => window.keyCodes),
                           {ArrowRight: ['ArrowRight', 39, 39], ArrowUp: ['ArrowUp', 38, 38],
                            ArrowLeft: ['ArrowLeft', 37, 37], ArrowDown: ['ArrowDown', 40, 40]});
          assert.equal(await ControlsShown(page), true, 'the stick\'s keys do not hide the controls');
        });

        await t.test('a real key hides the controls, a touch shows them again', async () => {
          await PressKey(page, 'KeyZ');  // no key of the game's
          await WaitFor('the controls hidden', async () => !(await ControlsShown(page)), 5000);
          const {canvas} = await Boxes(page, []);
          assert.ok(canvas.bottom - canvas.top > 0.7 * layout.width * 480 / 620, 'the picture has its room back');
          await page.touchscreen.tap(layout.margin.x, layout.margin.y);
          await WaitFor('the controls again', () => ControlsShown(page), 5000);
        });

        await t.test('a game controller in use hides them too', async () => {
          // Headless Chromium has no pads: one is made up, its A button held.
          await page.evaluate(() => {
            const buttons = Array.from({length: 17}, (_, index) => ({pressed: index === 0, touched: false, value: 0}));
            const pad = {id: 'Test pad', index: 0, connected: true, mapping: 'standard', timestamp: 1,
                         axes: [0, 0, 0, 0], buttons};
            navigator.getGamepads = () => [pad, null, null, null];
          });
          await WaitFor('the controls hidden by the pad', async () => !(await ControlsShown(page)), 5000);
        });
      } else {
        await t.test('the Return button starts an attempt; the stick held left steers it', async () => {
          const stick = (await Boxes(page, ['Move'])).controls[0];
          const centre = Centre(stick);
          const held = await page.touchscreen.touchStart(centre.x - (stick.right - stick.left) * 0.4, centre.y);
          await Tap(page, 'Return');
          await WaitFor('the attempt', async () => !(await TitleShown(page)), 5000);
          const replay = await WaitFor('last.mkr', () => StoredFile(page, 'replays/last.mkr'), 90000);
          await held.end();
          assert.equal(Buffer.from(replay.slice(0, 4)).toString('latin1'), 'MKRP');
          assert.deepEqual(Array.from(ReplayKeys(replay)), [replayLeft], 'every pass held Left, and only Left');
        });
      }

      await t.test(`${layout.name}: no page threw or logged an error`, () => {
        assert.deepEqual(problems, []);
      });
      await page.close();  // one copy of the game at a time
    }
  } finally {
    await close();
    server.kill();
  }
});
