// The seam between the class library and the window system below it.
//
// What the class library needs from outside the process goes through this
// interface: windows, their events, sizes and titles, message boxes and the
// clock. It is the whole of what a backend offers on Windows, where the
// program's own Win32 and WGL calls are the system's. On Linux the Win32
// stand-in needs more of the window system (GL windows and contexts, the
// cursor, the priority, the icon): that is the second interface, in
// stand_in.h, which the Linux backends implement as well. The programs use
// the SDL backend; the tests use a scripted one (testing/), so the order of events can
// be checked without a display.
#pragma once

#include <cstdint>
#include <string>

namespace tolvane::platform {

// An opaque window of the backend.
using BackendWindow = struct BackendWindowTag*;

struct WindowSpec {
  std::string title;  // UTF-8
  // Where the window system draws the frame (Windows), the window is its
  // outer rectangle, frame and caption included, and the client area is
  // what the frame leaves. Where a window manager draws it (X11), the
  // client area is placed where the form's frame model puts it.
  int x = 0, y = 0;   // client area's top-left, screen pixels
  int left = 0, top = 0;  // the frame's top-left, where a system frame goes
  int width = 0, height = 0;  // the frame's outer size, where a system frame goes
  int clientWidth = 0, clientHeight = 0;
  bool resizable = true;
  // Client-size limits; 0 means none.
  int minClientWidth = 0, minClientHeight = 0, maxClientWidth = 0, maxClientHeight = 0;
};

enum class EventType {
  Other,           // anything the layer does not act on
  CloseRequested,  // the user asked to close `window`
  Resized,         // `window` has a new client size width x height
  Exposed,         // `window` needs repainting
  Quit,            // the session asks the program to end (e.g. SIGTERM)
};

struct Event {
  EventType type = EventType::Other;
  BackendWindow window = nullptr;
  int width = 0, height = 0;
};

enum class MessageBoxKind { Plain, Error };

class Backend {
 public:
  virtual ~Backend() = default;

  // Connects to the window system. False, with a message for the user, when
  // that is not possible (no display).
  virtual bool Open(std::string* error) = 0;
  virtual void Close() = 0;

  // Milliseconds since the system started, modulo 2^32: the system's tick
  // count, which wraps after 49.7 days of uptime.
  virtual std::uint32_t Ticks() = 0;

  // Creates a hidden window; nullptr (with `error` set) when it cannot.
  virtual BackendWindow CreateWindow(const WindowSpec& desc, std::string* error) = 0;
  virtual void DestroyWindow(BackendWindow window) = 0;
  // The window system's own handle of the window (the HWND on Windows);
  // nullptr where the layer has no use for one.
  virtual void* NativeHandle(BackendWindow) { return nullptr; }
  virtual void ShowWindow(BackendWindow window) = 0;
  virtual void SetTitle(BackendWindow window, const char* utf8) = 0;
  virtual void SetClientSize(BackendWindow window, int width, int height) = 0;
  virtual void GetClientSize(BackendWindow window, int* width, int* height) = 0;

  // Takes the next pending event; false when the queue is empty.
  virtual bool PollEvent(Event* event) = 0;
  // Blocks until an event arrives. False when the wait ended without one
  // the layer acts on.
  virtual bool WaitEvent(Event* event) = 0;

  // A modal box with one OK button; returns when it is dismissed.
  virtual void ShowMessageBox(MessageBoxKind kind, const char* titleUtf8, const char* textUtf8) = 0;

  // Writes the message line "<program>: <text>" on stderr, through the
  // platform's one line writer where it has one (the SDL backend's: the
  // process's, which never blocks and allocates nothing), else with one
  // stdio write. `program` names the program where the platform's writer
  // does not know it.
  virtual void WriteMessageLine(const char* program, const char* text);
};

// The backend in use. The entry point installs one before the program runs;
// where it also implements StandInBackend (stand_in.h), that part is in use
// as well. nullptr: none.
Backend& CurrentBackend();
void SetBackend(Backend* backend);

#if defined(_WIN32)
// Where the Windows backend hands an event that must be handled at once,
// inside the window system's own call, instead of queueing it for
// PollEvent: the resizes and repaints of Windows' modal sizing loop, which
// runs while the user drags the window's border and the message loop
// waits. The application installs it when its message loop starts;
// nullptr: none. Only the Windows backend has a modal loop to hand events
// from, so the other platforms have none of this.
using ImmediateEventHandler = void (*)(const Event& event);
void SetImmediateEventHandler(ImmediateEventHandler handler);
ImmediateEventHandler CurrentImmediateEventHandler();
#endif

}  // namespace tolvane::platform
