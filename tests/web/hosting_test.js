// Hosting: the site's files named by their content, the server's answers as
// a host should give them (Brotli, else gzip, when the client takes it, the types, the
// cache headers), and the service worker that keeps the game for offline
// play and gives way to a new build's. Run by scripts/test-web.sh.
'use strict';
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const test = require('node:test');
const zlib = require('node:zlib');
const {LaunchChromium} = require('./chromium.js');
const {top, areas, StartServer, Problems, WaitFor, LitPixels, TitleShown, PressKey, Screenshot} = require('./page.js');

const site = process.env.MIRUKARO_WEB_SITE || path.join(top, 'build-web/site');
const problems = Problems();
const hashedName = /^(.+)\.([0-9a-f]{8})(\.[a-z0-9]+)$/;
const Hash = bytes => crypto.createHash('sha256').update(bytes).digest('hex').slice(0, 8);
const SiteFile = name => fs.readFileSync(path.join(site, name));

// The files that sw.js keeps, as the build wrote them in it.
function WorkerFiles(text) {
  const files = /^const files = (\[.*\]);$/m.exec(text);
  const version = /^const version = '([0-9a-f]{8})';$/m.exec(text);
  assert.ok(files && version, 'sw.js has no build\'s version and files');
  return {files: JSON.parse(files[1]), version: version[1]};
}

// A GET by node:http, which decodes nothing: the status, the headers and the
// bytes as sent. The address is a URL, or {hostname, port, path} for a path
// sent as it is.
function Get(address, headers = {}) {
  const {hostname, port, pathname, search} = address.path ? {} : new URL(address);
  const options = address.path ? address : {hostname, port, path: pathname + search};
  return new Promise((done, fail) => {
    http.get({...options, headers}, response => {
      const chunks = [];
      response.on('data', chunk => chunks.push(chunk));
      response.on('end', () => done({status: response.statusCode, headers: response.headers,
                                     body: Buffer.concat(chunks)}));
    }).on('error', fail);
  });
}

test('the site\'s names carry their content\'s hash', () => {
  const names = fs.readdirSync(site);
  const hashed = names.filter(name => hashedName.test(name));
  for (const name of hashed) assert.equal(hashedName.exec(name)[2], Hash(SiteFile(name)), name);
  for (const plain of ['mirukaro.js', 'mirukaro.wasm', 'mirukaro.data', 'touch.js', 'icon-16.png']) {
    assert.ok(!names.includes(plain), `${plain} has a plain name`);
    const [, stem, extension] = /^(.+)(\.[a-z]+)$/.exec(plain);
    assert.ok(hashed.some(name => name.startsWith(`${stem}.`) && name.endsWith(extension)), `no hashed ${plain}`);
  }
  for (const fixed of ['index.html', 'sw.js', 'manifest.webmanifest', 'og-title.png'])
    assert.ok(names.includes(fixed), fixed);

  // The page names this build's files, and only by their hashed names.
  const page = SiteFile('index.html').toString();
  for (const name of hashed.filter(name => !name.startsWith('icon-512.')))  // that one is the manifest's
    assert.ok(page.includes(`'${name}'`) || page.includes(`"${name}"`), `the page does not name ${name}`);
  assert.doesNotMatch(page, /["'](mirukaro\.(js|wasm|data)|touch\.js|icon-\d+\.png)["']/);
  const manifest = JSON.parse(SiteFile('manifest.webmanifest'));
  for (const icon of manifest.icons) assert.ok(hashed.includes(icon.src), icon.src);

  // The worker keeps every hashed file of the build.
  const {files} = WorkerFiles(SiteFile('sw.js').toString());
  assert.deepEqual([...files].sort(), [...hashed].sort());
});

test('the server answers as a host should', async t => {
  const {server, url} = await StartServer();
  try {
    const wasm = fs.readdirSync(site).find(name => /^mirukaro\.[0-9a-f]{8}\.wasm$/.test(name));
    const script = fs.readdirSync(site).find(name => /^mirukaro\.[0-9a-f]{8}\.js$/.test(name));
    const data = fs.readdirSync(site).find(name => /^mirukaro\.[0-9a-f]{8}\.data$/.test(name));
    const immutable = 'public, max-age=31536000, immutable';
    // [address, file, type, cache, whether it must be sent compressed to who takes it]
    const cases = [
      ['', 'index.html', 'text/html; charset=utf-8', 'no-cache', true],
      ['index.html', 'index.html', 'text/html; charset=utf-8', 'no-cache', true],
      ['sw.js', 'sw.js', 'text/javascript; charset=utf-8', 'no-cache', true],
      ['manifest.webmanifest', 'manifest.webmanifest', 'application/manifest+json', 'no-cache', true],
      [script, script, 'text/javascript; charset=utf-8', immutable, true],
      [wasm, wasm, 'application/wasm', immutable, true],
      [data, data, 'application/octet-stream', immutable, false],
      ['og-title.png', 'og-title.png', 'image/png', 'no-cache', false],
    ];
    for (const [address, file, type, cache, mustZip] of cases) {
      await t.test(address || '/', async () => {
        const bytes = SiteFile(file);
        const gzipped = fs.existsSync(path.join(site, `${file}.gz`));
        const brotli = fs.existsSync(path.join(site, `${file}.br`));
        assert.ok((gzipped && brotli) || !mustZip, `no ${file}.gz or ${file}.br`);
        // [Accept-Encoding, the coding it is sent with when the site has it]
        const accepts = [['gzip, deflate, br', 'br'], ['gzip, deflate', 'gzip'], ['br;q=0, gzip', 'gzip'],
                         ['*', 'br'], ['br, *;q=0', 'br'], ['identity', undefined], [null, undefined]];
        const decode = {br: zlib.brotliDecompressSync, gzip: zlib.gunzipSync};
        for (const [accept, wanted] of accepts) {
          const answer = await Get(new URL(address, url), accept === null ? {} : {'Accept-Encoding': accept});
          const how = `${address || '/'} with Accept-Encoding ${accept}`;
          assert.equal(answer.status, 200, how);
          assert.equal(answer.headers['content-type'], type, how);
          assert.equal(answer.headers['cache-control'], cache, how);
          const coding = {br: brotli, gzip: gzipped}[wanted] ? wanted : undefined;
          assert.equal(answer.headers['content-encoding'], coding, how);
          assert.ok(coding ? answer.body.length < bytes.length * 0.9 : true, how);
          assert.ok((coding ? decode[coding](answer.body) : answer.body).equals(bytes), `${how}: other bytes`);
          assert.equal(Number(answer.headers['content-length']), answer.body.length, how);
          if (gzipped || brotli) assert.match(answer.headers.vary || '', /Accept-Encoding/i, how);
        }
      });
    }
    await t.test('the page is checked again, not sent again', async () => {
      const first = await Get(url);
      const again = await Get(url, {'If-Modified-Since': first.headers['last-modified']});
      assert.equal(again.status, 304);
      assert.equal(again.body.length, 0);
    });
    await t.test('nothing outside the site, and no .gz or .br by its own name', async () => {
      const {hostname, port} = new URL(url);
      for (const address of ['/../../README.md', '/%2e%2e/%2e%2e/README.md', '/..%2f..%2fREADME.md', `/${script}.gz`,
                             `/${script}.br`, '/missing.js'])
        assert.equal((await Get({hostname, port, path: address})).status, 404, address);
    });
  } finally {
    server.kill();
  }
});

// Runs in the page: the service worker's caches and what each holds.
const Caches = page => page.evaluate(async () => {
  const held = {};
  for (const name of await caches.keys())
    held[name] = (await (await caches.open(name)).keys()).map(request => request.url.replace(/^.*\//, '')).sort();
  return held;
});

const WorkerReady = page => page.evaluate(async () => {
  const registration = await navigator.serviceWorker.ready;
  return registration.active.scriptURL;
});

test('after a first visit the game plays offline', async t => {
  const {server, url} = await StartServer();
  const {browser, close} = await LaunchChromium();
  let serving = true;
  try {
    const page = problems.watch(await browser.newPage(), 'player');
    await page.setViewport({width: 1000, height: 700});
    await page.goto(url);
    await WaitFor('the title', () => TitleShown(page));

    const {files, version} = WorkerFiles(SiteFile('sw.js').toString());
    await t.test('the page registers its service worker, which keeps the site', async () => {
      assert.equal(await WorkerReady(page), new URL('sw.js', url).href);
      // What the game starts with first; the music once the page has it.
      const held = await WaitFor('the cache filled', async () => {
        const caches = await Caches(page);
        const kept = Object.values(caches)[0] || [];
        return Object.keys(caches).length === 1 && files.every(name => kept.includes(name)) && caches;
      });
      assert.deepEqual(Object.keys(held), [`mirukaro ${url} ${version}`]);
      for (const name of [...files, 'index.html', 'manifest.webmanifest'])
        assert.ok(held[`mirukaro ${url} ${version}`].includes(name), `${name} is not kept`);
    });

    await t.test('offline, a reload shows the title and plays', async () => {
      server.kill();
      serving = false;
      await page.setOfflineMode(true);
      const answers = [];
      page.on('response', response => answers.push([response.url(), response.fromServiceWorker()]));
      await page.reload();
      await WaitFor('the title offline', () => TitleShown(page).catch(() => false));
      const game = answers.filter(([address]) => /mirukaro\.[0-9a-f]{8}\.|index\.html|\/$/.test(address));
      assert.ok(game.length >= 4, `only ${game.length} answers`);
      assert.deepEqual(game.filter(([, fromWorker]) => !fromWorker), []);
      assert.equal(await LitPixels(page, areas.arrowHard), 0);
      await PressKey(page, 'ArrowDown');
      await WaitFor('the arrow at Hard', async () => (await LitPixels(page, areas.arrowHard)) > 50, 3000);
      await Screenshot(page, 'hosting-offline');
    });

    await t.test('no page threw or logged an error', () => {
      assert.deepEqual(problems, []);
    });
  } finally {
    await close();
    if (serving) server.kill();
  }
});

test('a new build\'s worker takes the place of the old one and its cache', async () => {
  // A copy of the site, then the same with another version in sw.js, as a
  // new build would have.
  const copy = fs.mkdtempSync(path.join(os.tmpdir(), 'mirukaro-site-'));
  fs.cpSync(site, copy, {recursive: true});
  const saved = process.env.MIRUKARO_WEB_SITE;
  process.env.MIRUKARO_WEB_SITE = copy;
  const served = StartServer();
  process.env.MIRUKARO_WEB_SITE = saved;
  const {server, url} = await served;
  const {browser, close} = await LaunchChromium();
  try {
    const first = problems.watch(await browser.newPage(), 'old build');
    await first.goto(url);
    await WaitFor('the title', () => TitleShown(first));
    await WorkerReady(first);
    const {version} = WorkerFiles(fs.readFileSync(path.join(copy, 'sw.js'), 'utf8'));
    const newVersion = version === '0badc0de' ? '1badc0de' : '0badc0de';
    const worker = path.join(copy, 'sw.js');
    fs.writeFileSync(worker, fs.readFileSync(worker, 'utf8').replace(`'${version}'`, `'${newVersion}'`));
    for (const packed of ['gz', 'br']) fs.rmSync(`${worker}.${packed}`, {force: true});
    await first.evaluate(async () => (await navigator.serviceWorker.getRegistration()).update());
    await WaitFor('the new worker waiting', () => first.evaluate(async () =>
      (await navigator.serviceWorker.getRegistration()).waiting !== null));
    await first.close();  // the old worker's last page: the new one takes over

    const second = problems.watch(await browser.newPage(), 'new build');
    await second.goto(url);
    await WaitFor('the title', () => TitleShown(second));
    await WaitFor('only the new build\'s cache', async () => {
      const names = Object.keys(await Caches(second));
      return names.length === 1 && names[0] === `mirukaro ${url} ${newVersion}`;
    });
    assert.deepEqual(problems, []);
  } finally {
    await close();
    server.kill();
    fs.rmSync(copy, {recursive: true, force: true});
  }
});
