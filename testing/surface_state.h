// Puts every counter and array of the surface model back to its start state
// (counters 0, 0, 1, 1; every array element zero), so that several tests or
// benchmarks in one process can each run BuildSurface from the start state.
// The program itself never does: its model is built once and never reset.
#pragma once

void ResetSurfaceModel();
