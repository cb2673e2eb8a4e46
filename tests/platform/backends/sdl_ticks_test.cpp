// The tick count of the Linux programs is the system's: milliseconds since
// the machine started, low 32 bits, read from the boot-time clock. It is
// not counted from the program's start (or SDL's), so on a machine that
// has been up 49.7 days it wraps while the program runs.
#include <gtest/gtest.h>

#include <time.h>

#include <cstdint>

#include "platform/backends/sdl/sdl.h"

namespace {

std::uint64_t BootMilliseconds() {
  timespec now{};
  EXPECT_EQ(clock_gettime(CLOCK_BOOTTIME, &now), 0);
  return static_cast<std::uint64_t>(now.tv_sec) * 1000u + static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
}

TEST(SdlBackendTicks, AreTheMillisecondsSinceTheSystemStarted) {
  tolvane::platform::Backend* backend = tolvane::platform::SdlBackend();
  // The machine has been up for longer than this test takes, so a count
  // from the program's own start is far off.
  ASSERT_GT(BootMilliseconds(), 10000u) << "the system started less than 10 s ago";
  for (int i = 0; i < 5; ++i) {
    const std::uint64_t before = BootMilliseconds();
    const std::uint32_t ticks = backend->Ticks();
    const std::uint64_t after = BootMilliseconds();
    // before <= ticks <= after, modulo 2^32.
    EXPECT_LE(static_cast<std::uint32_t>(ticks - static_cast<std::uint32_t>(before)),
              static_cast<std::uint32_t>(after - before))
        << "ticks " << ticks << ", boot clock " << before << " .. " << after << " ms (low 32 bits "
        << static_cast<std::uint32_t>(before) << ")";
  }
}

}  // namespace
