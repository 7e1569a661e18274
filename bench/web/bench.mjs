// The browser version's figures, each beside a reference measured in the same run:
//   node bench/web/bench.mjs WEB_FOLDER NATIVE_BIN_FOLDER
// 1. size of each program's files, raw, gzip and brotli (goal: under 300 KB compressed),
//    beside the native executable (stripped);
// 2. time from the page's start to the program's first picture, beside the time to the
//    page's own load;
// 3. CPU of the page's main thread at the trainer's menu (its frame moves six times a
//    second) and at a question, each beside a minimal page that puts the same changed
//    parts on a canvas at the same moments, and beside an empty page.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import http from 'node:http';
import path from 'node:path';
import zlib from 'node:zlib';
import { createRequire } from 'node:module';

const here = path.dirname(new URL(import.meta.url).pathname);
const require = createRequire(path.join(here, '../../web/tests/package.json'));
const puppeteer = require('puppeteer-core');

const [webFolder, binFolder] = process.argv.slice(2).map((p) => p && path.resolve(p));
if (!webFolder || !binFolder) {
  console.error('usage: node bench/web/bench.mjs WEB_FOLDER NATIVE_BIN_FOLDER');
  process.exit(2);
}
const programs = ['zahlwerk', 'ratezahl', 'buchstab', 'zodivevi'];
const kb = (n) => (n / 1024).toFixed(1).padStart(7) + ' KB';

// ---------------------------------------------------------------- 1. sizes

const idleOnly = process.env.PCCON_BENCH_IDLE_ONLY === '1';  // while working on the idle figures
if (!idleOnly) {
  console.log('== size of each program (its .js and .wasm; the page itself once)');
  console.log('program        raw       gzip     brotli   native executable (stripped)');
  for (const program of programs) {
    let raw = 0, gzip = 0, brotli = 0;
    for (const ext of ['.js', '.wasm']) {
      const bytes = fs.readFileSync(path.join(webFolder, program + ext));
      raw += bytes.length;
      gzip += zlib.gzipSync(bytes, { level: 9 }).length;
      brotli += zlib.brotliCompressSync(bytes).length;
    }
    const stripped = path.join(os.tmpdir(), `pccon-bench-${process.pid}-${program}`);
    const strip = spawnSync('strip', ['-o', stripped, path.join(binFolder, program)]);
    const native = fs.statSync(strip.status === 0 ? stripped : path.join(binFolder, program)).size;
    fs.rmSync(stripped, { force: true });
    console.log(`${program.padEnd(10)} ${kb(raw)} ${kb(gzip)} ${kb(brotli)} ${kb(native)}` +
      (gzip < 300 * 1024 ? '   (under 300 KB)' : '   (over 300 KB)'));
}
let page = 0;
for (const file of ['index.html', 'shell.js', 'shell.css'])
  page += zlib.gzipSync(fs.readFileSync(path.join(webFolder, file)), { level: 9 }).length;
console.log(`page (index.html, shell.js, shell.css), gzip: ${kb(page)}`);
}

// ---------------------------------------------------------------- the server and browser

const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm' };
const server = http.createServer((request, response) => {
  const name = path.basename(new URL(request.url, 'http://x').pathname) || 'index.html';
  if (name === 'empty.html') {
    return response.writeHead(200, { 'Content-Type': 'text/html' })
      .end('<!doctype html><html lang="de"><title>leer</title><body></body></html>');
  }
  const file = path.join(webFolder, name);
  if (!fs.existsSync(file)) return response.writeHead(404).end();
  response.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
  fs.createReadStream(file).pipe(response);
});
await new Promise((resolve) => server.listen(Number(process.env.PCCON_WEB_PORT || 0), '127.0.0.1', resolve));
const base = `http://127.0.0.1:${server.address().port}/index.html`;
const isRoot = typeof process.getuid === 'function' && process.getuid() === 0;
const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'pccon-bench-profile-'));
const browser = await puppeteer.launch({
  executablePath: process.env.PCCON_CHROMIUM || '/usr/bin/chromium',
  headless: true,
  userDataDir: profile,
  args: [...(isRoot ? ['--no-sandbox'] : []), '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    '--autoplay-policy=no-user-gesture-required'],
});
const median = (values) => values.slice().sort((a, b) => a - b)[Math.floor(values.length / 2)];

// ---------------------------------------------------------------- 2. first picture

if (!idleOnly) {
  console.log('\n== time to the first picture (median of 5 loads, cache off)');

  const tab = await browser.newPage();
  await tab.setCacheEnabled(false);
  // Past the service worker too: each load from the server.
  await (await tab.createCDPSession()).send('Network.setBypassServiceWorker', { bypass: true });
  const loads = [];
  for (let i = 0; i < 5; ++i) {
    await tab.goto(base, { waitUntil: 'load' });
    loads.push(await tab.evaluate(() => performance.getEntriesByType('navigation')[0].loadEventEnd));
  }
  console.log(`reference: the page with no program, to its load event: ${median(loads).toFixed(0)} ms`);
  for (const program of programs) {
    const times = [];
    for (let i = 0; i < 5; ++i) {
      await tab.goto('about:blank');
      await tab.goto(`${base}#program=${program}&tail=${program === 'zodivevi' ? '/K' : ''}`);
      await tab.waitForFunction(() => document.body.dataset.pcconFirstPicture !== undefined, { timeout: 30000 });
      times.push(Number(await tab.evaluate(() => document.body.dataset.pcconFirstPicture)));
    }
    console.log(`${program.padEnd(10)} ${median(times).toFixed(0).padStart(5)} ms`);
  }
  await tab.close();
}

// ---------------------------------------------------------------- 3. idle CPU

// The share of wall time the page's main thread was busy over `seconds`.
async function busyShare(tab, seconds) {
  const client = await tab.createCDPSession();
  await client.send('Performance.enable');
  const metric = async () => {
    const { metrics } = await client.send('Performance.getMetrics');
    const get = (name) => metrics.find((m) => m.name === name).value;
    return { task: get('TaskDuration'), at: get('Timestamp') };
  };
  const a = await metric();
  await new Promise((r) => setTimeout(r, seconds * 1000));
  const b = await metric();
  return (b.task - a.task) / (b.at - a.at);
}

console.log('\n== main-thread CPU of the page at a 1280 x 960 viewport (references 10 s; the program and its\n   replay 6 s each, three rounds in turn, the medians)');
{
  const tab = await browser.newPage();
  await tab.setViewport({ width: 1280, height: 960 });
  const percent = (x) => (100 * x).toFixed(3).padStart(7) + ' %';
  const row = (what, x, extra = '') => console.log(`${what.padEnd(58)} ${percent(x)}${extra}`);

  // An empty page (the floor of any page).
  await tab.goto(base.replace('index.html', 'empty.html'));
  const empty = await busyShare(tab, 10);
  await tab.goto(base);
  const menuPage = await busyShare(tab, 10);

  // The program, its pictures logged: each part's place and size at its moment.
  async function program(steps, name = 'zahlwerk') {
    await tab.goto('about:blank');
    await tab.goto(`${base}#program=${name}&seed=1`);
    await tab.waitForFunction(() => document.body.dataset.pcconStarted !== undefined, { timeout: 30000 });
    for (const [key, pause] of steps) {
      await tab.keyboard.press(key);
      await new Promise((r) => setTimeout(r, pause));
    }
    await tab.evaluate(() => { window.pcconDrawLog = []; });
    const busy = await busyShare(tab, 6);
    const log = await tab.evaluate(() => window.pcconDrawLog);
    return { busy, log };
  }
  // A minimal page that puts the same rectangles on a canvas of the same size at the same
  // moments: what any page showing those changes costs the browser (the replay floor).
  async function replay(log) {
    await tab.goto(base.replace('index.html', 'empty.html'));
    const [width, height] = log.length ? log[0].slice(5, 7) : [1, 1];
    await tab.evaluate((parts, w, h) => {
      const canvas = document.createElement('canvas');
      canvas.width = w;
      canvas.height = h;
      canvas.style.width = w / devicePixelRatio + 'px';
      document.body.appendChild(canvas);
      const context = canvas.getContext('2d', { alpha: false });
      const origin = parts.length ? parts[0][0] : 0;
      const start = performance.now() + 100;
      parts.forEach(([at, x, y, pw, ph], i) => {
        const image = new ImageData(Math.max(1, pw), Math.max(1, ph));
        image.data.fill(i & 1 ? 255 : 0);
        setTimeout(() => context.putImageData(image, x, y), start + (at - origin) - performance.now());
      });
    }, log, width, height);
    return busyShare(tab, 6);
  }
  const summary = (log) => {
    const full = log.filter(([, , , w, h, cw, ch]) => w === cw && h === ch).length;
    const area = log.reduce((sum, [, , , w, h, cw, ch]) => sum + (w * h) / (cw * ch), 0);
    return `   (${(log.length / 6).toFixed(1)} parts a second, ${(full / 6).toFixed(1)} whole; ` +
      `${(100 * area / Math.max(1, log.length)).toFixed(2)} % of the picture each)`;
  };

  // Three rounds of each, the program and its replay in turn (a machine busy with other
  // work moves both alike); the medians count.
  async function rounds(steps, name) {
    const runs = [];
    for (let i = 0; i < 3; ++i) {
      const run = await program(steps, name);
      run.replay = await replay(run.log);
      runs.push(run);
    }
    const pick = (key) => median(runs.map((r) => r[key]));
    return { busy: pick('busy'), replay: pick('replay'), log: runs[0].log };
  }
  const menu = await rounds([['n', 2000]]);
  const menuReplay = menu.replay;
  // A question: the limits 15 and 15 given, the first problem asked, only the cursor left
  // to change.
  const question = await rounds([['n', 2000], ['Enter', 1500], ['1', 100], ['5', 100], ['Enter', 500],
    ['1', 100], ['5', 100], ['Enter', 1500]]);
  const questionReplay = question.replay;
  // RATEZAHL's first card, in the text mode: its cursor blinks.
  const card = await rounds([['x', 1500]], 'ratezahl');

  row('reference: an empty page', empty);
  row('reference: the menu page, no program', menuPage);
  row("the trainer's menu (its moving frame)", menu.busy, summary(menu.log));
  row('reference: its parts replayed on a canvas', menuReplay,
    `   (ratio ${(menu.busy / menuReplay).toFixed(2)}, goal at most 1.5)`);
  row("the trainer's question (only the cursor changes)", question.busy, summary(question.log));
  row('reference: its parts replayed on a canvas', questionReplay,
    `   (ratio ${(question.busy / questionReplay).toFixed(2)})`);
  console.log(`${''.padEnd(58)} question / empty page: ${(question.busy / empty).toFixed(2)} (goal at most 3)`);
  row("RATEZAHL's card (text mode, the cursor blinking)", card.busy, summary(card.log));
  row('reference: its parts replayed on a canvas', card.replay,
    `   (ratio ${(card.busy / card.replay).toFixed(2)})`);
  console.log(`${''.padEnd(58)} card / empty page: ${(card.busy / empty).toFixed(2)}`);
  await tab.close();
}

await browser.close();
server.closeAllConnections();
server.close();
fs.rmSync(profile, { recursive: true, force: true });
