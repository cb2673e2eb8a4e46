// The SDL2 backend: the window system as the programs meet it on Linux.
//
// Implements both parts of the seam: windows (with a GL visual made to the
// requested format where the stand-in asks for one), events (close,
// resize, expose, quit on SIGTERM), GL contexts and buffer swaps, message
// boxes drawn in UTF-8, the cursor, the clock and the scheduling priority.
// The rest of what it does lives beside it in this folder, one concern a
// file:
//   end_request.*   SIGTERM or SIGINT at any moment ends it with status 0
//   display_loss.*  a display that goes away ends the program with status 1
//   window_loss.*   X errors are reported, not fatal; a window destroyed by
//                   another program ends it with status 1
//   box_end.*       a request to end while a message box is up takes the
//                   box away
//   box_locale.*    the box's text is drawn as UTF-8 whatever the locale
//   compositor_check.*  a Wayland compositor SDL would crash on is refused
//   frame_gate.*    on Wayland a swap never waits for a frame the
//                   compositor will not show
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>

#include "platform/backends/sdl/box_end.h"
#include "platform/backends/sdl/box_locale.h"
#include "platform/backends/sdl/compositor_check.h"
#include "platform/backends/sdl/display_loss.h"
#include "platform/backends/sdl/end_request.h"
#include "platform/backends/sdl/frame_gate.h"
#include "platform/backends/sdl/sdl.h"
#include "platform/backends/sdl/window_loss.h"
#include "platform/resources/ico.h"

namespace tolvane::platform {
namespace {

using sdl::WaylandFrameGate;

SDL_Window* Sdl(BackendWindow window) { return reinterpret_cast<SDL_Window*>(window); }
BackendWindow Ours(SDL_Window* window) { return reinterpret_cast<BackendWindow>(window); }

// The window's X11 handle; 0 unless it is an X11 window.
::Window X11WindowOf(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return 0;
  return info.info.x11.window;
}

// The window's client size as the window system has it. On X11 that is
// the window's own geometry: SDL also takes a ConfigureNotify that another
// client sent (XSendEvent) for the truth, and any client may send one with
// a false size.
void RealClientSize(SDL_Window* window, int* width, int* height) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  XWindowAttributes attributes;
  if (SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11 &&
      XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &attributes) != 0) {
    *width = attributes.width;
    *height = attributes.height;
    return;
  }
  SDL_GetWindowSize(window, width, height);
}

// SDL's Wayland connection and a window's surface; both null unless the
// window is a Wayland one.
struct WaylandHandles {
  wl_display* display = nullptr;
  wl_surface* surface = nullptr;
};

WaylandHandles WaylandHandlesOf(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_WAYLAND) return {};
  return {info.info.wl.display, info.info.wl.surface};
}

// A Wayland window's frame gate, made at its first swap; nullptr on X11.
WaylandFrameGate* FrameGateFor(SDL_Window* window) {
  const WaylandHandles wayland = WaylandHandlesOf(window);
  if (wayland.surface == nullptr) return nullptr;
  return new WaylandFrameGate(wayland.display, wayland.surface);
}

constexpr const char* kFrameGateKey = "tolvane.frame-gate";

// The system's tick count: milliseconds since the machine started, with
// the time it was suspended, from the boot-time clock, so that it wraps
// after 49.7 days of uptime as the system's own tick count does, not
// 49.7 days after the program started.
std::uint32_t BootTicks() {
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  const std::uint64_t ms = static_cast<std::uint64_t>(now.tv_sec) * 1000u + static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
  return static_cast<std::uint32_t>(ms);
}

// The window's position is its client area's (ICCCM StaticGravity), so a
// window manager puts the client area where it is asked to and draws its
// frame around it, instead of putting its frame's corner there. Must be
// set before the window is first mapped.
void AskForClientPosition(SDL_Window* window, int x, int y) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return;
  XSizeHints* hints = XAllocSizeHints();
  if (hints == nullptr) return;
  long supplied = 0;
  if (XGetWMNormalHints(info.info.x11.display, info.info.x11.window, hints, &supplied) == 0) hints->flags = 0;
  hints->flags |= USPosition | PWinGravity;
  hints->x = x;
  hints->y = y;
  hints->win_gravity = StaticGravity;
  XSetWMNormalHints(info.info.x11.display, info.info.x11.window, hints);
  XFree(hints);
}

class SdlBackendImpl final : public StandInBackend {
 public:
  bool Open(std::string* error) override {
    // SDL quietly falls back to an invisible offscreen driver without a
    // display; the program must not run blind.
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    const bool headlessDriver = driver != nullptr && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
    if (!headlessDriver && (display == nullptr || *display == '\0') && (wayland == nullptr || *wayland == '\0')) {
      *error = "no display: neither DISPLAY nor WAYLAND_DISPLAY is set, so there is nowhere to open a window";
      return false;
    }
    // A write to a display connection that the server has closed must come
    // back as an error, which ends the program with its message (see
    // XDisplayLost), not as SIGPIPE, which would kill it mid-frame.
    signal(SIGPIPE, SIG_IGN);
    // From the first X request on: the server may go while SDL is still
    // connecting.
    if (display != nullptr && *display != '\0') {
      sdl::RememberDisplay("the X server went away", display);
      XSetIOErrorHandler(&sdl::XDisplayLost);
    }
    // Without XDG_RUNTIME_DIR no Wayland compositor can be reached (unless
    // WAYLAND_DISPLAY is a full path), and libwayland would only add its own
    // complaint to ours when the X display cannot be had: SDL tries X11 alone.
    const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
    if (driver == nullptr && display != nullptr && *display != '\0' && (runtimeDir == nullptr || *runtimeDir == '\0') &&
        (wayland == nullptr || *wayland != '/')) {
      SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    }
    // SDL's X11 driver takes two connections, and the GL driver and the
    // message boxes need one more: with fewer descriptors left (ulimit -n)
    // they would fail without a word and the program would run blind.
    // Measured: 3 are enough, and the same is looked at again once
    // connected.
    if (!DescriptorsLeft(3)) {
      *error = TooFewDescriptors(display, wayland);
      return false;
    }
    // Mesa's llvmpipe starts its rendering threads with the first context
    // and waits for ever on one it could not start. Where no thread can be
    // made at all (too few processes left for the user, ulimit -u), it
    // draws in the calling thread instead: the same pixels, one thread.
    if (!ThreadCanBeMade() && std::getenv("LP_NUM_THREADS") == nullptr) setenv("LP_NUM_THREADS", "0", 1);
    // Where SDL will go to Wayland first, the compositor is looked at before
    // SDL meets it (compositor_check.h).
    const bool waylandFirst = (driver != nullptr && std::strcmp(driver, "wayland") == 0) ||
                              (driver == nullptr && (display == nullptr || *display == '\0'));
    const char* waylandName = wayland != nullptr && *wayland != '\0' ? wayland : "wayland-0";
    if (waylandFirst) {
      std::string unusable;
      wl_display* own = sdl::ConnectToUsableCompositor(&unusable);
      if (!unusable.empty()) {
        *error = std::string("cannot use the Wayland compositor ") + waylandName + ": " + unusable;
        return false;
      }
      if (own != nullptr) {
        // Watched from now on: the compositor may go while SDL connects.
        sdl::RememberDisplay("the Wayland compositor went away", waylandName);
        waylandWatch_.Start(own);
      }
    }
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // SIGTERM and SIGINT are the program's own from its start to its exit
    // (end_request.h); SDL's handler would put the default action back
    // while it shuts down.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (!InitSdl(display)) {
      *error = std::string("cannot connect to the display ") + DisplayNamed(display, wayland) + ": " + SDL_GetError();
      return false;
    }
    const char* video = SDL_GetCurrentVideoDriver();
    if (!headlessDriver && video != nullptr && (std::strcmp(video, "offscreen") == 0 || std::strcmp(video, "dummy") == 0)) {
      // No display driver could connect (the server is not there, or
      // refuses us), and SDL fell back to drawing into nothing.
      SDL_Quit();
      *error = std::string("cannot connect to the display ") + DisplayNamed(display, wayland);
      return false;
    }
    if (!DescriptorsLeft(1)) {
      SDL_Quit();
      *error = TooFewDescriptors(display, wayland);
      return false;
    }
    wayland_ = video != nullptr && std::strcmp(video, "wayland") == 0;
    if (video != nullptr && std::strcmp(video, "x11") == 0) {
      XSetErrorHandler(&sdl::ReportXError);
    } else if (wayland_) {
      sdl::RememberDisplay("the Wayland compositor went away", waylandName);
    }
    open_ = true;
    return true;
  }

  void Close() override {
    if (!open_) return;
    waylandWatch_.Stop();
    SDL_Quit();
    open_ = false;
  }

  std::uint32_t Ticks() override { return BootTicks(); }

  bool RaisePriority() override {
    // Nice -10 for the GUI thread, which makes every GL call: with
    // setpriority where this user may (root, or a raised RLIMIT_NICE),
    // else from the desktop's RealtimeKit over D-Bus. With setpriority the
    // threads the GL driver starts later inherit the level; RealtimeKit
    // marks the thread reset-on-fork, so they begin at the normal level.
    return SDL_SetThreadPriority(SDL_THREAD_PRIORITY_HIGH) == 0;
  }

  BackendWindow CreateWindow(const WindowSpec& desc, std::string* error) override {
    return MakeWindow(desc, nullptr, error);
  }

  BackendWindow CreateGlWindow(const WindowSpec& desc, const GlFormat& gl, std::string* error) override {
    return MakeWindow(desc, &gl, error);
  }

  void DestroyWindow(BackendWindow window) override {
    if (window == nullptr) return;
    delete static_cast<WaylandFrameGate*>(SDL_SetWindowData(Sdl(window), kFrameGateKey, nullptr));
    sdl::ForgetWindow(X11WindowOf(Sdl(window)));
    SDL_DestroyWindow(Sdl(window));
  }

  void ShowWindow(BackendWindow window) override {
    if (!MappedByWindowManager(Sdl(window))) return;  // a request to end came first
    SDL_ShowWindow(Sdl(window));
  }

  void SetTitle(BackendWindow window, const char* utf8) override { SDL_SetWindowTitle(Sdl(window), utf8); }

  void SetIcon(BackendWindow window, const IconImage& icon) override {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(icon.rgba.data()), icon.width,
                                                              icon.height, 32, icon.width * 4, SDL_PIXELFORMAT_RGBA32);
    if (surface == nullptr) return;
    SDL_SetWindowIcon(Sdl(window), surface);
    SDL_FreeSurface(surface);
  }

  void SetClientSize(BackendWindow window, int width, int height) override {
    SDL_SetWindowSize(Sdl(window), width > 0 ? width : 1, height > 0 ? height : 1);
  }

  void GetClientSize(BackendWindow window, int* width, int* height) override {
    RealClientSize(Sdl(window), width, height);
  }

  bool PollEvent(Event* event) override {
    if (TakeQuit(event)) return true;
    SDL_Event raw;
    if (SDL_PollEvent(&raw) == 0) return false;
    Translate(raw, event);
    return true;
  }

  bool WaitEvent(Event* event, int timeoutMs) override {
    // In slices, so that a request to end, which comes as a signal and not
    // as an event, is taken within one.
    constexpr int kSliceMs = 50;
    const Uint64 start = SDL_GetTicks64();
    for (;;) {
      if (TakeQuit(event)) return true;
      int slice = kSliceMs;
      if (timeoutMs >= 0) {
        const Uint64 spent = SDL_GetTicks64() - start;
        if (spent >= static_cast<Uint64>(timeoutMs)) return false;
        slice = static_cast<int>(std::min<Uint64>(kSliceMs, static_cast<Uint64>(timeoutMs) - spent));
      }
      SDL_Event raw;
      if (SDL_WaitEventTimeout(&raw, slice) != 0) {
        Translate(raw, event);
        return true;
      }
    }
  }

  BackendContext CreateContext(BackendWindow window) override {
    SDL_GLContext context = SDL_GL_CreateContext(Sdl(window));
    // The program's own box says that there is none; the reason is SDL's.
    if (context == nullptr) {
      std::fprintf(stderr, "%s: cannot make a GL context: %s\n", program_invocation_short_name, SDL_GetError());
    }
    return reinterpret_cast<BackendContext>(context);
  }

  bool MakeCurrent(BackendWindow window, BackendContext context) override {
    return SDL_GL_MakeCurrent(Sdl(window), reinterpret_cast<SDL_GLContext>(context)) == 0;
  }

  void DeleteContext(BackendContext context) override {
    SDL_GL_DeleteContext(reinterpret_cast<SDL_GLContext>(context));
  }

  void SwapWindow(BackendWindow window) override {
    if (wayland_) {
      auto* gate = static_cast<WaylandFrameGate*>(SDL_GetWindowData(Sdl(window), kFrameGateKey));
      if (gate == nullptr) {
        gate = FrameGateFor(Sdl(window));
        SDL_SetWindowData(Sdl(window), kFrameGateKey, gate);
      }
      if (gate != nullptr && !gate->BeginSwap()) return;
    }
    SDL_GL_SwapWindow(Sdl(window));
  }

  void ShowMessageBox(MessageBoxKind kind, const char* titleUtf8, const char* textUtf8) override {
    if (sdl::EndRequested()) return;  // nobody is going to answer it
    {
      sdl::EndRequestsEndTheBox endRequests;
      sdl::Utf8MessageLocale locale;
      const Uint32 flags = kind == MessageBoxKind::Error ? SDL_MESSAGEBOX_ERROR : 0;
      SDL_ShowSimpleMessageBox(flags, titleUtf8, textUtf8, nullptr);
    }
    // The box has its own connection; whether ours survived the time it
    // was up shows on the next look at it.
    SDL_PumpEvents();
    EndIfDisplayLost();
  }

  void SetCursorVisible(bool visible) override { SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE); }

 private:
  BackendWindow MakeWindow(const WindowSpec& desc, const GlFormat* gl, std::string* error) {
    Uint32 flags = SDL_WINDOW_HIDDEN;
    if (desc.resizable) flags |= SDL_WINDOW_RESIZABLE;
    if (gl != nullptr) {
      flags |= SDL_WINDOW_OPENGL;
      SDL_GL_ResetAttributes();
      SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, gl->doubleBuffer ? 1 : 0);
      SDL_GL_SetAttribute(SDL_GL_RED_SIZE, gl->redBits);
      SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, gl->greenBits);
      SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, gl->blueBits);
      SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, gl->alphaBits);
      SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, gl->depthBits);
      SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, gl->stencilBits);
      SDL_GL_SetAttribute(SDL_GL_ACCUM_RED_SIZE, gl->accumBits);
    }
    SDL_Window* window = SDL_CreateWindow(desc.title.c_str(), desc.x, desc.y, desc.clientWidth > 0 ? desc.clientWidth : 1,
                                          desc.clientHeight > 0 ? desc.clientHeight : 1, flags);
    if (window == nullptr) {
      *error = SDL_GetError();
      return nullptr;
    }
    if (wayland_ && wlDisplay_ == nullptr) {
      wlDisplay_ = WaylandHandlesOf(window).display;
      if (wlDisplay_ != nullptr) waylandWatch_.Also(wlDisplay_);
    }
    if (desc.minClientWidth > 0 || desc.minClientHeight > 0) {
      SDL_SetWindowMinimumSize(window, desc.minClientWidth > 0 ? desc.minClientWidth : 1,
                               desc.minClientHeight > 0 ? desc.minClientHeight : 1);
    }
    if (desc.maxClientWidth > 0 || desc.maxClientHeight > 0) {
      SDL_SetWindowMaximumSize(window, desc.maxClientWidth > 0 ? desc.maxClientWidth : 16384,
                               desc.maxClientHeight > 0 ? desc.maxClientHeight : 16384);
    }
    AskForClientPosition(window, desc.x, desc.y);
    sdl::WatchWindow(X11WindowOf(window));
    return Ours(window);
  }

  // On X11 SDL_ShowWindow maps the window and then waits for its MapNotify
  // without a limit. A window manager takes the map request and maps the
  // window itself; one that never does (or dies after taking the request)
  // would leave the program waiting there for ever, with nothing on the
  // screen. So the window is mapped here first, and waited for for at most
  // kMapWaitMs: then SDL finds it mapped and waits no more. A window that is
  // still not mapped by then ends the program with status 1, saying so; a
  // request to end meanwhile is taken by the message loop. The request is
  // made again every kMapRetryMs: a window manager that has died since
  // taking it no longer redirects it, and the server maps the window.
  // True once the window is mapped (and on Wayland, where nothing waits).
  static bool MappedByWindowManager(SDL_Window* window) {
    constexpr int kMapWaitMs = 1500;
    constexpr int kMapRetryMs = 250;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return true;
    Display* display = info.info.x11.display;
    const ::Window xwindow = info.info.x11.window;
    const Uint64 start = SDL_GetTicks64();
    Uint64 asked = 0;
    for (bool first = true;; first = false) {
      XWindowAttributes attributes;
      if (XGetWindowAttributes(display, xwindow, &attributes) == 0 || attributes.map_state != IsUnmapped) return true;
      if (sdl::EndRequested()) return false;
      const Uint64 now = SDL_GetTicks64();
      if (now - start >= kMapWaitMs) break;
      if (first || now - asked >= kMapRetryMs) {
        XMapRaised(display, xwindow);
        XFlush(display);
        asked = now;
      }
      SDL_Delay(10);
    }
    char text[512];
    const int n = std::snprintf(text, sizeof text,
                                "%s: the window manager did not show the window 0x%lx on the display %s within %d ms "
                                "of the request; it is not there to draw in\n",
                                program_invocation_short_name, static_cast<unsigned long>(xwindow),
                                DisplayString(display), kMapWaitMs);
    if (n > 0) {
      const ssize_t ignored = write(STDERR_FILENO, text, std::min(static_cast<std::size_t>(n), sizeof text - 1));
      (void)ignored;
    }
    // As for a lost window: nothing is torn down through a window system
    // that does not answer.
    _exit(1);
  }

  // A request to end, taken once: a quit event, as SDL made of SIGTERM.
  static bool TakeQuit(Event* event) {
    if (!sdl::TakeEndRequest()) return false;
    *event = Event{};
    event->type = EventType::Quit;
    return true;
  }

  // SDL's Wayland driver at best turns a broken connection into a quit
  // event, or ends a box with it: the connection is looked at then.
  void EndIfDisplayLost() {
    if (wayland_) sdl::EndIfWaylandLost(wlDisplay_);
  }

  // SDL_Init, and once more where the X server was resetting. An X server
  // whose last client has just left resets, and drops every connection it
  // has not finished setting up meanwhile: SDL's first XOpenDisplay then
  // fails ("x11 not available") though the server is there and takes the
  // next connection a moment later. So while the server still takes
  // connections, the start is tried again, for at most kServerResetWaitMs;
  // one that is not there, or still refuses us then, is reported.
  static bool InitSdl(const char* display) {
    constexpr int kServerResetWaitMs = 1000;
    constexpr int kRetryMs = 20;
    const bool x11 = display != nullptr && *display != '\0';
    const Uint64 start = SDL_GetTicks64();
    for (;;) {
      if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0) return true;
      if (!x11 || SDL_GetTicks64() - start >= kServerResetWaitMs || !sdl::XServerStillThere(display)) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(kRetryMs));
    }
  }

  static bool ThreadCanBeMade() {
    try {
      std::thread([] {}).join();
      return true;
    } catch (const std::system_error&) {
      return false;
    }
  }

  // Whether the process may still open `count` more files.
  static bool DescriptorsLeft(int count) {
    int fds[8];
    int opened = 0;
    bool left = true;
    for (; opened < count && opened < 8; ++opened) {
      fds[opened] = open("/dev/null", O_RDONLY | O_CLOEXEC);
      if (fds[opened] < 0) {
        left = errno != EMFILE;
        break;
      }
    }
    while (opened > 0) close(fds[--opened]);
    return left;
  }

  static std::string TooFewDescriptors(const char* display, const char* wayland) {
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    return "too few file descriptors to connect to the display " + DisplayNamed(display, wayland) +
           " and start the GL driver (the limit is " + std::to_string(limit.rlim_cur) + ", see ulimit -n)";
  }

  static std::string DisplayNamed(const char* display, const char* wayland) {
    if (display != nullptr && *display != '\0') return display;
    if (wayland != nullptr && *wayland != '\0') return wayland;
    return "(none)";
  }

  void Translate(const SDL_Event& raw, Event* event) {
    *event = Event{};
    if (raw.type == SDL_QUIT) {
      EndIfDisplayLost();
      event->type = EventType::Quit;
      return;
    }
    if (raw.type != SDL_WINDOWEVENT) return;
    event->window = Ours(SDL_GetWindowFromID(raw.window.windowID));
    switch (raw.window.event) {
      case SDL_WINDOWEVENT_CLOSE:
        event->type = EventType::CloseRequested;
        break;
      case SDL_WINDOWEVENT_SIZE_CHANGED:
        event->type = EventType::Resized;
        event->width = raw.window.data1;
        event->height = raw.window.data2;
        if (SDL_Window* window = SDL_GetWindowFromID(raw.window.windowID)) {
          RealClientSize(window, &event->width, &event->height);
        }
        break;
      case SDL_WINDOWEVENT_EXPOSED:
        event->type = EventType::Exposed;
        break;
      default:
        break;
    }
  }

  bool open_ = false;
  bool wayland_ = false;
  wl_display* wlDisplay_ = nullptr;  // SDL's Wayland connection, once a window shows it
  sdl::WaylandWatch waylandWatch_;
};

}  // namespace

StandInBackend* SdlBackend() {
  static SdlBackendImpl backend;
  return &backend;
}

}  // namespace tolvane::platform
