// The floating-point state the surface arithmetic needs, put in place
// around it.
//
// The arithmetic of BuildSurface and of each wave step needs rounding to
// nearest with ties to even, subnormals kept (no flush-to-zero, no
// denormals-are-zero) and no floating-point traps; on the x87 also the full
// 64-bit significand. The process may run under another state: a library
// built with -Ofast sets flush-to-zero and denormals-are-zero when it loads,
// and a driver or a plug-in may change the rounding between two frames. So
// each of those functions sets the state it needs on entry and puts the
// caller's back on return:
//
//   void AdvanceWaves(int32_t ringLimit) {
//     const SurfaceArithmeticState state;
//     ...
//   }
//
// What is set, per CPU:
//   x86-64 (and 32-bit x86 with SSE2 arithmetic): MXCSR: round to nearest,
//     no FTZ, no DAZ, every exception masked;
//   32-bit x86 with x87 arithmetic: the x87 control word: precision 64 bits,
//     round to nearest, every exception masked;
//   ARM64: FPCR: RMode to nearest, FZ, AH and FIZ off, no traps;
//   32-bit ARM: FPSCR: RMode to nearest, FZ off, no traps;
//   POWER: FPSCR: RN to nearest, NI (non-IEEE mode) off, no traps;
//   RISC-V: frm to nearest (it has no flush-to-zero and no traps);
//   IBM Z: FPC: rounding to nearest, no IEEE traps;
//   anything else: fesetround(FE_TONEAREST), and the whole environment
//     put back.
// The register is written only when it differs, and put back only when it
// was written: where the caller's state is the needed one already (as it
// usually is), the cost is one read of the register.
//
// The status flags the arithmetic raises (inexact, underflow) stay raised
// for the caller, as they would without the guard.
#pragma once

#include <cfloat>
#include <cstdint>

#if defined(__x86_64__) || (defined(__i386__) && defined(__SSE2_MATH__))
#define TOLVANE_FP_STATE_MXCSR 1
#include <xmmintrin.h>
#elif defined(__i386__)
#define TOLVANE_FP_STATE_X87 1
#elif defined(__aarch64__)
#define TOLVANE_FP_STATE_FPCR 1
#elif defined(__arm__) && defined(__ARM_FP)
#define TOLVANE_FP_STATE_FPSCR 1
#elif defined(__powerpc64__) || defined(__powerpc__)
#define TOLVANE_FP_STATE_POWER 1
#elif defined(__riscv) && defined(__riscv_flen)
#define TOLVANE_FP_STATE_RISCV 1
#elif defined(__s390x__) || defined(__s390__)
#define TOLVANE_FP_STATE_S390 1
#else
#define TOLVANE_FP_STATE_FENV 1
#include <cfenv>
#endif

namespace FloatingPointStateDetail {

#if TOLVANE_FP_STATE_MXCSR
// Control bits: exception masks (7-12), rounding (13-14), FTZ (15), DAZ (6).
// The status flags (0-5) are not control.
using Word = uint32_t;
inline constexpr Word kControl = 0xFFC0u;
inline constexpr Word kNeeded = 0x1F80u;  // all masked, to nearest, no FTZ, no DAZ
inline Word Read() { return _mm_getcsr(); }
inline void Write(Word w) { _mm_setcsr(w); }
#elif TOLVANE_FP_STATE_X87
// Exception masks (0-5), precision (8-9), rounding (10-11).
using Word = uint16_t;
inline constexpr Word kControl = 0x0F3Fu;
inline constexpr Word kNeeded = 0x033Fu;  // all masked, 64 bits, to nearest
inline Word Read() {
  Word w;
  __asm__ __volatile__("fnstcw %0" : "=m"(w) : : "memory");
  return w;
}
inline void Write(Word w) { __asm__ __volatile__("fldcw %0" : : "m"(w) : "memory"); }
#elif TOLVANE_FP_STATE_FPCR
// FIZ (0), AH (1), trap enables (8-12, 15), RMode (22-23), FZ (24).
using Word = uint64_t;
inline constexpr Word kControl = 0x01C09F03u;
inline constexpr Word kNeeded = 0;
inline Word Read() {
  Word w;
  __asm__ __volatile__("mrs %0, fpcr" : "=r"(w) : : "memory");
  return w;
}
inline void Write(Word w) { __asm__ __volatile__("msr fpcr, %0" : : "r"(w) : "memory"); }
#elif TOLVANE_FP_STATE_FPSCR
// Trap enables (8-12, 15), RMode (22-23), FZ (24).
using Word = uint32_t;
inline constexpr Word kControl = 0x01C09F00u;
inline constexpr Word kNeeded = 0;
inline Word Read() {
  Word w;
  __asm__ __volatile__("vmrs %0, fpscr" : "=r"(w) : : "memory");
  return w;
}
inline void Write(Word w) { __asm__ __volatile__("vmsr fpscr, %0" : : "r"(w) : "memory"); }
#elif TOLVANE_FP_STATE_POWER
// The low byte of the FPSCR: the trap enables VE OE UE ZE XE, NI and RN.
using Word = uint64_t;
inline constexpr Word kControl = 0xFFu;
inline constexpr Word kNeeded = 0;
inline Word Read() {
  double d;
  __asm__ __volatile__("mffs %0" : "=f"(d) : : "memory");
  Word w;
  __builtin_memcpy(&w, &d, sizeof w);
  return w;
}
inline void Write(Word w) {
  double d;
  __builtin_memcpy(&d, &w, sizeof d);
  __asm__ __volatile__("mtfsf 0xff, %0" : : "f"(d) : "memory");
}
#elif TOLVANE_FP_STATE_RISCV
// The rounding mode register frm alone.
using Word = uint32_t;
inline constexpr Word kControl = 0x7u;
inline constexpr Word kNeeded = 0;  // RNE
inline Word Read() {
  Word w;
  __asm__ __volatile__("frrm %0" : "=r"(w) : : "memory");
  return w;
}
inline void Write(Word w) { __asm__ __volatile__("fsrm %0" : : "r"(w) : "memory"); }
#elif TOLVANE_FP_STATE_S390
// The IEEE trap masks (bits 0-4 of the FPC) and the binary rounding mode.
using Word = uint32_t;
inline constexpr Word kControl = 0xF8000007u;
inline constexpr Word kNeeded = 0;
inline Word Read() {
  Word w;
  __asm__ __volatile__("efpc %0" : "=d"(w) : : "memory");
  return w;
}
inline void Write(Word w) { __asm__ __volatile__("sfpc %0" : : "d"(w) : "memory"); }
#endif

}  // namespace FloatingPointStateDetail

class SurfaceArithmeticState {
 public:
#if TOLVANE_FP_STATE_FENV
  SurfaceArithmeticState() {
    std::fegetenv(&saved_);
    std::fesetround(FE_TONEAREST);
  }
  ~SurfaceArithmeticState() { std::fesetenv(&saved_); }
#else
  SurfaceArithmeticState() {
    using namespace FloatingPointStateDetail;
    const Word now = Read();
    changed_ = (now & kControl) != kNeeded;
    if (changed_) {
      saved_ = now;
      Write((now & ~kControl) | kNeeded);
    }
  }
  ~SurfaceArithmeticState() {
    using namespace FloatingPointStateDetail;
    // The caller's control bits, with the flags as they are now.
    if (changed_) Write((Read() & ~kControl) | (saved_ & kControl));
  }
#endif
  SurfaceArithmeticState(const SurfaceArithmeticState&) = delete;
  SurfaceArithmeticState& operator=(const SurfaceArithmeticState&) = delete;

 private:
#if TOLVANE_FP_STATE_FENV
  std::fenv_t saved_;
#else
  FloatingPointStateDetail::Word saved_ = 0;
  bool changed_ = false;
#endif
};
