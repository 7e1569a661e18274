// The browser version in headless Chromium, against the native programs' headless runs.
//   node run.mjs WEB_FOLDER NATIVE_BIN_FOLDER
// Serves the web folder on 127.0.0.1 (a small server of its own that stops with the run),
// runs each program from the page address with a key script and compares the last snapshot
// and the canvas with the native run's text and PNG picture; then drives the real display
// with key presses: Alt+X, German characters, sound after the first key, printed forms.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import puppeteer from 'puppeteer-core';

const [webFolder, binFolder] = process.argv.slice(2).map((p) => p && path.resolve(p));
if (!webFolder || !binFolder) {
  console.error('usage: node run.mjs WEB_FOLDER NATIVE_BIN_FOLDER');
  process.exit(2);
}
for (const [folder, file] of [[webFolder, 'index.html'], [binFolder, 'zahlwerk']]) {
  if (!fs.existsSync(path.join(folder, file))) {
    console.error(`web tests: ${path.join(folder, file)} is missing`);
    process.exit(2);
  }
}
const chromium = process.env.PCCON_CHROMIUM || '/usr/bin/chromium';
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'pccon-web-'));

// The whole run is bounded: a hung browser or page ends it with a failure.
const watchdog = setTimeout(() => {
  console.error('web tests: no end after 8 minutes');
  process.exit(1);
}, 8 * 60 * 1000);

// ---------------------------------------------------------------- the server

// As a web server with precompressed files serves the folder: the .br or .gz file beside
// the one asked for, when the browser takes that encoding. Every answer is counted, so a
// test can tell what came from the network.
const types = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8', '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm', '.png': 'image/png', '.txt': 'text/plain; charset=utf-8',
  '.svg': 'image/svg+xml', '.webmanifest': 'application/manifest+json',
};
const served = [];  // [path, encoding]
// The programs' code asked for since served[from] (the browser's own checks, such as its
// service worker's update, aside).
const programFetches = (from) => served.slice(from).map(([p]) => p)
  .filter((p) => /^\/(zahlwerk|ratezahl|buchstab|zodivevi)\.(js|wasm)$/.test(p));
const serve = (request, response) => {
  let wanted;
  try {
    wanted = path.normalize(decodeURIComponent(new URL(request.url, 'http://localhost').pathname));
  } catch (e) {
    response.writeHead(400).end();
    return;
  }
  const file = path.join(webFolder, wanted === '/' ? 'index.html' : wanted);
  if (!file.startsWith(webFolder + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
    response.writeHead(404).end();
    return;
  }
  const accepted = String(request.headers['accept-encoding'] || '').split(/\s*,\s*/).map((e) => e.split(';')[0]);
  const encoding = [['br', '.br'], ['gzip', '.gz']].find(([name, ext]) =>
    accepted.includes(name) && fs.existsSync(file + ext));
  served.push([wanted, encoding ? encoding[0] : 'identity']);
  const headers = { 'Content-Type': types[path.extname(file)] || 'application/octet-stream',
    'Vary': 'Accept-Encoding', 'Cache-Control': 'no-cache' };
  if (encoding) headers['Content-Encoding'] = encoding[0];
  response.writeHead(200, headers);
  fs.createReadStream(encoding ? file + encoding[1] : file).pipe(response);
};
// Ports of its own (PCCON_WEB_PORT and the next one), else any free one.
const firstPort = Number(process.env.PCCON_WEB_PORT || 0);
async function startServer(port) {
  const s = http.createServer(serve);
  await new Promise((resolve, reject) => {
    s.once('error', reject);
    s.listen(port, '127.0.0.1', resolve);
  });
  return s;
}
const server = await startServer(firstPort);
const base = `http://127.0.0.1:${server.address().port}/index.html`;

// ---------------------------------------------------------------- native runs

function lastSnapshot(dump) {
  const at = dump.lastIndexOf('=== snapshot ');
  return at < 0 ? '' : dump.slice(at);
}

function snapshotCount(dump) {
  return (dump.match(/^=== snapshot /gm) || []).length;
}

// The native program's headless run: its last snapshot, its picture, its exit status
// and what it printed.
function nativeRun(c, name) {
  const folder = fs.mkdtempSync(path.join(work, name + '-'));
  if (c.file) fs.writeFileSync(path.join(folder, c.file.name), c.file.bytes);
  fs.mkdirSync(path.join(folder, 'png'));
  const env = {
    PATH: process.env.PATH,
    PCCON_DISPLAY: 'headless', PCCON_KEYS: c.keys, PCCON_DUMP: path.join(folder, 'dump.txt'),
    PCCON_PNG: path.join(folder, 'png'), PCCON_PRINTER: 'file:' + path.join(folder, 'printed'),
  };
  if (c.seed !== undefined) env.PCCON_SEED = String(c.seed);
  const args = c.tail ? [c.tail] : c.file ? [c.file.name] : [];
  const result = spawnSync(path.join(binFolder, c.program), args, { cwd: folder, env, timeout: 60000 });
  const dumpPath = path.join(folder, 'dump.txt');
  const dump = fs.existsSync(dumpPath) ? fs.readFileSync(dumpPath, 'utf8') : '';
  const printedPath = path.join(folder, 'printed');
  const picturePath = path.join(folder, 'png', `snapshot-${snapshotCount(dump)}.png`);
  return {
    status: result.status,
    stderr: result.stderr.toString(),
    snapshot: lastSnapshot(dump),
    picture: fs.existsSync(picturePath) ? fs.readFileSync(picturePath) : null,
    printed: fs.existsSync(printedPath) ? fs.readFileSync(printedPath) : null,
  };
}

// Code page 437 as the page shows printed text.
const cp437High =
  'ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀' +
  'αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00a0';
function printedAsPage(bytes) {
  let text = '';
  for (const b of bytes) text += b < 128 ? String.fromCharCode(b) : cp437High[b - 128];
  return text.replace(/\r\n?/g, '\n').replace(/[\f\x00-\x08\x0b\x0e-\x1f]/g, '');
}

// ---------------------------------------------------------------- the browser

// Each browser with a fresh profile of its own, quiet (no updates, sync or other traffic of
// its own); the sandbox only off where it cannot work (as root).
const isRoot = typeof process.getuid === 'function' && process.getuid() === 0;
const launch = () => puppeteer.launch({
  executablePath: chromium,
  headless: true,
  userDataDir: fs.mkdtempSync(path.join(work, 'profile-')),
  args: [...(isRoot ? ['--no-sandbox'] : []), '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    '--autoplay-policy=no-user-gesture-required', '--force-color-profile=srgb',
    '--disable-dev-shm-usage'],
});
let browser = await launch();
let failures = 0;
function check(ok, what, detail) {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`);
  if (!ok) {
    failures += 1;
    if (detail) console.log(String(detail).split('\n').slice(0, 40).map((l) => '     ' + l).join('\n'));
  }
}

async function newPage() {
  const page = await browser.newPage();
  await page.setViewport({ width: 1000, height: 800, deviceScaleFactor: 1 });
  page.on('pageerror', (e) => console.log('     page error: ' + e.message));
  return page;
}

// How many dots of two PNG pictures differ (or a reason why they cannot be compared).
async function pictureDifference(page, pngA, pngB) {
  return page.evaluate(async (a, b) => {
    const load = async (b64) => {
      // (No fetch of a data: address: the page's Content-Security-Policy allows none.)
      const blob = new Blob([Uint8Array.from(atob(b64), (c) => c.charCodeAt(0))], { type: 'image/png' });
      const bitmap = await createImageBitmap(blob, { colorSpaceConversion: 'none', premultiplyAlpha: 'none' });
      const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
      const context = canvas.getContext('2d');
      context.drawImage(bitmap, 0, 0);
      return context.getImageData(0, 0, bitmap.width, bitmap.height);
    };
    const [x, y] = await Promise.all([load(a), load(b)]);
    if (x.width !== y.width || x.height !== y.height)
      return `sizes ${x.width}x${x.height} and ${y.width}x${y.height}`;
    let differ = 0;
    for (let i = 0; i < x.data.length; i += 4) {
      if (x.data[i] !== y.data[i] || x.data[i + 1] !== y.data[i + 1] || x.data[i + 2] !== y.data[i + 2]) differ += 1;
    }
    return differ;
  }, pngA.toString('base64'), pngB.toString('base64'));
}

// What the canvas holds, dot for dot, as a PNG picture (wherever the layout puts it).
async function canvasPicture(page) {
  const url = await page.$eval('#pccon-screen', (c) => c.toDataURL('image/png'));
  return Buffer.from(url.slice(url.indexOf(',') + 1), 'base64');
}

function address(c) {
  const params = new URLSearchParams({ program: c.program });
  if (c.tail !== undefined) params.set('tail', c.tail);
  if (c.keys !== undefined) params.set('keys', c.keys);
  if (c.seed !== undefined) params.set('seed', String(c.seed));
  return base + '#' + params.toString();
}

async function ended(page, ms = 30000) {
  await page.waitForFunction(() => document.body.dataset.pcconExitStatus !== undefined, { timeout: ms });
  return page.evaluate(() => document.body.dataset.pcconExitStatus);
}

// ---------------------------------------------------------------- scripted runs

const readerText = Buffer.from(
  'Es war einmal ein kleiner Text.\r\nZweite Zeile mit \x84\x94\x81\xe1.\r\n\x1a', 'latin1');
// A line far longer than the program's memory would hold twice, as in the native test.
const longLine = Buffer.alloc(24 << 20, 'Buchstabe fuer Buchstabe ');
const scripted = [
  { name: 'zahlwerk: title and menu', program: 'zahlwerk', keys: 'n<wait 20>', seed: 7 },
  { name: 'zahlwerk: the instruction file', program: 'zahlwerk', keys: 'j<wait 3>', seed: 7 },
  { name: 'zahlwerk: an addition', program: 'zahlwerk', keys: 'n<wait 20><Enter>15<Enter>15<Enter>12', seed: 7 },
  { name: 'zahlwerk: ended by Alt+X', program: 'zahlwerk', keys: 'n<wait 20><Alt-X> ', seed: 7 },
  { name: 'ratezahl: the first card', program: 'ratezahl', keys: 'x', seed: 3 },
  { name: 'ratezahl: the number guessed', program: 'ratezahl', keys: 'xjnjnjn<wait 5>', seed: 3 },
  { name: 'buchstab: a picked text typed out', program: 'buchstab', keys: '<wait 30>',
    file: { name: 'text.txt', bytes: readerText } },
  { name: 'buchstab: the whole text and its end', program: 'buchstab', keys: '<wait 200>x',
    file: { name: 'text.txt', bytes: readerText } },
  { name: 'buchstab: a text of one 24 MB line, read in pieces', program: 'buchstab', keys: '',
    file: { name: 'lang.txt', bytes: longLine }, memoryBelow: 32 << 20 },
  { name: 'buchstab: no file named', program: 'buchstab', tail: '', keys: '<wait 2>' },
  { name: 'ratezahl: a malformed key script', program: 'ratezahl', keys: 'x<Wait 3>', malformed: true },
  { name: 'zodivevi: the usage', program: 'zodivevi', tail: '', keys: '' },
  { name: 'zodivevi /K: an envelope printed', program: 'zodivevi', tail: '/K', keys: 'x' },
  { name: 'zodivevi /G: two envelopes and the end', program: 'zodivevi', tail: '/G', keys: 'xjx<Esc>' },
  // Keys beyond ASCII in the address reach the program as the same bytes as natively: typed
  // as the trainer's answer, where the screen shows them.
  ...['ü', 'ß', '─', '☺', '<byte 129>'].map((key) => ({
    name: `zahlwerk: the key ${key} in the address`, program: 'zahlwerk', seed: 7,
    keys: `n<wait 20><Enter>15<Enter>15<Enter>${key}<wait 3>`,
  })),
  { name: 'zodivevi /K: an envelope printed at ß', program: 'zodivevi', tail: '/K', keys: 'ß' },
  // A command tail beyond ASCII: the same report of the missing file (on the screen).
  { name: 'buchstab: a tail beyond ASCII in the address', program: 'buchstab', tail: 'Grüße ─ ☺.txt', keys: '' },
];

// A case that throws (a page that hangs, say) fails alone; the others still run.
// When the browser itself goes away (on a loaded machine it has been seen to), it is
// started again and the case runs once more; what the second run finds counts.
// PCCON_WEB_ONLY=TEXT runs only the cases whose name holds TEXT (while working on one).
const only = process.env.PCCON_WEB_ONLY || '';
async function attempt(name, body) {
  if (only && !name.includes(only)) return;
  for (let run = 1; ; ++run) {
    try {
      await body();
      return;
    } catch (e) {
      const lost = !browser.connected || /Session with given id not found|Target closed/.test(String(e));
      if (lost && run === 1) {
        await browser.close().catch(() => {});
        console.log(`     (the browser went away during "${name}": started again, the case repeated)`);
        browser = await launch();
        continue;
      }
      check(false, name, e && e.stack ? e.stack : e);
      if (!browser.connected) browser = await launch();
      return;
    }
  }
}

for (const c of scripted) await attempt(c.name, async () => {
  const native = nativeRun(c, c.program);
  const page = await newPage();
  await page.goto(address(c));
  if (c.file) {
    const input = await page.waitForSelector('#run-file-input', { timeout: 60000 });
    const file = path.join(work, 'upload-' + c.file.name);
    fs.mkdirSync(path.dirname(file), { recursive: true });
    fs.writeFileSync(file, c.file.bytes);
    // The picked file keeps its own name: BUCHSTAB's command tail.
    const named = path.join(fs.mkdtempSync(path.join(work, 'pick-')), c.file.name);
    fs.copyFileSync(file, named);
    await input.uploadFile(named);
  }
  let status;
  try {
    status = await ended(page);
  } catch (e) {
    check(false, c.name + ': the run ends', e.message);
    await page.close();
    return;
  }
  check(status === String(native.status), `${c.name}: exit status ${status}`, `native: ${native.status}`);
  if (c.messages) {
    const messages = await page.$eval('#pccon-messages', (pre) => pre.textContent);
    check(messages.trim() === native.stderr.trim() && messages.trim() !== '',
      `${c.name}: the report on the page as on standard error`, `page: ${messages}\nnative: ${native.stderr}`);
  }
  if (c.malformed) {
    // No snapshot, and the same report as on standard error.
    const messages = await page.$eval('#pccon-messages', (pre) => pre.textContent);
    const snapshot = await page.$eval('#pccon-snapshot', (pre) => pre.textContent);
    check(snapshot === '' && native.snapshot === '' && messages.trim() === native.stderr.trim(),
      `${c.name}: no snapshot, the report on the page`, `page: ${messages}\nnative: ${native.stderr}`);
    await page.close();
    return;
  }
  const snapshot = await page.$eval('#pccon-snapshot', (pre) => pre.textContent);
  check(snapshot === native.snapshot && snapshot !== '', `${c.name}: the snapshot equals the native run's`,
    `browser:\n${snapshot.slice(0, 1500)}\nnative:\n${native.snapshot.slice(0, 1500)}`);
  if (c.memoryBelow) {
    const memory = Number(await page.evaluate(() => document.body.dataset.pcconMemory));
    check(memory > 0 && memory < c.memoryBelow, `${c.name}: the program's memory stays at ${memory >> 20} MB`);
  }
  const shot = await canvasPicture(page);
  const differ = await pictureDifference(page, shot, native.picture);
  check(differ === 0, `${c.name}: the canvas equals the PNG picture`, `${differ} dots differ`);
  if (native.printed) {
    const forms = await page.$$eval('.envelope-form pre', (pres) => pres.map((p) => p.textContent));
    const columns = await page.$$eval('.envelope-form', (f) => f.map((e) => e.className));
    const wantColumns = (c.tail || '').toUpperCase() === '/K' ? 'columns-60' : 'columns-80';
    check(forms.join('') === printedAsPage(native.printed) && columns.every((n) => n.includes(wantColumns)),
      `${c.name}: ${forms.length} printed form(s) as the printer got them`,
      `page:\n${forms.join('|')}\nprinter:\n${printedAsPage(native.printed)}`);
    // Printed through the browser, each form is a page the size of its envelope (C6 for 60
    // columns, C5 for 80).
    const pdf = Buffer.from(await page.pdf({ preferCSSPageSize: true })).toString('latin1');
    const pages = pdf.match(/\/MediaBox\s*\[[^\]]*\]/g) || [];
    const size = wantColumns === 'columns-60' ? [162, 114] : [229, 162];
    const millimetres = pages.map((box) => box.replace(/[^\d. ]/g, ' ').trim().split(/\s+/).slice(2)
      .map((pt) => Math.round(Number(pt) / 72 * 25.4)));
    check(pages.length === forms.length &&
      millimetres.every(([w, h]) => Math.abs(w - size[0]) <= 1 && Math.abs(h - size[1]) <= 1),
      `${c.name}: printed, one page of ${size[0]} x ${size[1]} mm for each`, JSON.stringify(millimetres));
  }
  await page.close();
});

// ---------------------------------------------------------------- the real display

// The trainer in real time: a picture at once, the menu after N, Alt+X and a key end it.
await attempt('zahlwerk in real time', async () => {
  const page = await newPage();
  const started = Date.now();
  await page.goto(address({ program: 'zahlwerk', seed: 1 }));
  await page.waitForFunction(() => Number(document.body.dataset.pcconPictures || 0) > 0, { timeout: 20000 });
  check(true, `zahlwerk in real time: first picture after ${Date.now() - started} ms`);
  await page.keyboard.press('n');
  await new Promise((r) => setTimeout(r, 1500));
  const menu = await page.evaluate(() => {
    const c = document.getElementById('pccon-screen');
    const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let lit = 0;
    for (let i = 0; i < d.length; i += 4) if (d[i] || d[i + 1] || d[i + 2]) lit += 1;
    const box = c.getBoundingClientRect();
    return { lit, width: box.width, height: box.height, dots: [c.width, c.height] };
  });
  check(menu.lit > 1000 && Math.abs(menu.width * 3 - menu.height * 4) <= 4 && menu.width >= 704 &&
    menu.dots[0] >= menu.width && menu.dots[1] >= menu.height,
    'zahlwerk in real time: the menu drawn, the frame in 4:3 as large as the page allows', JSON.stringify(menu));
  await page.keyboard.down('Alt');
  await page.keyboard.press('KeyX');
  await page.keyboard.up('Alt');
  await new Promise((r) => setTimeout(r, 300));
  await page.keyboard.press('Space');
  const status = await ended(page, 10000).catch(() => 'none');
  check(status === '0', `zahlwerk in real time: Alt+X and a key end it (status ${status})`);
  await page.close();
});

// RATEZAHL: a refused key beeps through Web Audio once a key has been pressed.
await attempt('ratezahl in real time', async () => {
  const page = await newPage();
  await page.evaluateOnNewDocument(() => {
    window.pcconBlocks = [];
    const start = AudioBufferSourceNode.prototype.start;
    AudioBufferSourceNode.prototype.start = function (...args) {
      window.pcconBlocks.push({ when: args[0], length: this.buffer.length, rate: this.buffer.sampleRate });
      return start.apply(this, args);
    };
  });
  await page.goto(address({ program: 'ratezahl', seed: 1 }));
  await page.waitForFunction(() => Number(document.body.dataset.pcconPictures || 0) > 0, { timeout: 20000 });
  await page.keyboard.press('x');
  await new Promise((r) => setTimeout(r, 500));
  await page.keyboard.press('a');
  await new Promise((r) => setTimeout(r, 1200));
  const blocks = await page.evaluate(() => window.pcconBlocks);
  check(blocks.length > 3, `ratezahl in real time: the beep sounds through Web Audio (${blocks.length} blocks)`);
  // The blocks of one sound follow each other to the sample: no gap, no overlap.
  let seams = 0, bad = 0;
  for (let i = 1; i < blocks.length; ++i) {
    const gap = (blocks[i].when - (blocks[i - 1].when + blocks[i - 1].length / blocks[i].rate)) * blocks[i].rate;
    if (Math.abs(gap) < 64) {
      seams += 1;
      if (Math.abs(gap) > 1e-3) bad += 1;
    }
  }
  check(seams > 2 && bad === 0, `ratezahl in real time: ${seams} seams between blocks, none with a gap`,
    JSON.stringify(blocks.slice(0, 12)));
  await page.close();
});

// ZODIVEVI /K in real time: a key prints the envelope as a form of 60 columns; typed German
// characters (a German layout's ä on the key right of Ö) reach the program.
await attempt('zodivevi /K in real time', async () => {
  const native = nativeRun({ program: 'zodivevi', tail: '/K', keys: 'xn' }, 'zodivevi-live');
  const page = await newPage();
  await page.goto(address({ program: 'zodivevi', tail: '/K' }));
  await page.waitForFunction(() => Number(document.body.dataset.pcconPictures || 0) > 0, { timeout: 20000 });
  const client = await page.createCDPSession();
  for (const type of ['keyDown', 'keyUp']) {
    await client.send('Input.dispatchKeyEvent', {
      type, key: 'ä', code: 'Quote', text: type === 'keyDown' ? 'ä' : undefined,
      windowsVirtualKeyCode: 222,
    });
  }
  await page.waitForSelector('.envelope-form', { timeout: 10000 });
  await page.keyboard.press('n');
  const status = await ended(page, 10000).catch(() => 'none');
  const forms = await page.$$eval('.envelope-form pre', (pres) => pres.map((p) => p.textContent));
  const columns = await page.$eval('.envelope-form', (f) => f.className);
  check(forms.length === 1 && forms[0] === printedAsPage(native.printed) && columns.includes('columns-60'),
    'zodivevi /K in real time: ä prints one envelope as a form of 60 columns', forms.join('|'));
  check(status === '0', `zodivevi /K in real time: N ends it (status ${status})`);
  await page.close();
});

// BUCHSTAB in real time: a file dropped on the menu starts it under the file's name; it
// types the text out tick by tick and ends at a key after its last line.
await attempt('buchstab in real time', async () => {
  const page = await newPage();
  await page.goto(base);
  const folder = fs.mkdtempSync(path.join(work, 'drop-'));
  const file = path.join(folder, 'kurz.txt');
  fs.writeFileSync(file, Buffer.from('Hallo.\r\n', 'latin1'));
  const input = await page.$('#reader-file');
  await input.uploadFile(file);
  await page.click('#reader-start');
  await page.waitForFunction(() => location.hash.includes('tail=kurz.txt'), { timeout: 10000 });
  // Seven characters at 18.2 a second, then the prompt.
  await new Promise((r) => setTimeout(r, 2500));
  const before = Number(await page.evaluate(() => document.body.dataset.pcconPictures));
  await page.keyboard.press('x');
  const status = await ended(page, 10000).catch(() => 'none');
  check(before > 5 && status === '0',
    `buchstab in real time: the chosen file typed out in ${before} pictures, a key ends it (status ${status})`);
  // Noch einmal: the same file again, from the page (no new choice, nothing fetched).
  const fetchedBefore = served.length;
  await page.click('#again');
  await new Promise((r) => setTimeout(r, 2500));
  const again = Number(await page.evaluate(() => document.body.dataset.pcconPictures || 0));
  await page.keyboard.press('x');
  const secondStatus = await ended(page, 10000).catch(() => 'none');
  const refetched = programFetches(fetchedBefore);
  check(again > 5 && secondStatus === '0' && refetched.length === 0,
    `buchstab in real time: Noch einmal types the same file out again (${again} pictures, status ${secondStatus})`,
    refetched.join(' '));
  await page.close();
});

// Full screen: the button shows the screen (with the key row) on the whole screen, the
// picture grows to it in 4:3, and Alt+Enter, a key for the program's display, leaves it.
await attempt('full screen', async () => {
  const page = await newPage();
  await page.setViewport({ width: 1200, height: 700, deviceScaleFactor: 1 });
  await page.goto(address({ program: 'ratezahl' }));
  await page.waitForFunction(() => Number(document.body.dataset.pcconPictures || 0) > 0, { timeout: 20000 });
  const size = () => page.evaluate(() => {
    const c = document.getElementById('pccon-screen').getBoundingClientRect();
    return [document.fullscreenElement ? document.fullscreenElement.id : '', Math.round(c.width),
      Math.round(c.height), innerHeight];
  });
  const before = await size();
  await page.click('#full-screen');
  await page.waitForFunction(() => document.fullscreenElement !== null, { timeout: 5000 });
  await new Promise((r) => setTimeout(r, 500));
  const full = await size();
  await page.keyboard.down('Alt');
  await page.keyboard.press('Enter');
  await page.keyboard.up('Alt');
  await page.waitForFunction(() => document.fullscreenElement === null, { timeout: 5000 });
  check(full[0] === 'display' && full[2] === full[3] && full[2] > before[2] &&
    Math.abs(full[1] * 3 - full[2] * 4) <= 4,
    'full screen: the picture fills the screen\'s height in 4:3, Alt+Enter leaves', JSON.stringify([before, full]));
  await page.close();
});

// On a touch screen the key row appears and types: ZODIVEVI /G prints at a tap on Enter and
// ends at N.
await attempt('zodivevi /G by touch', async () => {
  const page = await browser.newPage();
  await page.setViewport({ width: 800, height: 1000, deviceScaleFactor: 2, hasTouch: true, isMobile: true });
  await page.goto(address({ program: 'zodivevi', tail: '/G' }));
  await page.waitForFunction(() => Number(document.body.dataset.pcconPictures || 0) > 0, { timeout: 20000 });
  await page.touchscreen.tap(200, 200);
  const row = await page.$eval('#key-row', (r) => !r.hidden && r.children.length);
  const tap = async (label) => {
    for (const button of await page.$$('#key-row button')) {
      if ((await button.evaluate((e) => e.textContent)) === label) return button.tap();
    }
    throw new Error('no key ' + label);
  };
  await tap('Enter');
  await page.waitForSelector('.envelope-form.columns-80', { timeout: 10000 });
  await tap('N');
  const status = await ended(page, 10000).catch(() => 'none');
  const canvas = await page.$eval('#pccon-screen', (c) => [c.width, c.height, c.getBoundingClientRect().width,
    c.getBoundingClientRect().height]);
  check(row >= 21 && status === '0' && canvas[0] >= canvas[2] * 2 && canvas[1] >= canvas[3] * 2,
    `zodivevi /G by touch: ${row} keys on screen, Enter prints, N ends (status ${status}), ` +
    `the canvas with a dot for each device dot at least (${canvas[0]} x ${canvas[1]})`);
  await page.close();
});

// ---------------------------------------------------------------- the page around the programs

// Waits for the live region to hold `text` (a screen reader's view of the screen).
const screenTextHolds = (page, text, ms) => page.waitForFunction(
  (t) => document.getElementById('screen-text').textContent.includes(t), { timeout: ms }, text);

// The text rows of a snapshot as the live region gives them: no trailing spaces, no empty
// rows at the end.
function snapshotText(snapshot) {
  const rows = snapshot.split('\n');
  const from = rows.indexOf('text') + 1;
  const lines = [];
  for (let i = from; i < rows.length && rows[i].startsWith('|'); ++i)
    lines.push(rows[i].slice(1, -1).replace(/ +$/, ''));
  while (lines.length && lines[lines.length - 1] === '') lines.pop();
  return lines.join('\n');
}

// Whether an element lies wholly inside the viewport (and is shown at all).
const outside = (page, selector) => page.$$eval(selector, (elements) => elements
  .filter((e) => e.offsetParent !== null || getComputedStyle(e).position === 'fixed')
  .map((e) => ({ e: e.id || e.textContent.trim().slice(0, 20), r: e.getBoundingClientRect() }))
  .filter(({ r }) => r.width === 0 || r.height === 0 || r.left < -0.5 || r.top < -0.5 ||
    r.right > innerWidth + 0.5 || r.bottom > innerHeight + 0.5)
  .map(({ e, r }) => `${e} at ${Math.round(r.left)},${Math.round(r.top)} ${Math.round(r.width)}x${Math.round(r.height)}`));

async function tapKey(page, label) {
  for (const button of await page.$$('#key-row button')) {
    if ((await button.evaluate((e) => e.textContent)) === label) return button.tap();
  }
  throw new Error('no key ' + label);
}

// Phones and tablets in both orientations, and a laptop: the screen, every key of the row
// and every control of the bar inside the viewport; the trainer ended by touch alone shows
// its end view with Noch einmal and Auswahl, large enough for a finger, inside it too; and
// Noch einmal starts it again without a request to the network.
const viewports = [
  { name: 'laptop 1280x800', width: 1280, height: 800, deviceScaleFactor: 1, hasTouch: true },
  { name: 'phone 390x844', width: 390, height: 844, deviceScaleFactor: 3, hasTouch: true, isMobile: true },
  { name: 'tablet 820x1180', width: 820, height: 1180, deviceScaleFactor: 2, hasTouch: true, isMobile: true },
  { name: 'tablet 1180x820', width: 1180, height: 820, deviceScaleFactor: 2, hasTouch: true, isMobile: true },
];
for (const v of viewports) await attempt(`layout on a ${v.name}`, async () => {
  const page = await browser.newPage();
  await page.setViewport(v);
  await page.goto(address({ program: 'zahlwerk', seed: 1 }));
  await page.waitForFunction(() => Number(document.body.dataset.pcconPictures || 0) > 0, { timeout: 20000 });
  await page.touchscreen.tap(Math.round(v.width / 2), 40);
  await page.waitForFunction(() => !document.getElementById('key-row').hidden, { timeout: 5000 });
  await new Promise((r) => setTimeout(r, 300));
  const controls = '#key-row button, #bar button, #bar #program-name, #pccon-screen';
  const cut = await outside(page, controls);
  const count = await page.$$eval(controls, (e) => e.length);
  const screen = await page.$eval('#pccon-screen', (c) => c.getBoundingClientRect().width);
  // The screen as large as fits: on a phone the whole width, elsewhere at least half of it.
  const big = v.width < 500 ? screen >= v.width - 2 : screen >= v.width / 2;
  check(cut.length === 0 && count === 21 + 3 + 2 && big,
    `layout on a ${v.name}: the screen (${Math.round(screen)} px wide), the 21 keys and the bar inside the viewport`,
    `${count} controls; outside: ${cut.join('; ')}`);
  await tapKey(page, 'N');
  await screenTextHolds(page, 'Feierabend', 10000);
  // PCCON_WEB_SCREENSHOTS=FOLDER keeps a picture of each (the README's).
  if (process.env.PCCON_WEB_SCREENSHOTS) {
    await new Promise((r) => setTimeout(r, 500));
    await page.screenshot({ path: path.join(process.env.PCCON_WEB_SCREENSHOTS,
      `browser-${v.name.replace(/ .*/, '')}-${v.width}x${v.height}.png`) });
  }
  await tapKey(page, 'Alt+X');
  await new Promise((r) => setTimeout(r, 500));
  await tapKey(page, 'Enter');
  const status = await ended(page, 10000).catch(() => 'none');
  await page.waitForSelector('#end:not([hidden])', { timeout: 5000 });
  const endCut = await outside(page, '#end button, #end-text');
  const small = await page.$$eval('#end button', (b) => b.filter((e) => {
    const r = e.getBoundingClientRect();
    return r.height < 44 || r.width < 44;
  }).length);
  const labels = await page.$$eval('#end button', (b) => b.map((e) => e.textContent));
  check(status === '0' && endCut.length === 0 && small === 0 && labels.join() === 'Noch einmal,Auswahl',
    `layout on a ${v.name}: ended by touch (status ${status}), the end view's ${labels.join(' and ')} inside, large enough for a finger`,
    endCut.join('\n'));
  const before = served.length;
  await page.tap('#again');
  await page.waitForFunction(() => document.body.dataset.pcconExitStatus === undefined &&
    Number(document.body.dataset.pcconPictures || 0) > 0, { timeout: 10000 });
  const fetched = programFetches(before);
  check(fetched.length === 0 && await page.$eval('#end', (e) => e.hidden),
    `layout on a ${v.name}: Noch einmal starts the trainer again, its code not fetched again`, fetched.join(' '));
  await page.close();
});

// The picture in parts: at a question of the trainer nothing is drawn while nothing changes;
// a hidden page draws nothing, and shown again it gets the whole picture.
await attempt('idle drawing', async () => {
  const page = await newPage();
  await page.evaluateOnNewDocument(() => {
    // The page's visibility as the test sets it.
    window.pcconTestHidden = false;
    Object.defineProperty(Document.prototype, 'hidden', { get: () => window.pcconTestHidden });
  });
  await page.goto(address({ program: 'ratezahl', seed: 1 }));
  await page.waitForFunction(() => Number(document.body.dataset.pcconPictures || 0) > 0, { timeout: 20000 });
  await page.keyboard.press('x');
  await new Promise((r) => setTimeout(r, 1500));
  // The first card, its cursor blinking: the page blinks it over the canvas by itself, at
  // the cell the snapshot names, and the canvas is not drawn at all.
  await page.evaluate(() => { window.pcconDrawLog = []; });
  await new Promise((r) => setTimeout(r, 2500));
  const log = await page.evaluate(() => window.pcconDrawLog);
  const cursor = await page.evaluate(() => {
    const c = document.getElementById('cursor');
    const box = c.getBoundingClientRect();
    const screen = document.getElementById('pccon-screen').getBoundingClientRect();
    return { hidden: c.hidden, animation: getComputedStyle(c).animationName,
      // its cell, counted from the frame's text area (32 + 640 + 32 dots across, 20 + 400 + 20 down)
      column: Math.floor(((box.left + box.width / 2 - screen.left) / screen.width * 704 - 32) / 8) + 1,
      row: Math.floor(((box.top + box.height / 2 - screen.top) / screen.height * 440 - 20) / 16) + 1,
      height: box.height };
  });
  const native = nativeRun({ program: 'ratezahl', keys: 'x', seed: 1 }, 'ratezahl-cursor');
  const [, row, column] = native.snapshot.match(/cursor=(\d+),(\d+)/).map(Number);
  check(log.length === 0 && !cursor.hidden && cursor.animation === 'pccon-cursor' &&
    cursor.row === row && cursor.column === column && cursor.height > 0,
    `idle drawing: the cursor blinks over the canvas at ${cursor.row},${cursor.column}, nothing drawn in 2.5 s`,
    JSON.stringify({ log: log.slice(0, 5), cursor, native: [row, column] }));
  await page.evaluate(() => {
    window.pcconTestHidden = true;
    document.dispatchEvent(new Event('visibilitychange'));
    window.pcconDrawLog = [];
  });
  await new Promise((r) => setTimeout(r, 2500));
  const hidden = await page.evaluate(() => window.pcconDrawLog.length);
  await page.evaluate(() => {
    window.pcconTestHidden = false;
    document.dispatchEvent(new Event('visibilitychange'));
  });
  await new Promise((r) => setTimeout(r, 300));
  const shown = await page.evaluate(() => window.pcconDrawLog);
  check(hidden === 0 && shown.length > 0 && shown[0][3] === shown[0][5] && shown[0][4] === shown[0][6],
    `idle drawing: hidden, nothing drawn in 2.5 s (${hidden}); shown again, the whole picture`,
    JSON.stringify(shown.slice(0, 3)));
  await page.close();
});

// A screen reader reads the screen's text: the live region holds the snapshot's text rows,
// politely; and the keyboard: F6 leaves the screen for the page's buttons (where keys are
// the page's), a click on the screen gives the keys back to the program.
await attempt('screen reader and keyboard', async () => {
  const native = nativeRun({ program: 'zahlwerk', keys: 'n<wait 20>', seed: 1 }, 'zahlwerk-text');
  const page = await newPage();
  await page.goto(address({ program: 'zahlwerk', seed: 1 }));
  await page.waitForFunction(() => Number(document.body.dataset.pcconPictures || 0) > 0, { timeout: 20000 });
  await page.keyboard.press('n');
  await screenTextHolds(page, 'Feierabend', 10000);
  await new Promise((r) => setTimeout(r, 800));
  const live = await page.$eval('#screen-text', (e) => [e.getAttribute('aria-live'), e.textContent]);
  check(live[0] === 'polite' && live[1] === snapshotText(native.snapshot),
    'screen reader and keyboard: the live region holds the menu\'s text as the snapshot has it',
    `page:\n${live[1]}\nsnapshot:\n${snapshotText(native.snapshot)}`);
  await page.keyboard.press('F6');
  const focused = await page.evaluate(() => [document.activeElement.id,
    getComputedStyle(document.activeElement).outlineStyle]);
  // The keys are the page's now: Enter presses Vollbild? No: Tab goes on to Neu starten, and a
  // key for the program (End: the last entry) does not reach it.
  await page.keyboard.press('Tab');
  const next = await page.evaluate(() => document.activeElement.id);
  await page.evaluate(() => { window.pcconDrawLog = []; });
  await page.keyboard.press('End');
  await new Promise((r) => setTimeout(r, 500));
  const drawnWhileAway = await page.evaluate(() => window.pcconDrawLog.length);
  await page.click('#pccon-screen');
  const back = await page.evaluate(() => document.activeElement.id);
  await page.keyboard.press('End');
  await new Promise((r) => setTimeout(r, 500));
  const drawnAfter = await page.evaluate(() => window.pcconDrawLog.length);
  check(focused[0] === 'full-screen' && focused[1] !== 'none' && next === 'restart' &&
    back === 'pccon-screen' && drawnAfter > drawnWhileAway,
    'screen reader and keyboard: F6 leaves the screen (focus seen), Tab goes on, a click comes back',
    JSON.stringify({ focused, next, back, drawnWhileAway, drawnAfter }));
  await page.close();
});

// The browser's own shortcuts stay the browser's (not kept from it, the program goes on);
// the program's chords are kept from the browser.
await attempt('browser shortcuts', async () => {
  const page = await newPage();
  await page.goto(address({ program: 'zahlwerk', seed: 1 }));
  await page.waitForFunction(() => document.body.dataset.pcconStarted !== undefined, { timeout: 20000 });
  const shortcuts = [
    ['KeyC', 'c', { ctrlKey: true }], ['KeyR', 'r', { ctrlKey: true }], ['KeyL', 'l', { ctrlKey: true }],
    ['KeyF', 'f', { ctrlKey: true }], ['KeyP', 'p', { ctrlKey: true }], ['F5', 'F5', {}],
    ['F11', 'F11', {}], ['F12', 'F12', {}], ['ArrowLeft', 'ArrowLeft', { altKey: true }],
  ];
  const programs = [['KeyX', 'x', { altKey: true }], ['ArrowDown', 'ArrowDown', {}], ['KeyN', 'n', {}]];
  const kept = await page.evaluate((list) => list.map(([code, key, modifiers]) => {
    const event = new KeyboardEvent('keydown', { code, key, ...modifiers, bubbles: true, cancelable: true });
    document.getElementById('pccon-screen').dispatchEvent(event);
    return event.defaultPrevented;
  }), shortcuts.concat(programs));
  await new Promise((r) => setTimeout(r, 500));
  const status = await page.evaluate(() => document.body.dataset.pcconExitStatus);
  check(kept.slice(0, shortcuts.length).every((k) => !k) && kept.slice(shortcuts.length).every((k) => k) &&
    status === undefined,
    'browser shortcuts: Ctrl+C/R/L/F/P, F5, F11, F12, Alt+Left left to the browser, the trainer runs on; Alt+X, ↓, N kept',
    JSON.stringify({ kept, status }));
  await page.close();
});

// A hundred keys mashed at the title: the PC's 15 keys of type-ahead, so the trainer answers
// the next key within seconds (with every key kept, a hundred refusals took 44 s).
await attempt('type-ahead', async () => {
  const page = await newPage();
  await page.goto(address({ program: 'zahlwerk', seed: 1 }));
  await page.waitForFunction(() => Number(document.body.dataset.pcconPictures || 0) > 0, { timeout: 20000 });
  await screenTextHolds(page, 'J/N', 10000).catch(() => {});
  const client = await page.createCDPSession();
  for (let i = 0; i < 100; ++i) {
    await client.send('Input.dispatchKeyEvent', { type: 'keyDown', key: 'x', code: 'KeyX', text: 'x', windowsVirtualKeyCode: 88 });
    await client.send('Input.dispatchKeyEvent', { type: 'keyUp', key: 'x', code: 'KeyX', windowsVirtualKeyCode: 88 });
  }
  await new Promise((r) => setTimeout(r, 1000));
  const started = Date.now();
  await page.keyboard.press('n');
  const answered = await screenTextHolds(page, 'Feierabend', 15000).then(() => Date.now() - started, () => null);
  check(answered !== null && answered < 12000,
    `type-ahead: after 100 keys mashed, N answered after ${answered === null ? 'more than 15000' : answered} ms`);
  await page.close();
});

// While the program loads, the screen says so (the program's code held back a moment).
await attempt('loading', async () => {
  const page = await newPage();
  await page.setBypassServiceWorker(true);
  await page.setRequestInterception(true);
  let release;
  const held = new Promise((resolve) => { release = resolve; });
  page.on('request', (request) => {
    if (request.url().endsWith('/ratezahl.wasm')) held.then(() => request.continue());
    else request.continue();
  });
  await page.goto(address({ program: 'ratezahl' }));
  await page.waitForFunction(() => !document.getElementById('loading').hidden, { timeout: 10000 });
  await new Promise((r) => setTimeout(r, 300));
  const during = await page.evaluate(() => [document.getElementById('loading').textContent,
    document.getElementById('pccon-status').textContent, !document.getElementById('loading').hidden]);
  release();
  await page.waitForFunction(() => Number(document.body.dataset.pcconPictures || 0) > 0 &&
    document.getElementById('loading').hidden, { timeout: 20000 });
  const after = await page.$eval('#pccon-status', (e) => e.textContent);
  check(during[2] && /RATEZAHL wird geladen/.test(during[0]) && /geladen/.test(during[1]) && after === 'läuft',
    'loading: "RATEZAHL wird geladen" until the first picture, then "läuft"', JSON.stringify({ during, after }));
  await page.close();
});

// Names every object has are no programs: the menu, no script asked for.
await attempt('program names', async () => {
  const page = await newPage();
  const names = ['constructor', 'toString', '__proto__', 'hasOwnProperty', 'valueOf'];
  const wrong = [];
  for (const name of names) {
    const before = served.length;
    await page.goto(base + '#program=' + encodeURIComponent(name));
    await page.reload();
    await new Promise((r) => setTimeout(r, 300));
    const seen = await page.evaluate(() => [document.getElementById('menu').hidden,
      document.getElementById('run').hidden, document.title]);
    const asked = served.slice(before).map(([p]) => p).filter((p) => p.includes(name) || p.includes('object'));
    if (seen[0] || !seen[1] || seen[2] !== 'ZAHLWERK, RATEZAHL, BUCHSTAB, ZODIVEVI' || asked.length) wrong.push([name, seen, asked]);
  }
  check(wrong.length === 0, `program names: ${names.join(', ')} show the menu`, JSON.stringify(wrong));
  await page.close();
});

// Output where it is seen, at 1280 x 800: the first printed form and the report of a
// malformed script lie inside the viewport; each form is saved under its own number.
await attempt('forms and messages in view', async () => {
  const page = await newPage();
  await page.setViewport({ width: 1280, height: 800, deviceScaleFactor: 1 });
  await page.evaluateOnNewDocument(() => {
    window.pcconSaved = [];
    HTMLAnchorElement.prototype.click = function () { window.pcconSaved.push(this.download); };
  });
  await page.goto(address({ program: 'zodivevi', tail: '/G', keys: 'xjx<Esc>' }));
  await ended(page);
  const cut = await outside(page, '.envelope-form:first-child h2, .envelope-form:first-child pre');
  const buttons = await page.$$('.envelope-form .actions button:last-child');
  for (const button of buttons.slice().reverse()) await button.click();
  const saved = await page.evaluate(() => window.pcconSaved);
  check(buttons.length === 2 && cut.length === 0 && saved.join() === 'umschlag-2.txt,umschlag-1.txt',
    'forms and messages in view: the first form inside the viewport, each saved under its own number',
    JSON.stringify({ cut, saved }));
  await page.goto(address({ program: 'ratezahl', keys: 'x<Wait 3>' }));
  await page.reload();
  await ended(page);
  const report = await outside(page, '#pccon-messages');
  const text = await page.$eval('#pccon-messages', (e) => e.textContent.trim());
  check(report.length === 0 && text.length > 0, 'forms and messages in view: the report of a malformed script inside the viewport',
    report.join('\n'));
  await page.close();
});

// Installable and offline: the manifest names the app and its icons, the service worker
// keeps the folder, and with the server stopped the page still starts a program after a
// reload; the favicon, the precompressed files as the server sends them, and a strict
// Content-Security-Policy that the page keeps.
await attempt('offline', async () => {
  const own = await startServer(firstPort ? firstPort + 1 : 0);
  const ownBase = `http://127.0.0.1:${own.address().port}/index.html`;
  const page = await newPage();
  const violations = [];
  page.on('console', (m) => { if (/Content Security Policy/i.test(m.text())) violations.push(m.text()); });
  const servedBefore = served.length;
  await page.goto(ownBase);
  await page.evaluate(() => navigator.serviceWorker.ready);
  await page.waitForFunction(() => navigator.serviceWorker.controller !== null, { timeout: 10000 })
    .catch(() => page.reload());
  await page.waitForFunction(() => navigator.serviceWorker.controller !== null, { timeout: 10000 });
  const client = await page.createCDPSession();
  const manifest = await client.send('Page.getAppManifest');
  const errors = await client.send('Page.getInstallabilityErrors').catch(() => ({ installabilityErrors: [] }));
  const app = JSON.parse(manifest.data || '{}');
  const icons = (app.icons || []).map((i) => i.sizes);
  check(manifest.errors.length === 0 && app.display === 'standalone' && app.name && icons.includes('192x192') &&
    icons.includes('512x512') && errors.installabilityErrors.length === 0,
    `offline: the manifest (${app.short_name}, ${app.display}, icons ${icons.join(' ')}), installable`,
    JSON.stringify({ errors: manifest.errors, installability: errors.installabilityErrors }));
  const favicon = await page.evaluate(async () => {
    const link = document.querySelector('link[rel="icon"]');
    const response = await fetch(link.href);
    return [response.ok, response.headers.get('content-type')];
  });
  check(favicon[0] && /svg/.test(favicon[1]), `offline: the favicon (${favicon[1]})`);
  const encodings = served.slice(servedBefore).filter(([p]) => /\.(wasm|js)$/.test(p));
  check(encodings.length > 0 && encodings.every(([, e]) => e !== 'identity'),
    `offline: the scripts and programs come precompressed (${[...new Set(encodings.map(([, e]) => e))].join(', ')})`,
    JSON.stringify(encodings));
  own.closeAllConnections();
  await new Promise((resolve) => own.close(resolve));
  await page.goto(ownBase + '#program=ratezahl&seed=1');
  await page.reload();
  await page.waitForFunction(() => Number(document.body.dataset.pcconPictures || 0) > 0, { timeout: 20000 });
  await page.keyboard.press('x');
  await screenTextHolds(page, 'J/N', 10000).catch(() => {});
  const text = await page.$eval('#screen-text', (e) => e.textContent);
  check(text.length > 0, 'offline: with the server stopped, the page starts RATEZAHL after a reload');
  const csp = await page.$eval('meta[http-equiv="Content-Security-Policy"]', (m) => m.content);
  check(/default-src 'self'/.test(csp) && /script-src 'self' 'wasm-unsafe-eval'/.test(csp) &&
    !/unsafe-inline/.test(csp) && violations.length === 0,
    'offline: a strict Content-Security-Policy, and nothing the page does breaks it', violations.join('\n'));
  await page.close();
});

// Each script and program has its .gz and .br beside it, holding the same bytes.
await attempt('precompressed files', async () => {
  const wrong = [];
  let count = 0;
  for (const name of fs.readdirSync(webFolder).filter((n) => /\.(js|wasm)$/.test(n))) {
    const bytes = fs.readFileSync(path.join(webFolder, name));
    for (const [ext, unpack] of [['.gz', zlib.gunzipSync], ['.br', zlib.brotliDecompressSync]]) {
      const packed = path.join(webFolder, name + ext);
      count += 1;
      if (!fs.existsSync(packed) || !unpack(fs.readFileSync(packed)).equals(bytes)) wrong.push(name + ext);
    }
  }
  check(count >= 20 && wrong.length === 0, `precompressed files: ${count} beside the scripts and programs, each the same bytes`,
    wrong.join(' '));
});

// Opened from a USB stick as a file: the page says in German what to do.
await attempt('opened as a file', async () => {
  const page = await newPage();
  await page.goto('file://' + path.join(webFolder, 'index.html'));
  const notice = await page.$eval('#file-notice', (e) => [e.hidden, e.textContent]);
  await page.goto('file://' + path.join(webFolder, 'index.html') + '#program=zahlwerk');
  await page.reload();
  await page.waitForSelector('#end:not([hidden])', { timeout: 5000 });
  const end = await page.$eval('#end-text', (e) => e.textContent);
  check(!notice[0] && /Webserver/.test(notice[1]) && /localhost/.test(end) && !/abort/.test(end),
    'opened as a file: the menu and a program say in German to open the folder through a web server', end);
  await page.close();
});

// The menu offers the four programs, ZODIVEVI's switches and BUCHSTAB's file.
await attempt('the menu', async () => {
  const page = await newPage();
  await page.goto(base);
  const offered = await page.$$eval('#menu button[data-program]',
    (b) => b.map((e) => e.dataset.program + (e.dataset.tail || '')));
  check(['zahlwerk', 'ratezahl', 'buchstab', 'zodivevi/K', 'zodivevi/G'].every((p) => offered.includes(p)) &&
    (await page.$('#reader-file')) !== null, 'the menu offers the programs, /K, /G and a file', offered.join(' '));
  await page.close();
});

await browser.close();
server.closeAllConnections();
server.close();
clearTimeout(watchdog);
fs.rmSync(work, { recursive: true, force: true });
console.log(failures === 0 ? 'web tests: all passed' : `web tests: ${failures} failed`);
process.exit(failures === 0 ? 0 : 1);
