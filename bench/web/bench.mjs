// The browser version's figures, each beside a reference measured in the same run:
//   node bench/web/bench.mjs WEB_FOLDER NATIVE_BIN_FOLDER
// 1. size of each program's files, raw, gzip and brotli (goal: under 300 KB compressed),
//    beside the native executable (stripped);
// 2. time from the page's start to the program's first picture, beside the time to the
//    page's own load;
// 3. CPU of the page's main thread at the trainer's menu (its frame moves six times a
//    second), beside the page with no program and a canvas repainted every frame.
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

// ---------------------------------------------------------------- the server and browser

const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm' };
const server = http.createServer((request, response) => {
  const name = path.basename(new URL(request.url, 'http://x').pathname) || 'index.html';
  const file = path.join(webFolder, name);
  if (!fs.existsSync(file)) return response.writeHead(404).end();
  response.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
  fs.createReadStream(file).pipe(response);
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const base = `http://127.0.0.1:${server.address().port}/index.html`;
const browser = await puppeteer.launch({
  executablePath: process.env.PCCON_CHROMIUM || '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--autoplay-policy=no-user-gesture-required'],
});
const median = (values) => values.slice().sort((a, b) => a - b)[Math.floor(values.length / 2)];

// ---------------------------------------------------------------- 2. first picture

console.log('\n== time to the first picture (median of 5 loads, cache off)');
{
  const tab = await browser.newPage();
  await tab.setCacheEnabled(false);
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

console.log('\n== main-thread CPU of the page, 10 s each');
{
  const tab = await browser.newPage();
  await tab.setViewport({ width: 1280, height: 960 });
  await tab.goto(base);
  const empty = await busyShare(tab, 10);
  await tab.goto('about:blank');
  await tab.setContent(`<canvas width=704 height=528></canvas><script>
    const c = document.querySelector('canvas').getContext('2d'); let n = 0;
    (function frame() { const d = c.createImageData(704, 528); d.data.fill(n++ & 255); c.putImageData(d, 0, 0);
      requestAnimationFrame(frame); })();</script>`);
  const repaint = await busyShare(tab, 10);
  await tab.goto(`${base}#program=zahlwerk&seed=1`);
  await tab.waitForFunction(() => document.body.dataset.pcconFirstPicture !== undefined, { timeout: 30000 });
  await tab.keyboard.press('n');
  await new Promise((r) => setTimeout(r, 2000));
  const menu = await busyShare(tab, 10);
  const percent = (x) => (100 * x).toFixed(2).padStart(6) + ' %';
  console.log(`the menu page, no program:              ${percent(empty)}`);
  console.log(`the trainer's menu (its moving frame):  ${percent(menu)}`);
  console.log(`a 704 x 528 canvas repainted each frame: ${percent(repaint)}`);
  await tab.close();
}

await browser.close();
server.close();
