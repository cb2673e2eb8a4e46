// The program's entry point.
#include "app/Ask.h"
#include "app/Tolvane.h"
#include "platform/vcl/vcl.h"
#include "platform/win32/win32.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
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
