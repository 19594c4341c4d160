// A first visit: the page's name, card (a moment of play, 1200 x 630, for
// every platform's preview), icons (a maskable one too) and manifest (its id
// and screenshots); the keys' help and the sound hint under the picture,
// never over it; the pause shade while the page is hidden or has not the
// focus, with the game standing still, and held after a hidden page until a
// key, which does nothing else; the Fullscreen button only where the page may
// go full screen, readable. Run by scripts/test-web.sh.
'use strict';
const assert = require('node:assert/strict');
const test = require('node:test');
const {LaunchChromium} = require('./chromium.js');
const {records, StartServer, Problems, WaitFor, Sleep, TitleShown, PictureDigest, KeepLog, Resume, StoredLog, StoredFile,
       PressKey, StartAttempt, Overlap, Contrast, Screenshot} = require('./page.js');

const problems = Problems();
const standingStillHard = 184;  // passes of a Hard attempt standing still
const sizes = [[800, 600], [1280, 720], [1920, 1080]];

// A PNG's width and height, from its header.
function PngSize(bytes) {
  assert.equal(bytes.subarray(1, 4).toString('latin1'), 'PNG');
  return `${bytes.readUInt32BE(16)}x${bytes.readUInt32BE(20)}`;
}

async function Fetched(address) {
  const response = await fetch(address);
  assert.equal(response.status, 200, `${address} answered ${response.status}`);
  return Buffer.from(await response.arrayBuffer());
}

// The boxes of the page's parts, as the window shows them.
function Boxes(page) {
  return page.evaluate(() => {
    const box = id => {
      const element = document.getElementById(id);
      const {left, top, right, bottom} = element.getBoundingClientRect();
      return {left, top, right, bottom, shown: element.checkVisibility()};
    };
    return {canvas: box('canvas'), help: box('help'), controls: box('controls'), fullscreen: box('fullscreen'),
            window: {left: 0, top: 0, right: innerWidth, bottom: innerHeight},
            cut: Array.from(document.querySelectorAll('#help p'), line => line.checkVisibility() &&
                            line.scrollWidth > line.clientWidth).filter(cut => cut).length};
  });
}

const Inside = (a, b) => a.left >= b.left && a.top >= b.top && a.right <= b.right && a.bottom <= b.bottom;

const ShadeShown = page => page.evaluate(() => !document.getElementById('pause').hidden);
const Pauses = log => (log.match(/paused$/gm) || []).length;

test('a first visit', async t => {
  const {server, url} = await StartServer();
  const {browser, close} = await LaunchChromium({lang: 'ja-JP'});  // the game's texts in Japanese
  try {
    const page = problems.watch(await browser.newPage(), 'player');
    await page.setViewport({width: 1280, height: 720});
    await page.goto(url);
    await WaitFor('the title', () => TitleShown(page));

    await t.test('the tab\'s name, the description and the card', async () => {
      assert.equal(await page.title(), 'ミルカロ · Mirukaro');
      const meta = await page.evaluate(() => Object.fromEntries(Array.from(document.querySelectorAll('meta'),
        meta => [meta.getAttribute('name') || meta.getAttribute('property'), meta.content])));
      assert.match(meta.description, /Mirukaro.*dodge/);
      assert.equal(meta['og:title'], 'ミルカロ · Mirukaro');
      assert.ok(meta['og:description'].length > 20);
      assert.equal(meta['theme-color'], '#000000');
      assert.equal(meta['twitter:card'], 'summary_large_image');
      assert.equal(`${meta['og:image:width']}x${meta['og:image:height']}`, '1200x630');
      assert.equal(PngSize(await Fetched(new URL(meta['og:image'], url))), '1200x630');
      assert.match(meta['og:image:alt'], /creature among the bouncing bullets/);
    });

    await t.test('the icons and the manifest are served and read', async () => {
      const icons = await page.evaluate(() => Array.from(document.querySelectorAll('link[rel~="icon"], ' +
        'link[rel="apple-touch-icon"]'), link => [link.href, link.sizes.value]));
      assert.ok(icons.length >= 4, `only ${icons.length} icons`);
      for (const [address, size] of icons) assert.equal(PngSize(await Fetched(address)), size, address);
      const client = await page.createCDPSession();
      const {url: address, errors, data} = await client.send('Page.getAppManifest');
      assert.deepEqual(errors, []);
      assert.equal(address, new URL('manifest.webmanifest', url).href);
      const manifest = JSON.parse(data);
      assert.equal(manifest.name, 'ミルカロ · Mirukaro');
      assert.equal(manifest.short_name, 'Mirukaro');
      assert.equal(manifest.display, 'standalone');
      assert.equal(manifest.background_color, '#000000');
      assert.equal(manifest.theme_color, '#000000');
      assert.equal(manifest.id, './');
      assert.equal((await client.send('Page.getAppId')).appId, new URL('./', url).href, 'the id the browser keeps');
      assert.ok(manifest.icons.some(icon => icon.sizes === '512x512'));
      assert.ok(manifest.icons.some(icon => icon.purpose === 'maskable'), 'a maskable icon');
      for (const icon of manifest.icons)
        assert.equal(PngSize(await Fetched(new URL(icon.src, address))), icon.sizes, icon.src);
      assert.deepEqual(manifest.screenshots.map(shot => shot.form_factor).sort(), ['narrow', 'wide']);
      for (const shot of manifest.screenshots) {
        const [width, height] = shot.sizes.split('x').map(Number);
        assert.equal(width > height, shot.form_factor === 'wide', shot.src);
        assert.equal(PngSize(await Fetched(new URL(shot.src, address))), shot.sizes, shot.src);
      }
    });

    await t.test('the help and the sound hint are under the picture at every size', async () => {
      for (const [width, height] of sizes) {
        await page.setViewport({width, height});
        await Sleep(300);
        const boxes = await Boxes(page);
        for (const part of ['help', 'controls', 'fullscreen']) {
          assert.ok(boxes[part].shown, `${part} at ${width} x ${height}`);
          assert.ok(!Overlap(boxes[part], boxes.canvas), `${part} over the picture at ${width} x ${height}`);
          assert.ok(Inside(boxes[part], boxes.window), `${part} outside the window at ${width} x ${height}`);
        }
        assert.ok(Inside(boxes.canvas, boxes.window), `the picture outside the window at ${width} x ${height}`);
        assert.equal(boxes.cut, 0, `the help cut short at ${width} x ${height}`);
        await Screenshot(page, `first-visit-${width}x${height}`);
      }
      const help = await page.$eval('#help', element => element.innerText);
      for (const key of ['Arrows', 'Return', 'A:', 'W:', 'F1:', 'M:', 'F11:', '矢印キー', '全画面'])
        assert.ok(help.includes(key), `the help has no ${key}`);
      assert.ok((await Contrast(page, '#help p')) >= 4.5);
    });

    const SoundHints = () => page.$$eval('#help p', lines => lines.filter(line => line.checkVisibility())
      .map(line => line.querySelector('.sound-hint').checkVisibility()));
    await t.test('the sound hint stays until the first key', async () => {
      assert.deepEqual(await SoundHints(), [true, true]);
      assert.match(await page.$eval('#help', element => element.innerText), /Click or press a key for sound[^]*音/);
      await PressKey(page, 'ArrowDown');
      await WaitFor('the hint gone', async () => (await SoundHints()).every(shown => !shown), 3000);
      await PressKey(page, 'ArrowUp');
      await Screenshot(page, 'first-visit-after-a-key');
    });

    // Every text with Japanese in it is marked as Japanese, the page English.
    const MarkedRight = () => page.evaluate(() => {
      const wrong = [];
      const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
      for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        if (node.parentElement.closest('script, style')) continue;
        if (/[\u3040-\u30ff\u3400-\u9fff]/.test(node.data) && node.parentElement.closest('[lang]').lang !== 'ja')
          wrong.push(node.data.trim());
      }
      return {lang: document.documentElement.lang, wrong};
    });

    await t.test('lang follows the texts, the page\'s and the game\'s', async () => {
      assert.deepEqual(await MarkedRight(), {lang: 'en', wrong: []});
      await page.click('#open-settings');
      await WaitFor('the settings rows', () => page.evaluate(() =>
        document.querySelectorAll('#setting-list .setting').length > 0));
      await Sleep(200);
      assert.deepEqual(await MarkedRight(), {lang: 'en', wrong: []});
      assert.equal(await page.evaluate(() => document.querySelector('#setting-list .label span[lang="ja"]')
        .textContent), '音楽の音量');
      await page.click('#close-settings');
    });

    // The game hears of the focus by the window's focus and blur: a hidden
    // page whose window never told it so is paused all the same.
    const Deaf = deaf => page.evaluate(deaf => {
      window.deafen ||= event => { if (event.isTrusted && event.target === window) event.stopImmediatePropagation(); };
      for (const type of ['focus', 'blur']) {
        if (deaf) addEventListener(type, window.deafen, true);
        else removeEventListener(type, window.deafen, true);
      }
    }, deaf);
    await t.test('a hidden page is shaded and the game stands still, without a blur', async () => {
      assert.equal(await ShadeShown(page), false);
      await Deaf(true);
      const Hidden = async () => {
        await KeepLog(page);
        await page.click('#canvas');
        return Pauses(await StoredLog(page));
      };
      const pausesBefore = await Hidden();
      const other = await browser.newPage();
      await other.bringToFront();
      await WaitFor('the shade on the hidden page', () => ShadeShown(page), 3000);
      assert.equal(await page.evaluate(() => document.visibilityState), 'hidden');
      await Sleep(300);
      await page.bringToFront();
      await other.close();
      await page.click('#canvas');
      await WaitFor('the shade gone', async () => !(await ShadeShown(page)), 3000);
      await WaitFor('the pause in Log.txt', async () => (await Hidden()) > pausesBefore);
      await Deaf(false);
    });

    await t.test('back from a hidden page the attempt stays paused until a key, which does nothing else', async () => {
      await StartAttempt(page, 1);
      await WaitFor('the attempt', async () => !(await TitleShown(page)), 5000);
      await Sleep(500);
      const other = await browser.newPage();
      await other.bringToFront();
      await Sleep(300);
      await page.bringToFront();
      await other.close();
      await WaitFor('the page shown', () => page.evaluate(() => document.visibilityState === 'visible'));
      await Sleep(200);
      const held = await PictureDigest(page);
      await Sleep(1500);
      assert.equal(await PictureDigest(page), held, 'the attempt stands still back on the page');
      assert.equal(await ShadeShown(page), true, 'under the shade');
      await Screenshot(page, 'first-visit-back');
      // Down would move the player: standing still, the attempt lasts its
      // passes only if the key that went on was no key of the game's.
      await PressKey(page, 'ArrowDown');
      await WaitFor('the shade gone', async () => !(await ShadeShown(page)), 3000);
      await WaitFor('the attempt going on', async () => (await PictureDigest(page)) !== held, 3000);
      assert.deepEqual(await WaitFor('the Hard record', () => StoredFile(page, records[1]), 20000),
                       [standingStillHard, 0, 0, 0]);
      await PressKey(page, 'Enter');
      await WaitFor('the title', () => TitleShown(page));
      await PressKey(page, 'ArrowUp');
    });

    await t.test('a page without the focus is shaded over the picture only', async () => {
      const other = await browser.newPage();
      await other.bringToFront();
      await WaitFor('the shade', () => ShadeShown(page), 3000);
      const boxes = await page.evaluate(() => [document.getElementById('pause'), document.getElementById('canvas')]
        .map(element => JSON.stringify(element.getBoundingClientRect())));
      assert.equal(boxes[0], boxes[1]);
      assert.match(await page.$eval('#pause', element => element.innerText), /Paused: click or press a key\s+一時停止中/);
      assert.ok((await Contrast(page, '#pause')) >= 4.5);
      // A screenshot of a page in the background is taken as it is.
      await Screenshot(page, 'first-visit-paused');
      await page.bringToFront();
      await other.close();
      await Resume(page);
      await WaitFor('the shade gone', async () => !(await ShadeShown(page)), 3000);
    });

    await t.test('the Fullscreen button is readable', async () => {
      assert.ok((await Contrast(page, '#fullscreen')) >= 4.5);
    });
    await page.close();

    // One frame at a time: a second copy of the game says it is open elsewhere.
    await t.test('the Fullscreen button only where the page may go full screen', async () => {
      for (const [allow, shown] of [[' allow="fullscreen"', true], ['', false]]) {
        const framing = problems.watch(await browser.newPage(), `frame${allow}`);
        await framing.setViewport({width: 1000, height: 700});
        await framing.setContent(`<iframe src="${url}"${allow} width="900" height="640"></iframe>`);
        const frame = await WaitFor('the game in the frame', () => framing.frames().find(each => each.url() === url));
        await WaitFor('the title in the frame', () => frame.evaluate(() =>
          !document.getElementById('controls').hidden));
        const state = await frame.evaluate(() => [document.fullscreenEnabled,
          document.getElementById('fullscreen').checkVisibility(),
          Array.from(document.querySelectorAll('#help .fullscreen-key'), key => key.checkVisibility())]);
        assert.deepEqual(state, [shown, shown, [shown, shown]], `in a frame${allow}`);
        await Screenshot(framing, `first-visit-frame${allow ? '-allowed' : ''}`);
        await framing.close();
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
