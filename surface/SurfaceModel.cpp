// The water surface model and its construction.
//
// Arithmetic: the coordinates, distances and radii are stored as floats, and
// each is defined as the extended-precision result (64-bit significand,
// round to nearest even) rounded to float. How each is formed here, and why
// that gives the same bits:
//   - grid coordinates, x + GridStep: a sum of two floats. The double sum
//     rounded to float is the extended one rounded to float, because a
//     first rounding to 53 bits, like one to 64, is at least 2 x 24 + 2 bits
//     and never changes the rounding to float.
//   - distances: the differences, squares and their sum are exact in double
//     (the integer-unit bound checked in SurfaceModel.h), as in extended
//     precision, so the sum rounded to double is the same; the square root
//     is taken in double, as defined, and stored as float.
//   - the test that ends the ring search, largest + GridStep >= radius, on
//     the unrounded sum: the double sum decides it the same way. Rounding
//     could only lift the sum onto a float radius that the exact sum lies
//     below if the sum of the two floats were inexact in double, that is,
//     if one of them were below 2^-29 of the other; a float radius that
//     close to their sum equals the larger of the two, and the exact sum of
//     a distance (not negative) and the positive GridStep is not below
//     either.
//   - the ring radii, radius + GridStep x RingBandFactor: the product is
//     exact (GridStep is a power of two), and the extended sum is exact too
//     (bound checked in SurfaceModel.h), so the stored radius is the float
//     nearest to the exact sum. A double sum rounded to float would round
//     twice with a 53-bit addend; NearestFloatToSum rounds once.
#include "surface/SurfaceModel.h"

#include <cmath>

#include "surface/ExactArithmetic.h"
#include "surface/FloatingPointState.h"

int32_t VertexCount = 0;
int32_t RowCount = 0;
int32_t RingCount = 1;
int32_t ActiveRings = 1;

float Vertices[MaxVertices][3];
float VertexDistance[3000];
int32_t VertexRing[2000];
int32_t EntryRing[2000];
float* EntryCoords[MaxVertices][3];
uint8_t EntryRising[3000];
float EntryAmplitude[3000];
uint32_t PointIndices[3000];
uint32_t LineIndices[6000];

namespace {

// Step 1: the grid, row after row (x outer, z inner).
void BuildGrid() {
  int32_t c = 0;
  float x = -GridHalfExtent;
  while (x < GridHalfExtent) {
    float z = -GridHalfExtent;
    while (z < GridHalfExtent) {
      Vertices[c][0] = x;
      Vertices[c][1] = 0.0f;
      Vertices[c][2] = z;
      ++c;
      z = static_cast<float>(static_cast<double>(z) + static_cast<double>(GridStep));
    }
    ++RowCount;
    x = static_cast<float>(static_cast<double>(x) + static_cast<double>(GridStep));
  }
  VertexCount = c;
}

// Distance from WaveSource: the sum of the squared differences (source minus
// vertex), exact, square root in double, stored as float.
float DistanceFromSource(const float* v) {
  const double dx = static_cast<double>(WaveSource[0]) - static_cast<double>(v[0]);
  const double dy = static_cast<double>(WaveSource[1]) - static_cast<double>(v[1]);
  const double dz = static_cast<double>(WaveSource[2]) - static_cast<double>(v[2]);
  return static_cast<float>(std::sqrt(dx * dx + dy * dy + dz * dz));
}

// Step 2: distances and start state; returns the largest distance.
float BuildStartState() {
  float largest = 0.0f;
  for (int32_t i = 0; i < VertexCount; ++i) {
    PointIndices[i] = static_cast<uint32_t>(i);
    EntryAmplitude[i] = InitialAmplitude;
    VertexDistance[i] = DistanceFromSource(Vertices[i]);
    VertexRing[i] = 0;
    EntryRising[i] = 1;
    if (largest < VertexDistance[i]) largest = VertexDistance[i];
  }
  return largest;
}

// The radius of the next pass: radius + band, rounded once to float.
float NextRadius(float radius, double band) {
#if TOLVANE_EXTENDED_EVALUATION
  return static_cast<float>(static_cast<long double>(radius) + static_cast<long double>(band));
#else
  return NearestFloatToSum(radius, band);
#endif
}

// Step 3: the ring search. Each pass collects, in vertex order, the vertices
// without a ring whose distance is not greater than the pass radius.
void BuildRings(float largest) {
  float radius = 0.0f;
  int32_t k = 0;
  const double band = static_cast<double>(GridStep) * RingBandFactor;
  // The loop test is made on the sum, not rounded to float.
  while (static_cast<double>(largest) + static_cast<double>(GridStep) >= static_cast<double>(radius)) {
    bool found = false;
    for (int32_t j = 0; j < VertexCount; ++j) {
      if (VertexDistance[j] > radius || VertexRing[j] != 0) continue;
      VertexRing[j] = RingCount;
      EntryCoords[k][0] = &Vertices[j][0];
      EntryCoords[k][1] = &Vertices[j][1];
      EntryCoords[k][2] = &Vertices[j][2];
      EntryRing[k] = RingCount;
      ++k;
      found = true;
    }
    radius = NextRadius(radius, band);
    if (found) ++RingCount;
  }
}

// Step 4: the index lists, rows first, then columns.
void BuildIndexLists() {
  for (int32_t i = 0; i < VertexCount; ++i) LineIndices[i] = PointIndices[i];
  for (int32_t j = 0; j < RowCount; ++j)
    for (int32_t m = 0; m < RowCount; ++m)
      LineIndices[VertexCount + j * RowCount + m] = LineIndices[m * RowCount + j];
}

}  // namespace

void BuildSurface() {
  const SurfaceArithmeticState state;
  BuildGrid();
  const float largest = BuildStartState();
  BuildRings(largest);
  BuildIndexLists();
}
