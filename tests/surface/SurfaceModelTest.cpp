// The surface model and its construction, with the built-in
// parameters. Floats are compared by bit pattern; nine-digit decimal values
// identify the floats exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <set>
#include <utility>
#include <vector>

#include "SurfaceTestSupport.h"
#include "surface/SurfaceModel.h"

namespace {

// The reference arithmetic of the radii: long double, which holds their
// exact sums where it is the x87's format or binary128; elsewhere (a
// double, or POWER's double-double) the sum rounded once to float.
#if TOLVANE_LONG_DOUBLE_REFERENCE
float ReferenceRadiusSum(float radius, double band) {
  return static_cast<float>(static_cast<long double>(radius) + static_cast<long double>(band));
}
#else
float ReferenceRadiusSum(float radius, double band) { return NearestFloatToSum(radius, band); }
#endif

// The capacity check mirrors the float steps of the grid loop.
static_assert(SurfaceModelDetail::GridAxisCount(30.0f, 2.0f) == 30);
static_assert(SurfaceModelDetail::GridAxisCount(31.0f, 2.0f) == 31);  // 961 fit
static_assert(SurfaceModelDetail::GridAxisCount(32.0f, 2.0f) == 32);  // 1024 not
static_assert(SurfaceModelDetail::GridAxisCount(1.0f, 3.0f) == 1);

// The unit of the exactness proofs: the weight of a number's lowest bit.
static_assert(SurfaceModelDetail::LowestBit(30.0) == 2.0);
static_assert(SurfaceModelDetail::LowestBit(-0.75) == 0.25);
static_assert(SurfaceModelDetail::LowestBit(1.0 + 0x1p-52) == 0x1p-52);
static_assert(SurfaceModelDetail::LowestBit(0x1p-1074) == 0x1p-1074);
static_assert(SurfaceModelDetail::LowestBit(2.0 * RingBandFactor) == 0x1p-52);
static_assert(SurfaceModelDetail::GridUnit() == 2.0);

TEST_F(BuiltSurface, Counters) {
  EXPECT_EQ(VertexCount, 900);
  EXPECT_EQ(RowCount, 30);
  EXPECT_EQ(RingCount, 60);
  EXPECT_EQ(ActiveRings, 1);
  EXPECT_EQ(SurfaceModelDetail::GridAxisCount(GridHalfExtent, GridStep), RowCount);
}

TEST_F(BuiltSurface, GridIsSquareRowAfterRowAndUnusedVerticesStayZero) {
  for (int v = 0; v < MaxVertices; ++v) {
    SCOPED_TRACE(v);
    if (v < 900) {
      const int row = v / 30, column = v % 30;
      EXPECT_EQ(Bits(Vertices[v][0]), Bits(static_cast<float>(-30 + 2 * row)));
      EXPECT_EQ(Bits(Vertices[v][1]), 0u);  // +0
      EXPECT_EQ(Bits(Vertices[v][2]), Bits(static_cast<float>(-30 + 2 * column)));
      EXPECT_NE(Vertices[v][0], 30.0f);
      EXPECT_NE(Vertices[v][2], 30.0f);
    } else {
      for (float c : Vertices[v]) EXPECT_EQ(Bits(c), 0u);
    }
  }
}

TEST_F(BuiltSurface, Distances) {
  // Every distance, computed independently from the integer grid: the sum of
  // squares is exact, its double root rounded to float.
  for (int v = 0; v < 900; ++v) {
    const int x = -30 + 2 * (v / 30), z = -30 + 2 * (v % 30);
    ASSERT_EQ(Bits(VertexDistance[v]),
              Bits(static_cast<float>(std::sqrt(static_cast<double>(x * x + z * z)))))
        << "vertex " << v;
  }
  for (int v = 900; v < 3000; ++v) ASSERT_EQ(Bits(VertexDistance[v]), 0u) << v;

  // The known distances.
  EXPECT_EQ(Bits(VertexDistance[465]), 0u);
  EXPECT_EQ(Bits(VertexDistance[435]), Bits(2.0f));
  EXPECT_EQ(Bits(VertexDistance[434]), Bits(2.82842708f));
  // The largest distance is that of vertex 0, sqrt(1800) stored as 42.4264069.
  EXPECT_EQ(Bits(VertexDistance[0]), Bits(42.4264069f));
  EXPECT_EQ(*std::max_element(VertexDistance, VertexDistance + 900), VertexDistance[0]);
  EXPECT_EQ(Bits(static_cast<float>(static_cast<double>(VertexDistance[0]) + GridStep)),
            Bits(44.4264069f));
}

// The ring search's pass radii, recomputed with the reference arithmetic
// (band width GridStep x 0.31831927423205475, exact; the exact sum rounded
// to float; loop test on the unrounded sum), then checked against the known
// figures; the test below derives the expected rings from them.
struct Passes {
  std::vector<float> radii;  // radius of pass p
  float after;               // radius after the last pass
};

Passes PassRadii(float largest) {
  Passes p;
  float radius = 0.0f;
  const double band = 2.0 * 0.31831927423205475;
  while (static_cast<double>(largest) + static_cast<double>(GridStep) >= static_cast<double>(radius)) {
    p.radii.push_back(radius);
    radius = ReferenceRadiusSum(radius, band);
  }
  p.after = radius;
  return p;
}

TEST(RingSearchRadii, SeventyPassesReachPastTheGridCorner) {
  const Passes p = PassRadii(42.4264069f);
  ASSERT_EQ(p.radii.size(), 70u);
  const std::pair<int, float> listed[] = {
      {0, 0.0f},         {1, 0.636638522f}, {2, 1.27327704f},  {4, 2.54655409f},
      {10, 6.36638594f}, {67, 42.6547852f}, {69, 43.9280624f}};
  for (const auto& [pass, radius] : listed)
    EXPECT_EQ(Bits(p.radii[pass]), Bits(radius)) << "pass " << pass;
  EXPECT_EQ(Bits(p.after), Bits(44.5647011f));
  EXPECT_GT(p.after, 44.4264069f);
  EXPECT_LE(p.radii[69], 44.4264069f);
}

TEST_F(BuiltSurface, RingsAreThePassesThatFoundVertices) {
  const Passes p = PassRadii(VertexDistance[0]);
  ASSERT_EQ(p.radii.size(), 70u);

  // Each vertex belongs to the first pass whose radius is not less than its
  // distance; a pass that finds nothing uses up no ring number.
  std::vector<int> passOf(900);
  std::vector<int> found(p.radii.size(), 0);
  for (int v = 0; v < 900; ++v) {
    size_t q = 0;
    while (q < p.radii.size() && VertexDistance[v] > p.radii[q]) ++q;
    ASSERT_LT(q, p.radii.size()) << "vertex " << v;
    passOf[v] = static_cast<int>(q);
    ++found[q];
  }
  std::set<int> empty;
  std::vector<int> ringOfPass(p.radii.size(), 0);
  int ring = 1;
  for (size_t q = 0; q < p.radii.size(); ++q) {
    if (found[q] == 0) empty.insert(static_cast<int>(q));
    else ringOfPass[q] = ring++;
  }
  EXPECT_EQ(empty, (std::set<int>{1, 2, 3, 6, 11, 60, 62, 64, 66, 68, 69}));
  EXPECT_EQ(ring, 60);
  EXPECT_EQ(RingCount, ring);
  EXPECT_EQ(ringOfPass[0], 1);
  EXPECT_EQ(ringOfPass[4], 2);
  EXPECT_EQ(ringOfPass[5], 3);
  EXPECT_EQ(ringOfPass[10], 7);
  EXPECT_EQ(ringOfPass[67], 59);

  for (int v = 0; v < 900; ++v)
    ASSERT_EQ(VertexRing[v], ringOfPass[passOf[v]]) << "vertex " << v;
  for (int v = 900; v < 2000; ++v) ASSERT_EQ(VertexRing[v], 0) << v;

  // Entries: ordered by ring, then by vertex number; entry k carries the
  // addresses of x, y, z of its vertex and that vertex's ring.
  std::vector<std::pair<int, int>> order;  // (ring, vertex)
  for (int v = 0; v < 900; ++v) order.emplace_back(VertexRing[v], v);
  std::sort(order.begin(), order.end());
  for (int k = 0; k < 900; ++k) {
    SCOPED_TRACE(k);
    const int v = order[k].second;
    ASSERT_EQ(EntryRing[k], order[k].first);
    ASSERT_EQ(EntryCoords[k][0], &Vertices[v][0]);
    ASSERT_EQ(EntryCoords[k][1], &Vertices[v][1]);
    ASSERT_EQ(EntryCoords[k][2], &Vertices[v][2]);
  }
  for (int k = 900; k < MaxVertices; ++k)
    for (float* c : EntryCoords[k]) ASSERT_EQ(c, nullptr) << k;
}

TEST_F(BuiltSurface, RingSizes) {
  const int sizes[59] = {1,  4,  4,  4,  8,  4,  12, 8,  12, 4,  8,  12, 16, 4,  12,
                         16, 8,  12, 28, 8,  8,  28, 12, 8,  36, 16, 8,  24, 24, 24,
                         12, 36, 16, 28, 24, 20, 36, 16, 32, 20, 44, 16, 24, 34, 12,
                         28, 12, 16, 12, 16, 12, 16, 4,  12, 4,  12, 8,  4,  1};
  int k = 0;
  for (int ring = 1; ring <= 59; ++ring) {
    int n = 0;
    while (k < 900 && EntryRing[k] == ring) ++k, ++n;
    EXPECT_EQ(n, sizes[ring - 1]) << "ring " << ring;
  }
  EXPECT_EQ(k, 900);  // rings in order, no gaps, nothing else
  for (int i = 900; i < 2000; ++i) ASSERT_EQ(EntryRing[i], 0) << i;
}

TEST_F(BuiltSurface, ListedRingMembership) {
  const float sqrt40 = 6.3245554f;
  struct Member { int vertex; float distance; };
  struct Ring { int ring; int firstEntry; std::vector<Member> members; };
  const Ring rings[] = {
      {1, 0, {{465, 0.0f}}},
      {2, 1, {{435, 2.0f}, {464, 2.0f}, {466, 2.0f}, {495, 2.0f}}},
      {3, 5, {{434, 2.82842708f}, {436, 2.82842708f}, {494, 2.82842708f}, {496, 2.82842708f}}},
      {7, 25, {{374, sqrt40}, {375, 6.0f}, {376, sqrt40}, {432, sqrt40}, {438, sqrt40},
               {462, 6.0f}, {468, 6.0f}, {492, sqrt40}, {498, sqrt40}, {554, sqrt40},
               {555, 6.0f}, {556, sqrt40}}},
      {59, 899, {{0, 42.4264069f}}},
  };
  for (const Ring& r : rings) {
    SCOPED_TRACE(r.ring);
    const int n = static_cast<int>(r.members.size());
    if (r.firstEntry > 0) {
      EXPECT_NE(EntryRing[r.firstEntry - 1], r.ring);
    }
    EXPECT_NE(EntryRing[r.firstEntry + n], r.ring);
    for (int m = 0; m < n; ++m) {
      const int k = r.firstEntry + m;
      const int v = r.members[m].vertex;
      EXPECT_EQ(EntryRing[k], r.ring) << "entry " << k;
      EXPECT_EQ(VertexOf(EntryCoords[k][0]), v) << "entry " << k;
      EXPECT_EQ(VertexRing[v], r.ring) << "vertex " << v;
      EXPECT_EQ(Bits(VertexDistance[v]), Bits(r.members[m].distance)) << "vertex " << v;
    }
  }
  EXPECT_EQ(EntryRing[900], 0);
}

TEST_F(BuiltSurface, EntryStartStateAndPointIndices) {
  for (int i = 0; i < 3000; ++i) {
    SCOPED_TRACE(i);
    const bool entry = i < 900;
    ASSERT_EQ(EntryRising[i], entry ? 1 : 0);
    ASSERT_EQ(Bits(EntryAmplitude[i]), entry ? Bits(1.0f) : 0u);
    ASSERT_EQ(PointIndices[i], entry ? static_cast<uint32_t>(i) : 0u);
  }
}

TEST_F(BuiltSurface, LineIndices) {
  for (int i = 0; i < 30; ++i) EXPECT_EQ(LineIndices[i], static_cast<uint32_t>(i)) << i;
  for (int i = 0; i < 30; ++i)
    EXPECT_EQ(LineIndices[900 + i], static_cast<uint32_t>(30 * i)) << 900 + i;
  EXPECT_EQ(LineIndices[930], 1u);
  EXPECT_EQ(LineIndices[1799], 899u);

  // All of it: strip r (r < 30) is row r with z rising; strip 30 + j is
  // column j with x rising; nothing after the 1800 indices.
  for (int s = 0; s < 60; ++s)
    for (int m = 0; m < 30; ++m) {
      const uint32_t want = s < 30 ? static_cast<uint32_t>(s * 30 + m)
                                   : static_cast<uint32_t>(m * 30 + (s - 30));
      ASSERT_EQ(LineIndices[s * 30 + m], want) << "strip " << s << " element " << m;
    }
  for (int i = 1800; i < 6000; ++i) ASSERT_EQ(LineIndices[i], 0u) << i;
}

TEST(SurfaceModelReset, RebuildGivesTheSameModel) {
  ResetSurfaceModel();
  BuildSurface();
  std::vector<float> first(&Vertices[0][0], &Vertices[0][0] + 3 * MaxVertices);
  std::vector<int32_t> rings(EntryRing, EntryRing + 2000);
  ResetSurfaceModel();
  // The state at load: nothing built, one ring, and it active.
  EXPECT_EQ(VertexCount, 0);
  EXPECT_EQ(RowCount, 0);
  EXPECT_EQ(RingCount, 1);
  EXPECT_EQ(ActiveRings, 1);
  EXPECT_EQ(EntryRing[0], 0);
  EXPECT_EQ(EntryCoords[0][1], nullptr);
  BuildSurface();
  EXPECT_EQ(VertexCount, 900);
  EXPECT_EQ(RingCount, 60);
  EXPECT_EQ(std::memcmp(first.data(), Vertices, sizeof Vertices), 0);
  EXPECT_EQ(std::memcmp(rings.data(), EntryRing, sizeof EntryRing), 0);
  ResetSurfaceModel();
}

}  // namespace
