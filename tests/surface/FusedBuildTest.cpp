// The start-up check of a build that fuses products with the following sum,
// on such a build: the arithmetic's own source is compiled into this test
// with contraction on (tests/surface/CMakeLists.txt).
#include <gtest/gtest.h>

#include "surface/ExactArithmetic.h"

namespace {

TEST(FloatingPointFault, ReportsABuildThatFuses) {
#if !TOLVANE_CPU_CAN_FUSE
  GTEST_SKIP() << "this CPU has no fused multiply-add instructions";
#endif
  EXPECT_STREQ(FloatingPointFault(),
               "products are fused with the following sum (the build needs -ffp-contract=off)");
}

}  // namespace
