// The surface arithmetic under any floating-point state of its caller: each
// state the CPU can be put in that would change the results (other
// rounding, flush-to-zero, denormals-are-zero, traps) is planted, then the
// surface is built and moved to rest. Every stored result equals the one
// computed under the default state, and the planted state is what the
// caller finds again after each call.
#include <gtest/gtest.h>

#include <cfenv>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "SurfaceTestSupport.h"
#include "surface/FloatingPointState.h"
#include "surface/RingWave.h"
#include "surface/SurfaceModel.h"

namespace {

using FloatingPointStateDetail::Read;
using FloatingPointStateDetail::Write;

template <typename T>
bool SameBits(T x, T y) {
  return std::memcmp(&x, &y, sizeof x) == 0;
}

// What the machine computes differently from what the arithmetic needs,
// right now: null when nothing. Volatile, so that the machine computes
// these, not the compiler; the expected results are constants made by the
// compiler.
const char* StateFault() {
  volatile double one = 1.0;
  volatile double halfUlp = 0x1p-53;
  volatile double oddOne = 1.0 + 0x1p-52;
  volatile double quarterUlp = 0x1p-54;
  constexpr double kOddSum = 1.0 + 0x1p-51;
  volatile double evenSum = one + halfUlp;
  volatile double oddSum = oddOne + halfUlp;
  volatile double above = one + quarterUlp;
  volatile double below = one - quarterUlp;
  volatile double negative = -one - quarterUlp;
  if (evenSum != 1.0 || oddSum != kOddSum || above != 1.0 || below != 1.0 || negative != -1.0)
    return "rounding is not to nearest with ties to even";
  volatile float smallestFloat = std::numeric_limits<float>::denorm_min();
  volatile double smallestDouble = std::numeric_limits<double>::denorm_min();
  if (smallestFloat == 0.0f || smallestDouble == 0.0) return "subnormal numbers are read as zero";
  volatile float twiceFloat = smallestFloat * 2.0f;
  volatile double twiceDouble = smallestDouble * 2.0;
  constexpr float kTwiceFloat = 2.0f * std::numeric_limits<float>::denorm_min();
  constexpr double kTwiceDouble = 2.0 * std::numeric_limits<double>::denorm_min();
  if (!SameBits<float>(twiceFloat, kTwiceFloat) || !SameBits<double>(twiceDouble, kTwiceDouble))
    return "subnormal results are flushed to zero";
#if TOLVANE_EXTENDED_EVALUATION
  volatile long double wide = 1.0L;
  volatile long double wideSum = wide + 0x1p-63L;
  if (wideSum == 1.0L) return "the x87 precision control is not set to 64 bits";
#endif
  return nullptr;
}

// One planted state: how to put it in place, and whether it is in place.
struct Plant {
  const char* name;
  std::function<void()> set;
  std::function<bool()> inPlace;
  // Whether the state can be probed outside the guard: not where it traps.
  bool probe = true;
  // Whether a CPU may keep the bit and still compute as IEEE 754 says:
  // POWER's non-IEEE mode is the implementation's to define (qemu keeps
  // subnormals in it).
  bool mayChangeNothing = false;
};
void PrintTo(const Plant& plant, std::ostream* os) { *os << plant.name; }

std::string PlantName(const ::testing::TestParamInfo<Plant>& info) { return info.param.name; }

Plant Rounding(const char* name, int mode) {
#if TOLVANE_FP_STATE_MXCSR
  // The arithmetic rounds as MXCSR says (bits 13-14); mingw's fegetround
  // reads only the x87's control word, so MXCSR is read as well.
  const FloatingPointStateDetail::Word bits = mode == FE_DOWNWARD    ? 0x2000u
                                              : mode == FE_UPWARD    ? 0x4000u
                                              : mode == FE_TOWARDZERO ? 0x6000u
                                                                      : 0u;
  return {name, [mode] { std::fesetround(mode); },
          [mode, bits] { return std::fegetround() == mode && (Read() & 0x6000u) == bits; }};
#else
  return {name, [mode] { std::fesetround(mode); }, [mode] { return std::fegetround() == mode; }};
#endif
}

#if !TOLVANE_FP_STATE_FENV
using FloatingPointStateDetail::Word;
// Control bits of the CPU's register set in addition to the start state.
[[maybe_unused]] Plant ControlBits(const char* name, Word bits) {
  return {name, [bits] { Write(Read() | bits); }, [bits] { return (Read() & bits) == bits; }};
}
#endif

std::vector<Plant> Plants() {
  std::vector<Plant> plants = {Rounding("Upward", FE_UPWARD), Rounding("Downward", FE_DOWNWARD),
                               Rounding("TowardZero", FE_TOWARDZERO)};
#if TOLVANE_FP_STATE_MXCSR
  plants.push_back(ControlBits("FlushToZero", 0x8000));
  plants.push_back(ControlBits("DenormalsAreZero", 0x0040));
  plants.push_back(ControlBits("FlushToZeroDenormalsAreZeroTowardZero", 0x8000 | 0x0040 | 0x6000));
  // Unmasked underflow and inexact: without the masks the wave's first
  // inexact sum would stop the program with SIGFPE.
  plants.push_back({"UnderflowAndInexactTrap", [] { Write(Read() & ~Word{0x1800}); },
                    [] { return (Read() & 0x1800) == 0; }, false});
#elif TOLVANE_FP_STATE_X87
  // Precision control 53 bits (as Windows starts a process) and 24 bits.
  plants.push_back({"DoublePrecision", [] { Write((Read() & ~Word{0x0300}) | 0x0200); },
                    [] { return (Read() & 0x0300) == 0x0200; }});
  plants.push_back({"SinglePrecisionUpward", [] { Write((Read() & ~Word{0x0F00}) | 0x0800); },
                    [] { return (Read() & 0x0F00) == 0x0800; }});
#elif TOLVANE_FP_STATE_FPCR
  plants.push_back(ControlBits("FlushToZero", Word{1} << 24));
  // Alternate handling with flush of inputs (where the CPU has them, as
  // qemu's does): the bits read back as set only there.
  plants.push_back(ControlBits("FlushToZeroAlternateHandlingInputs", (Word{1} << 24) | 0x3));
  plants.push_back(ControlBits("FlushToZeroTowardZero", (Word{1} << 24) | (Word{3} << 22)));
#elif TOLVANE_FP_STATE_FPSCR
  plants.push_back(ControlBits("FlushToZero", Word{1} << 24));
  plants.push_back(ControlBits("FlushToZeroTowardZero", (Word{1} << 24) | (Word{3} << 22)));
#elif TOLVANE_FP_STATE_POWER
  Plant nonIeee = ControlBits("NonIeeeMode", 0x4);
  nonIeee.mayChangeNothing = true;
  plants.push_back(nonIeee);
  plants.push_back(ControlBits("NonIeeeModeTowardZero", 0x4 | 0x1));
#endif
  return plants;
}

// Everything the wave changes, step after step, from BuildSurface to rest
// (4000 steps, the ring limit growing by one a step as DrawSurface lets
// it), and the model BuildSurface makes. `check` runs after each call.
struct Motion {
  std::vector<float> distances;
  std::vector<int32_t> rings;
  std::vector<uint32_t> heights;  // the y of every vertex after every step
  std::vector<uint32_t> amplitudes;
};

Motion RunToRest(const std::function<void()>& check) {
  Motion m;
  ResetSurfaceModel();
  BuildSurface();
  check();
  m.distances.assign(VertexDistance, VertexDistance + VertexCount);
  m.rings.assign(EntryRing, EntryRing + VertexCount + 1);
  m.heights.reserve(4000u * VertexCount);
  for (int32_t n = 1; n <= 4000; ++n) {
    AdvanceWaves(n);
    check();
    for (int32_t v = 0; v < VertexCount; ++v) m.heights.push_back(Bits(Vertices[v][1]));
  }
  for (int32_t i = 0; i < VertexCount; ++i) m.amplitudes.push_back(Bits(EntryAmplitude[i]));
  ResetSurfaceModel();
  return m;
}

const Motion& Reference() {
  static const Motion reference = RunToRest([] {});
  return reference;
}

class PlantedState : public ::testing::TestWithParam<Plant> {};

TEST_P(PlantedState, SurfaceIsExactAndTheCallersStateIsPutBack) {
  const Plant& plant = GetParam();
  ASSERT_EQ(StateFault(), nullptr) << "the tests start under the default state";
  const Motion& reference = Reference();
  ASSERT_EQ(reference.heights.size(), 4000u * 900u);
  // At rest: every height -2^-148.
  EXPECT_EQ(reference.heights.back(), 0x80000002u);

  // The start state, put back at the end: the whole environment, and the
  // control register itself, since mingw's fesetenv leaves MXCSR as it is.
  std::fenv_t start;
  std::fegetenv(&start);
#if !TOLVANE_FP_STATE_FENV
  const Word startControl = Read() & FloatingPointStateDetail::kControl;
#endif
  plant.set();
  // The plant changes what the machine computes, outside the guard...
  const char* outside = plant.probe ? StateFault() : "traps";
  const bool planted = plant.inPlace();
  const char* inside = nullptr;
  {
    // ...and not inside it.
    const SurfaceArithmeticState state;
    inside = StateFault();
  }
  const bool keptAfterGuard = plant.inPlace();
  int lost = 0;
  const Motion planted_run = RunToRest([&] { lost += plant.inPlace() ? 0 : 1; });
  std::fesetenv(&start);
#if !TOLVANE_FP_STATE_FENV
  Write((Read() & ~FloatingPointStateDetail::kControl) | startControl);
#endif
#if TOLVANE_FP_STATE_FPCR
  // FIZ and AH exist only on CPUs with the alternate floating-point
  // behaviour; elsewhere they read as 0.
  if (!planted && std::string(plant.name) == "FlushToZeroAlternateHandlingInputs")
    GTEST_SKIP() << "this CPU has no FPCR.AH and FPCR.FIZ";
#endif
  ASSERT_TRUE(planted) << "the plant did not take";
  if (!plant.mayChangeNothing) {
    EXPECT_NE(outside, nullptr) << "the planted state computes as the default one";
  }
  EXPECT_EQ(inside, nullptr) << inside;
  EXPECT_TRUE(keptAfterGuard);
  EXPECT_EQ(lost, 0) << "calls after which the caller's state was not put back";
  EXPECT_EQ(StateFault(), nullptr);

  EXPECT_EQ(planted_run.distances, reference.distances);
  EXPECT_EQ(planted_run.rings, reference.rings);
  ASSERT_EQ(planted_run.heights.size(), reference.heights.size());
  for (std::size_t i = 0; i < reference.heights.size(); ++i) {
    ASSERT_EQ(planted_run.heights[i], reference.heights[i])
        << "vertex " << i % 900 << " after wave step " << i / 900 + 1;
  }
  EXPECT_EQ(planted_run.amplitudes, reference.amplitudes);
  if (outside == nullptr && !HasFailure())
    GTEST_SKIP() << "this CPU computes as the default state under " << plant.name
                 << ": the guard clears it, but nothing shows that it must";
}

INSTANTIATE_TEST_SUITE_P(FloatingPointState, PlantedState, ::testing::ValuesIn(Plants()), PlantName);

// The guard nests, and under the needed state it changes nothing.
TEST(FloatingPointState, NestsAndLeavesTheNeededStateAlone) {
  const int rounding = std::fegetround();
#if !TOLVANE_FP_STATE_FENV
  const Word before = Read() & FloatingPointStateDetail::kControl;
#endif
  {
    const SurfaceArithmeticState outer;
    {
      const SurfaceArithmeticState inner;
      EXPECT_EQ(StateFault(), nullptr);
    }
    EXPECT_EQ(StateFault(), nullptr);
  }
  EXPECT_EQ(std::fegetround(), rounding);
#if !TOLVANE_FP_STATE_FENV
  EXPECT_EQ(Read() & FloatingPointStateDetail::kControl, before);
#endif
  EXPECT_EQ(StateFault(), nullptr);
}

}  // namespace
