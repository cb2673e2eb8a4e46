// X errors, and the main window destroyed under the program.
//
// Xlib's default error handler ends the process. A GL driver that loads
// but cannot make a context fails with an X error inside SDL's window
// creation; the program is to go on without GL then and say so itself
// (":-)~ hrc == NULL"). So an X error is reported on stderr and survived.
//
// One is not: another client (a window manager gone wrong, a script, an
// xdotool-style tool) destroying one of the program's windows. The next
// request on it fails with BadWindow or BadDrawable, and every frame after
// it would too, with nothing left to close. So the first such error on a
// window the program has not destroyed itself ends the program at once,
// as a lost display does: a message naming what happened, status 1, and
// no further X call.
//
// Limits: only windows the program watches (WatchWindow); errors on other
// resources are reported and survived. Depends on: Xlib, process/line.h.
#pragma once

#include <X11/Xlib.h>

namespace tolvane::platform::sdl {

// Xlib's error handler (XSetErrorHandler).
int ReportXError(Display* display, XErrorEvent* error);

// The program's X windows: from when they are made until the program
// destroys them itself.
void WatchWindow(::Window window);
void ForgetWindow(::Window window);

}  // namespace tolvane::platform::sdl
