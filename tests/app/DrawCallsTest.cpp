// The GL calls of one idle frame, with the surface submission of the draw
// step this executable was built with.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/app/ShellFixture.h"

namespace shelltest {
namespace {

constexpr std::int64_t kPoints = 0x0000, kLineStrip = 0x0003;  // GL_POINTS, GL_LINE_STRIP
constexpr std::int64_t kFloat = 0x1406, kUnsignedInt = 0x1405;  // GL_FLOAT, GL_UNSIGNED_INT

struct ExpectedDraw {
  std::int64_t mode;
  std::int64_t count;
  const void* indices;
};

// tolvane-points: one call for all 900 vertices. tolvane-mesh: 30 strips
// along the rows, then 30 along the columns, 30 indices each.
std::vector<ExpectedDraw> ExpectedDraws() {
  std::vector<ExpectedDraw> draws;
  if (kMeshVariant) {
    for (int i = 0; i < 60; ++i) draws.push_back({kLineStrip, 30, &LineIndices[i * 30]});
  } else {
    draws.push_back({kPoints, 900, PointIndices});
  }
  return draws;
}

TEST_F(ShellTest, AnIdleFrameSubmitsTheSurface) {
  std::vector<gl::Call> frame;
  int swaps = 0;
  RunToClose(1, [&](int k) {
    if (k == 0) {
      gl::Clear();
      swaps = backend.swaps;
    } else if (k == 1) {
      frame = gl::Calls();
      swaps = backend.swaps - swaps;
    }
  });
  const std::vector<ExpectedDraw> draws = ExpectedDraws();
  ASSERT_EQ(frame.size(), 5u + draws.size());
  EXPECT_EQ(gl::Format(frame[0]), "glLoadIdentity()");
  EXPECT_EQ(gl::Format(frame[1]), "gluLookAt(0, 50, 120, 0, 0, 0, 0, 1, 0)");
  EXPECT_EQ(gl::Format(frame[2]), "glClear(0x4100)");

  const gl::Call& vertices = frame[3];
  ASSERT_STREQ(vertices.name, "glVertexPointer");
  EXPECT_EQ(vertices.Int(0), 3);
  EXPECT_EQ(vertices.Int(1), kFloat);
  EXPECT_EQ(vertices.Int(2), 0);
  EXPECT_EQ(vertices.Pointer(3), &Vertices[0][0]);

  for (std::size_t i = 0; i < draws.size(); ++i) {
    SCOPED_TRACE("draw call " + std::to_string(i));
    const gl::Call& call = frame[4 + i];
    ASSERT_STREQ(call.name, "glDrawElements");
    EXPECT_EQ(call.Int(0), draws[i].mode);
    EXPECT_EQ(call.Int(1), draws[i].count);
    EXPECT_EQ(call.Int(2), kUnsignedInt);
    EXPECT_EQ(call.Pointer(3), draws[i].indices);
  }
  EXPECT_EQ(gl::Format(frame.back()), "glFlush()");
  EXPECT_EQ(swaps, 1);
}

// A frame in which a wave step falls due draws the surface as it was before
// the step: the recorder keeps the heights each draw call read at the time
// of the call, not only the address of the vertex table.
TEST_F(ShellTest, TheSurfaceIsDrawnBeforeTheWaveStepOfTheSameFrame) {
  std::vector<float> before, after;
  std::vector<gl::Call> draws;
  int ringsBefore = 0;
  RunToClose(1, [&](int k) {
    if (k == 0) {
      // Let a few steps pass first, so that many rings move in the frame.
      for (int i = 0; i < 12; ++i) {
        backend.now = LastWaveTick + 21;
        FormMain->DrawSurface();
      }
      FpsStartTick = backend.now;  // no report in the frame
      backend.now = LastWaveTick + 21;
      ringsBefore = ActiveRings;
      before.assign(&Vertices[0][0], &Vertices[0][0] + 3 * VertexCount);
      gl::Clear();
    } else if (k == 1) {
      after.assign(&Vertices[0][0], &Vertices[0][0] + 3 * VertexCount);
      draws = gl::Calls("glDrawElements");
    }
  });
  ASSERT_EQ(ActiveRings, ringsBefore + 1) << "the frame made a wave step";
  ASSERT_NE(before, after) << "the wave step moved heights";
  ASSERT_EQ(draws.size(), static_cast<std::size_t>(kDrawCallsPerFrame));

  int moved = 0;
  for (std::size_t d = 0; d < draws.size(); ++d) {
    SCOPED_TRACE("draw call " + std::to_string(d));
    const gl::Call& call = draws[d];
    ASSERT_NE(call.drawn, nullptr);
    ASSERT_EQ(call.drawnFloats, 3 * call.Int(1));
    const auto* indices = static_cast<const std::uint32_t*>(call.Pointer(3));
    for (int i = 0; i < call.Int(1); ++i) {
      const std::size_t v = indices[i];
      for (int c = 0; c < 3; ++c) ASSERT_EQ(call.drawn[3 * i + c], before[3 * v + c]) << "vertex " << v;
      if (after[3 * v + 1] != before[3 * v + 1]) ++moved;
    }
  }
  EXPECT_GT(moved, 0) << "some drawn vertex moved in the step after the draw";
}

}  // namespace
}  // namespace shelltest
