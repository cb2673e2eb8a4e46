// The bare twin of a page: what the page's program does in a frame, as a
// plain WebGL loop, to measure the page against. No class library, no
// backend, no GL layer and no Asyncify: the same surface model and wave
// steps, the same canvas size, GL state, camera and draw calls (one for the
// points, 60 line strips for the mesh, 32-bit indices), the same uploads
// (the vertices in the first frame after a wave step, as the page's GL
// layer finds them changed), the same clock readings, and the same pacing:
// a fence after each frame, a message to itself, and the next frame once
// fewer than two frames wait on the GPU. The frame rate goes into the
// page's title every 2000 ms.
//
// TOLVANE_BARE_MESH: 1 for the mesh, 0 for the points.
#include <emscripten.h>

#include <cstdint>

#include "surface/RingWave.h"
#include "surface/SurfaceModel.h"

EM_JS(void, bare_start, (const float* vertices, int vertexCount, const std::uint32_t* indices, int indexCount), {
  var canvas = document.getElementById("client");
  var gl = canvas.getContext("webgl2", {alpha: false, depth: true, stencil: false, antialias: false,
                                        premultipliedAlpha: false, preserveDrawingBuffer: false});
  function shader(type, text) {
    var s = gl.createShader(type);
    gl.shaderSource(s, text);
    gl.compileShader(s);
    return s;
  }
  var program = gl.createProgram();
  gl.attachShader(program, shader(gl.VERTEX_SHADER,
    "attribute vec4 p;uniform mat4 m;void main(){gl_Position=m*p;gl_PointSize=1.0;}"));
  gl.attachShader(program, shader(gl.FRAGMENT_SHADER,
    "precision mediump float;uniform vec4 c;void main(){gl_FragColor=c;}"));
  gl.bindAttribLocation(program, 0, "p");
  gl.linkProgram(program);
  gl.useProgram(program);
  // gluPerspective(30, 640/480 as a float, 1, 1000) times gluLookAt from
  // (0, 50, 120) to the origin, up +y.
  var f = 1 / Math.tan(Math.PI / 12), aspect = Math.fround(640 / 480), n = 1, far = 1000;
  var projection = [f / aspect, 0, 0, 0, 0, f, 0, 0, 0, 0, -(far + n) / (far - n), -1, 0, 0, -2 * far * n / (far - n), 0];
  var len = Math.hypot(50, 120), fy = -50 / len, fz = -120 / len;
  var view = [1, 0, 0, 0, 0, -fz, -fy, 0, 0, fy, -fz, 0, 0, 0, 0, 1];
  view[12] = 0; view[13] = -(view[5] * 50 + view[9] * 120); view[14] = -(view[6] * 50 + view[10] * 120);
  var mvp = new Float32Array(16);
  for (var i = 0; i < 4; ++i) for (var j = 0; j < 4; ++j) {
    var s = 0;
    for (var k = 0; k < 4; ++k) s += projection[k * 4 + i] * view[j * 4 + k];
    mvp[j * 4 + i] = s;
  }
  gl.uniformMatrix4fv(gl.getUniformLocation(program, "m"), false, mvp);
  gl.uniform4f(gl.getUniformLocation(program, "c"), 1, 1, 1, 1);
  gl.bindBuffer(gl.ARRAY_BUFFER, gl.createBuffer());
  gl.bufferData(gl.ARRAY_BUFFER, vertexCount * 12, gl.DYNAMIC_DRAW);
  gl.bindBuffer(gl.ELEMENT_ARRAY_BUFFER, gl.createBuffer());
  gl.bufferData(gl.ELEMENT_ARRAY_BUFFER, HEAPU8.subarray(indices, indices + indexCount * 4), gl.STATIC_DRAW);
  gl.enableVertexAttribArray(0);
  gl.vertexAttribPointer(0, 3, gl.FLOAT, false, 0, 0);
  gl.enable(gl.CULL_FACE);
  gl.cullFace(gl.BACK);
  gl.enable(gl.DEPTH_TEST);
  gl.clearColor(0, 0, 0, 0);
  gl.viewport(0, 0, 640, 480);
  window.bareGl = gl;
  window.bareVertices = [vertices, vertexCount];
  var pending = [];
  window.bareFence = function() { pending.push(gl.fenceSync(gl.SYNC_GPU_COMMANDS_COMPLETE, 0)); };
  function mayDraw() {
    while (pending.length >= 2) {
      if (gl.clientWaitSync(pending[0], 0, 0) === gl.TIMEOUT_EXPIRED) return false;
      gl.deleteSync(pending.shift());
    }
    return true;
  }
  var channel = new MessageChannel();
  // As the page: a message after each frame, and while two frames wait on
  // the GPU, a look every millisecond.
  function post() { channel.port2.postMessage(0); }
  channel.port1.onmessage = function() {
    if (!mayDraw()) return setTimeout(post, 1);
    _BareFrame();
    post();
  };
  channel.port2.postMessage(0);
});

EM_JS(void, bare_draw, (int mesh, int rows, int upload), {
  var gl = window.bareGl, v = window.bareVertices;
  gl.clear(gl.COLOR_BUFFER_BIT | gl.DEPTH_BUFFER_BIT);
  if (upload) gl.bufferSubData(gl.ARRAY_BUFFER, 0, HEAPU8.subarray(v[0], v[0] + v[1] * 12));
  if (mesh) {
    for (var i = 0; i < 2 * rows; ++i) gl.drawElements(gl.LINE_STRIP, rows, gl.UNSIGNED_INT, i * rows * 4);
  } else {
    gl.drawElements(gl.POINTS, v[1], gl.UNSIGNED_INT, 0);
  }
  gl.flush();
  window.bareFence();
});

EM_JS(std::uint32_t, bare_ticks, (), { return Math.floor(performance.now()) >>> 0; });

EM_JS(void, bare_caption, (double rate), { document.title = "FPS: " + rate; });

namespace {
std::uint32_t lastWave = 0, fpsStart = 0;
float frames = 0;
bool upload = true;  // the vertices changed since the last frame
}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE void BareFrame() {
  bare_draw(TOLVANE_BARE_MESH, RowCount, upload ? 1 : 0);
  upload = false;
  if (bare_ticks() - lastWave >= 21) {
    AdvanceWaves(ActiveRings);
    if (ActiveRings < RingCount) ++ActiveRings;
    lastWave = bare_ticks();
    upload = true;
  }
  frames += 1;
  const std::uint32_t now = bare_ticks();
  if (now - fpsStart >= 2000) {
    bare_caption(static_cast<double>(frames) * 1000.0 / static_cast<double>(now - fpsStart));
    frames = 0;
    fpsStart = bare_ticks();
  }
}

int main() {
  BuildSurface();
  lastWave = fpsStart = bare_ticks();
  bare_start(&Vertices[0][0], VertexCount, TOLVANE_BARE_MESH ? LineIndices : PointIndices,
             TOLVANE_BARE_MESH ? 2 * VertexCount : VertexCount);
  return 0;
}
