// A GL that does nothing (null_gl.cpp), for the micro benchmarks.
#pragma once

namespace tolvane::bench {
// glDrawElements calls made so far.
extern long drawCalls;
}  // namespace tolvane::bench
