// The water surface model: six built-in parameters, four
// counters and nine fixed-capacity global arrays, plus BuildSurface, which
// fills them once at start-up.
//
// Everything lives in the global namespace under the names the program uses.
// All of it has static storage duration; nothing is ever allocated.
#pragma once

#include <cfloat>
#include <cstdint>
#include <limits>

// Every stored result is defined as an extended-precision evaluation (64-bit
// significand) rounded to its storage type. The model computes it with
// double arithmetic where that provably gives the same bits, and with the
// exact forms of surface/ExactArithmetic.h where it does not; the proofs
// that depend on the parameters are checked below, at build time.
#include "surface/ExactArithmetic.h"

// ---------------------------------------------------------------------------
// Parameters: compile-time constants, nothing changes them.

// Grid coordinates start at -GridHalfExtent and stay strictly below
// +GridHalfExtent, on both axes.
inline constexpr float GridHalfExtent = 30.0f;
// Grid spacing; also scales the ring band width and the end of the ring search.
inline constexpr float GridStep = 2.0f;
// Centre of the rings: x, y, z.
inline constexpr float WaveSource[3] = {0.0f, 0.0f, 0.0f};
// Start amplitude of every entry.
inline constexpr float InitialAmplitude = 1.0f;
// Fraction of an entry's amplitude by which its vertex moves in one wave step.
inline constexpr float WaveSpeed = 0.25f;
// Factor applied to an entry's amplitude once per oscillation: the float
// nearest 0.6, exactly 0.60000002384185791015625.
inline constexpr float Damping = 0.6f;

// Capacity of Vertices and EntryCoords, in vertices.
inline constexpr int32_t MaxVertices = 1000;

// Band width factor of the ring search: GridStep divided by 3.1415 (not
// pi), as a double.
inline constexpr double RingBandFactor = 0.31831927423205475;

// ---------------------------------------------------------------------------
// Compile-time checks of the parameters.

namespace SurfaceModelDetail {

// Number of coordinate values one grid axis takes: x = -halfExtent,
// x + step, ... while x < halfExtent, each sum stored as float, exactly as
// step 1 of BuildSurface does. The double sum of two floats rounded to float
// is the extended one rounded to float: a first rounding to 53 or to 64
// bits, both at least 2 x 24 + 2, never changes the second.
constexpr int32_t GridAxisCount(float halfExtent, float step) {
  int32_t n = 0;
  float x = -halfExtent;
  while (x < halfExtent) {
    ++n;
    x = static_cast<float>(static_cast<double>(x) + static_cast<double>(step));
  }
  return n;
}

// The weight of the lowest set bit of x, which is not 0: every number whose
// bits all lie at or above it is a whole multiple of it.
constexpr double LowestBit(double x) {
  double rest = x < 0 ? -x : x;
  double bit = 1.0;
  while (bit <= rest) bit *= 2.0;
  double lowest = bit;
  while (rest != 0.0) {  // strip the leading bit until none is left
    while (bit > rest) bit *= 0.5;
    rest -= bit;
    lowest = bit;
  }
  return lowest;
}

constexpr double Magnitude(double x) { return x < 0 ? -x : x; }
constexpr double Smaller(double a, double b) { return a < b ? a : b; }

// The unit every grid coordinate and the wave source are whole multiples
// of: the smallest lowest bit among GridHalfExtent, GridStep and the
// source's non-zero coordinates. A rounded float sum of multiples of it is
// again one, so every grid coordinate is.
constexpr double GridUnit() {
  double unit = Smaller(LowestBit(GridHalfExtent), LowestBit(GridStep));
  for (float c : WaveSource)
    if (c != 0.0f) unit = Smaller(unit, LowestBit(c));
  return unit;
}

// The distances are exact in double: each difference source - vertex is a
// multiple of the grid unit below 2^25 units, so each square is an integer
// number of squared units below 2^50 and the sum of the three below 2^52,
// all exact in double as in extended precision. Rounding the exact sum to
// double, as the distance is defined, is then no rounding at all, in
// either.
constexpr bool DistancesAreExactInDouble() {
  const double unit = GridUnit();
  const double limit = 0x1p25;
  return (Magnitude(GridHalfExtent) + Magnitude(WaveSource[0])) / unit < limit &&
         Magnitude(WaveSource[1]) / unit < limit &&
         (Magnitude(GridHalfExtent) + Magnitude(WaveSource[2])) / unit < limit;
}

// A bound on every distance: the sum of the three differences' bounds.
constexpr double DistanceBound() {
  return Magnitude(GridHalfExtent) + Magnitude(WaveSource[0]) + Magnitude(WaveSource[1]) +
         Magnitude(GridHalfExtent) + Magnitude(WaveSource[2]);
}

// The ring band width GridStep x RingBandFactor is exact in double (and in
// extended precision) when GridStep is a power of two. Each new radius is
// radius + band width: its bits lie at or above the lowest bit of the band
// width (the float radius, at least one band width, has no bits that low),
// and the search stops once the radius passes the largest distance +
// GridStep. While every sum stays below 2^64 such bits, the extended sum is
// exact, and the stored radius is the float nearest to the exact sum.
constexpr bool GridStepIsAPowerOfTwo() { return LowestBit(GridStep) == GridStep; }
constexpr bool RadiusSumsAreExactInExtended() {
  const double band = static_cast<double>(GridStep) * RingBandFactor;
  return DistanceBound() + GridStep + 2 * band < 0x1p64 * LowestBit(band);
}

}  // namespace SurfaceModelDetail

static_assert(GridStep > 0.0f, "GridStep must be positive");
static_assert(static_cast<int64_t>(SurfaceModelDetail::GridAxisCount(
                  GridHalfExtent, GridStep)) *
                      SurfaceModelDetail::GridAxisCount(GridHalfExtent,
                                                        GridStep) <=
                  MaxVertices,
              "GridHalfExtent and GridStep give more than MaxVertices vertices");
static_assert(SurfaceModelDetail::DistancesAreExactInDouble(),
              "the grid and the wave source need more than 25 bits of their common unit: "
              "the distances would need extended precision written out");
static_assert(SurfaceModelDetail::GridStepIsAPowerOfTwo(),
              "GridStep x RingBandFactor is exact only for a GridStep that is a power of two");
static_assert(SurfaceModelDetail::RadiusSumsAreExactInExtended(),
              "the ring radii would be rounded in extended precision: write that rounding out");

// ---------------------------------------------------------------------------
// Counters, 32-bit signed. Start values: 0, 0, 1, 1.

// Number of vertices (900 after BuildSurface).
extern int32_t VertexCount;
// Number of grid rows, equal to the vertices per row (30).
extern int32_t RowCount;
// During the ring search the number the next ring gets; afterwards one more
// than the last ring number (60).
extern int32_t RingCount;
// Rings 1 to ActiveRings take part in the animation; DrawSurface counts it up.
extern int32_t ActiveRings;

// ---------------------------------------------------------------------------
// Arrays, all zero at start. Per-vertex arrays are indexed by vertex number,
// per-entry arrays by entry number (ring order).

// x, y, z of each vertex: one contiguous block, 12 bytes per vertex, handed
// to OpenGL with stride 0. Never moves, so EntryCoords stays valid.
extern float Vertices[MaxVertices][3];
// Distance of each vertex from WaveSource (construction only).
extern float VertexDistance[3000];
// Ring number of each vertex; 0 = no ring yet (construction only).
extern int32_t VertexRing[2000];
// Ring number of each entry; the element at VertexCount stays 0 and ends
// the entry scan of the wave step.
extern int32_t EntryRing[2000];
// Addresses of the x, y and z of each entry's vertex inside Vertices.
extern float* EntryCoords[MaxVertices][3];
// Direction of each entry: 1 rising, 0 falling.
extern uint8_t EntryRising[3000];
// Amplitude of each entry.
extern float EntryAmplitude[3000];
// Element i holds i, for i below VertexCount.
extern uint32_t PointIndices[3000];
// 2 x RowCount strips of RowCount vertex numbers: first the rows (constant x,
// z rising), then the columns (constant z, x rising).
extern uint32_t LineIndices[6000];

static_assert(sizeof(Vertices) == 12 * MaxVertices,
              "Vertices must be packed, 3 floats per vertex");

// ---------------------------------------------------------------------------

// Fills the model from its start state, in four steps: the grid,
// the distances and start state, the rings and entries, the index lists.
// Runs once per process, from the main form's constructor.
void BuildSurface();
