// Headless Chromium for the browser tests and the page's benchmark: Debian's
// chromium (or MIRUKARO_CHROMIUM) with a profile of its own, removed by
// close() once the browser has ended, and no background networking. --no-sandbox only as root,
// where Chromium will not start without it. lang ('en-US', 'ja-JP') is the
// browser's language, as navigator.languages gives it to the page: --lang,
// and --accept-lang, which is the one headless Chromium takes it from.
'use strict';
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const puppeteer = require('puppeteer-core');

// preferences: the profile's settings to start with (Chromium's Preferences
// file), as a player's browser may have them.
async function LaunchChromium({lang, preferences} = {}) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'mirukaro-chromium-'));
  if (preferences) {
    fs.mkdirSync(path.join(profile, 'Default'));
    fs.writeFileSync(path.join(profile, 'Default', 'Preferences'), JSON.stringify(preferences));
  }
  const args = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
                '--disable-component-update', '--disable-sync', `--user-data-dir=${profile}`];
  if (lang) args.push(`--lang=${lang}`, `--accept-lang=${lang}`);
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const forget = () => fs.rmSync(profile, {recursive: true, force: true});
  try {
    const browser = await puppeteer.launch({
      executablePath: process.env.MIRUKARO_CHROMIUM || '/usr/bin/chromium', headless: true, args});
    const close = async () => {
      try {
        await browser.close();  // waits for the process: nothing writes the profile after it
      } finally {
        forget();
      }
    };
    return {browser, close};
  } catch (error) {
    forget();
    throw error;
  }
}

module.exports = {LaunchChromium};
