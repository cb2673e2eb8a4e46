// Helpers shared by the surface model and ring wave tests.
#pragma once

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <cstring>

#include "surface/SurfaceModel.h"
#include "testing/surface_state.h"

// Whether long double can serve as a reference of the extended sums: the
// x87's 64-bit significand or IEEE binary128's 113 bits, both rounding as
// IEEE 754 does. Not where it is only a double, nor the IBM double-double
// of POWER (106 bits as a pair of doubles, which rounds otherwise).
#if LDBL_MANT_DIG == 64 || LDBL_MANT_DIG == 113
#define TOLVANE_LONG_DOUBLE_REFERENCE 1
#else
#define TOLVANE_LONG_DOUBLE_REFERENCE 0
#endif

// IEEE bit pattern of a float, for exact comparisons (distinguishes +0/-0
// and names subnormals exactly).
inline uint32_t Bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

inline float FromBits(uint32_t u) {
  float f;
  std::memcpy(&f, &u, sizeof f);
  return f;
}

// Vertex number that a coordinate pointer of EntryCoords points into, or -1
// when it points nowhere inside the first VertexCount vertices.
inline int VertexOf(const float* p) {
  const auto base = reinterpret_cast<uintptr_t>(&Vertices[0][0]);
  const auto at = reinterpret_cast<uintptr_t>(p);
  if (at < base) return -1;
  const uintptr_t offset = at - base;
  if (offset % sizeof(Vertices[0]) != 0) return -1;
  const uintptr_t v = offset / sizeof(Vertices[0]);
  return v < static_cast<uintptr_t>(VertexCount) ? static_cast<int>(v) : -1;
}

// Every test starts from a freshly built model.
class BuiltSurface : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSurfaceModel();
    BuildSurface();
  }
  void TearDown() override { ResetSurfaceModel(); }
};
