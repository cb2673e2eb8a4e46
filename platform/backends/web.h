// The web backend: the window system as the programs meet it in a browser
// page, built with emscripten.
#pragma once

#include "platform/backends/backend.h"

namespace tolvane::platform {

Backend* WebBackend();
// The decimal separator of the browser's language (navigator.language).
char BrowserDecimalSeparator();
// Says in the page that the program `name` has ended with `status`.
void ShowProgramEnded(const char* name, int status);

}  // namespace tolvane::platform
