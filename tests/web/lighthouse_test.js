// Lighthouse on the page, as a desktop and as a phone: its accessibility,
// best practices and search (SEO) at 100 while it loads, on the title, in a
// short attempt and with the settings (the desktop) or the touch controls
// (the phone) shown, and no error in the console all the while. Run by
// scripts/test-web.sh.
'use strict';
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const test = require('node:test');
const {LaunchChromium} = require('./chromium.js');
const {StartServer, Problems, WaitFor, Sleep, TitleShown, PressKey, StartAttempt, Screenshot} =
  require('./page.js');

const problems = Problems();
const asserted = ['accessibility', 'best-practices', 'seo'];

// An audit's item, short enough to read: a node by its selector, its HTML
// and what is wrong with it.
function ItemShown(item) {
  const shown = {};
  for (const [key, value] of Object.entries(item)) {
    if (value && value.type === 'node') shown[key] = {selector: value.selector, snippet: value.snippet,
                                                       explanation: value.explanation};
    else if (value && value.type === 'subitems') shown[key] = value.items.map(ItemShown);
    else shown[key] = value;
  }
  return shown;
}
const ItemText = item => JSON.stringify(ItemShown(item)).slice(0, 600);

// What a step failed, audit by audit: the id, the title and each item.
function Failures(lhr) {
  const lines = [];
  if (lhr.runtimeError) lines.push(`runtime error ${lhr.runtimeError.code}: ${lhr.runtimeError.message}`);
  for (const id of asserted) {
    const category = lhr.categories[id];
    if (!category || category.score === null || category.score === 1) continue;
    lines.push(`${category.title}: ${Math.round(category.score * 100)}`);
    for (const {id: auditId} of category.auditRefs) {
      const audit = lhr.audits[auditId];
      if (!audit || audit.score === null || audit.score === 1 ||
          ['informative', 'notApplicable', 'manual'].includes(audit.scoreDisplayMode)) continue;
      lines.push(`  ${audit.id}: ${audit.title}${audit.displayValue ? ` (${audit.displayValue})` : ''}`);
      if (audit.explanation) lines.push(`    ${audit.explanation}`);
      for (const item of (audit.details && audit.details.items) || []) lines.push(`    ${ItemText(item)}`);
    }
  }
  return lines;
}

function Scores(lhr) {
  return Object.values(lhr.categories).map(category =>
    `${category.id} ${category.score === null ? '-' : Math.round(category.score * 100)}`).join(', ');
}

// The steps of a flow: the loading page (its data held back until Lighthouse
// has looked), the page loaded as on a first visit (until the title shows),
// the title looked at, a short attempt played, and what then shows of the
// page's own. The screen is the device's all the while: Lighthouse emulates
// it only while it loads the page. Each device has a browser profile of its
// own, as a first visit would.
async function Flow(browser, url, config, name, screen, showMore) {
  const {startFlow, generateReport} = await import('lighthouse');
  const context = await browser.createBrowserContext();
  let release = () => {};
  const held = new Promise(resolve => { release = resolve; });
  try {
    const page = problems.watch(await context.newPage(), name);
    await page.setViewport(screen);
    const flow = await startFlow(page, {name, config, flags: {
      logLevel: 'error', onlyCategories: asserted, throttlingMethod: 'provided',
      screenEmulation: {disabled: true}}});

    const Hold = request => {
      const later = /\.data$/.test(new URL(request.url()).pathname) ? held : Promise.resolve();
      later.then(() => request.continue()).catch(() => {});  // a page closed meanwhile wants none
    };
    await page.setRequestInterception(true);
    page.on('request', Hold);
    await page.goto(url);
    await WaitFor('the loading page', () => page.evaluate(() => document.getElementById('progress').value > 0));
    await flow.snapshot({name: `${name}: loading`});
    release();
    await WaitFor('the title', () => TitleShown(page));
    page.off('request', Hold);
    await page.setRequestInterception(false);

    await flow.navigate(url, {name: `${name}: the page loaded`});
    await WaitFor('the title', () => TitleShown(page));
    await flow.snapshot({name: `${name}: the title`});
    await flow.startTimespan({name: `${name}: a short attempt`});
    await page.focus('#canvas');
    await StartAttempt(page, 0);
    for (const key of ['ArrowUp', 'ArrowLeft', 'ArrowDown', 'ArrowRight']) await PressKey(page, key, 300);
    await Sleep(500);
    await flow.endTimespan();
    await showMore(page);
    await flow.snapshot({name: `${name}: ${showMore.what}`});
    await Screenshot(page, `lighthouse-${name}`);
    const result = await flow.createFlowResult();
    // The report for a person to read, beside the screenshots.
    const folder = process.env.MIRUKARO_WEB_SHOTS;
    if (folder) {
      fs.mkdirSync(folder, {recursive: true});
      fs.writeFileSync(path.join(folder, `lighthouse-${name}.html`), generateReport(result, 'html'));
    }
    return result.steps;
  } finally {
    release();
    await context.close();
  }
}

async function ShowSettings(page) {
  await page.click('#open-settings');
  await WaitFor('the settings', () => page.evaluate(() =>
    document.querySelectorAll('#setting-list button').length > 0));
}
ShowSettings.what = 'the settings';

// The touch controls, there on a touch screen from the first picture; a
// touch on the help under the picture shows them where they were hidden.
async function ShowTouchControls(page) {
  const box = await page.$eval('#help', help => {
    const {left, top, width, height} = help.getBoundingClientRect();
    return {x: left + width / 2, y: top + height / 2};
  });
  await page.touchscreen.tap(box.x, box.y);
  await WaitFor('the touch controls', () => page.evaluate(() => document.body.classList.contains('touch')));
}
ShowTouchControls.what = 'the touch controls';

test('Lighthouse', async t => {
  const {server, url} = await StartServer();
  const {browser, close} = await LaunchChromium();
  try {
    const {default: desktop} = await import('lighthouse/core/config/desktop-config.js');
    // The screens of Lighthouse's own desktop and phone.
    const devices = [
      ['desktop', desktop, {width: 1350, height: 940, deviceScaleFactor: 1}, ShowSettings],
      ['phone', undefined, {width: 412, height: 823, deviceScaleFactor: 1.75, isMobile: true, hasTouch: true},
       ShowTouchControls],
    ];
    for (const [name, config, screen, showMore] of devices) {
      await t.test(`as a ${name}`, async () => {
        const steps = await Flow(browser, url, config, name, screen, showMore);
        const failures = [];
        for (const {name: step, lhr} of steps) {
          console.log(`${step}: ${Scores(lhr)}`);
          const failed = Failures(lhr);
          if (failed.length > 0) failures.push(`${step}:`, ...failed);
        }
        assert.deepEqual(failures, []);
      });
    }

    await t.test('no page threw or logged an error', () => {
      assert.deepEqual(problems, []);
    });
  } finally {
    await close();
    server.kill();
  }
});
