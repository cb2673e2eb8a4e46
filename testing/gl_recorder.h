// A recording stand-in for the OpenGL 1.1 and GLU functions the program
// calls. Test executables link this library instead of libGL and libGLU: the
// program's objects call gl* and glu* directly, and these definitions record
// each call, name and arguments, in order. Doubles and floats are kept
// exactly, pointers as addresses.
//
// The record is a preallocated buffer of fixed capacity, so recording never
// allocates: a test that counts heap allocations per frame can use it. Calls
// beyond the capacity are counted in Dropped() and not kept.
//
// Everything here runs on the one GUI thread, like the program's GL calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tolvane::test::gl {

enum class ArgKind : std::uint8_t {
  Enum,     // GLenum, written in hex: 0x0B44
  Bits,     // GLbitfield, written in hex: 0x4100
  Int,      // GLint, GLsizei: decimal
  Float,    // GLfloat, GLclampf: exact value, shortest round-trip form
  Double,   // GLdouble: exact value, shortest round-trip form
  Pointer,  // const GLvoid*
};

struct Arg {
  ArgKind kind = ArgKind::Int;
  std::int64_t integer = 0;  // Enum, Bits, Int
  double real = 0.0;         // Float (widened exactly), Double
  const void* pointer = nullptr;
};

struct Call {
  static constexpr int kMaxArgs = 9;  // gluLookAt
  const char* name = "";              // "glViewport"; a string literal
  int argCount = 0;
  Arg args[kMaxArgs];
  // glDrawElements: the coordinates of the vertices it drew, as they were
  // when it was called (`size` floats per index, in index order); nullptr
  // when nothing could be kept (no float vertex array, or the pool full).
  const float* drawn = nullptr;
  int drawnFloats = 0;

  // Typed access to argument `index`; a wrong kind or index fails the
  // current test and returns 0.
  std::int64_t Int(int index) const;  // Enum, Bits or Int
  double Double(int index) const;     // Float or Double
  const void* Pointer(int index) const;
};

// Calls the buffer keeps; more are counted in Dropped().
inline constexpr std::size_t kCapacity = std::size_t{1} << 15;
// Floats the pool of drawn vertex coordinates keeps (a few hundred frames).
inline constexpr std::size_t kDrawnCapacity = std::size_t{1} << 21;

// The calls recorded since the last Clear(), in order.
std::size_t Count();
const Call& At(std::size_t index);
// Calls made since the last Clear() that did not fit into the buffer.
std::size_t Dropped();
// Forgets every recorded call and drawn vertex (does not allocate). The
// vertex array set by glVertexPointer is GL state and stays.
void Clear();

// Copies of the record (these allocate; not for measured code).
std::vector<Call> Calls();
std::vector<Call> Calls(const std::string& name);
std::size_t Count(const std::string& name);
// The record as text, one entry a call: "glViewport(0, 0, 640, 480)".
std::vector<std::string> Formatted();
// One call as text. Enums and bit masks in hex (4 digits at least), ints in
// decimal, floats and doubles with as many digits as make them exact
// ("1.3333333730697632"), pointers as 0x... ("NULL" for none).
std::string Format(const Call& call);

// Called after each call has been recorded (also when it was dropped);
// nullptr for none. Lets a test put the GL calls into its own timeline.
using Listener = void (*)(const Call& call, void* context);
void SetListener(Listener listener, void* context);

}  // namespace tolvane::test::gl
