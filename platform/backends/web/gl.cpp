// OpenGL 1.1 and GLU as the programs call them, over WebGL.
//
// The part of the fixed-function pipeline the program uses: the enable
// flags, the clear colour and clear, the viewport, the model-view and
// projection matrices (one of each, no stacks) with gluPerspective and
// gluLookAt, one current colour, the client vertex array (floats) and
// glDrawElements with 8-, 16- or 32-bit indices, and glFlush. Lighting,
// shading and culling state is kept, and culling is passed on, but
// nothing the program draws (points and lines, unlit) depends on it.
//
// The matrices are formed as the desktop's Mesa and GLU form them: GLU's
// arithmetic, Mesa's single-precision products, and the model-view-
// projection product that Mesa's vertex program uses, so a vertex lands on
// the same pixel. The client arrays are read at each draw, as GL reads
// them; what reaches WebGL is uploaded again only when it has changed.
#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/backends/web/gl_context.h"

extern "C" {
int tw_gl_available(int id);
int tw_gl_make_current(int id);
void tw_gl_enable(GLenum cap, int on);
void tw_gl_cull_face(GLenum mode);
void tw_gl_clear_color(float r, float g, float b, float a);
void tw_gl_clear(GLbitfield mask);
void tw_gl_viewport(int x, int y, int width, int height);
void tw_gl_flush();
void tw_gl_uniforms(const float* mvp, float r, float g, float b, float a);
void tw_gl_vertices(const void* data, int bytes);
void tw_gl_indices(int offset, const void* data, int bytes, const void* all, int allBytes);
void tw_gl_draw(GLenum mode, int count, GLenum type, int offset, int size, int stride);
}

namespace tolvane::platform::web {

namespace {

using Matrix = float[16];  // column-major, as GL keeps it

void Identity(float* m) {
  for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

// product = a * b, in single precision, term by term in GL's order.
void Multiply(float* product, const float* a, const float* b) {
  float result[16];
  for (int i = 0; i < 4; ++i) {
    const float ai0 = a[i], ai1 = a[4 + i], ai2 = a[8 + i], ai3 = a[12 + i];
    for (int j = 0; j < 4; ++j) {
      result[4 * j + i] = ai0 * b[4 * j] + ai1 * b[4 * j + 1] + ai2 * b[4 * j + 2] + ai3 * b[4 * j + 3];
    }
  }
  std::memcpy(product, result, sizeof result);
}

// One index list as WebGL has it: where it sits in the element buffer and a
// copy of what was uploaded.
struct IndexList {
  const void* pointer = nullptr;
  GLenum type = 0;
  int count = 0;
  int offset = 0;
  std::vector<std::uint8_t> copy;
};

}  // namespace

struct GlContext {
  int window = 0;
  bool alive = true;  // false once its window is gone
  GLenum error = GL_NO_ERROR;
  GLenum matrixMode = GL_MODELVIEW;
  Matrix modelView, projection, mvp;
  bool mvpStale = true;
  bool uniformsStale = true;
  bool uniformsSent = false;  // sentMvp and sentColor are what WebGL has
  Matrix sentMvp;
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
  std::vector<std::uint8_t> elementBuffer;  // every index list, as uploaded
  std::size_t lastList = 0;

  explicit GlContext(int id) : window(id) {
    Identity(modelView);
    Identity(projection);
    Identity(mvp);
  }

  float* Current() { return matrixMode == GL_PROJECTION ? projection : modelView; }
  void Changed() { mvpStale = true; }
  void Fail(GLenum code) {
    if (error == GL_NO_ERROR) error = code;
  }
};

namespace {

GlContext* gCurrent = nullptr;
std::vector<GlContext*> gContexts;

GlContext* Current() { return gCurrent != nullptr && gCurrent->alive ? gCurrent : nullptr; }

int IndexSize(GLenum type) {
  switch (type) {
    case GL_UNSIGNED_BYTE:
      return 1;
    case GL_UNSIGNED_SHORT:
      return 2;
    case GL_UNSIGNED_INT:
      return 4;
    default:
      return 0;
  }
}

std::uint32_t IndexAt(const void* indices, GLenum type, int i) {
  switch (type) {
    case GL_UNSIGNED_BYTE:
      return static_cast<const std::uint8_t*>(indices)[i];
    case GL_UNSIGNED_SHORT:
      return static_cast<const std::uint16_t*>(indices)[i];
    default:
      return static_cast<const std::uint32_t*>(indices)[i];
  }
}

// The element buffer's offset of the index list, uploaded anew if its
// contents changed since.
int PlaceIndices(GlContext& c, const void* indices, GLenum type, int count) {
  const int bytes = count * IndexSize(type);
  IndexList* list = nullptr;
  // The program draws the same lists in the same order every frame: the
  // one after the last is the likely one.
  for (std::size_t k = 0; k < c.indexLists.size(); ++k) {
    IndexList& candidate = c.indexLists[(c.lastList + k) % c.indexLists.size()];
    if (candidate.pointer == indices && candidate.type == type && candidate.count == count) {
      list = &candidate;
      c.lastList = (c.lastList + k) % c.indexLists.size();
      break;
    }
  }
  if (list == nullptr) {
    IndexList made;
    made.pointer = indices;
    made.type = type;
    made.count = count;
    // Each list starts at a multiple of 4 bytes, as WebGL wants offsets
    // aligned to the index size.
    made.offset = static_cast<int>((c.elementBuffer.size() + 3) & ~std::size_t{3});
    made.copy.assign(static_cast<const std::uint8_t*>(indices), static_cast<const std::uint8_t*>(indices) + bytes);
    c.elementBuffer.resize(static_cast<std::size_t>(made.offset + bytes));
    std::memcpy(c.elementBuffer.data() + made.offset, indices, static_cast<std::size_t>(bytes));
    c.indexLists.push_back(std::move(made));
    c.lastList = c.indexLists.size() - 1;
    tw_gl_indices(0, nullptr, 0, c.elementBuffer.data(), static_cast<int>(c.elementBuffer.size()));
    return c.indexLists.back().offset;
  }
  if (std::memcmp(list->copy.data(), indices, static_cast<std::size_t>(bytes)) != 0) {
    std::memcpy(list->copy.data(), indices, static_cast<std::size_t>(bytes));
    std::memcpy(c.elementBuffer.data() + list->offset, indices, static_cast<std::size_t>(bytes));
    tw_gl_indices(list->offset, indices, bytes, c.elementBuffer.data(), static_cast<int>(c.elementBuffer.size()));
  }
  return list->offset;
}

// Makes WebGL's vertex buffer hold the client array's vertices 0 to
// `highest`; the copy of the last upload says whether the vertices this draw
// uses have changed since.
void PlaceVertices(GlContext& c, const void* indices, GLenum type, int count, std::uint32_t highest) {
  const int vertexBytes = c.size * static_cast<int>(sizeof(float));
  const int stride = c.stride != 0 ? c.stride : vertexBytes;
  std::size_t bytes = static_cast<std::size_t>(highest) * static_cast<std::size_t>(stride) + vertexBytes;
  const auto* array = static_cast<const std::uint8_t*>(c.vertices);
  const bool sameArray = c.uploaded == c.vertices && c.uploadedStride == stride;
  bool same = sameArray && c.vertexCopy.size() >= bytes;
  for (int i = 0; same && i < count; ++i) {
    const std::size_t at = static_cast<std::size_t>(IndexAt(indices, type, i)) * static_cast<std::size_t>(stride);
    same = std::memcmp(array + at, c.vertexCopy.data() + at, static_cast<std::size_t>(vertexBytes)) == 0;
  }
  if (same) return;
  // The whole part of the array that draws from it have used: the next
  // draw of the frame then finds its vertices there too.
  if (sameArray && c.vertexCopy.size() > bytes) bytes = c.vertexCopy.size();
  c.vertexCopy.assign(array, array + bytes);
  c.uploaded = c.vertices;
  c.uploadedStride = stride;
  tw_gl_vertices(c.vertexCopy.data(), static_cast<int>(bytes));
}

}  // namespace

GlContext* CreateGlContext(int windowId) {
  if (tw_gl_available(windowId) == 0) return nullptr;
  for (GlContext* context : gContexts) {
    if (context->window == windowId && context->alive) return nullptr;  // one WebGL per canvas
  }
  auto* context = new GlContext(windowId);
  gContexts.push_back(context);
  return context;
}

bool MakeGlContextCurrent(GlContext* context) {
  if (context == nullptr) {
    gCurrent = nullptr;
    tw_gl_make_current(0);
    return true;
  }
  if (!context->alive || tw_gl_make_current(context->window) == 0) return false;
  gCurrent = context;
  context->uniformsStale = true;
  context->uniformsSent = false;
  return true;
}

void DeleteGlContext(GlContext* context) {
  for (std::size_t i = 0; i < gContexts.size(); ++i) {
    if (gContexts[i] == context) {
      gContexts.erase(gContexts.begin() + static_cast<std::ptrdiff_t>(i));
      if (gCurrent == context) {
        gCurrent = nullptr;
        tw_gl_make_current(0);
      }
      delete context;
      return;
    }
  }
}

void ForgetGlWindow(int windowId) {
  for (GlContext* context : gContexts) {
    if (context->window == windowId) context->alive = false;
  }
  if (gCurrent != nullptr && !gCurrent->alive) tw_gl_make_current(0);
}

}  // namespace tolvane::platform::web

using tolvane::platform::web::Current;
using tolvane::platform::web::GlContext;
using tolvane::platform::web::IndexAt;
using tolvane::platform::web::IndexSize;

namespace {

void Enable(GLenum cap, bool on) {
  GlContext* c = Current();
  if (c == nullptr) return;
  switch (cap) {
    case GL_DEPTH_TEST:
    case GL_CULL_FACE:
      tw_gl_enable(cap, on ? 1 : 0);
      break;
    case GL_COLOR_MATERIAL:
    case GL_LIGHTING:
    case GL_NORMALIZE:
      break;  // no lighting is drawn; the flags have nothing to change
    default:
      c->Fail(GL_INVALID_ENUM);
      break;
  }
}

void Multiply(const float* m) {
  GlContext* c = Current();
  if (c == nullptr) return;
  tolvane::platform::web::Multiply(c->Current(), c->Current(), m);
  c->Changed();
}

void MultiplyDouble(const double* m) {
  float f[16];
  for (int i = 0; i < 16; ++i) f[i] = static_cast<float>(m[i]);
  Multiply(f);
}

}  // namespace

extern "C" {

void glEnable(GLenum cap) { Enable(cap, true); }
void glDisable(GLenum cap) { Enable(cap, false); }

void glEnableClientState(GLenum array) {
  if (GlContext* c = Current()) {
    if (array == GL_VERTEX_ARRAY) c->vertexArray = true;
    else c->Fail(GL_INVALID_ENUM);
  }
}

void glDisableClientState(GLenum array) {
  if (GlContext* c = Current()) {
    if (array == GL_VERTEX_ARRAY) c->vertexArray = false;
    else c->Fail(GL_INVALID_ENUM);
  }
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

void glColor4f(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha) {
  if (GlContext* c = Current()) {
    c->color[0] = red;
    c->color[1] = green;
    c->color[2] = blue;
    c->color[3] = alpha;
    c->uniformsStale = true;
  }
}

void glColor3f(GLfloat red, GLfloat green, GLfloat blue) { glColor4f(red, green, blue, 1.0f); }

void glViewport(GLint x, GLint y, GLsizei width, GLsizei height) {
  GlContext* c = Current();
  if (c == nullptr) return;
  if (width < 0 || height < 0) {
    c->Fail(GL_INVALID_VALUE);
    return;
  }
  tw_gl_viewport(x, y, width, height);
}

void glMatrixMode(GLenum mode) {
  GlContext* c = Current();
  if (c == nullptr) return;
  if (mode == GL_MODELVIEW || mode == GL_PROJECTION) c->matrixMode = mode;
  else c->Fail(GL_INVALID_ENUM);
}

void glLoadIdentity() {
  if (GlContext* c = Current()) {
    tolvane::platform::web::Identity(c->Current());
    c->Changed();
  }
}

void glMultMatrixf(const GLfloat* m) { Multiply(m); }
void glMultMatrixd(const GLdouble* m) { MultiplyDouble(m); }

void glTranslatef(GLfloat x, GLfloat y, GLfloat z) {
  GlContext* c = Current();
  if (c == nullptr) return;
  float* m = c->Current();
  m[12] = m[0] * x + m[4] * y + m[8] * z + m[12];
  m[13] = m[1] * x + m[5] * y + m[9] * z + m[13];
  m[14] = m[2] * x + m[6] * y + m[10] * z + m[14];
  m[15] = m[3] * x + m[7] * y + m[11] * z + m[15];
  c->Changed();
}

void glTranslated(GLdouble x, GLdouble y, GLdouble z) {
  glTranslatef(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
}

void glVertexPointer(GLint size, GLenum type, GLsizei stride, const GLvoid* pointer) {
  GlContext* c = Current();
  if (c == nullptr) return;
  if (size < 2 || size > 4 || stride < 0) {
    c->Fail(GL_INVALID_VALUE);
    return;
  }
  if (type != GL_FLOAT) {
    c->Fail(GL_INVALID_ENUM);
    return;
  }
  c->size = size;
  c->stride = stride;
  c->vertices = pointer;
}

void glDrawElements(GLenum mode, GLsizei count, GLenum type, const GLvoid* indices) {
  GlContext* c = Current();
  if (c == nullptr) return;
  if (mode > GL_TRIANGLE_FAN || IndexSize(type) == 0) {
    c->Fail(GL_INVALID_ENUM);
    return;
  }
  if (count < 0) {
    c->Fail(GL_INVALID_VALUE);
    return;
  }
  if (count == 0 || !c->vertexArray || c->vertices == nullptr || indices == nullptr) return;
  std::uint32_t highest = 0;
  for (int i = 0; i < count; ++i) {
    const std::uint32_t index = IndexAt(indices, type, i);
    if (index > highest) highest = index;
  }
  using namespace tolvane::platform::web;
  if (c->mvpStale) {
    Multiply(c->mvp, c->projection, c->modelView);
    c->mvpStale = false;
    c->uniformsStale = true;
  }
  // WebGL's copy of the matrix and colour is sent again only when they
  // have changed: the camera is set up anew every frame, to the same matrix.
  if (c->uniformsStale) {
    if (!c->uniformsSent || std::memcmp(c->sentMvp, c->mvp, sizeof c->mvp) != 0 ||
        std::memcmp(c->sentColor, c->color, sizeof c->color) != 0) {
      tw_gl_uniforms(c->mvp, c->color[0], c->color[1], c->color[2], c->color[3]);
      std::memcpy(c->sentMvp, c->mvp, sizeof c->mvp);
      std::memcpy(c->sentColor, c->color, sizeof c->color);
      c->uniformsSent = true;
    }
    c->uniformsStale = false;
  }
  const int offset = PlaceIndices(*c, indices, type, count);
  PlaceVertices(*c, indices, type, count, highest);
  tw_gl_draw(mode, count, type, offset, c->size, c->stride);
}

void glFlush() {
  if (Current() != nullptr) tw_gl_flush();
}

void glFinish() { glFlush(); }

GLenum glGetError() {
  GlContext* c = Current();
  if (c == nullptr) return GL_NO_ERROR;
  const GLenum error = c->error;
  c->error = GL_NO_ERROR;
  return error;
}

// GLU, as its reference implementation computes them.

void gluPerspective(GLdouble fovy, GLdouble aspect, GLdouble zNear, GLdouble zFar) {
  const double radians = fovy / 2 * M_PI / 180;
  const double deltaZ = zFar - zNear;
  const double sine = std::sin(radians);
  if (deltaZ == 0 || sine == 0 || aspect == 0) return;
  const double cotangent = std::cos(radians) / sine;
  double m[16] = {};
  m[0] = cotangent / aspect;
  m[5] = cotangent;
  m[10] = -(zFar + zNear) / deltaZ;
  m[11] = -1;
  m[14] = -2 * zNear * zFar / deltaZ;
  m[15] = 0;
  glMultMatrixd(m);
}

namespace {

void Normalize(float v[3]) {
  const float r = static_cast<float>(std::sqrt(static_cast<double>(v[0] * v[0] + v[1] * v[1] + v[2] * v[2])));
  if (r == 0.0f) return;
  v[0] /= r;
  v[1] /= r;
  v[2] /= r;
}

void Cross(const float a[3], const float b[3], float out[3]) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

}  // namespace

void gluLookAt(GLdouble eyeX, GLdouble eyeY, GLdouble eyeZ, GLdouble centerX, GLdouble centerY, GLdouble centerZ,
               GLdouble upX, GLdouble upY, GLdouble upZ) {
  float forward[3] = {static_cast<float>(centerX - eyeX), static_cast<float>(centerY - eyeY),
                      static_cast<float>(centerZ - eyeZ)};
  float up[3] = {static_cast<float>(upX), static_cast<float>(upY), static_cast<float>(upZ)};
  float side[3];
  Normalize(forward);
  Cross(forward, up, side);
  Normalize(side);
  Cross(side, forward, up);
  float m[16];
  tolvane::platform::web::Identity(m);
  m[0] = side[0];
  m[4] = side[1];
  m[8] = side[2];
  m[1] = up[0];
  m[5] = up[1];
  m[9] = up[2];
  m[2] = -forward[0];
  m[6] = -forward[1];
  m[10] = -forward[2];
  glMultMatrixf(m);
  glTranslated(-eyeX, -eyeY, -eyeZ);
}

}  // extern "C"
