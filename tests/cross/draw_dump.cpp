// tolvane-draw-dump: an LD_PRELOAD library that records the vertex heights a
// program hands to glDrawElements, to compare them between CPUs bit for bit.
//
// In front of libGL it takes glVertexPointer and glDrawElements, passes
// both on, and at the first glDrawElements after each glVertexPointer (the
// first draw call of a frame) reads the y of the first N vertices of the
// vertex array. Each set of heights that differs from the one before is
// appended to the file TOLVANE_DRAW_DUMP as N 32-bit bit patterns, least
// significant byte first on every CPU. Once every height has come to rest
// at -2^-148, the file TOLVANE_DRAW_DUMP.done is written and recording ends.
//
//   TOLVANE_DRAW_DUMP=FILE            where to write (required)
//   TOLVANE_DRAW_DUMP_VERTICES=N      vertices per frame (default 900)
#include <GL/gl.h>
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using VertexPointerFn = void (*)(GLint, GLenum, GLsizei, const void*);
using DrawElementsFn = void (*)(GLenum, GLsizei, GLenum, const void*);

// The height every vertex keeps once the wave has died out: -2^-148.
constexpr uint32_t kRestBits = 0x80000002u;

struct Recorder {
  VertexPointerFn vertexPointer = nullptr;
  DrawElementsFn drawElements = nullptr;
  const unsigned char* array = nullptr;
  GLsizei stride = 0;
  bool usable = false;     // GL_FLOAT, three per vertex
  bool frameStart = false;
  bool done = false;
  FILE* out = nullptr;
  std::string path;
  size_t vertices = 900;
  std::vector<uint32_t> last, now;
  std::vector<unsigned char> bytes;
  long states = 0;

  Recorder() {
    vertexPointer = reinterpret_cast<VertexPointerFn>(dlsym(RTLD_NEXT, "glVertexPointer"));
    drawElements = reinterpret_cast<DrawElementsFn>(dlsym(RTLD_NEXT, "glDrawElements"));
    if (!vertexPointer || !drawElements) {
      std::fprintf(stderr, "tolvane-draw-dump: libGL's glVertexPointer/glDrawElements not found\n");
      std::abort();
    }
    const char* file = std::getenv("TOLVANE_DRAW_DUMP");
    if (!file || !*file) {
      std::fprintf(stderr, "tolvane-draw-dump: TOLVANE_DRAW_DUMP is not set\n");
      std::abort();
    }
    path = file;
    if (const char* n = std::getenv("TOLVANE_DRAW_DUMP_VERTICES")) vertices = std::strtoul(n, nullptr, 10);
    out = std::fopen(file, "wb");
    if (!out) {
      std::perror(file);
      std::abort();
    }
    now.resize(vertices);
    bytes.resize(4 * vertices);
  }

  void Snapshot() {
    if (done || !usable || !array) return;
    const size_t step = stride != 0 ? static_cast<size_t>(stride) : 3 * sizeof(GLfloat);
    bool rest = true;
    for (size_t v = 0; v < vertices; ++v) {
      std::memcpy(&now[v], array + v * step + sizeof(GLfloat), sizeof(uint32_t));
      rest = rest && now[v] == kRestBits;
    }
    if (now == last) return;
    for (size_t v = 0; v < vertices; ++v)
      for (int b = 0; b < 4; ++b) bytes[4 * v + b] = static_cast<unsigned char>(now[v] >> (8 * b));
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    last = now;
    ++states;
    if (rest) {
      done = true;
      std::fclose(out);
      out = nullptr;
      if (FILE* mark = std::fopen((path + ".done").c_str(), "w")) {
        std::fprintf(mark, "%ld\n", states);
        std::fclose(mark);
      }
    }
  }
};

Recorder& recorder() {
  static Recorder r;
  return r;
}

}  // namespace

extern "C" {

void glVertexPointer(GLint size, GLenum type, GLsizei stride, const void* pointer) {
  Recorder& r = recorder();
  r.array = static_cast<const unsigned char*>(pointer);
  r.stride = stride;
  r.usable = size == 3 && type == GL_FLOAT;
  r.frameStart = true;
  r.vertexPointer(size, type, stride, pointer);
}

void glDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices) {
  Recorder& r = recorder();
  if (r.frameStart) {
    r.frameStart = false;
    r.Snapshot();
  }
  r.drawElements(mode, count, type, indices);
}

}  // extern "C"
