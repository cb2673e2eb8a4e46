// webgl.js: the WebGL under the web backend's GL layer (gl.cpp), and the
// bound on the frames the page has in flight.
//
// Implements: a window's WebGL (WebGL 2, or WebGL 1 with 32-bit indices),
// the shader pair that stands in for the fixed-function pipeline as the
// program uses it, the calls gl.cpp makes (tw_gl_*), the fence after each
// frame, the largest client area the context can draw, and a lost context:
// the page waits for the browser to give it back, then sets up the GL state
// the program had set and draws on.
// Limits: one context current at a time; one vertex attribute (positions,
// floats), one colour, 32-bit indices in one element buffer. With WebGL 1
// there are no fences: its frames are paced by the display instead
// (page.js).
// Depends on: emscripten's library (mergeInto, HEAP*), page.js ($TW, which
// asks $TWGL whether the next frame may be drawn).
mergeInto(LibraryManager.library, {
  $TWGL__deps: ['$TW'],
  $TWGL: {
    cur: null,  // the window whose WebGL is current

    // The first WebGL the browser gives the canvas, with its limits.
    make: function(win, alpha, depth, stencil) {
      var attrs = {alpha: alpha, depth: depth, stencil: stencil, antialias: false,
                   premultipliedAlpha: false, preserveDrawingBuffer: false};
      var canvas = win.canvas, gl = null;
      try { gl = canvas.getContext('webgl2', attrs); } catch (e) { gl = null; }
      win.fenced = !!gl;
      if (!gl) {
        try { gl = canvas.getContext('webgl', attrs); } catch (e) { gl = null; }
        if (gl && !gl.getExtension('OES_element_index_uint')) gl = null;
      }
      if (!gl) return false;
      win.gl = gl;
      win.ready = false;
      win.lost = false;
      win.pending = [];  // the fences of the frames the GPU may not have done yet
      // What the program set, to set again on a context the browser gives back.
      win.state = {enable: {}, cullFace: 0, clearColor: null, viewport: null, mvp: null, color: null,
                   vertices: null, elements: null};
      var dims = gl.getParameter(gl.MAX_VIEWPORT_DIMS), rb = gl.getParameter(gl.MAX_RENDERBUFFER_SIZE);
      win.limit = [Math.min(dims[0], rb), Math.min(dims[1], rb)];
      canvas.addEventListener('webglcontextlost', function(e) {
        if (win.gone) return;
        e.preventDefault();  // the browser may give it back
        win.lost = true;
        win.ready = false;
        win.pending = [];
        win.frame.classList.add('tw-lost');
      });
      canvas.addEventListener('webglcontextrestored', function() {
        if (win.gone) return;
        win.lost = false;
        win.frame.classList.remove('tw-lost');
        if (TWGL.cur === win) TWGL.setUp(win);
        TW.check();
      });
      return true;
    },

    // The program, buffers and attribute of the pipeline, then what the
    // program had set on the context before it was lost.
    setUp: function(win) {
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
      gl.bindBuffer(gl.ARRAY_BUFFER, gl.createBuffer());
      gl.bindBuffer(gl.ELEMENT_ARRAY_BUFFER, gl.createBuffer());
      gl.enableVertexAttribArray(0);
      win.vboSize = 0;
      win.eboSize = 0;
      win.format = 0;
      win.ready = true;
      var s = win.state;
      for (var cap in s.enable) { if (s.enable[cap]) gl.enable(+cap); }
      if (s.cullFace) gl.cullFace(s.cullFace);
      if (s.clearColor) gl.clearColor.apply(gl, s.clearColor);
      if (s.viewport) TWGL.scaleViewport(win);
      if (s.mvp) TWGL.uniforms(win);
      if (s.vertices) TWGL.vertices(win, s.vertices[0], s.vertices[1]);
      if (s.elements) TWGL.elements(win, s.elements[0], s.elements[1]);
    },

    uniforms: function(win) {
      win.gl.uniformMatrix4fv(win.mvp, false, win.state.mvp);
      win.gl.uniform4fv(win.color, win.state.color);
    },

    vertices: function(win, ptr, bytes) {
      var gl = win.gl, data = HEAPU8.subarray(ptr, ptr + bytes);
      if (bytes > win.vboSize) {
        gl.bufferData(gl.ARRAY_BUFFER, data, gl.DYNAMIC_DRAW);
        win.vboSize = bytes;
      } else {
        gl.bufferSubData(gl.ARRAY_BUFFER, 0, data);
      }
    },

    elements: function(win, ptr, bytes) {
      var gl = win.gl;
      gl.bufferData(gl.ELEMENT_ARRAY_BUFFER, HEAPU8.subarray(ptr, ptr + bytes), gl.STATIC_DRAW);
      win.eboSize = bytes;
    },

    // The program's viewport, in the client area's CSS pixels, set in the
    // backing store's pixels (page.js: devicePixelRatio times as many).
    scaleViewport: function(win) {
      var v = win.state && win.state.viewport;
      if (!v || !win.gl || !win.ready || win.lost || !win.width || !win.height) return;
      var sx = win.canvas.width / win.width, sy = win.canvas.height / win.height;
      if (sx === 1 && sy === 1) { win.gl.viewport(v[0], v[1], v[2], v[3]); return; }
      var x = Math.round(v[0] * sx), y = Math.round(v[1] * sy);
      win.gl.viewport(x, y, Math.round((v[0] + v[2]) * sx) - x, Math.round((v[1] + v[3]) * sy) - y);
    },

    // The client size (CSS pixels) the window's context can draw: its
    // backing store within the context's limits, and no larger than the
    // drawing buffer the browser gives the canvas.
    bound: function(win, w, h) {
      if (!win.limit) return [w, h];
      var ratio = TW.ratio();
      w = Math.min(w, Math.floor(win.limit[0] / ratio));
      h = Math.min(h, Math.floor(win.limit[1] / ratio));
      return [Math.max(1, w), Math.max(1, h)];
    },
    fitDrawingBuffer: function(win) {
      var gl = win.gl;
      if (!gl || win.lost) return null;
      var w = gl.drawingBufferWidth, h = gl.drawingBufferHeight, ratio = TW.ratio();
      return w < win.canvas.width || h < win.canvas.height
          ? [Math.max(1, Math.min(Math.floor(w / ratio), win.width)), Math.max(1, Math.min(Math.floor(h / ratio), win.height))]
          : null;
    },

    // Whether the program may draw its next frame: not while the context is
    // lost, nor while two frames wait on the GPU (the browser's turns in
    // between update what the fences say).
    mayDraw: function() {
      var win = TWGL.cur;
      if (!win) return true;
      if (win.lost) return false;
      var gl = win.gl, pending = win.pending;
      while (pending.length >= 2) {
        var status = gl.clientWaitSync(pending[0], 0, 0);
        if (status === gl.TIMEOUT_EXPIRED) return false;
        gl.deleteSync(pending.shift());
      }
      return true;
    },
    lost: function() { return !!(TWGL.cur && TWGL.cur.lost); },
    // Whether there is a current context with fences to pace by.
    fenced: function() { return !!(TWGL.cur && TWGL.cur.fenced); },
  },

  tw_gl_available__deps: ['$TW'],
  tw_gl_available: function(id) {
    var win = TW.windows[id];
    return win && win.gl ? 1 : 0;
  },

  tw_gl_make_current__deps: ['$TW', '$TWGL'],
  tw_gl_make_current: function(id) {
    var win = TW.windows[id];
    if (!win || !win.gl || win.lost) { TWGL.cur = null; return id ? 0 : 1; }
    if (!win.ready) TWGL.setUp(win);
    TWGL.cur = win;
    return 1;
  },

  // The end of a frame: a fence the next frames are paced by.
  tw_gl_frame_end__deps: ['$TWGL'],
  tw_gl_frame_end: function() {
    var win = TWGL.cur;
    if (win && win.fenced && !win.lost) win.pending.push(win.gl.fenceSync(win.gl.SYNC_GPU_COMMANDS_COMPLETE, 0));
  },

  tw_gl_enable__deps: ['$TWGL'],
  tw_gl_enable: function(cap) {
    var win = TWGL.cur;
    if (!win) return;
    win.state.enable[cap] = true;
    win.gl.enable(cap);
  },

  tw_gl_cull_face__deps: ['$TWGL'],
  tw_gl_cull_face: function(mode) {
    var win = TWGL.cur;
    if (!win) return;
    win.state.cullFace = mode;
    win.gl.cullFace(mode);
  },

  tw_gl_clear_color__deps: ['$TWGL'],
  tw_gl_clear_color: function(r, g, b, a) {
    var win = TWGL.cur;
    if (!win) return;
    win.state.clearColor = [r, g, b, a];
    win.gl.clearColor(r, g, b, a);
  },

  tw_gl_clear__deps: ['$TWGL'],
  tw_gl_clear: function(mask) { if (TWGL.cur) TWGL.cur.gl.clear(mask); },

  tw_gl_viewport__deps: ['$TWGL'],
  tw_gl_viewport: function(x, y, w, h) {
    var win = TWGL.cur;
    if (!win) return;
    win.state.viewport = [x, y, w, h];
    TWGL.scaleViewport(win);
  },

  tw_gl_flush__deps: ['$TWGL'],
  tw_gl_flush: function() { if (TWGL.cur) TWGL.cur.gl.flush(); },

  tw_gl_uniforms__deps: ['$TWGL'],
  tw_gl_uniforms: function(mvpPtr, r, g, b, a) {
    var win = TWGL.cur;
    if (!win) return;
    win.state.mvp = HEAPF32.slice(mvpPtr >> 2, (mvpPtr >> 2) + 16);
    win.state.color = new Float32Array([r, g, b, a]);
    TWGL.uniforms(win);
  },

  // The client array's vertices, from the GL layer's copy at `ptr`.
  tw_gl_vertices__deps: ['$TWGL'],
  tw_gl_vertices: function(ptr, bytes) {
    var win = TWGL.cur;
    if (!win) return;
    win.state.vertices = [ptr, bytes];
    TWGL.vertices(win, ptr, bytes);
  },

  // The index lists the program draws, each at its place in one element
  // buffer (the GL layer's copy at `allPtr`); all of them again when the
  // buffer grows.
  tw_gl_indices__deps: ['$TWGL'],
  tw_gl_indices: function(offset, ptr, bytes, allPtr, allBytes) {
    var win = TWGL.cur;
    if (!win) return;
    win.state.elements = [allPtr, allBytes];
    if (allBytes > win.eboSize) TWGL.elements(win, allPtr, allBytes);
    else win.gl.bufferSubData(win.gl.ELEMENT_ARRAY_BUFFER, offset, HEAPU8.subarray(ptr, ptr + bytes));
  },

  // The draws the GL layer queued: mode, count and element offset each,
  // all from vertices of `size` floats `stride` bytes apart.
  tw_gl_draws__deps: ['$TWGL'],
  tw_gl_draws: function(ptr, n, size, stride) {
    var win = TWGL.cur;
    if (!win) return;
    var gl = win.gl, format = size * 1000 + stride + 1;
    if (win.format !== format) {
      gl.vertexAttribPointer(0, size, gl.FLOAT, false, stride, 0);
      win.format = format;
    }
    for (var i = ptr >> 2, end = i + 3 * n; i < end; i += 3) {
      gl.drawElements(HEAP32[i], HEAP32[i + 1], gl.UNSIGNED_INT, HEAP32[i + 2]);
    }
  },
});
