// The page on a phone, in Chromium's touch emulation, upright (390 x 844),
// sideways (844 x 390) and small (568 x 320): the touch controls are there
// from the first picture, in their final place; the first tap only brings
// the sound; every button is a finger's size with its label inside it; the
// help speaks of touches; the best replay and the music have buttons; the
// settings are a sheet over a narrow screen, without the key bindings; a
// phone turned during an attempt holds it still until the next touch, which
// does nothing else; and a shared replay's link plays on through the tap that
// brings its music, with Stop, Watch again and Play. Run by
// scripts/test-web.sh.
'use strict';
const assert = require('node:assert/strict');
const test = require('node:test');
const {LaunchChromium} = require('./chromium.js');
const {areas, records, StartServer, Problems, WaitFor, Sleep, LitPixels, TitleShown, PictureDigest, StoredFile,
       WaitForLog, Overlap, Screenshot} = require('./page.js');

const problems = Problems();
const phone = {deviceScaleFactor: 2, hasTouch: true, isMobile: true};
const layouts = [
  {name: 'upright', viewport: {width: 390, height: 844, ...phone}},
  {name: 'sideways', viewport: {width: 844, height: 390, ...phone, isLandscape: true}},
  {name: 'small', viewport: {width: 568, height: 320, ...phone, isLandscape: true}},
];
const standingStillHard = 184;  // passes of a Hard attempt standing still

// Every shown button and touch control: its box, whether its label fits.
function Controls(page) {
  return page.evaluate(() => {
    const Box = element => {
      const {left, top, right, bottom, width, height} = element.getBoundingClientRect();
      return {name: element.getAttribute('aria-label') || element.textContent.trim(), left, top, right, bottom,
              width, height, fits: element.scrollWidth <= element.clientWidth + 1};
    };
    return {canvas: Box(document.getElementById('canvas')),
            rows: ['controls', 'help'].map(id => document.getElementById(id)).filter(row => row.checkVisibility())
              .map(Box),
            shown: Array.from(document.querySelectorAll('button, [aria-label="Move"]'))
              .filter(element => element.checkVisibility()).map(Box)};
  });
}

const Centre = box => ({x: (box.left + box.right) / 2, y: (box.top + box.bottom) / 2});

async function TapAt(page, {x, y}) {
  const touch = await page.touchscreen.touchStart(x, y);
  await Sleep(60);
  await touch.end();
}

async function TapPicture(page) {
  await TapAt(page, Centre((await Controls(page)).canvas));
}

async function TapControl(page, name) {
  const control = (await Controls(page)).shown.find(box => box.name === name);
  assert.ok(control, `no ${name} shown`);
  await TapAt(page, Centre(control));
}

async function SwipeDown(page) {
  const from = Centre((await Controls(page)).canvas);
  const touch = await page.touchscreen.touchStart(from.x, from.y);
  for (let step = 1; step <= 5; ++step) {
    await touch.move(from.x, from.y + 16 * step);
    await Sleep(16);
  }
  await touch.end();
}

const MarkShown = page => LitPixels(page, areas.mark).then(lit => lit > 20);
const ShadeShown = page => page.evaluate(() => !document.getElementById('pause').hidden);
const Status = page => page.evaluate(() => document.getElementById('status').textContent);

test('the page on a phone', async t => {
  const {server, url} = await StartServer();
  const {browser, close} = await LaunchChromium();
  let link = null;
  try {
    for (const layout of layouts) {
      const context = await browser.createBrowserContext();
      const page = problems.watch(await context.newPage(), layout.name);
      await page.setViewport(layout.viewport);
      await page.goto(url);
      await WaitFor('the title', () => TitleShown(page));
      await Sleep(300);
      const first = await Controls(page);

      await t.test(`${layout.name}: the touch controls are there from the first picture, beside or below it`, async () => {
        for (const name of ['Move', 'Return', 'A', 'Y', 'N', 'Best replay (W)', 'Music on or off (M)'])
          assert.ok(first.shown.some(box => box.name === name), `${name} before any touch`);
        for (const box of first.shown) {
          assert.ok(!Overlap(box, first.canvas), `${box.name} over the picture`);
          assert.ok(box.left >= 0 && box.top >= 0 && box.right <= layout.viewport.width + 0.5 &&
                    box.bottom <= layout.viewport.height + 0.5, `${box.name} out of the window: ${JSON.stringify(box)}`);
        }
        assert.ok(first.canvas.height >= Math.min(layout.viewport.width, layout.viewport.height) / 2,
                  `the picture is ${first.canvas.height} px high`);
        await Screenshot(page, `phone-${layout.name}`);
      });

      await t.test(`${layout.name}: every button is a finger's size, with its label inside`, async () => {
        for (const box of first.shown) {
          assert.ok(box.height >= 44 && box.width >= 44, `${box.name} is ${box.width} x ${box.height}`);
          assert.ok(box.fits, `the label of ${box.name} runs past its button`);
        }
      });

      await t.test(`${layout.name}: the help speaks of touches (where there is room for it)`, async () => {
        if (!(await page.$eval('#help', element => element.checkVisibility()))) return;
        const help = await page.$eval('#help', element => element.innerText);
        assert.match(help, /Touch the picture for sound[\s\S]*Stick: move[\s\S]*Tap the picture or Return: start/);
        assert.match(help, /画面をタップかReturn: 開始/);
        assert.doesNotMatch(help, /F1|F11|Arrows/);
      });

      await t.test(`${layout.name}: the first tap on the picture only brings the sound`, async () => {
        await TapPicture(page);
        await Sleep(500);
        assert.equal(await TitleShown(page), true, 'no attempt started');
        assert.ok((await LitPixels(page, areas.arrowNormal)) > 20, 'the arrow where it was');
        assert.deepEqual((await Controls(page)).canvas, first.canvas, 'the picture did not move');
        await WaitFor('the sound hint gone', () => page.evaluate(() => document.body.classList.contains('sound-heard')));
      });

      await t.test(`${layout.name}: the music's button mutes, and the settings' sheet`, async () => {
        await TapControl(page, 'Music on or off (M)');
        await WaitFor('mute in mirukaro.ini', async () => {
          const bytes = await StoredFile(page, 'mirukaro.ini');
          return bytes && /^mute = true$/m.test(Buffer.from(bytes).toString('utf8'));
        });
        await TapControl(page, '⚙ Settings');
        await WaitFor('the settings', () => page.evaluate(() =>
          document.querySelectorAll('#setting-list .setting').length > 0));
        await Sleep(300);
        const sheet = await page.evaluate(() => {
          const box = document.getElementById('settings').getBoundingClientRect();
          const close = document.getElementById('close-settings');
          return {left: box.left, right: box.right, top: box.top, bottom: box.bottom, closeShown: close.checkVisibility(),
                  closeTop: close.getBoundingClientRect().top, focused: document.activeElement === close,
                  keys: Array.from(document.querySelectorAll('#setting-list .setting'))
                    .filter(row => row.checkVisibility()).map(row => row.querySelector('.label').textContent)
                    .filter(label => /キー|Key/.test(label))};
        });
        if (layout.viewport.width < 700) {
          assert.deepEqual([sheet.left, sheet.top, sheet.right, sheet.bottom],
                           [0, 0, layout.viewport.width, layout.viewport.height], 'a sheet over the whole page');
          assert.ok(sheet.focused, 'Close has the focus');
        }
        assert.ok(sheet.closeShown && sheet.closeTop < 60, 'Close at the top');
        assert.deepEqual(sheet.keys, [], 'no key bindings without a keyboard');
        await Screenshot(page, `phone-${layout.name}-settings`);
        await TapControl(page, 'Close the settings (Esc)');
        await WaitFor('the settings closed', () => page.evaluate(() => document.getElementById('settings').hidden));
        await Sleep(300);
        assert.deepEqual((await Controls(page)).canvas, first.canvas, 'the picture where it was');
      });

      if (layout.name === 'upright') {
        await t.test('a phone turned during an attempt holds it still until a touch, which does nothing else', async () => {
          await SwipeDown(page);
          await WaitFor('the arrow at Hard', async () => (await LitPixels(page, areas.arrowHard)) > 20, 5000);
          await TapPicture(page);
          await WaitFor('the attempt', async () => !(await TitleShown(page)), 5000);
          await Sleep(500);
          await page.setViewport(layouts[1].viewport);
          await WaitFor('the shade', () => ShadeShown(page), 3000);
          await Sleep(200);
          // Below the notices: the music's, of the button just before, goes in its time.
          const held = await PictureDigest(page, 40);
          await Sleep(1500);
          assert.equal(await PictureDigest(page, 40), held, 'the game stands still');
          assert.match(await page.$eval('#pause', element => element.innerText), /touch the picture to go on/);
          await Screenshot(page, 'phone-turned');
          await TapPicture(page);
          await WaitFor('the shade gone', async () => !(await ShadeShown(page)), 3000);
          await WaitFor('the game going on', async () => (await PictureDigest(page, 40)) !== held, 3000);
          // Standing still, the attempt lasts its passes: the touch that went
          // on was no key of the game's, and the pause took none of them.
          assert.deepEqual(await WaitFor('the Hard record', () => StoredFile(page, records[1]), 20000),
                           [standingStillHard, 0, 0, 0]);
          await page.setViewport(layout.viewport);
          await WaitFor('the shade after turning back', () => ShadeShown(page), 3000);
          await TapPicture(page);
          await WaitFor('the shade gone again', async () => !(await ShadeShown(page)), 3000);
          const bytes = await WaitFor('last.mkr', () => StoredFile(page, 'replays/last.mkr'));
          link = `${url}#replay=${Buffer.from(bytes).toString('base64url')}`;
        });

        await t.test('the best replay\'s button watches it, and a tap keeps it going', async () => {
          await TapPicture(page);  // from the result to the title
          await WaitFor('the title', () => TitleShown(page), 5000);
          await TapControl(page, 'Best replay (W)');
          await WaitFor('the replay\'s mark', () => MarkShown(page), 5000);
          await TapPicture(page);
          await Sleep(500);
          assert.equal(await MarkShown(page), true, 'still watched after a tap');
          assert.match(await Status(page), /Watching a replay/);
          await TapControl(page, 'Stop');
          await WaitFor('the title after Stop', () => TitleShown(page), 5000);
          assert.equal(await MarkShown(page), false);
        });
      }

      await t.test(`${layout.name}: no page threw or logged an error`, () => {
        assert.deepEqual(problems, []);
      });
      await context.close();
    }

    await t.test('a shared link plays on through the tap that brings its music; Watch again, Play', async () => {
      const context = await browser.createBrowserContext();
      const page = problems.watch(await context.newPage(), 'link');
      await page.setViewport(layouts[0].viewport);
      await page.goto(link);
      await WaitFor('the replay\'s mark', () => MarkShown(page), 20000);
      assert.match(await Status(page), /Watching a replay: touch the picture for the music/);
      await TapPicture(page);
      await Sleep(700);
      assert.equal(await MarkShown(page), true, 'the tap did not end it');
      assert.equal(await TitleShown(page), false);
      await WaitFor('the music allowed', () => page.evaluate(() => document.body.classList.contains('sound-heard')));
      const buttons = await page.evaluate(() => ['stop-replay', 'watch-again', 'play', 'save-replay']
        .map(id => document.getElementById(id).checkVisibility()));
      assert.deepEqual(buttons, [true, true, true, false], 'Stop, Watch again and Play in place of the others');
      await Screenshot(page, 'phone-link-watching');
      await TapControl(page, 'Watch again');
      await Sleep(1000);
      await WaitFor('the replay again', () => MarkShown(page), 5000);
      await WaitFor('the end of the replay', async () => !(await MarkShown(page)), 15000);
      await WaitFor('its end said', async () => /The replay has ended/.test(await Status(page)));
      await WaitForLog(page, /watching a replay[\s\S]*the replay was ended[\s\S]*watching a replay[\s\S]*matched to its end/);
      await Screenshot(page, 'phone-link-ended');
      await TapControl(page, 'Play');
      await WaitFor('the title after Play', () => TitleShown(page), 5000);
      assert.equal(await page.evaluate(() => location.hash), '', 'the replay left the address');
      assert.equal(await page.evaluate(() => document.getElementById('save-replay').checkVisibility()), true);
      await context.close();
      assert.deepEqual(problems, []);
    });
  } finally {
    await close();
    server.kill();
  }
});
