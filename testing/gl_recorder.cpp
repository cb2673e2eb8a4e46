// The recording definitions of the program's OpenGL 1.1 and GLU calls.
//
// <GL/gl.h> and <GL/glu.h> declare every function defined below, so a
// definition whose signature drifts from the real one does not compile.
#include "testing/gl_recorder.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>

namespace tolvane::test::gl {
namespace {

// Filled from the front: slots below gCount hold the calls in the order they were made, and
// anything above is stale. Clear only resets the counters, so a slot is reused as it stands and
// Fill has to set every field of it.
Call gCalls[kCapacity];
std::size_t gCount = 0;
std::size_t gDropped = 0;
Listener gListener = nullptr;
void* gListenerContext = nullptr;

// The client vertex array as glVertexPointer set it, and the pool that
// keeps what each glDrawElements read from it at the time of the call.
struct VertexArray {
  // Kept across Clear, as client state in OpenGL outlives any one frame: a pointer set before a
  // Clear still serves the draws after it.
  GLint size = 0;
  GLenum type = 0;
  GLsizei stride = 0;
  const GLvoid* pointer = nullptr;
} gVertexArray;
// Handed out from the front, one run of floats per draw; Call::drawn points straight into it.
float gDrawn[kDrawnCapacity];
// Where a call that does not fit into the buffer is built, for the listener.
Call gOverflow;
std::size_t gDrawnUsed = 0;

// These helpers fill Arg by position: kind, integer, real, pointer. Reordering its fields would
// put values in the wrong member.
Arg EnumArg(GLenum value) { return {ArgKind::Enum, value}; }
Arg BitsArg(GLbitfield value) { return {ArgKind::Bits, value}; }
Arg IntArg(GLint value) { return {ArgKind::Int, value}; }
Arg FloatArg(GLfloat value) { return {ArgKind::Float, 0, value}; }  // widening is exact
Arg DoubleArg(GLdouble value) { return {ArgKind::Double, 0, value}; }
Arg PointerArg(const GLvoid* value) { return {ArgKind::Pointer, 0, 0.0, value}; }

// Writes the call into the next free slot: no allocation.
template <class... Args>
Call* Fill(const char* name, Args... args) {
  // Keeps the argument writes below inside args. gluLookAt sets the lower bound with its nine
  // arguments.
  static_assert(sizeof...(Args) <= Call::kMaxArgs, "too many arguments for a Call");
  Call* call = &gOverflow;
  if (gCount < kCapacity) {
    call = &gCalls[gCount++];
  } else {
    // With the buffer full the call is only counted and built in gOverflow, which the next such
    // call overwrites. A listener that wants to keep it must copy it.
    ++gDropped;
  }
  call->name = name;
  call->argCount = static_cast<int>(sizeof...(Args));
  int i = 0;
  ((call->args[i++] = args), ...);
  // The slot may still hold a longer call from before a Clear: glFlush landing where glViewport
  // was must lose four old arguments.
  for (; i < Call::kMaxArgs; ++i) call->args[i] = Arg();
  call->drawn = nullptr;
  call->drawnFloats = 0;
  return call;
}

// Runs the listener inside the GL call itself, before control returns to the program.
void Notify(const Call& call) {
  if (gListener != nullptr) gListener(call, gListenerContext);
}

template <class... Args>
void Record(const char* name, Args... args) {
  Notify(*Fill(name, args...));
}

// Copies the coordinates of the vertices that `count` indices of `type`
// select from the current float vertex array into the pool.
void KeepDrawnVertices(Call* call, GLsizei count, GLenum type, const GLvoid* indices) {
  const VertexArray& array = gVertexArray;
  // A draw that fails one of these tests stays recorded with its arguments, but with drawn null
  // and drawnFloats 0. An overflow call takes no pool space because it is not kept.
  if (call == &gOverflow || array.pointer == nullptr || array.type != GL_FLOAT || type != GL_UNSIGNED_INT || indices == nullptr ||
      count <= 0 || array.size <= 0) {
    return;
  }
  // Both factors are widened first, so the product is not formed in int.
  const std::size_t floats = static_cast<std::size_t>(count) * static_cast<std::size_t>(array.size);
  // gDrawnUsed never exceeds kDrawnCapacity, so the subtraction cannot wrap. A draw that does not
  // fit is left out whole, never cut short, and a smaller one after it may still fit.
  if (floats > kDrawnCapacity - gDrawnUsed) return;
  // Stride 0 means tightly packed in OpenGL: three floats per vertex give 12 bytes, so index 30
  // reads at byte 360.
  const std::size_t stride =
      array.stride != 0 ? static_cast<std::size_t>(array.stride) : static_cast<std::size_t>(array.size) * sizeof(GLfloat);
  const auto* base = static_cast<const unsigned char*>(array.pointer);
  const auto* index = static_cast<const GLuint*>(indices);
  float* out = &gDrawn[gDrawnUsed];
  for (GLsizei i = 0; i < count; ++i) {
    // The stride counts bytes, hence the byte pointer. OpenGL is not told the array's length, so
    // every index must lie within what the caller supplied.
    const auto* vertex = reinterpret_cast<const GLfloat*>(base + index[i] * stride);
    for (GLint c = 0; c < array.size; ++c) *out++ = vertex[c];
  }
  call->drawn = &gDrawn[gDrawnUsed];
  call->drawnFloats = static_cast<int>(floats);
  gDrawnUsed += floats;
}

// Tests the range before the kind, so a bad index is reported as a missing argument. ADD_FAILURE
// is not fatal: the test goes on with the accessor's fallback value.
bool CheckArg(const Call& call, int index, bool kindFits, const char* wanted) {
  if (index < 0 || index >= call.argCount) {
    ADD_FAILURE() << call.name << " has no argument " << index;
    return false;
  }
  if (!kindFits) {
    ADD_FAILURE() << "argument " << index << " of " << call.name << " is not " << wanted;
    return false;
  }
  return true;
}

}  // namespace

std::int64_t Call::Int(int index) const {
  // The range test must come first; it keeps args from being read out of bounds.
  const bool fits = index >= 0 && index < argCount &&
                    (args[index].kind == ArgKind::Enum || args[index].kind == ArgKind::Bits ||
                     args[index].kind == ArgKind::Int);
  return CheckArg(*this, index, fits, "an integer") ? args[index].integer : 0;
}

// A float argument comes back widened: 0.1f reads as 0.10000000149011612, so compare it with 0.1f,
// not 0.1.
double Call::Double(int index) const {
  const bool fits = index >= 0 && index < argCount &&
                    (args[index].kind == ArgKind::Float || args[index].kind == ArgKind::Double);
  return CheckArg(*this, index, fits, "a floating-point value") ? args[index].real : 0.0;
}

// A recorded null and a failed check both return nullptr; only the latter adds a test failure.
const void* Call::Pointer(int index) const {
  const bool fits = index >= 0 && index < argCount && args[index].kind == ArgKind::Pointer;
  return CheckArg(*this, index, fits, "a pointer") ? args[index].pointer : nullptr;
}

std::size_t Count() { return gCount; }

const Call& At(std::size_t index) {
  // Static, so the reference returned after the failure stays valid.
  static const Call none;
  if (index >= gCount) {
    ADD_FAILURE() << "no recorded GL call " << index << " (" << gCount << " recorded)";
    return none;
  }
  return gCalls[index];
}

std::size_t Dropped() { return gDropped; }

// The listener stays installed. Pool space is reused from the start, so drawn pointers in copies
// taken earlier will show the coordinates of later draws.
void Clear() {
  gCount = 0;
  gDropped = 0;
  gDrawnUsed = 0;
}

std::vector<Call> Calls() { return std::vector<Call>(gCalls, gCalls + gCount); }

std::vector<Call> Calls(const std::string& name) {
  std::vector<Call> calls;
  for (std::size_t i = 0; i < gCount; ++i) {
    if (name == gCalls[i].name) calls.push_back(gCalls[i]);
  }
  return calls;
}

// Matches the whole name: "glEnable" does not count glEnableClientState. Dropped calls are not
// included.
std::size_t Count(const std::string& name) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < gCount; ++i) {
    if (name == gCalls[i].name) ++n;
  }
  return n;
}

std::vector<std::string> Formatted() {
  std::vector<std::string> lines;
  lines.reserve(gCount);
  for (std::size_t i = 0; i < gCount; ++i) lines.push_back(Format(gCalls[i]));
  return lines;
}

std::string Format(const Call& call) {
  std::string text = call.name;
  text += '(';
  for (int i = 0; i < call.argCount; ++i) {
    if (i > 0) text += ", ";
    const Arg& arg = call.args[i];
    char buffer[64];
    switch (arg.kind) {
      case ArgKind::Enum:
      case ArgKind::Bits:
        // Pads to at least four digits: 3 becomes 0x0003, while longer values print in full.
        std::snprintf(buffer, sizeof buffer, "0x%04" PRIX64, static_cast<std::uint64_t>(arg.integer));
        break;
      case ArgKind::Int:
        std::snprintf(buffer, sizeof buffer, "%" PRId64, arg.integer);
        break;
      case ArgKind::Float:
        // Nine significant digits tell any two floats apart, as 17 do for doubles below: 0.1f
        // prints as 0.100000001.
        std::snprintf(buffer, sizeof buffer, "%.9g", arg.real);
        break;
      case ArgKind::Double:
        std::snprintf(buffer, sizeof buffer, "%.17g", arg.real);
        break;
      case ArgKind::Pointer:
        if (arg.pointer == nullptr) {
          std::snprintf(buffer, sizeof buffer, "NULL");
        } else {
          std::snprintf(buffer, sizeof buffer, "0x%" PRIxPTR, reinterpret_cast<std::uintptr_t>(arg.pointer));
        }
        break;
    }
    text += buffer;
  }
  text += ')';
  return text;
}

// There is one listener at a time: a new one replaces the old, and nullptr turns notification off.
// The context is passed back untouched and must live as long as the listener uses it.
void SetListener(Listener listener, void* context) {
  gListener = listener;
  gListenerContext = context;
}

}  // namespace tolvane::test::gl

// ---------------------------------------------------------------------------
// The functions, with C linkage and the signatures of the system headers.

using namespace tolvane::test::gl;

extern "C" {

void GLAPIENTRY glEnable(GLenum cap) { Record("glEnable", EnumArg(cap)); }
void GLAPIENTRY glCullFace(GLenum mode) { Record("glCullFace", EnumArg(mode)); }
void GLAPIENTRY glShadeModel(GLenum mode) { Record("glShadeModel", EnumArg(mode)); }
// Records the values as passed, without clamping: 1.5 stays 1.5.
void GLAPIENTRY glClearColor(GLclampf red, GLclampf green, GLclampf blue, GLclampf alpha) {
  Record("glClearColor", FloatArg(red), FloatArg(green), FloatArg(blue), FloatArg(alpha));
}
void GLAPIENTRY glColor3f(GLfloat red, GLfloat green, GLfloat blue) {
  Record("glColor3f", FloatArg(red), FloatArg(green), FloatArg(blue));
}
void GLAPIENTRY glLightModeli(GLenum pname, GLint param) { Record("glLightModeli", EnumArg(pname), IntArg(param)); }
void GLAPIENTRY glLoadIdentity(void) { Record("glLoadIdentity"); }
void GLAPIENTRY glClear(GLbitfield mask) { Record("glClear", BitsArg(mask)); }
void GLAPIENTRY glFlush(void) { Record("glFlush"); }
void GLAPIENTRY glViewport(GLint x, GLint y, GLsizei width, GLsizei height) {
  Record("glViewport", IntArg(x), IntArg(y), IntArg(width), IntArg(height));
}
void GLAPIENTRY glMatrixMode(GLenum mode) { Record("glMatrixMode", EnumArg(mode)); }
void GLAPIENTRY glEnableClientState(GLenum cap) { Record("glEnableClientState", EnumArg(cap)); }
void GLAPIENTRY glVertexPointer(GLint size, GLenum type, GLsizei stride, const GLvoid* ptr) {
  // Stored apart from the record, so later draws find the array even when this call is dropped.
  gVertexArray = {size, type, stride, ptr};
  Record("glVertexPointer", IntArg(size), EnumArg(type), IntArg(stride), PointerArg(ptr));
}
void GLAPIENTRY glDrawElements(GLenum mode, GLsizei count, GLenum type, const GLvoid* indices) {
  // Fill and Notify are called separately here so that the coordinates are in place before the
  // listener sees the call.
  Call* call = Fill("glDrawElements", EnumArg(mode), IntArg(count), EnumArg(type), PointerArg(indices));
  KeepDrawnVertices(call, count, type, indices);
  Notify(*call);
}

void GLAPIENTRY gluLookAt(GLdouble eyeX, GLdouble eyeY, GLdouble eyeZ, GLdouble centerX, GLdouble centerY,
                          GLdouble centerZ, GLdouble upX, GLdouble upY, GLdouble upZ) {
  Record("gluLookAt", DoubleArg(eyeX), DoubleArg(eyeY), DoubleArg(eyeZ), DoubleArg(centerX), DoubleArg(centerY),
         DoubleArg(centerZ), DoubleArg(upX), DoubleArg(upY), DoubleArg(upZ));
}
void GLAPIENTRY gluPerspective(GLdouble fovy, GLdouble aspect, GLdouble zNear, GLdouble zFar) {
  Record("gluPerspective", DoubleArg(fovy), DoubleArg(aspect), DoubleArg(zNear), DoubleArg(zFar));
}

}  // extern "C"
