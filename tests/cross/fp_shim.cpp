// tolvane-fp-shim: an LD_PRELOAD library that changes the floating-point
// state under a running program, as a GL driver or a plug-in might: in
// front of libGL it takes glClear, and at the first glClear and every 100th
// after it puts the state TOLVANE_FP_SHIM names in place:
//
//   ftz-daz       x86 with SSE: MXCSR flush-to-zero and denormals-are-zero
//   toward-zero   rounding toward zero (fesetround)
//   fz            ARM64: FPCR.FZ (flush-to-zero)
//   none          nothing: only looks at the state (a library loaded with
//                 the program may have set it)
//
// At every glClear it first looks whether what it planted (or, for none,
// flush-to-zero) is still in place: the program's code between two frames
// must have put back the state it found. TOLVANE_FP_SHIM_REPORT names a
// file rewritten every 100 frames and at exit with one line:
//
//   frames F planted P kept K lost L flushing-at-first Y
//
// F glClear calls, P times the state was put in place, K glClear calls
// that found it still in place, L that found it gone; Y is 1 when
// flush-to-zero was on at the first glClear (before any planting).
#include <GL/gl.h>
#include <dlfcn.h>

#include <cfenv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// MXCSR where the build may use SSE (not on a plain i686 build, whose
// arithmetic is the x87's).
#if defined(__x86_64__) || defined(__SSE__)
#define TOLVANE_SHIM_MXCSR 1
#include <xmmintrin.h>
#endif

namespace {

using ClearFn = void (*)(GLbitfield);

enum class Mode { None, FlushDenormals, TowardZero, ArmFlush };

#if TOLVANE_SHIM_MXCSR
constexpr unsigned kFtzDaz = 0x8040u;
bool Flushing() { return (_mm_getcsr() & 0x8000u) != 0; }
#elif defined(__aarch64__)
constexpr uint64_t kFz = uint64_t{1} << 24;
uint64_t Fpcr() {
  uint64_t w;
  __asm__ __volatile__("mrs %0, fpcr" : "=r"(w));
  return w;
}
void SetFpcr(uint64_t w) { __asm__ __volatile__("msr fpcr, %0" : : "r"(w)); }
bool Flushing() { return (Fpcr() & kFz) != 0; }
#else
bool Flushing() { return false; }
#endif

struct Shim {
  ClearFn clear = nullptr;
  Mode mode = Mode::None;
  std::string report;
  long frames = 0, planted = 0, kept = 0, lost = 0;
  int flushingAtFirst = -1;

  Shim() {
    clear = reinterpret_cast<ClearFn>(dlsym(RTLD_NEXT, "glClear"));
    if (!clear) {
      std::fprintf(stderr, "tolvane-fp-shim: libGL's glClear not found\n");
      std::abort();
    }
    const char* m = std::getenv("TOLVANE_FP_SHIM");
    const std::string name = m ? m : "none";
    if (name == "ftz-daz") mode = Mode::FlushDenormals;
    else if (name == "toward-zero") mode = Mode::TowardZero;
    else if (name == "fz") mode = Mode::ArmFlush;
    else if (name != "none") {
      std::fprintf(stderr, "tolvane-fp-shim: unknown TOLVANE_FP_SHIM=%s\n", name.c_str());
      std::abort();
    }
#if !TOLVANE_SHIM_MXCSR
    if (mode == Mode::FlushDenormals) {
      std::fprintf(stderr, "tolvane-fp-shim: ftz-daz needs SSE\n");
      std::abort();
    }
#endif
#if !defined(__aarch64__)
    if (mode == Mode::ArmFlush) {
      std::fprintf(stderr, "tolvane-fp-shim: fz is ARM64's\n");
      std::abort();
    }
#endif
    if (const char* r = std::getenv("TOLVANE_FP_SHIM_REPORT")) report = r;
  }
  ~Shim() { Write(); }

  void Write() const {
    if (report.empty()) return;
    if (FILE* f = std::fopen(report.c_str(), "w")) {
      std::fprintf(f, "frames %ld planted %ld kept %ld lost %ld flushing-at-first %d\n", frames, planted, kept,
                   lost, flushingAtFirst);
      std::fclose(f);
    }
  }

  bool InPlace() const {
    switch (mode) {
      case Mode::None: return Flushing();
#if TOLVANE_SHIM_MXCSR
      case Mode::FlushDenormals: return (_mm_getcsr() & kFtzDaz) == kFtzDaz;
#endif
      case Mode::TowardZero: return std::fegetround() == FE_TOWARDZERO;
#if defined(__aarch64__)
      case Mode::ArmFlush: return (Fpcr() & kFz) != 0;
#endif
      default: return false;
    }
  }

  void Plant() {
    switch (mode) {
#if TOLVANE_SHIM_MXCSR
      case Mode::FlushDenormals: _mm_setcsr(_mm_getcsr() | kFtzDaz); break;
#endif
      case Mode::TowardZero: std::fesetround(FE_TOWARDZERO); break;
#if defined(__aarch64__)
      case Mode::ArmFlush: SetFpcr(Fpcr() | kFz); break;
#endif
      default: return;
    }
    ++planted;
  }

  void Frame() {
    if (frames == 0) {
      flushingAtFirst = Flushing() ? 1 : 0;
    } else if (mode != Mode::None || flushingAtFirst == 1) {
      (InPlace() ? kept : lost) += 1;
    }
    if (frames % 100 == 0) Plant();
    ++frames;
    if (frames % 100 == 0) Write();
  }
};

Shim& shim() {
  static Shim s;
  return s;
}

}  // namespace

extern "C" void glClear(GLbitfield mask) {
  Shim& s = shim();
  s.Frame();
  s.clear(mask);
}
