// The page around the four programs: the choice of a program, the canvas, the keyboard
// and the on-screen key row, Web Audio, the printed envelopes, and the automation
// through the page address:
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
  const dumpPath = '/tmp/pccon-snapshots.txt';
  const $ = (id) => document.getElementById(id);

  let pickedFile = null;  // BUCHSTAB's text, chosen or dropped
  let running = null;     // the page side of the program that runs

  // ------------------------------------------------------------------ the address

  function readAddress() {
    const params = new URLSearchParams(location.hash.replace(/^#/, ''));
    const program = params.get('program');
    return {
      program: program && programs[program] ? program : null,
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

  // ------------------------------------------------------------------ the menu

  function showMenu() {
    $('menu').hidden = false;
    $('run').hidden = true;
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
    else if (!running) {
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

  document.addEventListener('keydown', (e) => {
    startSound();
    if (!running || !running.key) return;
    if (e.target instanceof HTMLInputElement || e.isComposing) return;
    if (running.key(e.code, e.key, modifiersOf(e))) e.preventDefault();
  }, true);
  // Some browsers act on the release of Alt (a menu bar): the program had the press.
  document.addEventListener('keyup', (e) => {
    if (running && running.key && (e.key === 'Alt' || e.key === 'F10')) e.preventDefault();
  }, true);
  document.addEventListener('pointerdown', startSound, true);
  document.addEventListener('touchstart', () => {
    startSound();
    $('key-row').hidden = false;
  }, { capture: true, passive: true });

  function buildKeyRow() {
    const row = $('key-row');
    for (const [label, code, key, modifiers] of keyRow) {
      const button = document.createElement('button');
      button.type = 'button';
      button.textContent = label;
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
    if (running) running.changed();
  });
  window.addEventListener('resize', () => {
    if (running) running.changed();
  });

  // ------------------------------------------------------------------ printed envelopes

  let formCount = 0;
  function addForm(text, columns) {
    formCount += 1;
    const lines = text.replace(/\r\n?/g, '\n').replace(/[\f\x00-\x08\x0b\x0e-\x1f]/g, '');
    const form = document.createElement('article');
    form.className = 'envelope-form columns-' + columns;
    const title = document.createElement('h2');
    title.textContent = 'Umschlag ' + formCount + ' (' + columns + ' Zeichen)';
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
      link.download = 'umschlag-' + formCount + '.txt';
      link.click();
      setTimeout(() => URL.revokeObjectURL(link.href), 10000);
    });
    actions.append(print, ' ', save);
    form.append(title, pre, actions);
    $('forms').appendChild(form);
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
            wakeUp(pending.length);
          }, () => {
            pending = null;
            wakeUp(-1);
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

  // ------------------------------------------------------------------ a run

  function run(choice) {
    $('menu').hidden = true;
    $('run').hidden = false;
    $('program-name').textContent = programs[choice.program] +
      (choice.tail ? ' ' + choice.tail : '');
    document.title = programs[choice.program] + (choice.tail ? ' ' + choice.tail : '');
    const scripted = choice.keys !== null;
    // BUCHSTAB's text is chosen on the page: without one, the page asks for it (unless the
    // address names a run as it is, with a key script or an empty tail).
    if (choice.program === 'buchstab' && !pickedFile &&
        (choice.tail === null || (!scripted && choice.tail !== ''))) {
      // The text is still to be chosen: the run starts when it is.
      $('pccon-status').textContent = 'Bitte eine Textdatei wählen oder hierher ziehen.';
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
    $('pccon-status').textContent = scripted ? 'läuft (Tastenskript)' : 'läuft';
    const canvas = $('pccon-screen');
    const context2d = canvas.getContext('2d', { alpha: false });
    const area = $('screen-area');

    let Module = null;
    let frame = null;     // the renderer's picture as it came
    let enlarged = null;  // the same, each dot enlarged by whole numbers
    const page = {
      canvas,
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
      // Shows the renderer's picture at width x height device dots: as it is when the
      // sizes agree, else each dot enlarged by whole numbers and then smoothly scaled to
      // the size (sharp, with only the edges between dots blended).
      show(image, width, height) {
        const ratio = window.devicePixelRatio || 1;
        if (canvas.width !== width) canvas.width = width;
        if (canvas.height !== height) canvas.height = height;
        canvas.style.width = width / ratio + 'px';
        canvas.style.height = height / ratio + 'px';
        if (image.width === width && image.height === height) {
          context2d.putImageData(image, 0, 0);
        } else {
          if (!frame) {
            frame = document.createElement('canvas');
            enlarged = document.createElement('canvas');
          }
          if (frame.width !== image.width || frame.height !== image.height) {
            frame.width = image.width;
            frame.height = image.height;
          }
          frame.getContext('2d').putImageData(image, 0, 0);
          const across = Math.max(1, Math.ceil(width / image.width));
          const down = Math.max(1, Math.ceil(height / image.height));
          if (enlarged.width !== image.width * across || enlarged.height !== image.height * down) {
            enlarged.width = image.width * across;
            enlarged.height = image.height * down;
          }
          const big = enlarged.getContext('2d');
          big.imageSmoothingEnabled = false;
          big.drawImage(frame, 0, 0, enlarged.width, enlarged.height);
          context2d.imageSmoothingEnabled = true;
          context2d.imageSmoothingQuality = 'low';
          context2d.drawImage(enlarged, 0, 0, width, height);
        }
        const shown = Number(document.body.dataset.pcconPictures || 0) + 1;
        document.body.dataset.pcconPictures = String(shown);
        if (shown === 1) document.body.dataset.pcconFirstPicture = performance.now().toFixed(1);
      },
      toggleFullScreen,
      printJob(text) {
        const tail = (choice.tail || '').trim().toUpperCase();
        addForm(text, tail === '/K' ? 60 : 80);
      },
    };

    const messages = $('pccon-messages');
    const say = (text) => { messages.textContent += text + '\n'; };
    let ended = false;
    const finished = (status) => {
      if (ended) return;
      ended = true;
      running = null;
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
    Module = {
      pccon: page,
      arguments: choice.tail ? [choice.tail] : [],
      // Standard input is no terminal; standard output and error are shown on the page.
      stdin: () => null,
      print: say,
      printErr: say,
      preRun: [function () {
        Object.assign(Module.ENV, env);
        if (choice.program === 'buchstab' && pickedFile) mountFile(Module, pickedFile, folder);
        Module.FS.chdir(folder);
      }],
      onExit: finished,  // exit() called by the program itself
      onAbort: (what) => {
        say('abgebrochen: ' + what);
        finished('abort');
      },
    };

    running = {
      key(code, key, modifiers) {
        if (!Module || !Module._pccon_web_key) return false;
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
        if (Module && Module._pccon_web_page_changed) Module._pccon_web_page_changed();
        page.wake();
      },
    };

    const script = document.createElement('script');
    script.src = choice.program + '.js';
    script.onerror = () => {
      say(choice.program + '.js fehlt');
      finished('missing');
    };
    script.onload = () => {
      window['start_' + choice.program](Module).then((instance) => {
        Module = instance;
        document.body.dataset.pcconStarted = String(performance.now());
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
          else {
            say(String(e));
            finished('abort');
          }
        });
      }, (e) => {
        say(String(e));
        finished('abort');
      });
    };
    document.body.appendChild(script);
  }

  // ------------------------------------------------------------------ start

  buildKeyRow();
  $('restart').addEventListener('click', () => location.reload());
  $('back').addEventListener('click', (e) => {
    e.preventDefault();
    location.href = location.pathname;
  });
  // A new address starts afresh.
  window.addEventListener('hashchange', () => location.reload());
  window.addEventListener('popstate', () => location.reload());

  const choice = readAddress();
  if (choice.program) run(choice);
  else showMenu();
})();
