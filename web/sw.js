// The page's service worker: after a first visit it keeps the site for
// offline play. The page (index.html) is asked of the network first, so that
// a new build is picked up whenever there is one, and taken from the cache
// when there is no network; the game's files are taken from the cache first.
// Those carry a hash of their content in their names (mirukaro.3f9a2c1b.js),
// so a cached copy is always the right one and a page never gets a .js of
// one build with a .wasm or .data of another: each page names its own
// build's files. scripts/build-web.sh writes the build's version, its files
// and its music in the three lines below; the page says its build in its
// meta "mirukaro-build".
//
// Each build has a cache of its own, which holds its page only with all its
// files: the install stores the page and the game's files together (the
// music is kept as each track arrives, since the game plays without it), and
// a page of another build is never put into this build's cache. An install
// that does not end (the network lost in the middle of an update) leaves no
// cache behind, and the build before stays whole in its own.
'use strict';
const version = 'unbuilt';
const files = [];
const music = [];

// One cache per build and per place the site is served from (two copies of
// the site on one host keep their caches apart).
const scope = self.registration.scope;
const prefix = `mirukaro ${scope} `;
const cacheName = prefix + version;
const page = new URL('index.html', scope).href;
const Address = name => new URL(name, scope).href;
const hashed = new Set([...files, ...music].map(Address));

// Whether a response is a page of this build: the build it names is this one.
async function OfThisBuild(response) {
  if (!response.ok) return false;
  const text = await response.clone().text();
  const named = /<meta name="mirukaro-build" content="([^"]*)">/.exec(text);
  return named !== null && named[1] === version;
}

// The page and the game's files, or nothing: a page of another build (one
// deployed meanwhile) or a file that did not arrive fails the install, and
// its cache goes with it. The page is asked for beside the files, not before
// them, so that the worker is ready one round trip sooner; it is put last.
async function KeepBuild() {
  const cache = await caches.open(cacheName);
  try {
    const [asked, kept] = await Promise.allSettled([fetch(page, {cache: 'no-cache'}),
                                                    cache.addAll(['manifest.webmanifest', ...files])]);
    for (const outcome of [asked, kept]) if (outcome.status === 'rejected') throw outcome.reason;
    const response = asked.value;
    if (!(await OfThisBuild(response))) throw new Error('the page is not of this build');
    await cache.put(page, response);
  } catch (error) {
    await caches.delete(cacheName);
    throw error;
  }
}

self.addEventListener('install', event => event.waitUntil(KeepBuild()));

// Once no page of the old worker is left: the old builds' caches go.
self.addEventListener('activate', event => {
  event.waitUntil((async () => {
    for (const name of await caches.keys())
      if (name.startsWith(prefix) && name !== cacheName) await caches.delete(name);
    await self.clients.claim();
  })());
});

// The site's page: its folder or index.html in it, whatever follows a '?'.
function IsPage(address) {
  const url = new URL(address);
  const bare = url.origin + url.pathname;
  return bare === scope || bare === page;
}

async function Navigated(event) {
  const cache = await caches.open(cacheName);
  try {
    const response = await fetch(event.request);
    if (IsPage(event.request.url)) {
      const copy = response.clone();
      event.waitUntil(OfThisBuild(copy).then(ours => ours && cache.put(page, copy)));
    }
    return response;
  } catch (error) {
    const kept = IsPage(event.request.url) ? await cache.match(page) : await caches.match(event.request);
    // A host that sends index.html by a redirect to its folder: a navigation
    // may not be answered by a redirected response, only by its contents.
    if (kept) return kept.redirected ? new Response(kept.body, kept) : kept;
    throw error;
  }
}

// A file of a build: any cache's copy is the right one (each build's names
// are its own); one not kept yet (a track of the music) is kept in this
// build's cache as it arrives.
async function HashedFile(event) {
  const kept = await caches.match(event.request, {ignoreSearch: true});
  if (kept) return kept;
  const response = await fetch(event.request);
  if (response.ok) {
    const copy = response.clone();
    event.waitUntil(caches.open(cacheName).then(cache => cache.put(event.request, copy)));
  }
  return response;
}

// Anything else of the site (the manifest, the card, the licences): the
// network, else a kept copy.
async function OtherFile(event) {
  try {
    return await fetch(event.request);
  } catch (error) {
    const kept = await caches.match(event.request, {ignoreSearch: true});
    if (kept) return kept;
    throw error;
  }
}

self.addEventListener('fetch', event => {
  const request = event.request;
  if (request.method !== 'GET' || !request.url.startsWith(scope)) return;
  const url = new URL(request.url);
  // The board's answers (mirukaro-board --site serves both) are never the site's to keep.
  if (url.pathname.startsWith('/api/')) return;
  if (request.mode === 'navigate') event.respondWith(Navigated(event));
  else if (hashed.has(url.origin + url.pathname)) event.respondWith(HashedFile(event));
  else event.respondWith(OtherFile(event));
});

// The page's word that a track of this build arrived before this worker
// answered its requests (a first visit): kept from the browser's own cache,
// where it has just been put.
self.addEventListener('message', event => {
  const name = event.data && event.data.keep;
  if (typeof name !== 'string' || !music.includes(name)) return;
  event.waitUntil((async () => {
    const cache = await caches.open(cacheName);
    if (await cache.match(name)) return;
    const response = await fetch(name);
    if (response.ok) await cache.put(name, response);
  })().catch(() => {}));
});
