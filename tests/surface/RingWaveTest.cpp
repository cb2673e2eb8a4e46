// The ring wave animation, bit-exact. Heights and amplitudes are
// compared by bit pattern; expected values are nine-digit
// decimals, which identify the floats exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "SurfaceTestSupport.h"
#include "surface/RingWave.h"
#include "surface/SurfaceModel.h"

namespace {

// The state of one entry as bit patterns.
struct EntryState {
  uint32_t height;
  int rising;
  uint32_t amplitude;
  bool operator==(const EntryState& o) const {
    return height == o.height && rising == o.rising && amplitude == o.amplitude;
  }
  bool operator!=(const EntryState& o) const { return !(*this == o); }
};

std::ostream& operator<<(std::ostream& os, const EntryState& s) {
  return os << "{height " << FromBits(s.height) << " (0x" << std::hex << s.height
            << "), " << (s.rising ? "rising" : "falling") << ", amplitude "
            << FromBits(s.amplitude) << " (0x" << s.amplitude << std::dec << ")}";
}

EntryState State(int k) {
  return {Bits(*EntryCoords[k][1]), EntryRising[k], Bits(EntryAmplitude[k])};
}

EntryState Expect(float height, bool rising, float amplitude) {
  return {Bits(height), rising ? 1 : 0, Bits(amplitude)};
}

const EntryState kRest = Expect(0.0f, true, 1.0f);

// Every byte of the model, counters included.
std::vector<unsigned char> ModelBytes() {
  std::vector<unsigned char> bytes;
  auto add = [&bytes](const void* p, size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    bytes.insert(bytes.end(), b, b + n);
  };
  add(&VertexCount, sizeof VertexCount);
  add(&RowCount, sizeof RowCount);
  add(&RingCount, sizeof RingCount);
  add(&ActiveRings, sizeof ActiveRings);
  add(Vertices, sizeof Vertices);
  add(VertexDistance, sizeof VertexDistance);
  add(VertexRing, sizeof VertexRing);
  add(EntryRing, sizeof EntryRing);
  add(EntryCoords, sizeof EntryCoords);
  add(EntryRising, sizeof EntryRising);
  add(EntryAmplitude, sizeof EntryAmplitude);
  add(PointIndices, sizeof PointIndices);
  add(LineIndices, sizeof LineIndices);
  return bytes;
}

// One wave step the way DrawSurface drives it.
void ProgramWaveStep() {
  AdvanceWaves(ActiveRings);
  if (ActiveRings < RingCount) ++ActiveRings;
}

using RingWave = BuiltSurface;

// Entry 0 (ring 1, the centre) from rest, its first 29 wave steps: the
// state after each step. Limit 1 moves ring 1 only.
TEST_F(RingWave, FirstTwentyNineStepsOfOneEntry) {
  struct Row { int step; float height; bool rising; float amplitude; };
  const Row table[] = {
      {1, 0.25f, true, 1.0f},
      {2, 0.5f, true, 1.0f},
      {3, 0.75f, true, 1.0f},
      {4, 1.0f, true, 1.0f},
      {5, 0.5f, false, 1.0f},  // crest: down by 0.25, now falling, down again
      {6, 0.25f, false, 1.0f},
      {7, 0.0f, false, 1.0f},
      {8, -0.25f, false, 1.0f},
      {9, -0.5f, false, 1.0f},
      {10, -0.75f, false, 1.0f},
      {11, -1.0f, false, 1.0f},
      {12, -0.75f, true, 0.600000024f},  // trough: up, now rising, damped
      {13, -0.600000024f, true, 0.600000024f},  // halfway: rounded to even
      {14, -0.450000018f, true, 0.600000024f},
      {15, -0.300000012f, true, 0.600000024f},
      {16, -0.150000006f, true, 0.600000024f},
      {17, 0.0f, true, 0.600000024f},  // positive zero
      {18, 0.150000006f, true, 0.600000024f},
      {19, 0.300000012f, true, 0.600000024f},
      {20, 0.450000018f, true, 0.600000024f},
      {21, 0.600000024f, true, 0.600000024f},
      {22, 0.300000012f, false, 0.600000024f},  // crest (equal): down twice
      {23, 0.150000006f, false, 0.600000024f},
      {24, 0.0f, false, 0.600000024f},
      {25, -0.150000006f, false, 0.600000024f},
      {26, -0.300000012f, false, 0.600000024f},
      {27, -0.450000018f, false, 0.600000024f},
      {28, -0.600000024f, false, 0.600000024f},
      {29, -0.450000018f, true, 0.360000014f},  // trough (equal): damped
  };
  ASSERT_EQ(State(0), kRest);
  int step = 0;
  for (const Row& row : table) {
    ASSERT_EQ(row.step, step + 1);
    AdvanceWaves(1);
    step = row.step;
    EXPECT_EQ(State(0), Expect(row.height, row.rising, row.amplitude)) << "step " << step;
    for (int k = 1; k < 900; ++k) ASSERT_EQ(State(k), kRest) << "entry " << k;
  }
}

// The later turns of the same entry, and the steps on which its direction
// changes, up to step 64.
TEST_F(RingWave, LaterTurnsOfOneEntry) {
  std::vector<EntryState> after{State(0)};  // after[n]: after wave step n
  for (int n = 1; n <= 64; ++n) {
    AdvanceWaves(1);
    after.push_back(State(0));
  }
  struct Row { int step; float height; bool rising; float amplitude; };
  const Row table[] = {
      {38, 0.360000014f, true, 0.360000014f},    // reaches the crest exactly
      {39, 0.180000007f, false, 0.360000014f},   // crest: down twice
      {55, 0.216000035f, true, 0.216000021f},    // one ulp above the amplitude
      {62, -0.216000006f, false, 0.216000021f},  // just inside -amplitude
      {63, -0.270000011f, false, 0.216000021f},  // no trough: down once more
  };
  for (const Row& row : table)
    EXPECT_EQ(after[row.step], Expect(row.height, row.rising, row.amplitude))
        << "after step " << row.step;
  // Trough at step 46 damps to 0.216000021; trough at step 64 to 0.129600018.
  EXPECT_EQ(after[45].amplitude, Bits(0.360000014f));
  EXPECT_EQ(after[46].amplitude, Bits(0.216000021f));
  EXPECT_EQ(after[46].rising, 1);
  EXPECT_EQ(after[63].amplitude, Bits(0.216000021f));
  EXPECT_EQ(after[64].amplitude, Bits(0.129600018f));
  EXPECT_EQ(after[64].rising, 1);
  EXPECT_EQ(after[56].rising, 0);  // crest at step 56, one step late

  // Direction changes exactly at the turns: crests at 5, 22, 39, 56,
  // troughs at 12, 29, 46, 64.
  std::vector<int> crests, troughs;
  for (int n = 1; n <= 64; ++n) {
    if (after[n - 1].rising == 1 && after[n].rising == 0) crests.push_back(n);
    if (after[n - 1].rising == 0 && after[n].rising == 1) troughs.push_back(n);
    if (after[n].amplitude != after[n - 1].amplitude) {
      EXPECT_EQ(after[n].rising, 1) << "damped off a trough at step " << n;
    }
  }
  EXPECT_EQ(crests, (std::vector<int>{5, 22, 39, 56}));
  EXPECT_EQ(troughs, (std::vector<int>{12, 29, 46, 64}));
}

// The 201st bottom turn comes at wave step 3,848 with the amplitude falling
// to 2^-148; from then on the height is -2^-148, rising, for ever.
TEST_F(RingWave, EndState) {
  const EntryState end = {0x80000002u, 1, 0x00000002u};  // -2^-148, 2^-148
  int bottomTurns = 0;
  EntryState before = State(0);
  for (int n = 1; n <= 3848; ++n) {
    AdvanceWaves(1);
    const EntryState now = State(0);
    if (before.rising == 0 && now.rising == 1) ++bottomTurns;
    if (n < 3848) {
      ASSERT_NE(now, end) << "end state already at step " << n;
    }
    before = now;
  }
  EXPECT_EQ(bottomTurns, 201);
  ASSERT_EQ(State(0), end);
  const float height = *EntryCoords[0][1];
  EXPECT_TRUE(std::signbit(height));
  EXPECT_EQ(std::fpclassify(height), FP_SUBNORMAL);
  EXPECT_EQ(height, -std::ldexp(1.0f, -148));
  EXPECT_EQ(EntryAmplitude[0], std::ldexp(1.0f, -148));
  for (int n = 1; n <= 20000; ++n) {
    AdvanceWaves(1);
    ASSERT_EQ(State(0), end) << n << " steps after step 3848";
  }
}

// One wave step from a hand-set state of entry 0. Tiny amplitudes make the
// discriminating cases: the product WaveSpeed x amplitude is exact in
// extended precision but not as a float once the amplitude is subnormal.
// u is the smallest subnormal, 2^-149.
TEST_F(RingWave, SingleStepArithmetic) {
  struct Row {
    const char* what;
    EntryState before, after;
  };
  const Row table[] = {
      {"halfway sum rounded to even (step 13)", Expect(-0.75f, true, 0.600000024f),
       Expect(-0.600000024f, true, 0.600000024f)},
      // 1u + 0.5u = 1.5u, a tie, to even 2u (a float product would give 1u)
      {"rise by half a subnormal step", {0x00000001u, 1, 0x00000002u},
       {0x00000002u, 1, 0x00000002u}},
      // -1u - 0.5u = -1.5u, to -2u (a float product would give -1u)
      {"fall by half a subnormal step", {0x80000001u, 0, 0x00000002u},
       {0x80000002u, 0, 0x00000002u}},
      // 1u + 1.5u = 2.5u, to even 2u (a float product would round 1.5u to 2u: 3u)
      {"rise by one and a half subnormal steps", {0x00000001u, 1, 0x00000006u},
       {0x00000002u, 1, 0x00000006u}},
      // trough: -2u + 0.5u = -1.5u, to -2u; amplitude 0.6 x 2u = 1.2u, to 1u
      {"subnormal trough", {0x80000002u, 0, 0x00000002u}, {0x80000002u, 1, 0x00000001u}},
      // the end state: -2u + 0.5u rounds back to -2u, no crest ever
      {"end state", {0x80000002u, 1, 0x00000002u}, {0x80000002u, 1, 0x00000002u}},
      // crest from a subnormal: 3u - 0.75u = 2.25u to 2u, then 2u - 0.75u to 1u
      {"subnormal crest", {0x00000003u, 1, 0x00000003u}, {0x00000001u, 0, 0x00000003u}},
      // the smallest normal amplitude damped into the subnormal range
      {"damping into the subnormals", Expect(-FLT_MIN, false, FLT_MIN),
       {Bits(-0.75f * FLT_MIN), 1, 0x004CCCCDu}},  // 0.6 x 2^23 u = 5033165 u, exact
  };
  for (const Row& row : table) {
    SCOPED_TRACE(row.what);
    ResetSurfaceModel();
    BuildSurface();
    *EntryCoords[0][1] = FromBits(row.before.height);
    EntryRising[0] = static_cast<uint8_t>(row.before.rising);
    EntryAmplitude[0] = FromBits(row.before.amplitude);
    AdvanceWaves(1);
    EXPECT_EQ(State(0), row.after);
  }
}

// A ring limit of 0 or less changes nothing, from rest or in mid-motion.
TEST_F(RingWave, LimitZeroOrLessChangesNothing) {
  const int32_t limits[] = {0, -1, -59, std::numeric_limits<int32_t>::min()};
  for (int warmup : {0, 137}) {
    SCOPED_TRACE(warmup);
    for (int n = 0; n < warmup; ++n) ProgramWaveStep();
    for (int32_t limit : limits) {
      const std::vector<unsigned char> before = ModelBytes();
      AdvanceWaves(limit);
      EXPECT_TRUE(ModelBytes() == before) << "limit " << limit;
    }
  }
}

// A limit of 1 moves only ring 1; a limit at or above the last ring moves
// every entry, and nothing past the last one.
TEST_F(RingWave, LimitAtOrAboveLastRingMovesEveryEntry) {
  const int32_t limits[] = {59, 60, 61, 1000, std::numeric_limits<int32_t>::max()};
  for (int32_t limit : limits) {
    SCOPED_TRACE(limit);
    ResetSurfaceModel();
    BuildSurface();
    std::vector<unsigned char> before = ModelBytes();
    AdvanceWaves(limit);
    for (int k = 0; k < 900; ++k)
      ASSERT_EQ(State(k), Expect(0.25f, true, 1.0f)) << "entry " << k;
    // Only the y of the 900 vertices, and nothing else, changed.
    for (int v = 0; v < 900; ++v) Vertices[v][1] = 0.0f;
    for (int k = 0; k < 900; ++k) EntryAmplitude[k] = 1.0f;
    EXPECT_TRUE(ModelBytes() == before);
  }
}

// The stop tests, made before every entry: ring > limit, ring > RingCount,
// ring <= 0. A sentinel entry after the last real one (entry 900, normally
// ring 0) shows where the scan ends; a second one behind it (entry 901, of
// ring 1) moves exactly when the sentinel does, since nothing else bounds
// the scan.
TEST_F(RingWave, StopTests) {
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  struct Row { int32_t sentinelRing; int32_t limit; bool sentinelMoves; };
  const Row table[] = {
      {0, kMax, false},   // the 0 after the last entry ends the scan
      {-1, kMax, false},  {kMin, kMax, false},
      {61, kMax, false},  // beyond RingCount (60)
      {60, kMax, true},   // equal to RingCount: not a stop
      {60, 60, true},     {60, 59, false},  // beyond the limit
      {59, 59, true},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(testing::Message() << "ring " << row.sentinelRing << " limit " << row.limit);
    ResetSurfaceModel();
    BuildSurface();
    float sentinel = 0.0f;
    float after = 0.0f;  // one more entry behind it, of ring 1: no other bound
    EntryRing[900] = row.sentinelRing;
    EntryCoords[900][1] = &sentinel;
    EntryRising[900] = 1;
    EntryAmplitude[900] = 1.0f;
    EntryRing[901] = 1;
    EntryCoords[901][1] = &after;
    EntryRising[901] = 1;
    EntryAmplitude[901] = 1.0f;
    AdvanceWaves(row.limit);
    for (int k = 0; k < 900; ++k) ASSERT_EQ(State(k), Expect(0.25f, true, 1.0f)) << k;
    EXPECT_EQ(Bits(sentinel), row.sentinelMoves ? Bits(0.25f) : 0u);
    EXPECT_EQ(Bits(after), row.sentinelMoves ? Bits(0.25f) : 0u);
    EntryRing[900] = EntryRing[901] = 0;
    EntryCoords[900][1] = EntryCoords[901][1] = nullptr;
  }
}

// Driven as the program drives it (limits 1, 2, ..., 60, 60, ...): all
// entries of a ring share one state, ring r + 1 repeats ring r one wave step
// later, ring 1 follows the single-entry sequence, and after every ring has
// reached the end state the whole surface rests at -2^-148.
TEST_F(RingWave, RingsRepeatTheInnerRingOneStepLater) {
  constexpr int kSteps = 4200;  // past 3848 + 58: every ring at its end state
  std::vector<int> firstEntry(61, -1);
  for (int k = 899; k >= 0; --k) firstEntry[EntryRing[k]] = k;
  firstEntry[60] = 900;

  std::vector<EntryState> previous(61, kRest), current(61);
  std::vector<EntryState> ring1{kRest};
  for (int n = 1; n <= kSteps; ++n) {
    const int32_t limit = ActiveRings;
    ASSERT_EQ(limit, n < 60 ? n : 60) << "step " << n;
    ProgramWaveStep();
    for (int r = 1; r <= 59; ++r) {
      current[r] = State(firstEntry[r]);
      for (int k = firstEntry[r] + 1; k < firstEntry[r + 1]; ++k)
        ASSERT_EQ(State(k), current[r]) << "step " << n << " ring " << r << " entry " << k;
      if (r > n) {
        ASSERT_EQ(current[r], kRest) << "step " << n << " ring " << r;
      }
      if (r > 1) {
        ASSERT_EQ(current[r], previous[r - 1]) << "step " << n << " ring " << r;
      }
    }
    ring1.push_back(current[1]);
    previous.swap(current);
  }
  EXPECT_EQ(ActiveRings, 60);

  // Ring 1 is the single entry of the other tests.
  EXPECT_EQ(ring1[13], Expect(-0.600000024f, true, 0.600000024f));
  EXPECT_EQ(ring1[63], Expect(-0.270000011f, false, 0.216000021f));
  EXPECT_EQ(ring1[64].amplitude, Bits(0.129600018f));
  const EntryState end = {0x80000002u, 1, 0x00000002u};
  EXPECT_NE(ring1[3847], end);
  EXPECT_EQ(ring1[3848], end);
  for (int k = 0; k < 900; ++k) ASSERT_EQ(State(k), end) << "entry " << k;
  // x and z never change.
  for (int v = 0; v < 900; ++v) {
    ASSERT_EQ(Vertices[v][0], static_cast<float>(-30 + 2 * (v / 30)));
    ASSERT_EQ(Vertices[v][2], static_cast<float>(-30 + 2 * (v % 30)));
  }
}

}  // namespace

namespace {

// The float nearest to y + direction x WaveSpeed x a (ties to even), worked
// out in integers alone, so that it is independent of how the build
// evaluates floating point (on the x87, long double is the very arithmetic
// under test). WaveSpeed is 1/4, so the step is a x 2^-2 exactly.
struct Term {
  bool negative;
  std::uint64_t m;  // value = m x 2^e, m < 2^24
  int e;
};

Term TermOf(float f) {
  std::uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  const int exponent = static_cast<int>((bits >> 23) & 0xFF);
  const std::uint64_t fraction = bits & 0x7FFFFFu;
  if (exponent == 0) return {(bits >> 31) != 0, fraction, -149};
  return {(bits >> 31) != 0, fraction | 0x800000u, exponent - 150};
}

float NearestFloatToExactSum(float y, float a, int direction) {
  static_assert(WaveSpeed == 0.25f, "the step is a x 2^-2");
  const Term t = TermOf(y);
  Term s = TermOf(a);
  s.e -= 2;
  if (direction < 0) s.negative = !s.negative;
  // Both on a grid 38 bits below the larger exponent; a term further below
  // keeps only a sticky 1 for its lost bits, which lies well under the
  // rounding position of a sum at least half the larger term.
  const int base = std::max(t.e, s.e) - 38;
  auto aligned = [base](const Term& term) -> std::uint64_t {
    if (term.m == 0) return 0;
    const int shift = term.e - base;
    if (shift >= 0) return term.m << shift;
    if (shift <= -64) return 1;
    const std::uint64_t kept = term.m >> -shift;
    return kept | ((kept << -shift) != term.m ? 1u : 0u);
  };
  const std::uint64_t x = aligned(t), z = aligned(s);
  std::uint64_t r;
  bool negative;
  if (t.negative == s.negative) {
    r = x + z;
    negative = t.negative;
  } else if (x >= z) {
    r = x - z;
    negative = t.negative;
  } else {
    r = z - x;
    negative = s.negative;
  }
  if (r == 0) return t.negative && s.negative ? -0.0f : 0.0f;  // -0 only from -0 + -0
  int high = 63;
  while ((r >> high) == 0) --high;
  // The exponent of the result's last bit: 24 bits, or the subnormal grid.
  const int last = std::max(base + high - 23, -149);
  std::uint64_t q = r;
  if (last > base) {
    const int shift = last - base;
    q = r >> shift;
    const std::uint64_t rest = r & ((std::uint64_t{1} << shift) - 1), half = std::uint64_t{1} << (shift - 1);
    if (rest > half || (rest == half && (q & 1) != 0)) ++q;
  } else {
    q = r << (base - last);
  }
  const float magnitude = static_cast<float>(std::ldexp(static_cast<double>(q), last));  // exact
  return negative ? -magnitude : magnitude;
}

// Every height a wave step gives is the float nearest to the exact sum
// y +/- WaveSpeed x a. Entry 0 is put into each state from which a step
// makes the move asked for: a rise from below the crest (rising) or at a
// trough (falling), a fall from above the trough (falling) or at a crest
// (rising). The pairs from which no step makes that move are left out.
TEST_F(RingWave, HeightIsTheNearestFloatToTheExactSum) {
  std::uint64_t state = 0x9E3779B97F4A7C15ull;
  auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  auto fromBits = [](std::uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
  };
  long wideSums = 0, checked = 0;
  for (int n = 0; n < 2000000; ++n) {
    const std::uint64_t r = next();
    // Heights and amplitudes of any magnitude from the subnormals up to
    // 2^8 (biased exponents 0 to 135), zeros included; heights of both
    // signs, amplitudes never negative.
    const std::uint32_t yExponent = static_cast<std::uint32_t>(r % 136);
    const std::uint32_t aExponent = static_cast<std::uint32_t>((r >> 8) % 136);
    std::uint32_t yBits = (static_cast<std::uint32_t>(r >> 16) & 0x807FFFFFu) | (yExponent << 23);
    std::uint32_t aBits = (static_cast<std::uint32_t>(r >> 40) & 0x007FFFFFu) | (aExponent << 23);
    if (n % 8 == 1) yBits &= 0x80000000u;  // a zero height
    const float y = fromBits(yBits), a = fromBits(aBits);
    for (int direction : {+1, -1}) {
      const float exact = NearestFloatToExactSum(y, a, direction);
      int rising;
      if (direction > 0 && y < a) rising = 1;           // on its way up
      else if (direction > 0 && -a >= y) rising = 0;    // trough: turns up
      else if (direction < 0 && -a < y) rising = 0;     // on its way down
      else if (direction < 0 && y >= a && !(-a >= exact)) rising = 1;  // crest, and no trough after it
      else continue;
      *EntryCoords[0][1] = y;
      EntryRising[0] = static_cast<uint8_t>(rising);
      EntryAmplitude[0] = a;
      AdvanceWaves(1);
      ASSERT_EQ(Bits(*EntryCoords[0][1]), Bits(exact)) << "y bits 0x" << std::hex << yBits << " a bits 0x" << aBits
                                                       << " direction " << std::dec << direction;
      ++checked;
      // The exact sum is wider than a double when the two differ by more
      // than 2^29 in magnitude (and neither is zero).
      if (y != 0 && a != 0 && std::abs(std::ilogb(y) - (std::ilogb(a) - 2)) > 29) ++wideSums;
    }
  }
  EXPECT_GT(checked, 2000000) << "moves checked";
  EXPECT_GT(wideSums, 100000) << "pairs whose exact sum does not fit in a double";
}

}  // namespace
