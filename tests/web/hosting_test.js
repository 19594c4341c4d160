// Hosting: the site's files named by their content, the server's answers as
// a host should give them (Brotli, else gzip, when the client takes it, the
// types, the cache headers), the site's address put into its card, and the service
// worker that keeps the game for offline play: the game's own files at once
// (offline before the music has arrived), the music as it arrives, a new
// build's worker in the old one's place, and an update the network cut off
// that leaves the old build whole. Run by scripts/test-web.sh.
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
const {spawnSync} = require('node:child_process');
const {top, areas, StartServer, Problems, WaitFor, Sleep, LitPixels, TitleShown, PressKey, Screenshot} =
  require('./page.js');

const site = process.env.MIRUKARO_WEB_SITE || path.join(top, 'build-web/site');
const problems = Problems();
const hashedName = /^(.+)\.([0-9a-f]{8})(\.[a-z0-9]+)$/;
const Hash = bytes => crypto.createHash('sha256').update(bytes).digest('hex').slice(0, 8);
const SiteFile = name => fs.readFileSync(path.join(site, name));

// The files that sw.js keeps, as the build wrote them in it: the game's own
// (at its install) and the music (as each track arrives).
function WorkerFiles(text) {
  const files = /^const files = (\[.*\]);$/m.exec(text);
  const music = /^const music = (\[.*\]);$/m.exec(text);
  const version = /^const version = '([0-9a-f]{8})';$/m.exec(text);
  assert.ok(files && music && version, 'sw.js has no build\'s version and files');
  return {files: JSON.parse(files[1]), music: JSON.parse(music[1]), version: version[1]};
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
  for (const fixed of ['index.html', 'sw.js', 'manifest.webmanifest', 'og-card.png', 'screenshot-wide.png',
                       'screenshot-narrow.png'])
    assert.ok(names.includes(fixed), fixed);

  // The page names this build's files, and only by their hashed names.
  const page = SiteFile('index.html').toString();
  for (const name of hashed.filter(name => !/^icon-(maskable-)?512\./.test(name)))  // those are the manifest's
    assert.ok(page.includes(`'${name}'`) || page.includes(`"${name}"`), `the page does not name ${name}`);
  assert.doesNotMatch(page, /["'](mirukaro\.(js|wasm|data)|touch\.js|icon-\d+\.png)["']/);
  const manifest = JSON.parse(SiteFile('manifest.webmanifest'));
  for (const icon of manifest.icons) assert.ok(hashed.includes(icon.src), icon.src);

  // The worker keeps every hashed file of the build, the tracks as music,
  // and keeps a page only of its build, which the page names.
  const {files, music, version} = WorkerFiles(SiteFile('sw.js').toString());
  assert.deepEqual([...files, ...music].sort(), [...hashed].sort());
  assert.deepEqual([...music].sort(), hashed.filter(name => name.startsWith('track.')).sort());
  assert.ok(page.includes(`<meta name="mirukaro-build" content="${version}">`), 'the page names its build');
});

test('the site\'s address made the card\'s links absolute', async t => {
  const Stamp = (folder, address) => spawnSync('bash', ['-c', 'source "$0"; StampWebAddress "$1" "$2"',
    path.join(top, 'scripts/lib/web-pictures.sh'), folder, address], {encoding: 'utf8'});
  const copy = fs.mkdtempSync(path.join(os.tmpdir(), 'mirukaro-stamped-'));
  try {
    fs.copyFileSync(path.join(site, 'index.html'), path.join(copy, 'index.html'));
    await t.test('an address that is no site\'s is refused, and the page left as it was', () => {
      for (const address of ['ftp://games.example/', 'https://games.example/mirukaro', 'games.example/',
                             'https://games.example/"><script>/', 'https://games.example/a b/'])
        assert.notEqual(Stamp(copy, address).status, 0, address);
      assert.ok(fs.readFileSync(path.join(copy, 'index.html')).equals(SiteFile('index.html')));
    });
    await t.test('og:image, og:url and the canonical link', () => {
      const address = 'https://games.example/play/mirukaro/';
      const stamped = Stamp(copy, address);
      assert.equal(stamped.status, 0, stamped.stderr);
      const page = fs.readFileSync(path.join(copy, 'index.html'), 'utf8');
      assert.ok(page.includes(`<meta property="og:image" content="${address}og-card.png">`));
      assert.ok(page.includes(`<meta property="og:url" content="${address}">`));
      assert.ok(page.includes(`<link rel="canonical" href="${address}">`));
      const build = /<meta name="mirukaro-build" content="[0-9a-f]+">/;
      assert.equal(build.exec(page)[0], build.exec(SiteFile('index.html').toString())[0], 'the same build');
    });
  } finally {
    fs.rmSync(copy, {recursive: true, force: true});
  }
});

// A host in front of a site's server: every answer sent with no-store (the
// browser's own cache keeps nothing: what is offline is the service
// worker's), and the requests that hold(request) names never answered,
// until the host ends.
function StartHoldingHost(upstream, hold) {
  const sockets = new Set();
  const host = http.createServer(async (request, response) => {
    try {
      if (hold(request)) return;  // answered by the host's end
      const answer = await fetch(new URL(request.url, upstream), {headers: {'accept-encoding': 'identity'}});
      const body = Buffer.from(await answer.arrayBuffer());
      response.writeHead(answer.status, {'content-type': answer.headers.get('content-type') || 'text/plain',
                                         'content-length': body.length, 'cache-control': 'no-store'});
      response.end(body);
    } catch (error) {
      response.destroy();
    }
  });
  host.on('connection', socket => {
    sockets.add(socket);
    socket.on('close', () => sockets.delete(socket));
  });
  const end = () => {
    host.close();
    for (const socket of sockets) socket.destroy();
  };
  return new Promise(ready => host.listen(0, '127.0.0.1', () =>
    ready({end, url: `http://127.0.0.1:${host.address().port}/`})));
}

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
      ['og-card.png', 'og-card.png', 'image/png', 'no-cache', false],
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

// The site copied into a folder of its own, served there.
async function ServedCopy() {
  const copy = fs.mkdtempSync(path.join(os.tmpdir(), 'mirukaro-site-'));
  fs.cpSync(site, copy, {recursive: true});
  const saved = process.env.MIRUKARO_WEB_SITE;
  process.env.MIRUKARO_WEB_SITE = copy;
  const served = StartServer();
  process.env.MIRUKARO_WEB_SITE = saved;
  return {copy, ...(await served)};
}

// Deploys a new build over the copy, as the build would write it: a new
// version in the worker and the page, and a file of the page's under a new
// name (touch.js); the page and the worker last. The new version.
function DeployNewBuild(copy) {
  const worker = path.join(copy, 'sw.js'), page = path.join(copy, 'index.html');
  const {version, files} = WorkerFiles(fs.readFileSync(worker, 'utf8'));
  const newVersion = version === '0badc0de' ? '1badc0de' : '0badc0de';
  const touch = files.find(name => /^touch\./.test(name));
  const newTouch = `touch.${newVersion}.js`;
  fs.copyFileSync(path.join(copy, touch), path.join(copy, newTouch));
  const Rewrite = (file, ...pairs) => {
    let text = fs.readFileSync(file, 'utf8');
    for (const [from, to] of pairs) text = text.split(from).join(to);
    fs.writeFileSync(file, text);
    for (const packed of ['gz', 'br']) fs.rmSync(`${file}.${packed}`, {force: true});
  };
  Rewrite(page, [touch, newTouch], [`<meta name="mirukaro-build" content="${version}">`,
                                     `<meta name="mirukaro-build" content="${newVersion}">`]);
  Rewrite(worker, [touch, newTouch], [`'${version}'`, `'${newVersion}'`]);
  return newVersion;
}

const Track = address => /\/track\.[0-9a-f]{8}\.ogg$/.test(new URL(address, 'http://host').pathname);

test('after a first visit the game plays offline, its music kept as it arrives', async t => {
  const {server, url} = await StartServer();
  const {browser, close} = await LaunchChromium();
  let serving = true;
  try {
    const page = problems.watch(await browser.newPage(), 'player');
    await page.setViewport({width: 1000, height: 700});
    await page.goto(url);
    await WaitFor('the title', () => TitleShown(page));

    const {files, music, version} = WorkerFiles(SiteFile('sw.js').toString());
    const cacheName = `mirukaro ${url} ${version}`;
    await t.test('the page registers its service worker, which keeps the page and the game\'s files', async () => {
      assert.equal(await WorkerReady(page), new URL('sw.js', url).href);
      const held = await WaitFor('the cache filled', async () => {
        const caches = await Caches(page);
        return Object.keys(caches).length === 1 && Object.values(caches)[0].length >= files.length + 2 && caches;
      });
      assert.deepEqual(Object.keys(held), [cacheName]);
      for (const name of [...files, 'index.html', 'manifest.webmanifest'])
        assert.ok(held[cacheName].includes(name), `${name} is not kept`);
    });

    await t.test('the music is kept as each track arrives, once the sound may start', async () => {
      await PressKey(page, 'KeyZ');  // no key of the game's
      await WaitFor('the four tracks kept', async () => {
        const kept = (await Caches(page))[cacheName] || [];
        return music.every(name => kept.includes(name));
      }, 30000);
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

test('offline before the music has arrived, a reload plays', async () => {
  // A line on which the music never arrives: the game's own files are kept
  // all the same, and the game plays offline without it.
  const {server, url: upstream} = await StartServer();
  const host = await StartHoldingHost(upstream, request => Track(request.url));
  const {browser, close} = await LaunchChromium();
  const failedLoads = [];
  try {
    const page = await browser.newPage();
    page.on('pageerror', error => failedLoads.push(`uncaught ${error.message}`));
    page.on('console', message => {
      if (message.type() === 'error' && !/Failed to load resource/.test(message.text())) failedLoads.push(message.text());
    });
    await page.goto(host.url);
    await WaitFor('the title', () => TitleShown(page));
    await PressKey(page, 'KeyZ');  // the title's track asked for, and never answered
    const {files, version} = WorkerFiles(SiteFile('sw.js').toString());
    await WorkerReady(page);
    const held = await WaitFor('the game\'s files kept', async () => {
      const kept = (await Caches(page))[`mirukaro ${host.url} ${version}`] || [];
      return files.every(name => kept.includes(name)) && kept;
    });
    assert.ok(held.includes('index.html'));
    assert.equal(held.filter(Track).length, 0, 'no music yet');
    host.end();
    await page.setOfflineMode(true);
    await page.reload();
    await WaitFor('the title offline', () => TitleShown(page).catch(() => false));
    await PressKey(page, 'ArrowDown');
    await WaitFor('the arrow at Hard', async () => (await LitPixels(page, areas.arrowHard)) > 50, 3000);
    await Screenshot(page, 'hosting-offline-no-music');
    assert.deepEqual(failedLoads, []);
  } finally {
    await close();
    host.end();
    server.kill();
  }
});

test('a new build\'s worker takes the place of the old one and its cache', async () => {
  const {copy, server, url} = await ServedCopy();
  const {browser, close} = await LaunchChromium();
  try {
    const first = problems.watch(await browser.newPage(), 'old build');
    await first.goto(url);
    await WaitFor('the title', () => TitleShown(first));
    await WorkerReady(first);
    const newVersion = DeployNewBuild(copy);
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

test('an update the network cut off leaves the old build whole offline', async () => {
  // The old build kept; a new one deployed; the page loaded from it online,
  // while its worker's install never gets the page it asks for; then the
  // network gone. Nothing is kept by the browser's own cache (no-store).
  const {copy, server, url: upstream} = await ServedCopy();
  let installing = false;
  const host = await StartHoldingHost(upstream, request => installing && request.headers['sec-fetch-mode'] !== 'navigate' &&
    /^\/(index\.html)?$/.test(new URL(request.url, 'http://host').pathname));
  const {browser, close} = await LaunchChromium();
  try {
    const page = problems.watch(await browser.newPage(), 'updated');
    await page.goto(host.url);
    await WaitFor('the title', () => TitleShown(page));
    await WorkerReady(page);
    const {version} = WorkerFiles(SiteFile('sw.js').toString());
    const oldCache = `mirukaro ${host.url} ${version}`;
    await WaitFor('the old build kept', async () => ((await Caches(page))[oldCache] || []).includes('index.html'));

    installing = true;
    const newVersion = DeployNewBuild(copy);
    await page.reload();
    await WaitFor('the new build\'s page', () => page.evaluate(() =>
      document.querySelector('meta[name="mirukaro-build"]').content), 10000);
    await WaitFor('the title of the new build', () => TitleShown(page));
    assert.equal(await page.evaluate(() => document.querySelector('meta[name="mirukaro-build"]').content), newVersion);
    await WaitFor('the new worker installing', () => page.evaluate(async () =>
      (await navigator.serviceWorker.getRegistration()).installing !== null), 10000);
    await Sleep(500);

    host.end();
    server.kill();
    await page.setOfflineMode(true);
    await WaitFor('the unfinished install gone', () => page.evaluate(async () =>
      (await navigator.serviceWorker.getRegistration()).installing === null), 10000);
    const caches = await Caches(page);
    assert.deepEqual(Object.keys(caches), [oldCache], 'the new build left no cache');
    await page.reload();
    await WaitFor('the old build\'s title offline', () => TitleShown(page).catch(() => false));
    assert.equal(await page.evaluate(() => document.querySelector('meta[name="mirukaro-build"]').content), version);
    await PressKey(page, 'ArrowDown');
    await WaitFor('the arrow at Hard', async () => (await LitPixels(page, areas.arrowHard)) > 50, 3000);
    await Screenshot(page, 'hosting-update-cut-off');
    assert.deepEqual(problems.filter(problem => !/Failed to load resource/.test(problem)), []);
  } finally {
    await close();
    host.end();
    server.kill();
    fs.rmSync(copy, {recursive: true, force: true});
  }
});
