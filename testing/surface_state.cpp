/*
 * Writes the start values over the surface model's global counters and arrays, in place.
 */
#include "testing/surface_state.h"

#include <cstring>

#include "surface/SurfaceModel.h"

void ResetSurfaceModel() {
  VertexCount = 0;
  RowCount = 0;
  RingCount = 1;
  ActiveRings = 1;
  std::memset(Vertices, 0, sizeof Vertices);
  std::memset(VertexDistance, 0, sizeof VertexDistance);
  std::memset(VertexRing, 0, sizeof VertexRing);
  std::memset(EntryRing, 0, sizeof EntryRing);
  // These elements are pointers, so each is assigned nullptr instead of being cleared as bytes.
  for (auto& coords : EntryCoords)
    for (float*& p : coords) p = nullptr;
  std::memset(EntryRising, 0, sizeof EntryRising);
  std::memset(EntryAmplitude, 0, sizeof EntryAmplitude);
  std::memset(PointIndices, 0, sizeof PointIndices);
  std::memset(LineIndices, 0, sizeof LineIndices);
}
