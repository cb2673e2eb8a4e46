// web.h: the web backend as the page's entry (platform/entry/web.cpp) meets
// it: the backend, the browser's decimal separator, and the note that the
// program has ended.
//
// Implemented by backend.cpp over page.js; a build with emscripten only.
#pragma once

#include "platform/backends/stand_in.h"

namespace tolvane::platform {

StandInBackend* WebBackend();
// The decimal separator of the browser's language (navigator.language).
char BrowserDecimalSeparator();
// Says in the page that the program `name` has ended with `status`.
void ShowProgramEnded(const char* name, int status);

}  // namespace tolvane::platform
