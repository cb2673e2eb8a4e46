// What the process needs of its own before it meets the window system: the
// three standard descriptors open, no SIGPIPE, and enough descriptors left.
//
//  - Started with descriptor 0, 1 or 2 closed (2>&-), the program would get
//    its display connection there, and the X error reporter's text on
//    stderr would go into the connection: each closed one is opened on
//    /dev/null.
//  - A write to a display connection that the server has closed must come
//    back as an error, which ends the program with its message (the
//    backend's lost display), not as SIGPIPE, which would kill it mid-frame.
//  - SDL's X11 driver takes two connections, and on a desktop its D-Bus
//    two more (session and system bus); a message box takes a pipe and a
//    connection of its own, and the GL driver a few for a moment: with
//    fewer descriptors left (ulimit -n) they would fail, the boxes without
//    a word, and the program would run blind. Measured with both buses,
//    before this check: ulimit -n 6 ended in "x11 not available", 7 in
//    libdbus's abort, 10 and 11 lost both boxes and ran blind, 12 and more
//    showed them. Asked for: kDescriptorsAtStart free before the display,
//    and kDescriptorsConnected once connected (the backend looks), two more
//    than that.
//
// Limits: the descriptor count is tried (opened and closed on /dev/null),
// so it holds for the moment it was tried only.
// Depends on: the C library.
#pragma once

#include <string>

namespace tolvane::platform::process {

void OpenStandardDescriptors();
void IgnoreBrokenPipes();

constexpr int kDescriptorsAtStart = 10;
constexpr int kDescriptorsConnected = 6;

// Whether the process may still open `count` more files (up to 16).
bool DescriptorsLeft(int count);
// What to tell the user when they are not: names the display (DISPLAY,
// else WAYLAND_DISPLAY) and the limit.
std::string TooFewDescriptors();

}  // namespace tolvane::platform::process
