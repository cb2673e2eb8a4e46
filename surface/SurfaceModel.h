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

// The program depends on long double being the x87 80-bit extended format
// (64-bit significand). Every stored result is defined as an
// extended-precision evaluation rounded to its storage type: a wave height is
// the extended sum of the height and WaveSpeed x amplitude (a product that is
// exact only in extended precision once the amplitude is subnormal), rounded
// to single precision; the grid steps, distances and ring radii are defined
// the same way. Plain float arithmetic rounds the product on its own and
// drifts from the specified heights after a few thousand wave steps. On a
// target whose long double is anything else (MSVC, AArch64, ...), stop the
// build rather than animate different numbers.
static_assert(LDBL_MANT_DIG == 64,
              "tolvane needs long double to be x87 extended precision "
              "(64-bit significand): the surface arithmetic is specified in it");
static_assert(std::numeric_limits<float>::is_iec559 &&
                  std::numeric_limits<double>::is_iec559,
              "tolvane needs IEEE 754 single and double precision");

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

// ---------------------------------------------------------------------------
// Compile-time capacity check.

namespace SurfaceModelDetail {

// Number of coordinate values one grid axis takes: x = -halfExtent,
// x + step, ... while x < halfExtent, each step evaluated in extended
// precision and stored as float, exactly as step 1 of BuildSurface does.
constexpr int32_t GridAxisCount(float halfExtent, float step) {
  int32_t n = 0;
  float x = -halfExtent;
  while (x < halfExtent) {
    ++n;
    x = static_cast<float>(static_cast<long double>(x) +
                           static_cast<long double>(step));
  }
  return n;
}

}  // namespace SurfaceModelDetail

static_assert(GridStep > 0.0f, "GridStep must be positive");
static_assert(static_cast<int64_t>(SurfaceModelDetail::GridAxisCount(
                  GridHalfExtent, GridStep)) *
                      SurfaceModelDetail::GridAxisCount(GridHalfExtent,
                                                        GridStep) <=
                  MaxVertices,
              "GridHalfExtent and GridStep give more than MaxVertices vertices");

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

// For tests only: puts every counter and array back to its start state
// (counters 0, 0, 1, 1; every array element zero), so that several tests in
// one process can each run BuildSurface from the start state. The program
// itself never calls it: the model is built once and never reset.
void ResetSurfaceModel();
