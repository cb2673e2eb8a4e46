// The pacing of the wave and the frame-rate report in DrawSurface, on the
// scripted clock. Each test starts the program normally and, at the first
// idle, calls FormMain->DrawSurface() itself.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/app/ShellFixture.h"
#include "tests/support/rate_cases.h"

namespace shelltest {
namespace {

// The height of entry 0, the centre vertex of ring 1: it moves in every
// wave step.
float CentreHeight() { return *EntryCoords[0][1]; }

// The first entry of ring `ring`.
int FirstEntryOf(int ring) {
  for (int i = 0; i < VertexCount; ++i) {
    if (EntryRing[i] == ring) return i;
  }
  return -1;
}

struct WaveCase {
  const char* name;
  std::uint32_t lastWaveTick;
  std::uint32_t now;
  bool step;
};

TEST_F(ShellTest, WaveStepIsDueAfter21Ms) {
  const std::vector<WaveCase> cases = {
      {"20 ms", 1000, 1020, false},
      {"21 ms", 1000, 1021, true},
      {"a stall of 1000 ms", 1000, 2000, true},
      {"20 ms across the wrap", 4294967290u, 14, false},
      {"21 ms across the wrap", 4294967290u, 15, true},
      // A difference of 2^31 ms or more is still a positive number.
      {"a stall of 2^32 - 1 ms", 1000, 999, true},
  };
  RunToClose(0, [&](int k) {
    if (k != 0) return;
    int steps = 0;
    for (const WaveCase& c : cases) {
      SCOPED_TRACE(c.name);
      LastWaveTick = c.lastWaveTick;
      FpsStartTick = c.now;  // no report in these calls
      backend.now = c.now;
      const float heightBefore = CentreHeight();
      const int ringsBefore = ActiveRings;
      // The wave step takes 5 ms on the clock: a reading taken after it
      // sees the later time.
      backend.onTicks = [&](ScriptedBackend& b) {
        if (CentreHeight() != heightBefore) b.now = c.now + 5;
      };
      FormMain->DrawSurface();
      backend.onTicks = nullptr;

      // Exactly one step or none: the centre rises by a quarter of its
      // amplitude 1 per step, so far from its crest.
      steps += c.step ? 1 : 0;
      EXPECT_EQ(CentreHeight(), 0.25f * static_cast<float>(steps));
      EXPECT_EQ(ActiveRings, ringsBefore + (c.step ? 1 : 0));
      // LastWaveTick is read afresh after the step.
      EXPECT_EQ(LastWaveTick, c.step ? c.now + 5 : c.lastWaveTick);
    }
  });
}

// StepWaves gets the number of active rings: 1, 2, ..., 59, 60, 60, ...
// Ring r first moves in the step with limit r, so after step k (below 59)
// ring k has moved once and ring k + 1 not at all.
TEST_F(ShellTest, WaveStepsGetTheActiveRingsAsTheirLimit) {
  std::vector<int> limits;
  RunToClose(0, [&](int k) {
    if (k != 0) return;
    ASSERT_EQ(RingCount, 60);
    ASSERT_EQ(ActiveRings, 1);
    for (int step = 1; step <= 62; ++step) {
      SCOPED_TRACE("wave step " + std::to_string(step));
      limits.push_back(ActiveRings);
      backend.now = LastWaveTick + 21;
      FpsStartTick = backend.now;
      FormMain->DrawSurface();
      if (step < RingCount) {
        EXPECT_EQ(*EntryCoords[FirstEntryOf(step)][1], 0.25f) << "ring " << step << " moved once";
      }
      if (step + 1 < RingCount) {
        EXPECT_EQ(*EntryCoords[FirstEntryOf(step + 1)][1], 0.0f) << "ring " << step + 1 << " not yet";
      }
    }
  });
  std::vector<int> expected;
  for (int step = 1; step <= 62; ++step) expected.push_back(step < 60 ? step : 60);
  EXPECT_EQ(limits, expected);
  EXPECT_EQ(ActiveRings, 60);
}

// Each tick value is read afresh where it is used: the wave test, the
// closing of a wave step, the frame-rate test and the opening of the next
// interval each take a reading of their own. On a clock that moves 3 ms at
// every reading, a value taken from another reading shows.
TEST_F(ShellTest, EveryTickValueIsAFreshReading) {
  struct Case {
    const char* name;
    bool waveStep, report;
  };
  const std::vector<Case> cases = {
      {"a wave step and a report", true, true},
      {"a wave step only", true, false},
      {"a report only", false, true},
      {"neither", false, false},
  };
  RunToClose(0, [&](int k) {
    if (k != 0) return;
    std::uint32_t base = 100000;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      base += 10000;
      std::vector<std::uint32_t> readings;
      backend.now = base;
      LastWaveTick = c.waveStep ? base - 21 : base - 17;
      // The wave test reads base + 3 (24 or 20 ms); the frame-rate test
      // reads base + 6 or base + 9 (2001 ms or more, or about 1000).
      FpsStartTick = c.report ? base - 1995 : base - 1000;
      const std::uint32_t lastWaveBefore = LastWaveTick, fpsStartBefore = FpsStartTick;
      backend.onTicks = [&](ScriptedBackend& b) {
        b.now += 3;
        readings.push_back(b.now);
      };
      FormMain->DrawSurface();
      backend.onTicks = nullptr;

      // wave test, [after the step], frame-rate test, [after the report]
      std::size_t r = 0;
      ASSERT_EQ(readings.size(), 2u + (c.waveStep ? 1 : 0) + (c.report ? 1 : 0));
      ++r;  // the wave test
      EXPECT_EQ(LastWaveTick, c.waveStep ? readings[r++] : lastWaveBefore);
      EXPECT_EQ(FpsNowTick, readings[r++]);
      EXPECT_EQ(FpsStartTick, c.report ? readings[r++] : fpsStartBefore);
    }
  });
}

struct ReportCase {
  std::string name;
  std::uint32_t start;  // FpsStartTick
  int calls;            // calls in the interval, the last one at start + last
  std::uint32_t last;
  char separator;
  std::string caption;  // empty: no report
};

TEST_F(ShellTest, FrameRateIsReportedEvery2000Ms) {
  std::vector<ReportCase> cases = {
      {"1999 ms", 10000, 120, 1999, '.', ""},
      {"120 calls in 2000 ms", 20000, 120, 2000, '.', "FPS: 60"},
      {"1234 calls in 2016 ms", 30000, 1234, 2016, '.', "FPS: 612.103174603175"},
      {"decimal comma", 40000, 1234, 2016, ',', "FPS: 612,103174603175"},
      {"across the wrap", 4294966296u, 120, 2000, '.', "FPS: 60"},
  };
  // Rates that a plain double division would show otherwise, from the
  // shared table (the counts a test can make calls for).
  for (const tolvane::test::RateCase& r : tolvane::test::kRateCases) {
    if (r.frames > 100000) continue;
    cases.push_back({std::to_string(r.frames) + " calls in " + std::to_string(r.elapsed) + " ms",
                     50000 + 10000 * static_cast<std::uint32_t>(cases.size()), static_cast<int>(r.frames), r.elapsed,
                     '.', std::string("FPS: ") + r.text});
  }
  // The last of them with a decimal comma.
  cases.back().separator = ',';
  cases.back().caption.replace(cases.back().caption.find('.'), 1, ",");
  RunToClose(0, [&](int k) {
    if (k != 0) return;
    for (const ReportCase& c : cases) {
      SCOPED_TRACE(c.name);
      DecimalSeparator = c.separator;
      FrameCount = 0.0f;
      FpsStartTick = c.start;
      backend.now = c.start;
      for (int i = 0; i + 1 < c.calls; ++i) FormMain->DrawSurface();
      EXPECT_EQ(FrameCount, static_cast<float>(c.calls - 1));

      const std::size_t from = backend.log.size();
      backend.now = c.start + c.last;
      // Setting the caption takes 7 ms on the clock: the new interval
      // starts with a reading taken after it.
      backend.onTicks = [&](ScriptedBackend& b) {
        if (b.log.size() > from) b.now = c.start + c.last + 7;
      };
      FormMain->DrawSurface();
      backend.onTicks = nullptr;

      EXPECT_EQ(FpsNowTick, c.start + c.last);
      if (!c.caption.empty()) {
        EXPECT_EQ(LogFrom(from), std::vector<std::string>{std::string("SetTitle ") + c.caption});
        EXPECT_EQ(mainWindow->title, c.caption);
        EXPECT_EQ(FrameCount, 0.0f);
        EXPECT_EQ(FpsStartTick, c.start + c.last + 7);
      } else {
        EXPECT_TRUE(LogFrom(from).empty());
        EXPECT_EQ(FrameCount, static_cast<float>(c.calls));
        EXPECT_EQ(FpsStartTick, c.start);
      }
      // The next call counts from there.
      const float before = FrameCount;
      FormMain->DrawSurface();
      EXPECT_EQ(FrameCount, before + 1.0f);
    }
  });
  EXPECT_EQ(CountInLog("SetTitle FPS: 60"), 2u);
}

// Where the start leaves the decimal separator to be read when it is first
// needed ('\0', as a page's start does), the first caption reads it, once;
// a separator the program set by then is kept.
int separatorReads = 0;
char CommaOnRead() {
  ++separatorReads;
  return ',';
}

TEST_F(ShellTest, DecimalSeparatorLeftForLaterIsReadAtTheFirstCaption) {
  struct Case {
    const char* name;
    char setByProgram;  // '\0': none
    char (*source)();
    const char* first;
    int reads;
  };
  const Case cases[] = {
      {"read at the first caption", '\0', &CommaOnRead, "SetTitle FPS: 612,103174603175", 1},
      {"no way to read it", '\0', nullptr, "SetTitle FPS: 612.103174603175", 0},
      {"set by the program first", ';', &CommaOnRead, "SetTitle FPS: 612;103174603175", 0},
  };
  RunToClose(0, [&](int k) {
    if (k != 0) return;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      separatorReads = 0;
      DecimalSeparator = '\0';
      DecimalSeparatorSource = c.source;
      if (c.setByProgram != '\0') DecimalSeparator = c.setByProgram;
      for (std::uint32_t start : {100000u, 110000u}) {
        FrameCount = 0.0f;
        FpsStartTick = backend.now = start;
        for (int i = 0; i + 1 < 1234; ++i) FormMain->DrawSurface();
        const std::size_t from = backend.log.size();
        backend.now = start + 2016;
        FormMain->DrawSurface();
        EXPECT_EQ(LogFrom(from), std::vector<std::string>{c.first}) << "the caption at " << start;
      }
      EXPECT_EQ(separatorReads, c.reads) << "reads over two captions";
    }
  });
  DecimalSeparatorSource = nullptr;
}

}  // namespace
}  // namespace shelltest

namespace shelltest {

// A whole pacing cycle across the tick counter's wrap at 2^32 behaves
// exactly like the same cycle anywhere else: the same wave steps, the same
// reports.
TEST_F(ShellTest, PacingIsUnchangedAcrossTheTickCounterWrap) {
  struct Trace {
    std::vector<std::string> captions;
    std::vector<float> heights;  // every vertex height at the end
    int activeRings = 0;
  };
  // 8 seconds of idle frames through the real message loop, 1 ms a frame,
  // from `start` on.
  auto runEightSeconds = [this](std::uint32_t start) {
    backend.log.clear();
    backend.now = start;
    RunToClose(8000, [this](int) { backend.now += 1; });
    Trace trace;
    for (const std::string& entry : backend.log) {
      if (entry.rfind("SetTitle ", 0) == 0) trace.captions.push_back(entry.substr(9));
    }
    for (int v = 0; v < VertexCount; ++v) trace.heights.push_back(Vertices[v][1]);
    trace.activeRings = ActiveRings;
    return trace;
  };
  const Trace wrapped = runEightSeconds(4294967296u - 3000u);
  EndProgram();
  ResetProgramState();
  const Trace plain = runEightSeconds(100000u);

  ASSERT_EQ(plain.captions.size(), 4u) << "a report every 2000 ms";
  EXPECT_EQ(wrapped.captions, plain.captions);
  EXPECT_EQ(wrapped.activeRings, 60);
  EXPECT_EQ(wrapped.heights, plain.heights);
}

}  // namespace shelltest
