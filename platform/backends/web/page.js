// page.js: the browser side of the web backend (backend.cpp): windows,
// events, the clock, and the program's waits.
//
// Implements: windows drawn as frames in the page (a title bar with the
// icon, the caption, a maximise and a close button; a canvas as the client
// area; below it an edge with the grip that resizes it), their events, the
// tick count, the decimal separator of the browser's language, the note
// that the program has ended, and the three calls in which the program
// waits for the browser, each an Asyncify import (CMakeLists.txt lists
// them): tw_wait_turn between frames, tw_wait_event, tw_message_box.
// Limits: one program per page; a client area is at least 1 x 1 and, with
// WebGL, no larger than its context draws (webgl.js); a page that is not
// shown draws nothing until it is.
// Depends on: emscripten's library (mergeInto, Asyncify, UTF8ToString,
// HEAP*), webgl.js ($TWGL), and the styles of page.html.in.
mergeInto(LibraryManager.library, {
  $TW__deps: ['$TWGL'],
  $TW: {
    windows: {},   // id -> {id, frame, caption, icon, canvas, width, height, visible, fill, gl, ...}
    nextId: 1,
    events: [],    // [type, window, width, height]
    wake: null,    // ends a wait for an event
    done: null,    // ends a wait for the next turn, with 1 when a frame may be drawn
    desk: null,
    waited: false, // the program has waited once (its first frame is drawn, or a box is up)
    channel: null, // the program's messages to itself: its turns
    cursorHidden: false,
    // Event types as backend.h numbers them.
    CLOSE: 1, RESIZED: 2,

    // The decimal separator of the browser's language (page.html.in), or
    // '.'. The program reads it when it first formats a number (its first
    // caption); the page finds it in a turn of its own after the program's
    // first wait, so that neither the first frame nor a later one waits for
    // the browser's language data.
    decimalSeparator: function() {
      return typeof Module.decimalSeparator === 'function' ? Module.decimalSeparator() : 46;
    },
    afterFirstWait: function() {
      if (TW.waited) return;
      TW.waited = true;
      setTimeout(function() {
        TW.decimalSeparator();
        var icons = TW.pendingIcons;
        TW.pendingIcons = [];
        icons.forEach(function(icon) { TW.drawIcon(icon[0], icon[1]); });
      }, 0);
    },
    // A window's icon, in its title bar and as the page's icon in the
    // browser's tab (a PNG, encoded there and then): drawn after the
    // program's first wait, as the decimal separator is found.
    pendingIcons: [],
    drawIcon: function(win, image) {
      if (TW.windows[win.id] !== win) return;
      win.icon.width = image.width; win.icon.height = image.height;
      win.icon.getContext('2d').putImageData(image, 0, 0);
      var link = document.querySelector('link[rel=icon]');
      if (!link) {
        link = document.createElement('link');
        link.rel = 'icon';
        document.head.appendChild(link);
      }
      link.href = win.icon.toDataURL();
    },

    // The window in the page: its frame, title bar, client area and grip,
    // and with `opengl` its WebGL context (none: 0).
    make: function(id, title, w, h, resizable, opengl, alpha, depth, stencil) {
      var frame = document.createElement('div');
      frame.className = 'tw-window';
      frame.hidden = true;
      frame.innerHTML = '<div class="tw-bar"><canvas class="tw-icon" width="0" height="0"></canvas>' +
                        '<span class="tw-caption"></span></div><canvas class="tw-client"></canvas>' +
                        '<p class="tw-lost-note">The browser has taken WebGL from this window; the program ' +
                        'goes on drawing once it gives it back.</p>';
      var bar = frame.firstChild, caption = bar.querySelector('.tw-caption');
      caption.textContent = title;
      var win = {id: id, frame: frame, caption: caption, icon: bar.firstChild,
                 canvas: frame.querySelector('.tw-client'),
                 visible: false, fill: false, border: 3, gl: null, limit: null, restore: null, gone: false};
      function button(name, label, text) {
        var b = document.createElement('button');
        b.className = name;
        b.title = label;
        b.setAttribute('aria-label', label);
        b.textContent = text;
        bar.appendChild(b);
        return b;
      }
      if (resizable) {
        var max = button('tw-max', 'Maximize', '\u25a1');
        max.addEventListener('click', function() {
          if (!win.fill) win.restore = [win.width, win.height];
          TW.setFill(win, !win.fill);
        });
        bar.addEventListener('dblclick', function(e) { if (e.target !== close) max.click(); });
      }
      var close = button('tw-close', 'Close', '\u2715');
      close.addEventListener('click', function() { TW.queue(TW.CLOSE, id, 0, 0); });
      if (resizable) {
        // The grip, in the frame's edge below the client area: dragging it
        // resizes the client area.
        var edge = document.createElement('div');
        edge.className = 'tw-edge';
        var grip = document.createElement('div');
        grip.className = 'tw-grip';
        grip.title = 'Drag to resize';
        edge.appendChild(grip);
        frame.appendChild(edge);
        grip.addEventListener('pointerdown', function(e) {
          if (win.fill) return;
          e.preventDefault();
          grip.setPointerCapture(e.pointerId);
          var x0 = e.clientX, y0 = e.clientY, w0 = win.width, h0 = win.height;
          function move(m) { TW.resizeTo(win, w0 + m.clientX - x0, h0 + m.clientY - y0); }
          function up() {
            grip.removeEventListener('pointermove', move);
            grip.removeEventListener('pointerup', up);
            grip.removeEventListener('pointercancel', up);
          }
          grip.addEventListener('pointermove', move);
          grip.addEventListener('pointerup', up);
          grip.addEventListener('pointercancel', up);
        });
      }
      if (opengl && !TWGL.make(win, !!alpha, !!depth, !!stencil)) return 0;
      TW.applySize(win, w, h);
      TW.windows[id] = win;
      TW.updateCursor();
      TW.desk.appendChild(frame);
      return id;
    },
    // Windows not yet made in the page: id -> {title, width, height,
    // resizable, icon}.
    unmade: {},
    // Window `id`, made in the page now if it was not yet.
    made: function(id) {
      var u = TW.unmade[id];
      if (u) {
        delete TW.unmade[id];
        TW.make(id, u.title, u.width, u.height, u.resizable, 0);
        if (u.icon) TW.setIcon(TW.windows[id], u.icon);
      }
      return TW.windows[id];
    },
    setIcon: function(win, image) {
      if (TW.waited) TW.drawIcon(win, image); else TW.pendingIcons.push([win, image]);
    },

    queue: function(type, id, w, h) {
      TW.events.push([type, id, w, h]);
      if (TW.wake) { var wake = TW.wake; TW.wake = null; wake(); }
      TW.check();
    },

    // The client area is `width` x `height` CSS pixels, as the program
    // has it (its client size, viewport and camera), and its backing store
    // is as many of the screen's own pixels (devicePixelRatio times as
    // many), so that a pixel the program draws is one the screen shows and
    // a point stays one crisp pixel. Returns whether the size changed.
    applySize: function(win, w, h) {
      var size = TWGL.bound(win, TW.pixels(w), TW.pixels(h));
      if (size[0] === win.width && size[1] === win.height) return false;
      TW.setCanvas(win, size[0], size[1]);
      // The browser may give a smaller drawing buffer than it allows a
      // viewport: the window is then no larger than that.
      var fit = TWGL.fitDrawingBuffer(win);
      if (fit) TW.setCanvas(win, fit[0], fit[1]);
      return true;
    },
    // A size as the page gives it: whole pixels, at least 1.
    pixels: function(size) { return Math.max(1, Math.round(size)); },
    ratio: function() { return window.devicePixelRatio > 0 ? window.devicePixelRatio : 1; },
    setCanvas: function(win, w, h) {
      var ratio = TW.ratio(), pw = TW.pixels(w * ratio), ph = TW.pixels(h * ratio);
      win.width = w; win.height = h;
      if (win.canvas.width !== pw) win.canvas.width = pw;
      if (win.canvas.height !== ph) win.canvas.height = ph;
      // As many CSS pixels as the backing store covers on the screen.
      win.canvas.style.width = (ratio === 1 ? w : pw / ratio) + 'px';
      win.canvas.style.height = (ratio === 1 ? h : ph / ratio) + 'px';
      TWGL.scaleViewport(win);
      TW.snapSoon();
    },
    // At a ratio whose CSS pixels do not fall on the screen's (1.25: a
    // canvas 19 CSS pixels in would start 23.75 screen pixels in), the
    // browser would resample the client area to place it between the
    // screen's pixels: it is moved by the fraction to the screen pixel at
    // or after it.
    snap: function(win) {
      var ratio = TW.ratio(), canvas = win.canvas, shift = win.shift || [0, 0];
      if (!win.frame.isConnected || win.frame.hidden) return;
      var box = canvas.getBoundingClientRect();
      var x = (box.left - shift[0]) * ratio, y = (box.top - shift[1]) * ratio;
      var dx = (Math.ceil(x - 1e-6) - x) / ratio, dy = (Math.ceil(y - 1e-6) - y) / ratio;
      if (dx === shift[0] && dy === shift[1]) return;
      win.shift = [dx, dy];
      canvas.style.transform = dx || dy ? 'translate(' + dx + 'px, ' + dy + 'px)' : '';
    },
    snapAll: function() { for (var id in TW.windows) TW.snap(TW.windows[id]); },
    // Where the windows lie is known once the browser lays the page out for
    // its next frame: looking before would make it lay the page out at
    // once, in the program's start (a first layout, some 15 ms).
    snapPending: false,
    snapSoon: function() {
      if (TW.snapPending) return;
      TW.snapPending = true;
      requestAnimationFrame(function() { TW.snapPending = false; TW.snapAll(); });
    },
    // The pixel ratio changed (another screen, the browser's zoom): each
    // client area keeps its CSS size, within what its context draws, and
    // gets a backing store of the new ratio. The browser says so to a
    // media query; an emulated ratio may change without a word, so each
    // turn looks too.
    shownRatio: 0,
    rescale: function() {
      if (TW.ratio() === TW.shownRatio) return;
      TW.shownRatio = TW.ratio();
      for (var id in TW.windows) {
        var win = TW.windows[id], w = win.width, h = win.height;
        win.width = win.height = 0;
        TW.applySize(win, w, h);
        if (win.width !== w || win.height !== h) TW.queue(TW.RESIZED, win.id, win.width, win.height);
      }
      TW.snapSoon();
    },
    watchRatio: function() {
      TW.shownRatio = TW.ratio();
      var query = window.matchMedia('(resolution: ' + TW.shownRatio + 'dppx)');
      query.addEventListener('change', function changed() {
        query.removeEventListener('change', changed);
        TW.rescale();
        TW.watchRatio();
      });
    },

    // While the frame fills the browser window, its client area is what the
    // title bar leaves of the page's viewport.
    fillSize: function(win) {
      var bar = win.frame.querySelector('.tw-bar').offsetHeight;
      return [window.innerWidth - 2 * win.border, window.innerHeight - bar - 2 * win.border];
    },

    resizeTo: function(win, w, h) {
      if (TW.applySize(win, w, h)) TW.queue(TW.RESIZED, win.id, win.width, win.height);
    },

    setFill: function(win, fill) {
      win.fill = fill;
      win.frame.classList.toggle('tw-fill', fill);
      TW.snapSoon();
      if (fill) {
        var size = TW.fillSize(win);
        TW.resizeTo(win, size[0], size[1]);
      } else if (win.restore) {
        TW.resizeTo(win, win.restore[0], win.restore[1]);
      }
    },

    updateCursor: function() {
      for (var id in TW.windows) {
        TW.windows[id].canvas.style.cursor = TW.cursorHidden ? 'none' : 'default';
      }
    },

    // The browser's turn after a frame. The program goes on with a message
    // to itself (a task the browser runs as soon as it has nothing more
    // urgent, not one held back like a timer), so it draws as often as the
    // browser carries its frames out: the next frame may be drawn once
    // fewer than two frames wait on the GPU (webgl.js). Until then the page
    // looks again every millisecond (a timer, so that the wait costs no CPU;
    // its message resets the timers' nesting, which would otherwise stretch
    // the steps to 4 ms). A WebGL without fences goes on at the display's
    // next frame instead, and so does a page that is not shown (which gets
    // one once it is shown again), and so does a program without a context
    // (no WebGL, or none made current), whose GL calls do nothing: it has no
    // GPU to pace it, and would otherwise spin. What the user did meanwhile
    // is delivered first.
    post: function() {
      if (document.hidden || !TWGL.fenced()) requestAnimationFrame(TW.check);
      else TW.channel.port2.postMessage(0);
    },
    later: function() { setTimeout(TW.post, 1); },
    check: function() {
      if (!TW.done) return;
      var may = TWGL.mayDraw();
      if (may || TW.events.length) {
        var done = TW.done;
        TW.done = null;
        done(may ? 1 : 0);
      } else if (!TWGL.lost()) {
        TW.later();
      }
      // A lost context waits for the browser to give it back (webgl.js
      // calls check then), or for an event.
    },
  },

  tw_open__deps: ['$TW'],
  tw_open: function() {
    TW.desk = document.getElementById('desk') || document.body;
    TW.channel = new MessageChannel();
    TW.channel.port1.onmessage = TW.check;
    TW.watchRatio();
    window.addEventListener('resize', function() {
      for (var id in TW.windows) {
        var win = TW.windows[id];
        if (win.fill) { var size = TW.fillSize(win); TW.resizeTo(win, size[0], size[1]); }
      }
      TW.snapSoon();
    });
    return 1;
  },

  tw_close__deps: ['$TW'],
  tw_close: function(status, namePtr) {
    var name = UTF8ToString(namePtr);
    var note = document.getElementById('ended') || document.createElement('p');
    note.id = 'ended';
    note.className = 'tw-ended';
    note.textContent = name + ' has ended' + (status ? ' (exit status ' + status + ').' : '.');
    TW.desk.appendChild(note);
    document.title = name + ' (ended)';
  },

  // Waits (Asyncify) for the browser's turn after a frame: 1 when the next
  // frame may be drawn, 0 when only an event came.
  tw_wait_turn__deps: ['$TW'],
  tw_wait_turn: function() {
    if (TW.ratio() !== TW.shownRatio) TW.rescale();
    TW.afterFirstWait();
    return Asyncify.handleSleep(function(wakeUp) {
      TW.done = wakeUp;
      TW.post();
    });
  },

  // Waits (Asyncify) until an event is queued.
  tw_wait_event__deps: ['$TW'],
  tw_wait_event: function() {
    TW.afterFirstWait();
    return Asyncify.handleSleep(function(wakeUp) {
      if (TW.events.length) return wakeUp();
      TW.wake = wakeUp;
    });
  },

  // Waits (Asyncify) on a modal box over the whole page, with the text and
  // one OK button, until OK is pressed (or Enter, Space or Escape).
  tw_message_box__deps: ['$TW'],
  tw_message_box: function(error, titlePtr, textPtr) {
    TW.afterFirstWait();
    return Asyncify.handleSleep(function(wakeUp) {
      var veil = document.createElement('div');
      veil.className = 'tw-modal';
      veil.innerHTML = '<div class="tw-box" role="alertdialog" aria-modal="true"><div class="tw-bar">' +
                       '<span class="tw-caption"></span></div><p class="tw-text"></p>' +
                       '<button class="tw-ok">OK</button></div>';
      var box = veil.firstChild, ok = box.querySelector('.tw-ok');
      if (error) box.classList.add('tw-error');
      box.querySelector('.tw-caption').textContent = UTF8ToString(titlePtr);
      box.querySelector('.tw-text').textContent = UTF8ToString(textPtr);
      document.body.appendChild(veil);
      ok.focus();
      function dismiss() { veil.remove(); wakeUp(); }
      ok.addEventListener('click', dismiss);
      veil.addEventListener('keydown', function(e) {
        if (e.key === 'Enter' || e.key === ' ' || e.key === 'Escape') { e.preventDefault(); dismiss(); }
      });
    });
  },

  tw_page_shown: function() {
    return document.hidden ? 0 : 1;
  },

  // One reading of the page's clock per tick count the program reads.
  tw_ticks: function() {
    return Math.floor(performance.now()) >>> 0;
  },

  // The decimal separator of the browser's language: its one ASCII
  // character, or '.' for a language that writes another.
  tw_decimal_separator__deps: ['$TW'],
  tw_decimal_separator: function() { return TW.decimalSeparator(); },

  // A window with WebGL is made in the page at once. One without is made
  // once something shows it or sets its size (TW.made): the stand-in makes
  // one before each window with WebGL and destroys it when that comes, and
  // a form that is never shown never needs its window in the page.
  tw_create_window__deps: ['$TW', '$TWGL'],
  tw_create_window: function(titlePtr, w, h, resizable, opengl, alpha, depth, stencil) {
    var id = TW.nextId++, title = UTF8ToString(titlePtr);
    if (!opengl) {
      TW.unmade[id] = {title: title, width: w, height: h, resizable: resizable, icon: null};
      return id;
    }
    return TW.make(id, title, w, h, resizable, opengl, alpha, depth, stencil);
  },

  tw_destroy_window__deps: ['$TW', '$TWGL'],
  tw_destroy_window: function(id) {
    if (TW.unmade[id]) {
      delete TW.unmade[id];
      return;
    }
    var win = TW.windows[id];
    if (!win) return;
    win.gone = true;
    if (TWGL.cur === win) TWGL.cur = null;
    if (win.gl) {
      var lose = win.gl.getExtension('WEBGL_lose_context');
      if (lose) lose.loseContext();
    }
    win.frame.remove();
    delete TW.windows[id];
  },

  tw_show_window__deps: ['$TW'],
  tw_show_window: function(id) {
    var win = TW.made(id);
    if (!win || win.visible) return;
    win.visible = true;
    win.frame.hidden = false;
    TW.snapSoon();
    document.title = win.caption.textContent;
  },

  tw_set_title__deps: ['$TW'],
  tw_set_title: function(id, titlePtr) {
    if (TW.unmade[id]) {
      TW.unmade[id].title = UTF8ToString(titlePtr);
      return;
    }
    var win = TW.windows[id];
    if (!win) return;
    win.caption.textContent = UTF8ToString(titlePtr);
    if (win.visible) document.title = win.caption.textContent;
  },

  tw_set_icon__deps: ['$TW'],
  tw_set_icon: function(id, w, h, rgbaPtr) {
    var win = TW.windows[id];
    if ((!win && !TW.unmade[id]) || w <= 0 || h <= 0) return;
    // A copy of the pixels: the program's memory may change before they
    // are drawn.
    var image = new ImageData(new Uint8ClampedArray(HEAPU8.subarray(rgbaPtr, rgbaPtr + w * h * 4)), w, h);
    if (!win) TW.unmade[id].icon = image;
    else TW.setIcon(win, image);
  },

  tw_set_client_size__deps: ['$TW'],
  tw_set_client_size: function(id, w, h) {
    var win = TW.made(id);
    if (win) TW.resizeTo(win, w, h);
  },

  tw_get_client_size__deps: ['$TW'],
  tw_get_client_size: function(id, wPtr, hPtr) {
    var win = TW.windows[id], unmade = TW.unmade[id];
    // Unmade, it is the size it was made with, as the page would give it.
    HEAP32[wPtr >> 2] = win ? win.width : unmade ? TW.pixels(unmade.width) : 0;
    HEAP32[hPtr >> 2] = win ? win.height : unmade ? TW.pixels(unmade.height) : 0;
  },

  tw_next_event__deps: ['$TW'],
  tw_next_event: function(ptr) {
    var e = TW.events.shift();
    if (!e) return 0;
    HEAP32.set(e, ptr >> 2);
    return 1;
  },

  tw_set_cursor_visible__deps: ['$TW'],
  tw_set_cursor_visible: function(visible) {
    TW.cursorHidden = !visible;
    TW.updateCursor();
  },
});
