// gl.cpp: the OpenGL 1.1 state and drawing the programs call, over WebGL.
//
// Implements: the one context (made, bound and ended for backend.cpp), the
// enable flags the program sets, the cull face, clear colour and clear, the
// viewport, the matrix mode and glLoadIdentity (the matrices themselves and
// GLU's are in glu.cpp), the colour, the client vertex array of floats and
// glDrawElements with 32-bit indices, and glFlush.
// Limits: what the program draws is unlit points and lines, so the shading,
// lighting and material calls keep nothing, and only culling and the depth
// test reach WebGL. Errors are not recorded (the program reads none): a call
// GL would refuse changes nothing. Calls with no context current change
// nothing.
// The client arrays are read at each draw, as GL reads them: the vertices
// and indices a draw uses are compared with what WebGL was last given, and
// only what changed is uploaded again. The draws themselves go to WebGL
// together, in one call, before anything else does (a changed upload, a
// state change, the flush): the mesh's 60 line strips then cost one call
// from wasm into JavaScript, not 60. New index lists, and vertices beyond
// those WebGL has, go up just before them: the mesh's first frame, which
// meets its 60 lists and its rows of vertices one draw at a time, makes one
// upload of each, not 60 and 30.
// Depends on: webgl.js (the tw_gl_* calls), gl_state.h and gl_arrays.cpp
// (the client arrays), gl_matrices.h.
#include <GL/gl.h>

#include <cstring>

#include "platform/backends/web/gl_context.h"
#include "platform/backends/web/gl_matrices.h"
#include "platform/backends/web/gl_state.h"

extern "C" {
int tw_gl_available(int id);
int tw_gl_make_current(int id);
void tw_gl_frame_end();
void tw_gl_enable(GLenum cap);
void tw_gl_cull_face(GLenum mode);
void tw_gl_clear_color(float r, float g, float b, float a);
void tw_gl_clear(GLbitfield mask);
void tw_gl_viewport(int x, int y, int width, int height);
void tw_gl_flush();
void tw_gl_uniforms(const float* mvp, float r, float g, float b, float a);
void tw_gl_draws(const int* draws, int n, int size, int stride);
void tw_gl_vertices(const void* data, int bytes);
void tw_gl_indices(int offset, const void* data, int bytes, const void* all, int allBytes);
}

namespace tolvane::platform::web {

void Submit(GlContext& c) {
  if (c.indicesPending) {
    c.indicesPending = false;
    tw_gl_indices(0, nullptr, 0, c.elementBuffer.data(), static_cast<int>(c.elementBuffer.size() * sizeof(GLuint)));
  }
  if (c.verticesPending) {
    c.verticesPending = false;
    tw_gl_vertices(c.vertexCopy.data(), static_cast<int>(c.vertexCopy.size()));
  }
  if (c.queued == 0) return;
  tw_gl_draws(c.queue, c.queued, c.queuedSize, c.queuedStride);
  c.queued = 0;
}

namespace {

// The program makes one context; a second window with WebGL gets none.
GlContext* gContext = nullptr;
bool gCurrent = false;

GlContext* Current() { return gCurrent && gContext->alive ? gContext : nullptr; }

// The current context with its queued draws submitted, for a call that
// reaches WebGL; nullptr with none current.
GlContext* Submitted() {
  GlContext* c = Current();
  if (c != nullptr) Submit(*c);
  return c;
}

// WebGL's copy of the matrix and colour is sent again only when they have
// changed: the camera is set up anew every frame, to the same matrix.
void PlaceUniforms(GlContext& c) {
  if (c.mvpStale) {
    Multiply(c.mvp, c.projection, c.modelView);
    c.mvpStale = false;
    c.uniformsStale = true;
  }
  if (!c.uniformsStale) return;
  c.uniformsStale = false;
  if (c.uniformsSent && std::memcmp(c.sentMvp, c.mvp, sizeof c.mvp) == 0 &&
      std::memcmp(c.sentColor, c.color, sizeof c.color) == 0) {
    return;
  }
  Submit(c);
  tw_gl_uniforms(c.mvp, c.color[0], c.color[1], c.color[2], c.color[3]);
  std::memcpy(c.sentMvp, c.mvp, sizeof c.mvp);
  std::memcpy(c.sentColor, c.color, sizeof c.color);
  c.uniformsSent = true;
}

}  // namespace

GlContext* CreateGlContext(int windowId) {
  if (gContext != nullptr || tw_gl_available(windowId) == 0) return nullptr;
  gContext = new GlContext(windowId);
  return gContext;
}

bool MakeGlContextCurrent(GlContext* context) {
  if (GlContext* c = Current()) Submit(*c);
  if (context == nullptr) {
    gCurrent = false;
    tw_gl_make_current(0);
    return true;
  }
  if (context != gContext || !context->alive || tw_gl_make_current(context->window) == 0) return false;
  gCurrent = true;
  context->uniformsStale = true;
  context->uniformsSent = false;
  return true;
}

void DeleteGlContext(GlContext* context) {
  if (context == nullptr || context != gContext) return;
  if (GlContext* c = Current()) Submit(*c);
  if (gCurrent) tw_gl_make_current(0);
  gCurrent = false;
  delete gContext;
  gContext = nullptr;
}

void ForgetGlWindow(int windowId) {
  if (gContext == nullptr || gContext->window != windowId) return;
  if (GlContext* c = Current()) Submit(*c);
  gContext->alive = false;
  if (gCurrent) tw_gl_make_current(0);
}

void EndGlFrame() {
  if (Submitted() != nullptr) tw_gl_frame_end();
}

float* CurrentMatrix() {
  GlContext* c = Current();
  if (c == nullptr) return nullptr;
  return c->matrixMode == GL_PROJECTION ? c->projection : c->modelView;
}

void MatrixChanged() {
  if (GlContext* c = Current()) c->mvpStale = true;
}

}  // namespace tolvane::platform::web

using tolvane::platform::web::Current;
using tolvane::platform::web::GlContext;
using tolvane::platform::web::Submitted;

extern "C" {

void glEnable(GLenum cap) {
  if (Submitted() == nullptr) return;
  // GL_COLOR_MATERIAL has nothing to change where nothing is lit.
  if (cap == GL_DEPTH_TEST || cap == GL_CULL_FACE) tw_gl_enable(cap);
}

void glEnableClientState(GLenum array) {
  GlContext* c = Current();
  if (c != nullptr && array == GL_VERTEX_ARRAY) c->vertexArray = true;
}

void glCullFace(GLenum mode) {
  if (Submitted() != nullptr) tw_gl_cull_face(mode);
}

void glShadeModel(GLenum) {}
void glLightModeli(GLenum, GLint) {}

void glClearColor(GLclampf red, GLclampf green, GLclampf blue, GLclampf alpha) {
  if (Submitted() != nullptr) tw_gl_clear_color(red, green, blue, alpha);
}

void glClear(GLbitfield mask) {
  if (Submitted() != nullptr) tw_gl_clear(mask);
}

void glColor3f(GLfloat red, GLfloat green, GLfloat blue) {
  if (GlContext* c = Current()) {
    c->color[0] = red;
    c->color[1] = green;
    c->color[2] = blue;
    c->color[3] = 1.0f;
    c->uniformsStale = true;
  }
}

void glViewport(GLint x, GLint y, GLsizei width, GLsizei height) {
  if (width >= 0 && height >= 0 && Submitted() != nullptr) tw_gl_viewport(x, y, width, height);
}

void glMatrixMode(GLenum mode) {
  GlContext* c = Current();
  if (c != nullptr && (mode == GL_MODELVIEW || mode == GL_PROJECTION)) c->matrixMode = mode;
}

void glLoadIdentity() {
  if (float* m = tolvane::platform::web::CurrentMatrix()) {
    tolvane::platform::web::Identity(m);
    tolvane::platform::web::MatrixChanged();
  }
}

void glVertexPointer(GLint size, GLenum type, GLsizei stride, const GLvoid* pointer) {
  GlContext* c = Current();
  if (c == nullptr || size < 2 || size > 4 || stride < 0 || type != GL_FLOAT) return;
  c->size = size;
  c->stride = stride;
  c->vertices = pointer;
}

void glDrawElements(GLenum mode, GLsizei count, GLenum type, const GLvoid* indices) {
  GlContext* c = Current();
  if (c == nullptr || mode > GL_TRIANGLE_FAN || type != GL_UNSIGNED_INT || count <= 0) return;
  if (!c->vertexArray || c->vertices == nullptr || indices == nullptr) return;
  using namespace tolvane::platform::web;
  PlaceUniforms(*c);
  const IndexList& list = PlaceIndices(*c, static_cast<const GLuint*>(indices), count);
  PlaceVertices(*c, list);
  if (c->queued == GlContext::MaxQueued || (c->queued > 0 && (c->queuedSize != c->size || c->queuedStride != c->stride))) {
    Submit(*c);
  }
  int* draw = c->queue + 3 * c->queued++;
  draw[0] = static_cast<int>(mode);
  draw[1] = count;
  draw[2] = list.offset;
  c->queuedSize = c->size;
  c->queuedStride = c->stride;
}

void glFlush() {
  if (Submitted() != nullptr) tw_gl_flush();
}

}  // extern "C"
