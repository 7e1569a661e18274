// The page's service worker: keeps the whole folder (the page, the four programs, the icons)
// in the browser's cache, so the page starts without a network after its first visit, also
// from a tablet's home screen. web/build.sh writes the version: a new build gets a new cache,
// and the old one is dropped once the new one holds everything.
'use strict';

const version = '@VERSION@';
const cacheName = 'pccon-' + version;
const files = [
  './', 'index.html', 'shell.js', 'shell.css', 'manifest.webmanifest',
  'icon.svg', 'icon-192.png', 'icon-512.png',
  'zahlwerk.js', 'zahlwerk.wasm', 'ratezahl.js', 'ratezahl.wasm',
  'buchstab.js', 'buchstab.wasm', 'zodivevi.js', 'zodivevi.wasm',
];

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(cacheName).then((cache) => cache.addAll(files))
    .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys().then((names) => Promise.all(names
    .filter((name) => name.startsWith('pccon-') && name !== cacheName)
    .map((name) => caches.delete(name))))
    .then(() => self.clients.claim()));
});

// From the cache first; what it lacks comes from the network as usual.
self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(caches.open(cacheName)
    .then((cache) => cache.match(request, { ignoreSearch: true }))
    .then((hit) => hit || fetch(request)));
});
