// The water surface model and its construction.
//
// Arithmetic: every sum, difference and product is evaluated in long double
// (x87 extended, 64-bit significand, round to nearest even; see the
// static_assert in SurfaceModel.h) and rounded to float only where a value
// is stored.
#include "surface/SurfaceModel.h"

#include <cmath>
#include <cstring>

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

using Ext = long double;

// Band width factor: GridStep divided by 3.1415 (not pi).
constexpr Ext RingBandFactor = 0.31831927423205475L;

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
      z = static_cast<float>(static_cast<Ext>(z) + static_cast<Ext>(GridStep));
    }
    ++RowCount;
    x = static_cast<float>(static_cast<Ext>(x) + static_cast<Ext>(GridStep));
  }
  VertexCount = c;
}

// Distance from WaveSource: the sum of the squared differences (source minus
// vertex) in extended precision, rounded to double, square root in double,
// stored as float.
float DistanceFromSource(const float* v) {
  const Ext dx = static_cast<Ext>(WaveSource[0]) - static_cast<Ext>(v[0]);
  const Ext dy = static_cast<Ext>(WaveSource[1]) - static_cast<Ext>(v[1]);
  const Ext dz = static_cast<Ext>(WaveSource[2]) - static_cast<Ext>(v[2]);
  const double squares = static_cast<double>(dx * dx + dy * dy + dz * dz);
  return static_cast<float>(std::sqrt(squares));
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

// Step 3: the ring search. Each pass collects, in vertex order, the vertices
// without a ring whose distance is not greater than the pass radius.
void BuildRings(float largest) {
  float radius = 0.0f;
  int32_t k = 0;
  // The loop test is made in extended precision, the sum not rounded.
  while (static_cast<Ext>(largest) + static_cast<Ext>(GridStep) >=
         static_cast<Ext>(radius)) {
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
    radius = static_cast<float>(
        static_cast<Ext>(radius) + static_cast<Ext>(GridStep) * RingBandFactor);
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
  BuildGrid();
  const float largest = BuildStartState();
  BuildRings(largest);
  BuildIndexLists();
}

void ResetSurfaceModel() {
  VertexCount = 0;
  RowCount = 0;
  RingCount = 1;
  ActiveRings = 1;
  std::memset(Vertices, 0, sizeof Vertices);
  std::memset(VertexDistance, 0, sizeof VertexDistance);
  std::memset(VertexRing, 0, sizeof VertexRing);
  std::memset(EntryRing, 0, sizeof EntryRing);
  for (auto& coords : EntryCoords)
    for (float*& p : coords) p = nullptr;
  std::memset(EntryRising, 0, sizeof EntryRising);
  std::memset(EntryAmplitude, 0, sizeof EntryAmplitude);
  std::memset(PointIndices, 0, sizeof PointIndices);
  std::memset(LineIndices, 0, sizeof LineIndices);
}
