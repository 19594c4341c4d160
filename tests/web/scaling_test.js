// The picture's size at windows of every shape: a whole number of screen
// pixels for each of the game's where the window allows one (2 at
// 1920 x 1080), the largest fit where no whole number comes near it or even
// one is too many, centred in its room; no button, row or touch control
// over it; the Fullscreen button shown and readable; in a small window at
// least half of its smaller side, the help folded away and then the page
// scrolled to the buttons. Run by scripts/test-web.sh.
'use strict';
const assert = require('node:assert/strict');
const test = require('node:test');
const {LaunchChromium} = require('./chromium.js');
const {StartServer, Problems, WaitFor, Sleep, TitleShown, Overlap, Contrast, Screenshot} = require('./page.js');

const problems = Problems();
const phone = {deviceScaleFactor: 3, hasTouch: true, isMobile: true};

// box: the picture's CSS box; or fills: the side of the room that the
// largest fit fills. touch: where a finger shows the touch controls.
const desktops = [
  {name: '1920x1080', viewport: {width: 1920, height: 1080}, box: [1240, 960], shot: true},    // 2 x
  {name: '1920x1080-dpr2', viewport: {width: 1920, height: 1080, deviceScaleFactor: 2}, box: [1240, 960]},  // 4 x
  {name: '1280x720', viewport: {width: 1280, height: 720}, box: [620, 480]},                   // 1.35 fits: 1 x
  {name: '800x600', viewport: {width: 800, height: 600}, box: [620, 480], shot: true},        // 1.10 fits: 1 x
  {name: '1440x900', viewport: {width: 1440, height: 900}, fills: 'height'},                  // 1.73 fits: 1 x is too small
  {name: '1280x720-dpr1.5', viewport: {width: 1280, height: 720, deviceScaleFactor: 1.5}, box: [620 * 2 / 1.5, 640]},
  {name: '600x450', viewport: {width: 600, height: 450}, fills: 'height'},                    // below 1 x
  {name: '460x600', viewport: {width: 460, height: 600}, fills: 'width', shot: true},         // the row wraps
];
const phones = [
  {name: '390x844', viewport: {width: 390, height: 844, ...phone}, touch: {x: 195, y: 830}, fills: 'width', shot: true},
  {name: '844x390', viewport: {width: 844, height: 390, ...phone}, touch: {x: 20, y: 20}, fills: 'height', shot: true},
];

// What the window shows: the picture, the rows under it, every button and
// touch control shown, and the room's edges that the body leaves.
function Layout(page) {
  return page.evaluate(() => {
    const Box = element => {
      const {left, top, right, bottom, width, height} = element.getBoundingClientRect();
      return {name: element.id || element.getAttribute('aria-label') || element.textContent, left, top, right, bottom,
              width, height};
    };
    const shown = Array.from(document.querySelectorAll('button, #controls, #help, #status, [aria-label="Move"]'))
      .filter(element => element.checkVisibility()).map(Box);
    const body = getComputedStyle(document.body);
    return {canvas: Box(document.getElementById('canvas')), shown, ratio: devicePixelRatio,
            rows: ['controls', 'help'].map(id => Box(document.getElementById(id))),
            fullscreen: document.getElementById('fullscreen').checkVisibility(),
            room: {left: 0, top: 0, right: innerWidth - parseFloat(body.paddingRight),
                   bottom: innerHeight - parseFloat(body.paddingBottom)}};
  });
}

const Near = (a, b, what) => assert.ok(Math.abs(a - b) < 0.5, `${what}: ${a}, not ${b}`);

// The picture's box at a window: as the case says, centred in its room, with
// nothing over it and the Fullscreen button readable.
async function CheckLayout(page, size) {
  const {canvas, shown, ratio, rows, fullscreen, room} = await Layout(page);
  const where = `${JSON.stringify(canvas)} at ${size.name}`;
  Near(canvas.width * 480 / 620, canvas.height, `the proportion ${where}`);
  if (size.box) {
    Near(canvas.width, size.box[0], `the width ${where}`);
    Near(canvas.height, size.box[1], `the height ${where}`);
    const scale = canvas.width * ratio / 620;
    Near(scale, Math.round(scale), `screen pixels for each of the game's ${where}`);
  } else if (size.fills === 'width') {
    Near(canvas.width, room.right - room.left, `the width ${where}`);
  } else {
    Near(canvas.height, room.bottom - room.top - (rows[1].bottom - rows[0].top), `the height ${where}`);
  }
  Near((canvas.left + canvas.right) / 2, (room.left + room.right) / 2, `the centre across ${where}`);
  if (!size.touch) Near(canvas.top - room.top, room.bottom - rows[1].bottom, `the space above and below ${where}`);
  assert.ok(canvas.left >= 0 && canvas.top >= 0 && canvas.right <= room.right && canvas.bottom <= room.bottom,
            `the picture out of its room ${where}`);
  for (const box of shown) {
    assert.ok(!Overlap(box, canvas), `${box.name} over the picture ${where}`);
    assert.ok(box.left >= 0 && box.top >= 0 && box.right <= size.viewport.width + 0.5 &&
              box.bottom <= size.viewport.height + 0.5, `${box.name} out of the window at ${size.name}: ` +
              JSON.stringify(box));
  }
  assert.ok(fullscreen, `the Fullscreen button at ${size.name}`);
  const contrast = await Contrast(page, '#fullscreen');
  assert.ok(contrast >= 4.5, `the Fullscreen button's contrast ${contrast.toFixed(2)} at ${size.name}`);
  if (size.shot) await Screenshot(page, `scaling-${size.name}`);
}

test('the picture\'s size', async t => {
  const {server, url} = await StartServer();
  const {browser, close} = await LaunchChromium();
  try {
    let page = problems.watch(await browser.newPage(), 'desktop');
    await page.setViewport(desktops[0].viewport);
    await page.goto(url);
    await WaitFor('the title', () => TitleShown(page));
    for (const size of desktops) {
      await t.test(`${size.name}: ${size.box ? size.box.map(side => side.toFixed(1)).join(' x ') : `fills the ${size.fills}`}`,
                   async () => {
        await page.setViewport(size.viewport);
        await Sleep(300);
        await CheckLayout(page, size);
      });
    }

    await t.test('a small window keeps the picture at least half its smaller side; the rows fold away or scroll', async () => {
      for (const [width, height] of [[400, 300], [320, 240], [240, 160]]) {
        await page.setViewport({width, height});
        await Sleep(300);
        const {canvas} = await Layout(page);
        const where = `${JSON.stringify(canvas)} at ${width}x${height}`;
        assert.ok(canvas.height >= Math.min(width, height) / 2 - 0.5, `the picture ${where}`);
        assert.ok(canvas.left >= -0.5 && canvas.right <= width + 0.5 && canvas.top >= -0.5, `out of the window ${where}`);
        // The buttons: in the window, or below it where the page scrolls to them.
        const reach = await page.evaluate(() => ({
          bottom: document.getElementById('controls').getBoundingClientRect().bottom + scrollY,
          scrolls: getComputedStyle(document.documentElement).overflowY === 'auto',
          end: document.documentElement.scrollHeight}));
        assert.ok(reach.bottom <= height + 0.5 || (reach.scrolls && reach.end >= reach.bottom - 0.5),
                  `the buttons out of reach at ${width}x${height}: ${JSON.stringify(reach)}`);
        await Screenshot(page, `scaling-small-${width}x${height}`);
        // The arrows still move the game's arrow, never the page.
        await page.focus('#canvas');
        await page.keyboard.press('ArrowDown');
        await page.keyboard.press('ArrowUp');
        assert.equal(await page.evaluate(() => scrollY), 0, `the page scrolled at ${width}x${height}`);
      }
    });

    await t.test('the settings panel leaves the picture its scale, beside it', async () => {
      await page.setViewport(desktops[0].viewport);
      await page.click('#open-settings');
      await Sleep(300);
      const {canvas} = await Layout(page);
      const panel = await page.$eval('#settings', element => element.getBoundingClientRect().left);
      Near(canvas.width, 1240, 'the width beside the panel');
      Near((canvas.left + canvas.right) / 2, panel / 2, 'the centre left of the panel');
      await page.click('#close-settings');
    });

    await t.test('full screen: the whole screen is the room', async () => {
      await page.setViewport({width: 1440, height: 900});
      await page.click('#fullscreen');
      await WaitFor('full screen', () => page.evaluate(() => document.fullscreenElement !== null), 5000);
      await Sleep(300);
      // 1.875 fits: the largest fit.
      const {canvas} = await Layout(page);
      Near(canvas.height, 900, 'the height in full screen');
      Near(canvas.width, 900 * 620 / 480, 'the width in full screen');
      await page.evaluate(() => document.exitFullscreen());
      await WaitFor('full screen left', () => page.evaluate(() => document.fullscreenElement === null), 5000);
      await Sleep(300);
      Near((await Layout(page)).canvas.height, 830, 'the height after full screen');
    });
    await page.close();  // one copy of the game at a time

    page = problems.watch(await browser.newPage(), 'phone');
    await page.setViewport(phones[0].viewport);
    await page.goto(url);
    await WaitFor('the title', () => TitleShown(page));
    for (const size of phones) {
      await t.test(`${size.name} with the touch controls`, async () => {
        await page.setViewport(size.viewport);
        await page.touchscreen.tap(size.touch.x, size.touch.y);
        await WaitFor('the touch controls', () => page.evaluate(() =>
          document.querySelector('[aria-label="Move"]').checkVisibility()), 5000);
        await Sleep(300);
        await CheckLayout(page, size);
      });
    }
    await page.close();

    await t.test('no page threw or logged an error', () => {
      assert.deepEqual(problems, []);
    });
  } finally {
    await close();
    server.kill();
  }
});
