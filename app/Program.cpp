// The program's entry point.
#include "app/Ask.h"
#include "app/Tolvane.h"
#include "platform/vcl/vcl.h"
#include "platform/win32/win32.h"
#include "surface/ExactArithmetic.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  // The surface is computed to the last bit. Rounding and subnormals are
  // set where that arithmetic runs; a build that fuses products with sums
  // cannot be mended while it runs, and would animate other numbers. Say
  // so and do not start, as for any other failed start.
  if (const char* fault = FloatingPointFault()) {
    Exception exception(fault);
    Application->ShowException(&exception);
    return 1;
  }
  try {
    Application->Initialize();
    Application->CreateForm(&FormMain);
    Application->CreateForm(&Form1);
    Application->Run();
  } catch (Exception& exception) {
    Application->ShowException(&exception);
    // The program did not start: that is not a success.
    return 1;
  }
  return 0;
}
