// The page's service worker: after a first visit it keeps the site for
// offline play. The page (index.html) is asked of the network first, so that
// a new build is picked up whenever there is one, and taken from the cache
// when there is no network; the game's files are taken from the cache first.
// Those carry a hash of their content in their names (mirukaro.3f9a2c1b.js),
// so a cached copy is always the right one and a page never gets a .js of
// one build with a .wasm or .data of another: each page names its own
// build's files. scripts/build-web.sh writes the build's version and files
// in the two lines below.
'use strict';
const version = 'unbuilt';
const files = [];

// One cache per build and per place the site is served from (two copies of
// the site on one host keep their caches apart).
const scope = self.registration.scope;
const prefix = `mirukaro ${scope} `;
const cacheName = prefix + version;
const page = new URL('index.html', scope).href;
const hashed = new Set(files.map(name => new URL(name, scope).href));

// The worker is ready for offline play once it keeps what the game starts
// with; the music (track.HASH.ogg) follows when the page says that it has
// the tracks, which then come from the browser's cache, not the network again.
const music = files.filter(name => /^track\./.test(name));

self.addEventListener('install', event => {
  const start = ['index.html', 'manifest.webmanifest', ...files.filter(name => !music.includes(name))];
  event.waitUntil(caches.open(cacheName).then(cache => cache.addAll(start)));
});

self.addEventListener('message', event => {
  if (event.data !== 'keep the music') return;
  event.waitUntil(caches.open(cacheName).then(async cache => {
    for (const name of music)
      if (!(await cache.match(name))) await cache.add(name);
  }));
});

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
    if (response.ok && IsPage(event.request.url)) event.waitUntil(cache.put(page, response.clone()));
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
// are its own); one not kept yet is kept in this build's cache.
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
