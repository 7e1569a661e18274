// The page's side of the browser display, linked into each program. The page itself
// (web/shell.js) gives the module `pccon`: the canvas, the audio context and the places
// for printed forms; these functions only use what it gives.
mergeInto(LibraryManager.library, {
  pccon_web_now_ms: function () {
    return performance.now();
  },

  // Sleeps (through Asyncify) for `ms` milliseconds (none: until news), or until the page
  // calls Module.pccon.wake() (a key, a touch, a new size).
  pccon_web_wait__deps: ['$Asyncify'],
  pccon_web_wait: function (ms) {
    return Asyncify.handleSleep(function (wakeUp) {
      var page = Module.pccon;
      // A program the page has left (restarted, back to the choice) sleeps for good; its
      // memory goes with the module.
      if (page.left) return;
      var done = false;
      var timer = null;
      var finish = function () {
        if (done) return;
        done = true;
        if (timer !== null) clearTimeout(timer);
        page.waker = null;
        if (!page.left) wakeUp();
      };
      page.waker = finish;
      if (ms === 0) page.soon(finish);
      else if (ms > 0) timer = setTimeout(finish, ms);
    });
  },

  pccon_web_area: function (out) {
    var area = Module.pccon.area();
    HEAP32[out >> 2] = area[0];
    HEAP32[(out >> 2) + 1] = area[1];
  },

  pccon_web_show: function (rgba, x, y, width, height, pictureWidth, pictureHeight,
                           shownWidth, shownHeight) {
    var pixels = new Uint8ClampedArray(HEAPU8.buffer, rgba, width * height * 4);
    Module.pccon.show(new ImageData(pixels.slice(), width, height), x, y, pictureWidth,
                      pictureHeight, shownWidth, shownHeight);
  },

  pccon_web_cursor: function (x, y, width, height, frameWidth, frameHeight, rgb, shown) {
    Module.pccon.cursor(x, y, width, height, frameWidth, frameHeight, rgb, shown !== 0);
  },

  pccon_web_hidden: function () {
    return document.hidden ? 1 : 0;
  },

  pccon_web_screen_text: function (text, length) {
    Module.pccon.screenText(UTF8ToString(text, length));
  },

  pccon_web_toggle_full_screen: function () {
    Module.pccon.toggleFullScreen();
  },

  pccon_web_audio_rate: function () {
    var audio = Module.pccon.audio;
    return audio ? audio.sampleRate : 0;
  },

  pccon_web_audio_time: function () {
    var audio = Module.pccon.audio;
    return audio && audio.state === 'running' ? audio.currentTime : -1;
  },

  pccon_web_audio_play: function (samples, count, when) {
    var audio = Module.pccon.audio;
    if (!audio || audio.state !== 'running') return;
    var buffer = audio.createBuffer(1, count, audio.sampleRate);
    buffer.copyToChannel(new Float32Array(HEAPF32.buffer, samples, count), 0);
    var source = audio.createBufferSource();
    source.buffer = buffer;
    source.connect(audio.destination);
    source.start(when);
  },

  pccon_web_print_job: function (text, length) {
    Module.pccon.printJob(UTF8ToString(text, length));
  },
});
