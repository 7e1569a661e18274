// The page around the four programs: the choice of a program, the canvas, the keyboard
// and the on-screen key row, Web Audio, the printed envelopes, the screen's text for
// screen readers, and the automation through the page address:
//   index.html#program=zodivevi&tail=/K&keys=...&seed=7
// With `keys` the run is the headless mode's: a virtual clock, the key script, and the
// last snapshot in <pre id="pccon-snapshot"> with the exit status.
'use strict';

(function () {
  const programs = {
    zahlwerk: 'ZAHLWERK',
    ratezahl: 'RATEZAHL',
    buchstab: 'BUCHSTAB',
    zodivevi: 'ZODIVEVI',
  };
  // Only the programs themselves: not what every object has (constructor, toString...).
  const isProgram = (name) => typeof name === 'string' && Object.hasOwn(programs, name);
  const dumpPath = '/tmp/pccon-snapshots.txt';
  const $ = (id) => document.getElementById(id);
  const fromFile = location.protocol === 'file:';

  let pickedFile = null;  // BUCHSTAB's text, chosen or dropped
  let running = null;     // the page side of the program that runs

  // The page works offline once loaded, and can be put on a tablet's home screen.
  if ('serviceWorker' in navigator && !fromFile) {
    navigator.serviceWorker.register('sw.js').catch(() => {});
  }

  // ------------------------------------------------------------------ the address

  function readAddress() {
    const params = new URLSearchParams(location.hash.replace(/^#/, ''));
    const program = params.get('program');
    return {
      program: isProgram(program) ? program : null,
      tail: params.get('tail'),
      keys: params.get('keys'),
      seed: params.get('seed'),
    };
  }

  function addressOf(choice) {
    const params = new URLSearchParams();
    params.set('program', choice.program);
    if (choice.tail !== null && choice.tail !== undefined) params.set('tail', choice.tail);
    if (choice.keys !== null && choice.keys !== undefined) params.set('keys', choice.keys);
    if (choice.seed !== null && choice.seed !== undefined) params.set('seed', choice.seed);
    return '#' + params.toString();
  }

  // The program's environment as emscripten copies it into the program: one byte for each
  // character of the string, so each character here is one byte of the UTF-8 text.
  function asUtf8Bytes(text) {
    let out = '';
    for (const byte of new TextEncoder().encode(text)) out += String.fromCharCode(byte);
    return out;
  }

  // ------------------------------------------------------------------ the menu

  function showMenu() {
    leaveRun();
    document.title = 'ZAHLWERK, RATEZAHL, BUCHSTAB, ZODIVEVI';
    $('menu').hidden = false;
    $('run').hidden = true;
    $('file-notice').hidden = !fromFile;
  }

  function setPickedFile(file) {
    if (!file) return;
    pickedFile = file;
    $('reader-name').textContent = file.name + ' (' + file.size.toLocaleString('de-DE') + ' Bytes)';
    $('reader-start').disabled = false;
  }

  function startFromMenu(program, tail) {
    const choice = { program, tail: tail === undefined ? null : tail, keys: null, seed: null };
    if (program === 'buchstab' && pickedFile) choice.tail = pickedFile.name;
    // The address names the run, without reloading the page (the picked file stays).
    history.pushState(null, '', addressOf(choice));
    run(choice);
  }

  for (const button of document.querySelectorAll('#menu button[data-program]')) {
    button.addEventListener('click', () =>
      startFromMenu(button.dataset.program, button.dataset.tail));
  }
  $('reader-file').addEventListener('change', (e) => setPickedFile(e.target.files[0]));

  // A file dropped anywhere on the page is BUCHSTAB's text.
  document.addEventListener('dragover', (e) => {
    e.preventDefault();
    document.body.classList.add('dragging');
  });
  document.addEventListener('dragleave', () => document.body.classList.remove('dragging'));
  document.addEventListener('drop', (e) => {
    e.preventDefault();
    document.body.classList.remove('dragging');
    const file = e.dataTransfer && e.dataTransfer.files[0];
    if (!file) return;
    if (running && running.waitsForFile) running.waitsForFile(file);
    else if (!running || running.ended) {
      setPickedFile(file);
      startFromMenu('buchstab');
    }
  });

  // ------------------------------------------------------------------ sound

  // One audio context for the page; browsers let it sound only after a key or a touch.
  let audio = null;
  function audioContext() {
    if (audio === null) {
      const Context = window.AudioContext || window.webkitAudioContext;
      try {
        audio = Context ? new Context({ latencyHint: 'interactive' }) : undefined;
      } catch (e) {
        audio = undefined;
      }
    }
    return audio || null;
  }
  function startSound() {
    const context = audioContext();
    if (context && context.state !== 'running') context.resume().catch(() => {});
  }

  // ------------------------------------------------------------------ keys

  const keyRow = [
    ['J', 'KeyJ', 'J'], ['N', 'KeyN', 'N'],
    ['0', 'Digit0', '0'], ['1', 'Digit1', '1'], ['2', 'Digit2', '2'], ['3', 'Digit3', '3'],
    ['4', 'Digit4', '4'], ['5', 'Digit5', '5'], ['6', 'Digit6', '6'], ['7', 'Digit7', '7'],
    ['8', 'Digit8', '8'], ['9', 'Digit9', '9'], [',', 'Comma', ','], ['-', 'Minus', '-'],
    ['←', 'ArrowLeft', 'ArrowLeft'], ['↑', 'ArrowUp', 'ArrowUp'],
    ['↓', 'ArrowDown', 'ArrowDown'], ['→', 'ArrowRight', 'ArrowRight'],
    ['Enter', 'Enter', 'Enter'], ['Esc', 'Escape', 'Escape'], ['Alt+X', 'KeyX', 'x', 4],
  ];

  function modifiersOf(e) {
    const state = (name) => (e.getModifierState ? e.getModifierState(name) : false);
    return (e.shiftKey ? 1 : 0) | (e.ctrlKey ? 2 : 0) | (e.altKey ? 4 : 0) |
      (e.metaKey ? 8 : 0) | (state('AltGraph') ? 16 : 0) | (state('NumLock') ? 32 : 0);
  }

  // The program has the keyboard while the focus is on its screen (or nowhere); F6 moves it
  // to the page's buttons, where Tab goes on as usual, and Tab or a click brings it back.
  function keysForProgram(target) {
    return target === document.body || target === document.documentElement || target === null ||
      target === $('pccon-screen') || $('key-row').contains(target);
  }

  document.addEventListener('keydown', (e) => {
    startSound();
    if (!running || !running.key || !keysForProgram(e.target) || e.isComposing) return;
    if (e.code === 'F6' && !e.altKey && !e.ctrlKey && !e.metaKey) {
      e.preventDefault();
      $('full-screen').focus();
      return;
    }
    if (running.key(e.code, e.key, modifiersOf(e))) e.preventDefault();
  }, true);
  // Some browsers act on the release of Alt (a menu bar): the program had the press.
  document.addEventListener('keyup', (e) => {
    if (running && running.key && keysForProgram(e.target) && (e.key === 'Alt' || e.key === 'F10'))
      e.preventDefault();
  }, true);
  document.addEventListener('pointerdown', startSound, true);
  document.addEventListener('touchstart', () => {
    startSound();
    showKeyRow();
  }, { capture: true, passive: true });

  function showKeyRow() {
    if (!$('key-row').hidden) return;
    $('key-row').hidden = false;
    if (running && running.changed) running.changed();
  }

  function buildKeyRow() {
    const row = $('key-row');
    for (const [label, code, key, modifiers] of keyRow) {
      const button = document.createElement('button');
      button.type = 'button';
      button.textContent = label;
      button.tabIndex = -1;  // the program's keys, not the page's controls
      button.addEventListener('pointerdown', (e) => {
        e.preventDefault();  // the focus stays, no double tap zooms
        startSound();
        if (running && running.key) running.key(code, key, modifiers || 0);
      });
      row.appendChild(button);
    }
    // A touch screen without a keyboard gets the row at once.
    if (window.matchMedia && matchMedia('(pointer: coarse)').matches &&
        !matchMedia('(any-pointer: fine)').matches) row.hidden = false;
  }

  // ------------------------------------------------------------------ full screen

  function toggleFullScreen() {
    const area = $('display');  // the screen and the key row
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(() => {});
      return;
    }
    if (!area.requestFullscreen) return;
    area.requestFullscreen({ navigationUI: 'hide' }).then(() => {
      // In full screen the browser may leave Esc and its other keys to the page (holding
      // Esc still leaves full screen).
      if (navigator.keyboard && navigator.keyboard.lock) navigator.keyboard.lock().catch(() => {});
    }).catch(() => {});
  }
  $('full-screen').addEventListener('click', toggleFullScreen);
  document.addEventListener('fullscreenchange', () => {
    if (!document.fullscreenElement && navigator.keyboard && navigator.keyboard.unlock)
      navigator.keyboard.unlock();
    if (running && running.changed) running.changed();
  });
  window.addEventListener('resize', () => {
    if (running && running.changed) running.changed();
  });
  // A hidden page draws nothing; seen again, it gets the whole picture.
  document.addEventListener('visibilitychange', () => {
    if (running && running.changed) running.changed();
  });

  // ------------------------------------------------------------------ output beside the screen

  // Forms and messages appear beside the screen (below it on a phone), where they are seen.
  function showOutput() {
    $('output').hidden = false;
    $('run').classList.remove('quiet');
    if (running && running.changed) running.changed();
  }

  function clearOutput() {
    $('forms').replaceChildren();
    $('pccon-messages').textContent = '';
    const snapshot = $('pccon-snapshot');
    snapshot.textContent = '';
    delete snapshot.dataset.exitStatus;
    $('output').hidden = true;
    $('run').classList.add('quiet');
  }

  let formCount = 0;
  function addForm(text, columns) {
    formCount += 1;
    const number = formCount;  // each form keeps its own number
    const lines = text.replace(/\r\n?/g, '\n').replace(/[\f\x00-\x08\x0b\x0e-\x1f]/g, '');
    const form = document.createElement('article');
    form.className = 'envelope-form columns-' + columns;
    const title = document.createElement('h2');
    title.textContent = 'Umschlag ' + number + ' (' + columns + ' Zeichen)';
    const pre = document.createElement('pre');
    pre.textContent = lines;
    const actions = document.createElement('div');
    actions.className = 'actions';
    const print = document.createElement('button');
    print.type = 'button';
    print.textContent = 'Drucken';
    print.addEventListener('click', () => {
      document.body.classList.add('print-one');
      form.classList.add('printing');
      window.print();
      form.classList.remove('printing');
      document.body.classList.remove('print-one');
    });
    const save = document.createElement('button');
    save.type = 'button';
    save.textContent = 'Als Text speichern';
    save.addEventListener('click', () => {
      const link = document.createElement('a');
      link.href = URL.createObjectURL(new Blob([lines], { type: 'text/plain;charset=utf-8' }));
      link.download = 'umschlag-' + number + '.txt';
      link.click();
      setTimeout(() => URL.revokeObjectURL(link.href), 10000);
    });
    actions.append(print, ' ', save);
    form.append(title, pre, actions);
    $('forms').appendChild(form);
    showOutput();
    form.scrollIntoView({ block: 'nearest', inline: 'nearest' });
    return number;
  }

  // ------------------------------------------------------------------ BUCHSTAB's file

  // The picked file as a file of the program's file system, read from the page a piece at
  // a time as the program reads it: memory stays bounded whatever the file's size.
  function mountFile(Module, file, folder) {
    const FS = Module.FS;
    const Asyncify = Module.Asyncify;
    const node = FS.createFile(folder, file.name, null, true, false);
    node.usedBytes = file.size;
    node.contents = null;
    let pending = null;
    const base = node.stream_ops;
    node.stream_ops = Object.assign({}, base, {
      read(stream, buffer, offset, length, position) {
        if (position >= file.size || length <= 0) return 0;
        const end = Math.min(file.size, position + length);
        const got = Asyncify.handleSleep((wakeUp) => {
          file.slice(position, end).arrayBuffer().then((bytes) => {
            pending = new Uint8Array(bytes);
            if (!Module.pccon.left) wakeUp(pending.length);
          }, () => {
            pending = null;
            if (!Module.pccon.left) wakeUp(-1);
          });
        });
        // The first pass only set the read going; the program goes on once it is done.
        if (Asyncify.state === Asyncify.State.Unwinding) return 0;
        if (got < 0 || !pending) throw new FS.ErrnoError(29);  // EIO
        buffer.set(pending, offset);
        const count = pending.length;
        pending = null;
        return count;
      },
      write() { throw new FS.ErrnoError(63); },  // EPERM
      mmap() { throw new FS.ErrnoError(43); },   // ENODEV
    });
  }

  // ------------------------------------------------------------------ the programs' code

  // Each program's script and compiled WebAssembly, fetched once: starting again (Noch
  // einmal, Neu starten, another choice) needs no network.
  const loaded = {};
  function loadProgram(program) {
    if (!loaded[program]) {
      const script = new Promise((resolve, reject) => {
        const element = document.createElement('script');
        element.src = program + '.js';
        element.onload = () => resolve(window['start_' + program]);
        element.onerror = () => reject(new Error(program + '.js fehlt'));
        document.head.appendChild(element);
      });
      const code = fetch(program + '.wasm').then((response) => {
        if (!response.ok) throw new Error(program + '.wasm: HTTP ' + response.status);
        return WebAssembly.compileStreaming ? WebAssembly.compileStreaming(response)
          : response.arrayBuffer().then((bytes) => WebAssembly.compile(bytes));
      });
      loaded[program] = Promise.all([script, code]);
      // A failed load is tried again at the next start.
      loaded[program].catch(() => { delete loaded[program]; });
    }
    return loaded[program];
  }

  // ------------------------------------------------------------------ a run

  // The program that runs is left where it is: it never wakes again, and its memory goes.
  function leaveRun() {
    if (running && running.leave) running.leave();
    running = null;
  }

  function showEnd(text) {
    $('end-text').textContent = text;
    $('end').hidden = false;
    $('again').focus({ preventScroll: true });
  }

  function run(choice) {
    leaveRun();
    $('menu').hidden = true;
    $('run').hidden = false;
    $('end').hidden = true;
    $('run-file').hidden = true;
    clearOutput();
    formCount = 0;
    $('screen-text').textContent = '';
    $('cursor').hidden = true;
    for (const name of ['pcconPictures', 'pcconFullPictures', 'pcconFirstPicture', 'pcconStarted',
      'pcconExitStatus', 'pcconMemory']) delete document.body.dataset[name];
    const name = programs[choice.program] + (choice.tail ? ' ' + choice.tail : '');
    $('program-name').textContent = name;
    document.title = name;
    const scripted = choice.keys !== null;
    const loading = $('loading');
    const canvas = $('pccon-screen');
    const context2d = canvas.getContext('2d', { alpha: false });
    context2d.fillStyle = '#000';
    context2d.fillRect(0, 0, canvas.width, canvas.height);

    if (fromFile) {
      // Browsers load no WebAssembly from a file:// page.
      $('pccon-status').textContent = 'nicht gestartet';
      showEnd($('file-notice').textContent.replace(/\s+/g, ' ').trim());
      document.body.dataset.pcconExitStatus = 'file';
      return;
    }
    // BUCHSTAB's text is chosen on the page: without one, the page asks for it (unless the
    // address names a run as it is, with a key script or an empty tail).
    if (choice.program === 'buchstab' && !pickedFile &&
        (choice.tail === null || (!scripted && choice.tail !== ''))) {
      // The text is still to be chosen: the run starts when it is.
      $('pccon-status').textContent = 'Bitte eine Textdatei wählen oder hierher ziehen.';
      loading.textContent = 'BUCHSTAB liest eine Textdatei: bitte unten „Datei wählen“ oder eine Datei hierher ziehen.';
      loading.hidden = false;
      $('run-file').hidden = false;
      const pick = (file) => {
        if (!file) return;
        $('run-file').hidden = true;
        running = null;
        pickedFile = file;
        choice.tail = file.name;
        history.replaceState(null, '', addressOf(choice));
        run(choice);
      };
      running = { waitsForFile: pick };
      $('run-file-input').onchange = (e) => pick(e.target.files[0]);
      return;
    }
    $('pccon-status').textContent = 'wird geladen …';
    loading.textContent = programs[choice.program] + ' wird geladen …';
    loading.hidden = false;
    const area = $('screen-area');

    let Module = null;
    let textTimer = null;
    let shownText = null;
    // A picture is on the canvas: counted for the page's observers, and the loading notice
    // goes.
    // The counts go to <body> once the program has handed over all parts of a picture.
    let pictures = 0;
    let fullPictures = 0;
    let countsDue = false;
    const writeCounts = () => {
      countsDue = false;
      if (page.left) return;
      const data = document.body.dataset;
      data.pcconPictures = String(pictures);
      data.pcconFullPictures = String(fullPictures);
    };
    const shown = (drawn, width, height, whole) => {
      if (window.pcconDrawLog) window.pcconDrawLog.push([performance.now(), ...drawn, width, height]);
      pictures += 1;
      if (whole) fullPictures += 1;
      if (pictures === 1) {
        document.body.dataset.pcconFirstPicture = performance.now().toFixed(1);
        if (!scripted) loading.hidden = true;
      }
      if (!countsDue) {
        countsDue = true;
        queueMicrotask(writeCounts);
      }
    };
    const page = {
      canvas,
      left: false,
      audio: scripted ? null : audioContext(),
      waker: null,
      wake() {
        if (page.waker) page.waker();
      },
      // Runs `callback` as soon as the page has had its turn (no timer clamping).
      soon(callback) {
        const channel = new MessageChannel();
        channel.port1.onmessage = callback;
        channel.port2.postMessage(0);
      },
      area() {
        const ratio = window.devicePixelRatio || 1;
        const box = area.getBoundingClientRect();
        return [Math.round(box.width * ratio), Math.round(box.height * ratio)];
      },
      // Puts `image` at (x, y) of the picture of pictureWidth x pictureHeight dots, which is
      // shown at width x height device dots. The display sends the frame with each dot
      // enlarged by whole numbers to at least that size, and the browser scales it smoothly
      // as it composes the page: sharp, with only the edges between dots blended.
      show(image, x, y, pictureWidth, pictureHeight, width, height) {
        if (page.left) return;
        const ratio = window.devicePixelRatio || 1;
        if (canvas.width !== pictureWidth || canvas.height !== pictureHeight) {
          canvas.width = pictureWidth;
          canvas.height = pictureHeight;
        }
        const cssWidth = width / ratio + 'px';
        const cssHeight = height / ratio + 'px';
        if (canvas.style.width !== cssWidth) canvas.style.width = cssWidth;
        if (canvas.style.height !== cssHeight) canvas.style.height = cssHeight;
        canvas.classList.toggle('scaled', pictureWidth !== width || pictureHeight !== height);
        context2d.putImageData(image, x, y);
        const whole = image.width === pictureWidth && image.height === pictureHeight;
        shown([x, y, image.width, image.height], pictureWidth, pictureHeight, whole);
      },
      // The cursor at its place over the canvas (in the frame's dots), blinking by CSS.
      cursor(x, y, width, height, frameWidth, frameHeight, rgb, shown) {
        if (page.left) return;
        const element = $('cursor');
        element.hidden = !shown;
        if (!shown) return;
        const box = canvas.getBoundingClientRect();
        const outer = area.getBoundingClientRect();
        const across = box.width / frameWidth;
        const down = box.height / frameHeight;
        const style = element.style;
        style.left = box.left - outer.left + x * across + 'px';
        style.top = box.top - outer.top + y * down + 'px';
        style.width = width * across + 'px';
        style.height = height * down + 'px';
        style.background = '#' + (rgb & 0xffffff).toString(16).padStart(6, '0');
      },
      // The screen's text for screen readers: put in the live region once it has settled a
      // moment, so a reader is not flooded while the program writes.
      screenText(text) {
        if (page.left) return;
        shownText = text;
        if (textTimer !== null) return;
        textTimer = setTimeout(() => {
          textTimer = null;
          if (!page.left && $('screen-text').textContent !== shownText)
            $('screen-text').textContent = shownText;
        }, 400);
      },
      toggleFullScreen,
      printJob(text) {
        if (page.left) return;
        const tail = (choice.tail || '').trim().toUpperCase();
        const number = addForm(text, tail === '/K' ? 60 : 80);
        if (!scripted) $('pccon-status').textContent = 'Umschlag ' + number + ' gedruckt';
      },
    };

    const messages = $('pccon-messages');
    const say = (text) => {
      if (page.left) return;
      messages.textContent += text + '\n';
      showOutput();
    };
    const finished = (status) => {
      if (!running || running.page !== page || running.ended) return;
      running.ended = true;
      loading.hidden = true;
      $('cursor').hidden = true;
      if (scripted && Module) {
        let dump = '';
        try {
          dump = new TextDecoder().decode(Module.FS.readFile(dumpPath));
        } catch (e) {
          dump = '';
        }
        const at = dump.lastIndexOf('=== snapshot ');
        const snapshot = $('pccon-snapshot');
        snapshot.textContent = at >= 0 ? dump.slice(at) : '';
        snapshot.dataset.exitStatus = String(status);
      }
      // The program's memory at its end (the picked file is not in it).
      if (Module && Module.HEAPU8) document.body.dataset.pcconMemory = String(Module.HEAPU8.length);
      document.body.dataset.pcconExitStatus = String(status);
      $('pccon-status').textContent = 'beendet, Status ' + status;
      // A scripted run leaves its picture as it is; a real one offers to go on.
      if (!scripted) {
        let text = programs[choice.program] + ' ist beendet.';
        if (status === 'abort' || status === 'missing') text = programs[choice.program] + ' ließ sich nicht starten.';
        else if (status !== 0) text += ' (Status ' + status + ')';
        showEnd(text);
      }
    };

    const env = {};
    if (choice.seed !== null) env.PCCON_SEED = choice.seed;
    if (scripted) {
      env.PCCON_DISPLAY = 'headless';
      env.PCCON_KEYS = choice.keys;
      env.PCCON_DUMP = dumpPath;
      env.PCCON_PNG = '/tmp';  // each snapshot's picture goes to the canvas
    }
    const folder = '/home/web_user';

    running = {
      page,
      ended: false,
      key(code, key, modifiers) {
        if (!Module || !Module._pccon_web_key || running.ended) return false;
        // A direct call: ccall would take the sleeping main's place in Asyncify's books.
        const texts = [code, key].map((text) => {
          const size = Module.lengthBytesUTF8(text) + 1;
          const at = Module._malloc(size);
          Module.stringToUTF8(text, at, size);
          return at;
        });
        const keep = Module._pccon_web_key(texts[0], texts[1], modifiers);
        texts.forEach((at) => Module._free(at));
        page.wake();
        return keep !== 0;
      },
      changed() {
        if (Module && Module._pccon_web_page_changed && !running.ended) {
          Module._pccon_web_page_changed();
          page.wake();
        }
      },
      leave() {
        page.left = true;
        page.waker = null;
        if (textTimer !== null) clearTimeout(textTimer);
      },
    };
    const mine = running;
    const failed = (e) => {
      say(String(e && e.message ? e.message : e));
      finished('abort');
    };

    loadProgram(choice.program).then(([start, code]) => {
      if (page.left) return;
      const settings = {
        pccon: page,
        arguments: choice.tail ? [choice.tail] : [],
        // Standard input is no terminal; standard output and error are shown on the page.
        stdin: () => null,
        print: say,
        printErr: say,
        // The module compiled once, instantiated afresh for each run.
        instantiateWasm(imports, receive) {
          WebAssembly.instantiate(code, imports).then((instance) => receive(instance, code), failed);
          return {};
        },
        preRun: [function () {
          for (const [name, value] of Object.entries(env)) settings.ENV[name] = asUtf8Bytes(value);
          if (choice.program === 'buchstab' && pickedFile) mountFile(settings, pickedFile, folder);
          settings.FS.chdir(folder);
        }],
        onExit: finished,  // exit() called by the program itself
        onAbort: (what) => {
          say('abgebrochen: ' + what);
          finished('abort');
        },
      };
      Module = settings;
      return start(settings).then((instance) => {
        if (page.left || running !== mine) return;
        Module = instance;
        document.body.dataset.pcconStarted = String(performance.now());
        $('pccon-status').textContent = scripted ? 'läuft (Tastenskript)' : 'läuft';
        if (!scripted) canvas.focus({ preventScroll: true });
        // main through ccall: its promise gives the exit status also when the program
        // has waited on the way (Asyncify).
        const args = [choice.program].concat(choice.tail ? [choice.tail] : []);
        const argv = instance._malloc(4 * (args.length + 1));
        args.forEach((arg, i) => {
          const size = instance.lengthBytesUTF8(arg) + 1;
          const text = instance._malloc(size);
          instance.stringToUTF8(arg, text, size);
          instance.HEAPU32[(argv >> 2) + i] = text;
        });
        instance.HEAPU32[(argv >> 2) + args.length] = 0;
        Promise.resolve(instance.ccall('main', 'number', ['number', 'number'],
          [args.length, argv], { async: true })).then(finished, (e) => {
          if (e && e.name === 'ExitStatus') finished(e.status);
          else failed(e);
        });
      });
    }).catch(failed);
  }

  // ------------------------------------------------------------------ start

  buildKeyRow();
  // Starting again and going back happen on the page: no reload, no network, and
  // BUCHSTAB keeps its file.
  const again = () => {
    const choice = readAddress();
    if (choice.program) run(choice);
    else showMenu();
  };
  const back = () => {
    history.pushState(null, '', location.pathname + location.search);
    showMenu();
  };
  $('restart').addEventListener('click', again);
  $('again').addEventListener('click', again);
  $('back').addEventListener('click', back);
  $('end-back').addEventListener('click', back);
  // A new address starts afresh.
  window.addEventListener('hashchange', again);
  window.addEventListener('popstate', again);

  again();
})();
