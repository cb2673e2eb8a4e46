// The tick count of the Linux programs is the system's: milliseconds since
// the machine started, low 32 bits, suspended time included. It is not
// counted from the program's start (or SDL's), so on a machine that has been
// up 49.7 days it wraps while the program runs. The reference is the
// kernel's own uptime in /proc/uptime, in hundredths of a second.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "platform/backends/sdl/sdl.h"

namespace {

// The machine's uptime in milliseconds, to the hundredth of a second below.
std::uint64_t UptimeMilliseconds() {
  std::ifstream in("/proc/uptime");
  std::string seconds;  // "1234.56"
  in >> seconds;
  const std::size_t point = seconds.find('.');
  EXPECT_TRUE(in && point != std::string::npos && seconds.size() == point + 3) << "/proc/uptime: " << seconds;
  if (point == std::string::npos) return 0;
  return std::stoull(seconds.substr(0, point)) * 1000u + std::stoull(seconds.substr(point + 1)) * 10u;
}

TEST(SdlBackendTicks, AreTheMillisecondsSinceTheSystemStarted) {
  tolvane::platform::Backend* backend = tolvane::platform::SdlBackend();
  // The machine has been up for longer than this test takes, so a count
  // from the program's own start is far off.
  ASSERT_GT(UptimeMilliseconds(), 10000u) << "the system started less than 10 s ago";
  for (int i = 0; i < 5; ++i) {
    const std::uint64_t before = UptimeMilliseconds();
    const std::uint32_t ticks = backend->Ticks();
    const std::uint64_t after = UptimeMilliseconds() + 10;  // the hundredth not shown
    // before <= ticks <= after, modulo 2^32.
    EXPECT_LE(static_cast<std::uint32_t>(ticks - static_cast<std::uint32_t>(before)),
              static_cast<std::uint32_t>(after - before))
        << "ticks " << ticks << ", uptime " << before << " .. " << after << " ms (low 32 bits "
        << static_cast<std::uint32_t>(before) << ")";
  }
}

}  // namespace
