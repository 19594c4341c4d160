// The page from the keyboard alone: Tab moves from the picture through the
// page's buttons and back to the picture, each with a visible focus; Enter
// and Space press the button that has it, and reach no further; Esc closes
// the settings and reaches no further; the arrows and Return on the page's
// buttons never scroll the page nor move the game, and on the picture they
// are the game's. Run by scripts/test-web.sh.
'use strict';
const assert = require('node:assert/strict');
const test = require('node:test');
const {LaunchChromium} = require('./chromium.js');
const {areas, StartServer, Problems, WaitFor, Sleep, LitPixels, TitleShown, PressKey, Screenshot} = require('./page.js');

const problems = Problems();

// The element with the focus (its id, or its tag), and how it shows it.
const Focused = page => page.evaluate(() => {
  const element = document.activeElement;
  const style = getComputedStyle(element);
  return {id: element && element !== document.body ? element.id || element.tagName : null,
          outline: style.outlineStyle !== 'none' && parseFloat(style.outlineWidth) > 0};
});

const ArrowAt = async (page, area) => (await LitPixels(page, areas[area])) > 20;

test('the page from the keyboard', async t => {
  const {server, url} = await StartServer();
  const {browser, close} = await LaunchChromium();
  try {
    const page = problems.watch(await browser.newPage(), 'keyboard');
    await page.setViewport({width: 1280, height: 720});
    await page.goto(url);
    await WaitFor('the title', () => TitleShown(page));

    await t.test('Tab goes through the page\'s buttons, with a visible focus, and back to the picture', async () => {
      assert.equal((await Focused(page)).id, 'canvas', 'the picture has the keys first');
      const order = [];
      for (let step = 0; step < 8; ++step) {
        await page.keyboard.press('Tab');
        const focused = await Focused(page);
        if (focused.id === null) continue;  // the browser's own place between the last and the first
        order.push(focused.id);
        assert.ok(focused.outline, `${focused.id} shows its focus`);
        if (step === 2) await Screenshot(page, 'keyboard-focus');
        if (focused.id === 'canvas') break;
      }
      // Save replay and Copy link wait for an attempt: not in the way yet.
      assert.deepEqual(order, ['open-replay', 'open-settings', 'fullscreen', 'canvas']);
      assert.equal(await ArrowAt(page, 'arrowNormal'), true, 'Tab is no key of the game\'s');
    });

    await t.test('the arrows and Return on a button neither scroll the page nor reach the game', async () => {
      await page.focus('#open-replay');
      for (const key of ['ArrowDown', 'ArrowRight', 'PageDown', 'End']) await PressKey(page, key);
      assert.equal(await page.evaluate(() => scrollY + document.documentElement.scrollTop), 0);
      assert.equal(await ArrowAt(page, 'arrowNormal'), true, 'the game heard none');
      await page.focus('#canvas');
      await PressKey(page, 'ArrowDown');
      await WaitFor('the arrow at Hard', () => ArrowAt(page, 'arrowHard'), 3000);
      await PressKey(page, 'ArrowUp');
      await WaitFor('the arrow at Normal', () => ArrowAt(page, 'arrowNormal'), 3000);
    });

    await t.test('Enter on a button presses it; Esc closes the settings; neither reaches the game', async () => {
      await page.focus('#open-settings');
      await page.keyboard.press('Enter');
      await WaitFor('the settings', () => page.evaluate(() => !document.getElementById('settings').hidden), 3000);
      await Sleep(300);
      assert.equal(await TitleShown(page), true, 'Enter started no attempt');
      await page.focus('#close-settings');
      assert.ok((await Focused(page)).outline, 'Close shows its focus');
      await page.keyboard.press('Escape');
      await WaitFor('the settings closed', () => page.evaluate(() => document.getElementById('settings').hidden), 3000);
      assert.equal((await Focused(page)).id, 'canvas', 'the keys back on the picture');
      // From the picture too: Esc closes the panel and is no key of the game's.
      await page.click('#open-settings');
      await WaitFor('the settings again', () => page.evaluate(() => !document.getElementById('settings').hidden), 3000);
      await page.focus('#canvas');
      await page.keyboard.press('Escape');
      await WaitFor('the settings closed again', () =>
        page.evaluate(() => document.getElementById('settings').hidden), 3000);
    });

    await t.test('Space on a button presses it, and reaches no further', async () => {
      await page.focus('#fullscreen');
      await page.keyboard.press('Space');
      await WaitFor('full screen', () => page.evaluate(() => document.fullscreenElement !== null), 3000);
      await page.evaluate(() => document.exitFullscreen());
      await WaitFor('full screen left', () => page.evaluate(() => document.fullscreenElement === null), 3000);
      assert.equal(await TitleShown(page), true);
    });

    await t.test('Return on the picture starts an attempt', async () => {
      await page.focus('#canvas');
      await PressKey(page, 'Enter');
      await WaitFor('the attempt', async () => !(await TitleShown(page)), 3000);
    });

    await t.test('no page threw or logged an error', () => {
      assert.deepEqual(problems, []);
    });
  } finally {
    await close();
    server.kill();
  }
});
