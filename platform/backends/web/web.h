// The web backend: the window system as the programs meet it in a browser
// page, built with emscripten.
#pragma once

#include "platform/backends/stand_in.h"

namespace tolvane::platform {

StandInBackend* WebBackend();
// The decimal separator of the browser's language (navigator.language).
char BrowserDecimalSeparator();
// Says in the page that the program `name` has ended with `status`.
void ShowProgramEnded(const char* name, int status);

}  // namespace tolvane::platform
