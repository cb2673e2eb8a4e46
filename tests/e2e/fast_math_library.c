/* A library built with -Ofast, like many a plug-in or driver: the compiler
   links crtfastmath.o into it, which turns on flush-to-zero and
   denormals-are-zero when the library is loaded. Preloaded into the
   programs by the floating-point end-to-end tests. */
float tolvane_fast_sum(float a, float b) { return a + b; }
