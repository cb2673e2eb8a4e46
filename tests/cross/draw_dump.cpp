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
//
// It also takes SDL_GL_SwapWindow: for each K in TOLVANE_DRAW_DUMP_FRAMES,
// the first frame that shows the K-th set of heights (0: the surface at
// rest before the first wave step) is read back before it is swapped and
// written as FILE.frame-K.ppm, the picture that set of heights gives.
//
//   TOLVANE_DRAW_DUMP=FILE            where to write (required)
//   TOLVANE_DRAW_DUMP_VERTICES=N      vertices per frame (default 900)
//   TOLVANE_DRAW_DUMP_FRAMES=K:K:...  which pictures to keep (default none)
#include <GL/gl.h>
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

struct SDL_Window;

namespace {

using VertexPointerFn = void (*)(GLint, GLenum, GLsizei, const void*);
using DrawElementsFn = void (*)(GLenum, GLsizei, GLenum, const void*);
using ReadPixelsFn = void (*)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*);
using GetIntegervFn = void (*)(GLenum, GLint*);
using SwapWindowFn = void (*)(SDL_Window*);

// The height every vertex keeps once the wave has died out: -2^-148.
constexpr uint32_t kRestBits = 0x80000002u;

struct Recorder {
  VertexPointerFn vertexPointer = nullptr;
  DrawElementsFn drawElements = nullptr;
  ReadPixelsFn readPixels = nullptr;
  GetIntegervFn getIntegerv = nullptr;
  SwapWindowFn swapWindow = nullptr;
  std::set<long> frames;  // which sets of heights to photograph
  long photographed = -1;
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
    readPixels = reinterpret_cast<ReadPixelsFn>(dlsym(RTLD_NEXT, "glReadPixels"));
    getIntegerv = reinterpret_cast<GetIntegervFn>(dlsym(RTLD_NEXT, "glGetIntegerv"));
    swapWindow = reinterpret_cast<SwapWindowFn>(dlsym(RTLD_NEXT, "SDL_GL_SwapWindow"));
    if (!vertexPointer || !drawElements || !readPixels || !getIntegerv || !swapWindow) {
      std::fprintf(stderr, "tolvane-draw-dump: libGL's or SDL's functions not found\n");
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
    if (const char* list = std::getenv("TOLVANE_DRAW_DUMP_FRAMES")) {
      for (char* end = nullptr; *list; list = *end ? end + 1 : end) {
        frames.insert(std::strtol(list, &end, 10));
        if (end == list) break;
      }
    }
    now.resize(vertices);
    bytes.resize(4 * vertices);
  }

  // Before the swap: the picture of the current set of heights, if it is
  // one to keep and not yet kept.
  void Photograph() {
    const long shown = states - 1;
    if (shown < 0 || shown == photographed || frames.count(shown) == 0) return;
    photographed = shown;
    GLint viewport[4] = {0, 0, 0, 0};
    getIntegerv(GL_VIEWPORT, viewport);
    const int w = viewport[2], h = viewport[3];
    const size_t row = (static_cast<size_t>(w) * 3 + 3) & ~size_t{3};  // GL's default pack alignment, 4
    std::vector<unsigned char> rgb(row * static_cast<size_t>(h));
    readPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    const std::string name = path + ".frame-" + std::to_string(shown) + ".ppm";
    FILE* f = std::fopen(name.c_str(), "wb");
    if (!f) return;
    std::fprintf(f, "P6\n%d %d\n255\n", w, h);
    for (int y = h - 1; y >= 0; --y) std::fwrite(&rgb[static_cast<size_t>(y) * row], 1, static_cast<size_t>(w) * 3, f);
    std::fclose(f);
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

void SDL_GL_SwapWindow(SDL_Window* window) {
  Recorder& r = recorder();
  r.Photograph();
  r.swapWindow(window);
}

}  // extern "C"
