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
// only what changed is uploaded again.
// Depends on: webgl.js (the tw_gl_* calls), gl_matrices.h.
#include <GL/gl.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/backends/web/gl_context.h"
#include "platform/backends/web/gl_matrices.h"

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
void tw_gl_vertices(const void* data, int bytes);
void tw_gl_indices(int offset, const void* data, int bytes, const void* all, int allBytes);
void tw_gl_draw(GLenum mode, int count, int offset, int size, int stride);
}

namespace tolvane::platform::web {

namespace {

// Whether the `bytes` at `a` and `b` are equal, eight at a time.
bool Equal(const void* a, const void* b, std::size_t bytes) {
  const auto* p = static_cast<const unsigned char*>(a);
  const auto* q = static_cast<const unsigned char*>(b);
  std::size_t i = 0;
  for (; i + 8 <= bytes; i += 8) {
    std::uint64_t x, y;
    std::memcpy(&x, p + i, 8);
    std::memcpy(&y, q + i, 8);
    if (x != y) return false;
  }
  for (; i < bytes; ++i) {
    if (p[i] != q[i]) return false;
  }
  return true;
}

// One index list as WebGL has it: where it sits in the element buffer, a
// copy of what was uploaded, and the range of vertices it uses.
struct IndexList {
  const GLuint* pointer = nullptr;
  int count = 0;
  int offset = 0;  // bytes into the element buffer
  GLuint lowest = 0, highest = 0;
  // The vertices from `lowest` to `highest` are few more than the list
  // uses: compared in one run, not one by one.
  bool dense = false;
  std::vector<GLuint> copy;

  void Measure() {
    lowest = highest = copy.empty() ? 0 : copy[0];
    for (GLuint index : copy) {
      if (index < lowest) lowest = index;
      if (index > highest) highest = index;
    }
    dense = static_cast<std::size_t>(highest - lowest) < 2 * copy.size();
  }
};

}  // namespace

struct GlContext {
  int window = 0;
  bool alive = true;  // false once its window is gone
  GLenum matrixMode = GL_MODELVIEW;
  float modelView[16], projection[16], mvp[16];
  bool mvpStale = true;
  bool uniformsStale = true;
  bool uniformsSent = false;  // sentMvp and sentColor are what WebGL has
  float sentMvp[16];
  float sentColor[4] = {};
  float color[4] = {1, 1, 1, 1};
  bool vertexArray = false;
  GLint size = 4;
  GLsizei stride = 0;
  const void* vertices = nullptr;
  // The vertex bytes last uploaded, from the array at `uploaded`.
  const void* uploaded = nullptr;
  int uploadedStride = 0;
  std::vector<std::uint8_t> vertexCopy;
  std::vector<IndexList> indexLists;
  std::vector<GLuint> elementBuffer;  // every index list, as uploaded
  std::size_t lastList = 0;

  explicit GlContext(int id) : window(id) {
    Identity(modelView);
    Identity(projection);
    Identity(mvp);
  }
};

namespace {

// The program makes one context; a second window with WebGL gets none.
GlContext* gContext = nullptr;
bool gCurrent = false;

GlContext* Current() { return gCurrent && gContext->alive ? gContext : nullptr; }

// The list's place in the element buffer, uploaded anew where its contents
// changed since.
IndexList& PlaceIndices(GlContext& c, const GLuint* indices, int count) {
  const std::size_t bytes = static_cast<std::size_t>(count) * sizeof(GLuint);
  // The program draws the same lists in the same order every frame: the
  // one after the last is the likely one.
  for (std::size_t k = 0; k < c.indexLists.size(); ++k) {
    const std::size_t at = (c.lastList + k) % c.indexLists.size();
    IndexList& list = c.indexLists[at];
    if (list.pointer != indices || list.count != count) continue;
    c.lastList = at;
    if (!Equal(list.copy.data(), indices, bytes)) {
      std::memcpy(list.copy.data(), indices, bytes);
      list.Measure();
      GLuint* placed = c.elementBuffer.data() + list.offset / sizeof(GLuint);
      std::memcpy(placed, indices, bytes);
      tw_gl_indices(list.offset, placed, static_cast<int>(bytes), c.elementBuffer.data(),
                    static_cast<int>(c.elementBuffer.size() * sizeof(GLuint)));
    }
    return list;
  }
  IndexList made;
  made.pointer = indices;
  made.count = count;
  made.offset = static_cast<int>(c.elementBuffer.size() * sizeof(GLuint));
  made.copy.assign(indices, indices + count);
  made.Measure();
  c.elementBuffer.insert(c.elementBuffer.end(), indices, indices + count);
  c.indexLists.push_back(std::move(made));
  c.lastList = c.indexLists.size() - 1;
  tw_gl_indices(0, nullptr, 0, c.elementBuffer.data(), static_cast<int>(c.elementBuffer.size() * sizeof(GLuint)));
  return c.indexLists.back();
}

// Makes WebGL's vertex buffer hold the client array's vertices up to the
// list's highest; the copy of the last upload says whether the vertices
// this draw uses have changed since.
void PlaceVertices(GlContext& c, const IndexList& list) {
  const std::size_t vertexBytes = static_cast<std::size_t>(c.size) * sizeof(float);
  const std::size_t stride = c.stride != 0 ? static_cast<std::size_t>(c.stride) : vertexBytes;
  std::size_t bytes = list.highest * stride + vertexBytes;
  const auto* array = static_cast<const std::uint8_t*>(c.vertices);
  const bool sameArray = c.uploaded == c.vertices && c.uploadedStride == static_cast<int>(stride);
  bool same = sameArray && c.vertexCopy.size() >= bytes;
  if (same && list.dense) {
    const std::size_t from = list.lowest * stride;
    same = Equal(array + from, c.vertexCopy.data() + from, bytes - from);
  } else {
    for (int i = 0; same && i < list.count; ++i) {
      const std::size_t at = list.copy[i] * stride;
      same = Equal(array + at, c.vertexCopy.data() + at, vertexBytes);
    }
  }
  if (same) return;
  // The whole part of the array that draws from it have used: the next
  // draw of the frame then finds its vertices there too.
  if (sameArray && c.vertexCopy.size() > bytes) bytes = c.vertexCopy.size();
  c.vertexCopy.assign(array, array + bytes);
  c.uploaded = c.vertices;
  c.uploadedStride = static_cast<int>(stride);
  tw_gl_vertices(c.vertexCopy.data(), static_cast<int>(bytes));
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
  if (gCurrent) tw_gl_make_current(0);
  gCurrent = false;
  delete gContext;
  gContext = nullptr;
}

void ForgetGlWindow(int windowId) {
  if (gContext == nullptr || gContext->window != windowId) return;
  gContext->alive = false;
  if (gCurrent) tw_gl_make_current(0);
}

void EndGlFrame() {
  if (Current() != nullptr) tw_gl_frame_end();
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

extern "C" {

void glEnable(GLenum cap) {
  if (Current() == nullptr) return;
  // GL_COLOR_MATERIAL has nothing to change where nothing is lit.
  if (cap == GL_DEPTH_TEST || cap == GL_CULL_FACE) tw_gl_enable(cap);
}

void glEnableClientState(GLenum array) {
  GlContext* c = Current();
  if (c != nullptr && array == GL_VERTEX_ARRAY) c->vertexArray = true;
}

void glCullFace(GLenum mode) {
  if (Current() != nullptr) tw_gl_cull_face(mode);
}

void glShadeModel(GLenum) {}
void glLightModeli(GLenum, GLint) {}

void glClearColor(GLclampf red, GLclampf green, GLclampf blue, GLclampf alpha) {
  if (Current() != nullptr) tw_gl_clear_color(red, green, blue, alpha);
}

void glClear(GLbitfield mask) {
  if (Current() != nullptr) tw_gl_clear(mask);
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
  if (Current() != nullptr && width >= 0 && height >= 0) tw_gl_viewport(x, y, width, height);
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
  tw_gl_draw(mode, count, list.offset, c->size, c->stride);
}

void glFlush() {
  if (Current() != nullptr) tw_gl_flush();
}

}  // extern "C"
