// The browser side of the web backend: windows drawn as frames in the page
// (a title bar with the caption and a close button, a canvas as the client
// area, a grip to resize), their events, WebGL for the GL layer, and the
// state the page shows once the program has ended. The waiting calls (the
// next frame, a message box) are EM_ASYNC_JS functions in backend.cpp.
mergeInto(LibraryManager.library, {
  $TW: {
    windows: {},   // id -> {frame, caption, canvas, width, height, visible, gl}
    nextId: 1,
    events: [],    // [type, window, width, height]
    wake: null,    // resolves a wait for an event
    desk: null,
    cursorHidden: false,
    // Event types as backend.h numbers them.
    CLOSE: 1, RESIZED: 2,

    queue: function(type, id, w, h) {
      TW.events.push([type, id, w, h]);
      if (TW.wake) { var wake = TW.wake; TW.wake = null; wake(); }
    },

    // The client area's CSS size follows its pixel size: one canvas pixel
    // is one CSS pixel, as one window pixel is one screen pixel.
    applySize: function(win, w, h) {
      win.width = w; win.height = h;
      win.canvas.width = w; win.canvas.height = h;
      win.canvas.style.width = w + 'px';
      win.canvas.style.height = h + 'px';
    },

    // While the frame fills the browser window, its client area is what the
    // title bar leaves of the page's viewport.
    fillSize: function(win) {
      var bar = win.frame.querySelector('.tw-bar').offsetHeight;
      return [Math.max(1, window.innerWidth - 2 * win.border),
              Math.max(1, window.innerHeight - bar - 2 * win.border)];
    },

    resizeTo: function(win, w, h) {
      w = Math.max(1, Math.round(w)); h = Math.max(1, Math.round(h));
      if (w === win.width && h === win.height) return;
      TW.applySize(win, w, h);
      TW.queue(TW.RESIZED, win.id, w, h);
    },

    setFill: function(win, fill) {
      win.fill = fill;
      win.frame.classList.toggle('tw-fill', fill);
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

    // The first WebGL the browser gives: WebGL 2, or WebGL 1 with 32-bit
    // indices. null where there is none.
    makeGl: function(canvas, alpha, depth, stencil) {
      var attrs = {alpha: alpha, depth: depth, stencil: stencil, antialias: false,
                   premultipliedAlpha: false, preserveDrawingBuffer: false};
      var gl = null;
      try { gl = canvas.getContext('webgl2', attrs); } catch (e) { gl = null; }
      if (gl) return gl;
      try { gl = canvas.getContext('webgl', attrs); } catch (e) { gl = null; }
      if (gl && !gl.getExtension('OES_element_index_uint')) gl = null;
      return gl;
    },

    // The shader pair of the fixed-function pipeline as the program uses it:
    // the position times the model-view-projection matrix, one colour, and
    // points one pixel wide.
    setupGl: function(win) {
      var gl = win.gl;
      function shader(type, text) {
        var s = gl.createShader(type);
        gl.shaderSource(s, text);
        gl.compileShader(s);
        return s;
      }
      var program = gl.createProgram();
      gl.attachShader(program, shader(gl.VERTEX_SHADER,
        'attribute vec4 p;uniform mat4 m;void main(){gl_Position=m*p;gl_PointSize=1.0;}'));
      gl.attachShader(program, shader(gl.FRAGMENT_SHADER,
        'precision mediump float;uniform vec4 c;void main(){gl_FragColor=c;}'));
      gl.bindAttribLocation(program, 0, 'p');
      gl.linkProgram(program);
      gl.useProgram(program);
      win.mvp = gl.getUniformLocation(program, 'm');
      win.color = gl.getUniformLocation(program, 'c');
      win.vbo = gl.createBuffer();
      win.vboSize = 0;
      gl.bindBuffer(gl.ARRAY_BUFFER, win.vbo);
      win.ebo = gl.createBuffer();
      win.eboSize = 0;
      gl.bindBuffer(gl.ELEMENT_ARRAY_BUFFER, win.ebo);
      gl.enableVertexAttribArray(0);
      win.format = '';
      win.ready = true;
    },
    cur: null,     // the window whose WebGL is current
    channel: null, // the program's messages to itself: its turns
    turn: null,    // resolves the wait for the next turn
  },

  tw_open__deps: ['$TW'],
  tw_open: function() {
    TW.desk = document.getElementById('desk') || document.body;
    TW.channel = new MessageChannel();
    TW.channel.port1.onmessage = function() {
      var turn = TW.turn;
      TW.turn = null;
      if (turn) turn();
    };
    window.addEventListener('resize', function() {
      for (var id in TW.windows) {
        var win = TW.windows[id];
        if (win.fill) { var size = TW.fillSize(win); TW.resizeTo(win, size[0], size[1]); }
      }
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

  // Gives the browser its turn: it shows the last frame when its display
  // wants one, and delivers what the user did meanwhile. The program goes
  // on with a message to itself (a task the browser runs as soon as it has
  // nothing more urgent, not one held back like a timer), so it draws as
  // often as the browser lets it, as the desktop program does. A page that
  // is not shown goes on only with the browser's next animation frame,
  // which comes once it is shown again. Asyncify's sleep is used directly,
  // without a promise: a promise's round through the microtask queue costs
  // as much as a small frame.
  tw_wait_turn__deps: ['$TW'],
  tw_wait_turn: function() {
    return Asyncify.handleSleep(function(wakeUp) {
      if (document.hidden) {
        requestAnimationFrame(function() { wakeUp(); });
      } else {
        TW.turn = wakeUp;
        TW.channel.port2.postMessage(0);
      }
    });
  },

  tw_page_shown: function() {
    return document.hidden ? 0 : 1;
  },

  tw_ticks: function() {
    return Math.floor(performance.now()) >>> 0;
  },

  // The decimal separator of the browser's language: its one ASCII
  // character, or '.' for a language that writes another.
  tw_decimal_separator: function() {
    try {
      var parts = new Intl.NumberFormat(navigator.language).formatToParts(1.5);
      for (var i = 0; i < parts.length; ++i) {
        if (parts[i].type === 'decimal' && parts[i].value.length === 1 && parts[i].value.charCodeAt(0) < 128) {
          return parts[i].value.charCodeAt(0);
        }
      }
    } catch (e) {}
    return 46;
  },

  tw_create_window__deps: ['$TW'],
  tw_create_window: function(titlePtr, w, h, resizable, opengl, alpha, depth, stencil) {
    var id = TW.nextId++;
    var frame = document.createElement('div');
    frame.className = 'tw-window';
    frame.hidden = true;
    var bar = document.createElement('div');
    bar.className = 'tw-bar';
    var icon = document.createElement('canvas');
    icon.className = 'tw-icon';
    icon.width = icon.height = 0;
    var caption = document.createElement('span');
    caption.className = 'tw-caption';
    caption.textContent = UTF8ToString(titlePtr);
    bar.appendChild(icon);
    bar.appendChild(caption);
    var win = {id: id, frame: frame, caption: caption, icon: icon, visible: false, fill: false,
               border: 3, gl: null, ready: false, restore: null};
    if (resizable) {
      var max = document.createElement('button');
      max.className = 'tw-max';
      max.title = 'Maximize';
      max.setAttribute('aria-label', 'Maximize');
      max.textContent = '\u25a1';
      max.addEventListener('click', function() {
        if (!win.fill) win.restore = [win.width, win.height];
        TW.setFill(win, !win.fill);
      });
      bar.appendChild(max);
      bar.addEventListener('dblclick', function(e) { if (e.target !== close) max.click(); });
    }
    var close = document.createElement('button');
    close.className = 'tw-close';
    close.title = 'Close';
    close.setAttribute('aria-label', 'Close');
    close.textContent = '\u2715';
    close.addEventListener('click', function() { TW.queue(TW.CLOSE, id, 0, 0); });
    bar.appendChild(close);
    var canvas = document.createElement('canvas');
    canvas.className = 'tw-client';
    frame.appendChild(bar);
    frame.appendChild(canvas);
    win.canvas = canvas;
    if (resizable) {
      // The grip in the frame's corner: dragging it resizes the client area.
      var grip = document.createElement('div');
      grip.className = 'tw-grip';
      grip.title = 'Drag to resize';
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
      frame.appendChild(grip);
    }
    TW.applySize(win, Math.max(1, w), Math.max(1, h));
    if (opengl) {
      win.gl = TW.makeGl(canvas, !!alpha, !!depth, !!stencil);
      if (!win.gl) return 0;
    }
    TW.windows[id] = win;
    TW.updateCursor();
    TW.desk.appendChild(frame);
    return id;
  },

  tw_destroy_window__deps: ['$TW'],
  tw_destroy_window: function(id) {
    var win = TW.windows[id];
    if (!win) return;
    if (TW.cur === win) TW.cur = null;
    if (win.gl) {
      var lose = win.gl.getExtension('WEBGL_lose_context');
      if (lose) lose.loseContext();
    }
    win.frame.remove();
    delete TW.windows[id];
  },

  tw_show_window__deps: ['$TW'],
  tw_show_window: function(id) {
    var win = TW.windows[id];
    if (!win || win.visible) return;
    win.visible = true;
    win.frame.hidden = false;
    document.title = win.caption.textContent;
  },

  tw_set_title__deps: ['$TW'],
  tw_set_title: function(id, titlePtr) {
    var win = TW.windows[id];
    if (!win) return;
    win.caption.textContent = UTF8ToString(titlePtr);
    if (win.visible) document.title = win.caption.textContent;
  },

  tw_set_icon__deps: ['$TW'],
  tw_set_icon: function(id, w, h, rgbaPtr) {
    var win = TW.windows[id];
    if (!win || w <= 0 || h <= 0) return;
    win.icon.width = w; win.icon.height = h;
    var image = new ImageData(new Uint8ClampedArray(HEAPU8.subarray(rgbaPtr, rgbaPtr + w * h * 4)), w, h);
    win.icon.getContext('2d').putImageData(image, 0, 0);
    var link = document.querySelector('link[rel=icon]');
    if (!link) {
      link = document.createElement('link');
      link.rel = 'icon';
      document.head.appendChild(link);
    }
    link.href = win.icon.toDataURL();
  },

  tw_set_client_size__deps: ['$TW'],
  tw_set_client_size: function(id, w, h) {
    var win = TW.windows[id];
    if (!win) return;
    w = Math.max(1, w); h = Math.max(1, h);
    if (w === win.width && h === win.height) return;
    TW.applySize(win, w, h);
    TW.queue(TW.RESIZED, id, w, h);
  },

  tw_get_client_size__deps: ['$TW'],
  tw_get_client_size: function(id, wPtr, hPtr) {
    var win = TW.windows[id];
    HEAP32[wPtr >> 2] = win ? win.width : 0;
    HEAP32[hPtr >> 2] = win ? win.height : 0;
  },

  tw_next_event__deps: ['$TW'],
  tw_next_event: function(ptr) {
    var e = TW.events.shift();
    if (!e) return 0;
    HEAP32[ptr >> 2] = e[0];
    HEAP32[(ptr >> 2) + 1] = e[1];
    HEAP32[(ptr >> 2) + 2] = e[2];
    HEAP32[(ptr >> 2) + 3] = e[3];
    return 1;
  },

  tw_set_cursor_visible__deps: ['$TW'],
  tw_set_cursor_visible: function(visible) {
    TW.cursorHidden = !visible;
    TW.updateCursor();
  },

  // --- WebGL, for the GL layer (gl.cpp)

  tw_gl_available__deps: ['$TW'],
  tw_gl_available: function(id) {
    var win = TW.windows[id];
    return win && win.gl ? 1 : 0;
  },

  tw_gl_make_current__deps: ['$TW'],
  tw_gl_make_current: function(id) {
    var win = TW.windows[id];
    if (!win || !win.gl || win.gl.isContextLost()) { TW.cur = null; return id ? 0 : 1; }
    if (!win.ready) TW.setupGl(win);
    TW.cur = win;
    return 1;
  },

  tw_gl_enable__deps: ['$TW'],
  tw_gl_enable: function(cap, on) {
    var gl = TW.cur && TW.cur.gl;
    if (!gl) return;
    if (on) gl.enable(cap); else gl.disable(cap);
  },

  tw_gl_cull_face__deps: ['$TW'],
  tw_gl_cull_face: function(mode) { if (TW.cur) TW.cur.gl.cullFace(mode); },

  tw_gl_clear_color__deps: ['$TW'],
  tw_gl_clear_color: function(r, g, b, a) { if (TW.cur) TW.cur.gl.clearColor(r, g, b, a); },

  tw_gl_clear__deps: ['$TW'],
  tw_gl_clear: function(mask) { if (TW.cur) TW.cur.gl.clear(mask); },

  tw_gl_viewport__deps: ['$TW'],
  tw_gl_viewport: function(x, y, w, h) { if (TW.cur) TW.cur.gl.viewport(x, y, w, h); },

  tw_gl_flush__deps: ['$TW'],
  tw_gl_flush: function() { if (TW.cur) TW.cur.gl.flush(); },

  tw_gl_uniforms__deps: ['$TW'],
  tw_gl_uniforms: function(mvpPtr, r, g, b, a) {
    var win = TW.cur;
    if (!win) return;
    win.gl.uniformMatrix4fv(win.mvp, false, HEAPF32.subarray(mvpPtr >> 2, (mvpPtr >> 2) + 16));
    win.gl.uniform4f(win.color, r, g, b, a);
  },

  tw_gl_vertices__deps: ['$TW'],
  tw_gl_vertices: function(ptr, bytes) {
    var win = TW.cur;
    if (!win) return;
    var gl = win.gl, data = HEAPU8.subarray(ptr, ptr + bytes);
    if (bytes > win.vboSize) {
      gl.bufferData(gl.ARRAY_BUFFER, data, gl.DYNAMIC_DRAW);
      win.vboSize = bytes;
    } else {
      gl.bufferSubData(gl.ARRAY_BUFFER, 0, data);
    }
  },

  // The index lists the program draws, each at its place in one element
  // buffer; all of them again when the buffer grows.
  tw_gl_indices__deps: ['$TW'],
  tw_gl_indices: function(offset, ptr, bytes, allPtr, allBytes) {
    var win = TW.cur;
    if (!win) return;
    var gl = win.gl;
    if (allBytes > win.eboSize) {
      gl.bufferData(gl.ELEMENT_ARRAY_BUFFER, HEAPU8.subarray(allPtr, allPtr + allBytes), gl.STATIC_DRAW);
      win.eboSize = allBytes;
    } else {
      gl.bufferSubData(gl.ELEMENT_ARRAY_BUFFER, offset, HEAPU8.subarray(ptr, ptr + bytes));
    }
  },

  tw_gl_draw__deps: ['$TW'],
  tw_gl_draw: function(mode, count, type, offset, size, stride) {
    var win = TW.cur;
    if (!win) return;
    var gl = win.gl, format = size * 1000 + stride;
    if (win.format !== format) {
      gl.vertexAttribPointer(0, size, gl.FLOAT, false, stride, 0);
      win.format = format;
    }
    gl.drawElements(mode, count, type, offset);
  },
});
