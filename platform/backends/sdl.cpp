// The SDL2 backend: the window system as the programs meet it on Linux.
//
// Implements every call of the backend seam: windows with a GL visual made
// to the requested format, events (close, resize, expose, quit on SIGTERM),
// GL contexts and buffer swaps, message boxes drawn in UTF-8, the cursor,
// the clock and the scheduling priority. X errors that a GL driver causes
// are reported, not fatal; a display that goes away ends the program with
// status 1, and a SIGTERM while a message box is up takes the box away. On
// Wayland a swap never waits for a frame the compositor will not show.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/backends/sdl.h"
#include "platform/resources/ico.h"

namespace tolvane::platform {
namespace {

SDL_Window* Sdl(BackendWindow window) { return reinterpret_cast<SDL_Window*>(window); }
BackendWindow Ours(SDL_Window* window) { return reinterpret_cast<BackendWindow>(window); }

// SDL draws its message box with the X core fonts, in the character set of
// the process's LC_CTYPE, which it takes from the environment while the box
// is up. Our text is UTF-8, so for the box's lifetime the environment says
// UTF-8 whatever the user's locale is; everything is put back afterwards.
class Utf8MessageLocale {
 public:
  Utf8MessageLocale() {
    Save("LC_ALL", &lcAll_, &hadLcAll_);
    Save("LC_CTYPE", &lcCtype_, &hadLcCtype_);
    const char* current = std::setlocale(LC_CTYPE, nullptr);
    ctype_ = current != nullptr ? current : "C";
    setenv("LC_ALL", "C.UTF-8", 1);
    std::setlocale(LC_CTYPE, "C.UTF-8");
  }
  ~Utf8MessageLocale() {
    Restore("LC_ALL", lcAll_, hadLcAll_);
    Restore("LC_CTYPE", lcCtype_, hadLcCtype_);
    std::setlocale(LC_CTYPE, ctype_.c_str());
  }

 private:
  static void Save(const char* name, std::string* value, bool* had) {
    const char* v = std::getenv(name);
    *had = v != nullptr;
    if (v != nullptr) *value = v;
  }
  static void Restore(const char* name, const std::string& value, bool had) {
    if (had) {
      setenv(name, value.c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  std::string lcAll_, lcCtype_, ctype_;
  bool hadLcAll_ = false, hadLcCtype_ = false;
};

// Xlib's default error handler ends the process. A GL driver that loads
// but cannot make a context fails with an X error inside SDL's window
// creation; the program is to go on without GL then and say so itself
// (":-)~ hrc == NULL"). So an X error is reported on stderr and survived.
int ReportXError(Display* display, XErrorEvent* error) {
  char text[160] = "";
  XGetErrorText(display, error->error_code, text, sizeof text);
  std::fprintf(stderr, "X error: %s (request %d.%d)\n", text, error->request_code, error->minor_code);
  return 0;
}

// On Wayland, Mesa paces the buffer swaps by the compositor's frame
// callbacks: a swap first waits for the callback of the frame before. A
// compositor sends none for a surface it does not show (outputs off, the
// window hidden or minimised), and that swap would wait for ever, with the
// program's events, a close request or SIGTERM, unread meanwhile.
//
// So the swap goes ahead only when the compositor has taken the last frame:
// each swap asks for a frame callback of its own, on a queue of its own,
// committed with the frame; the next swap waits for it a little while, the
// same callback Mesa waits for, and, if it does not come, is left out. The
// program then goes on with its events and its next frame. The pace stays
// the compositor's, through Mesa's own swap interval; while nothing is
// shown, frames are drawn at most every kFrameWaitMs and not presented.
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

class WaylandFrameGate {
 public:
  static constexpr int kFrameWaitMs = 50;

  // Nullptr unless `window` is a Wayland window.
  static WaylandFrameGate* For(SDL_Window* window) {
    const WaylandHandles wayland = WaylandHandlesOf(window);
    if (wayland.surface == nullptr) return nullptr;
    return new WaylandFrameGate(wayland.display, wayland.surface);
  }

  ~WaylandFrameGate() {
    if (callback_ != nullptr) wl_callback_destroy(callback_);
    wl_proxy_wrapper_destroy(surface_);
    wl_event_queue_destroy(queue_);
  }
  WaylandFrameGate(const WaylandFrameGate&) = delete;
  WaylandFrameGate& operator=(const WaylandFrameGate&) = delete;

  // True when the compositor has taken the last frame, within kFrameWaitMs;
  // then the frame callback of the next one is asked for.
  bool BeginSwap() {
    if (callback_ != nullptr && !WaitForCallback()) return false;
    callback_ = wl_surface_frame(surface_);
    if (callback_ != nullptr) wl_callback_add_listener(callback_, &kListener, this);
    return true;
  }

 private:
  WaylandFrameGate(wl_display* display, wl_surface* surface)
      : display_(display),
        queue_(wl_display_create_queue(display)),
        surface_(static_cast<wl_surface*>(wl_proxy_create_wrapper(surface))) {
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(surface_), queue_);
  }

  static void Done(void* data, wl_callback* callback, std::uint32_t) {
    auto* self = static_cast<WaylandFrameGate*>(data);
    wl_callback_destroy(callback);
    self->callback_ = nullptr;
  }

  // Reads the display until the callback comes or the time is up. A broken
  // connection counts as come: the swap then fails at once instead.
  bool WaitForCallback() {
    const Uint64 deadline = SDL_GetTicks64() + kFrameWaitMs;
    while (callback_ != nullptr) {
      if (wl_display_prepare_read_queue(display_, queue_) != 0) {
        if (wl_display_dispatch_queue_pending(display_, queue_) < 0) return true;
        continue;
      }
      wl_display_flush(display_);
      const Uint64 now = SDL_GetTicks64();
      if (now >= deadline) {
        wl_display_cancel_read(display_);
        return false;
      }
      pollfd fd{wl_display_get_fd(display_), POLLIN, 0};
      const int ready = poll(&fd, 1, static_cast<int>(deadline - now));
      if (ready <= 0) {
        const bool interrupted = ready < 0 && errno == EINTR;
        wl_display_cancel_read(display_);
        if (interrupted) continue;
        return false;
      }
      if (wl_display_read_events(display_) < 0 || wl_display_dispatch_queue_pending(display_, queue_) < 0) return true;
    }
    return true;
  }

  static constexpr wl_callback_listener kListener{&Done};

  wl_display* display_;
  wl_event_queue* queue_;
  wl_surface* surface_;  // a wrapper of the window's surface, on queue_
  wl_callback* callback_ = nullptr;
};

constexpr const char* kFrameGateKey = "tolvane.frame-gate";

// ---------------------------------------------------------------------------
// The display going away (X server killed, Wayland compositor gone, an
// ssh -X link dropped): the program ends at once, with a message naming the
// display and exit status 1. Nothing may touch the dead connection after
// that, not even the destructors of the forms, so the process ends with
// _exit and runs no teardown.

// What the message names: the display the program connected to, and the
// process that did (SDL's message boxes run in a forked child of it).
char gDisplayName[256] = "";
const char* gDisplayKind = "";
pid_t gDisplayOwner = 0;

void RememberDisplay(const char* kind, const char* name) {
  gDisplayKind = kind;
  std::snprintf(gDisplayName, sizeof gDisplayName, "%s", name != nullptr ? name : "");
  gDisplayOwner = getpid();
}

[[noreturn]] void EndForLostDisplay() {
  // A box's helper process just ends; the program notices for itself.
  if (getpid() == gDisplayOwner) {
    char text[512];
    const int n = std::snprintf(text, sizeof text, "%s: lost the connection to the display %s (%s)\n",
                                program_invocation_short_name, gDisplayName, gDisplayKind);
    if (n > 0) {
      const ssize_t ignored = write(STDERR_FILENO, text, std::min(static_cast<std::size_t>(n), sizeof text - 1));
      (void)ignored;
    }
  }
  _exit(1);
}

// Xlib calls this once the connection is broken, and must not get control
// back (its default handler calls exit, whose static destructors then block
// in Xlib on the dead connection).
int XDisplayLost(Display* /*display*/) { EndForLostDisplay(); }

// A non-zero wl_display_get_error means the connection is dead for good.
bool WaylandConnectionBroken(wl_display* display) {
  return display != nullptr && wl_display_get_error(display) != 0;
}

// ---------------------------------------------------------------------------
// SIGTERM (or SIGINT) while a message box is up: the session wants the
// program gone, and nobody may be there to press OK. SDL draws the box in a
// forked helper and waits for it, and its own signal handler only queues a
// quit event. So while a box is up, a request to end also ends the helper,
// the box goes away, and the queued quit ends the program as a close does.
// After such a request no further box is shown.
volatile sig_atomic_t gEndRequested = 0;
struct sigaction gSdlTermAction, gSdlIntAction;

void OnEndRequestDuringBox(int signal) {
  gEndRequested = 1;
  // SDL's handler queues the quit (and puts itself back in our place).
  const struct sigaction& sdl = signal == SIGTERM ? gSdlTermAction : gSdlIntAction;
  if ((sdl.sa_flags & SA_SIGINFO) == 0 && sdl.sa_handler != SIG_DFL && sdl.sa_handler != SIG_IGN) sdl.sa_handler(signal);
}

// The processes the thread `tid` of this process has started and not yet
// reaped: while a box is up, its helper.
void EndChildrenOf(pid_t tid) {
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/children");
  long pid = 0;
  while (in >> pid)
    if (pid > 0) kill(static_cast<pid_t>(pid), SIGKILL);
}

class EndRequestsEndTheBox {
 public:
  EndRequestsEndTheBox() : guiThread_(static_cast<pid_t>(syscall(SYS_gettid))) {
    struct sigaction ours {};
    ours.sa_handler = &OnEndRequestDuringBox;
    sigemptyset(&ours.sa_mask);
    sigaction(SIGTERM, &ours, &gSdlTermAction);
    sigaction(SIGINT, &ours, &gSdlIntAction);
    // The helper is forked a moment after this, so a request may come
    // before it exists: watched, not only acted on in the handler.
    watcher_ = std::thread([this] {
      running_.store(true);
      while (!done_.load()) {
        if (gEndRequested != 0) EndChildrenOf(guiThread_);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    });
    // The box's helper is forked right after this. A thread that is still
    // starting may hold an allocator's lock (AddressSanitizer's is not
    // reset in a forked child), and the helper would wait on it for ever
    // before it runs its program: the fork waits until the watcher runs.
    while (!running_.load()) std::this_thread::yield();
  }
  ~EndRequestsEndTheBox() {
    done_.store(true);
    watcher_.join();
    // On Wayland SDL waits for zenity with waitpid, which the signal
    // interrupts: SDL returns at once, with the dialog still up.
    if (gEndRequested != 0) EndChildrenOf(guiThread_);
    sigaction(SIGTERM, &gSdlTermAction, nullptr);
    sigaction(SIGINT, &gSdlIntAction, nullptr);
  }
  EndRequestsEndTheBox(const EndRequestsEndTheBox&) = delete;
  EndRequestsEndTheBox& operator=(const EndRequestsEndTheBox&) = delete;

 private:
  pid_t guiThread_;
  std::atomic<bool> done_{false};
  std::atomic<bool> running_{false};
  std::thread watcher_;
};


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

class SdlBackendImpl final : public Backend {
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
      RememberDisplay("the X server went away", display);
      XSetIOErrorHandler(&XDisplayLost);
    }
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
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
    wayland_ = video != nullptr && std::strcmp(video, "wayland") == 0;
    if (video != nullptr && std::strcmp(video, "x11") == 0) {
      XSetErrorHandler(&ReportXError);
    } else if (wayland_) {
      RememberDisplay("the Wayland compositor went away", wayland != nullptr && *wayland != '\0' ? wayland : "wayland-0");
    }
    open_ = true;
    return true;
  }

  void Close() override {
    if (!open_) return;
    closing_.store(true);
    if (waylandWatcher_.joinable()) waylandWatcher_.join();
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
    Uint32 flags = SDL_WINDOW_HIDDEN;
    if (desc.resizable) flags |= SDL_WINDOW_RESIZABLE;
    if (desc.opengl) {
      flags |= SDL_WINDOW_OPENGL;
      SDL_GL_ResetAttributes();
      SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, desc.gl.doubleBuffer ? 1 : 0);
      SDL_GL_SetAttribute(SDL_GL_RED_SIZE, desc.gl.redBits);
      SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, desc.gl.greenBits);
      SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, desc.gl.blueBits);
      SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, desc.gl.alphaBits);
      SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, desc.gl.depthBits);
      SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, desc.gl.stencilBits);
      SDL_GL_SetAttribute(SDL_GL_ACCUM_RED_SIZE, desc.gl.accumBits);
    }
    SDL_Window* window = SDL_CreateWindow(desc.title.c_str(), desc.x, desc.y, desc.clientWidth > 0 ? desc.clientWidth : 1,
                                          desc.clientHeight > 0 ? desc.clientHeight : 1, flags);
    if (window == nullptr) {
      *error = SDL_GetError();
      return nullptr;
    }
    if (wayland_ && wlDisplay_ == nullptr) {
      wlDisplay_ = WaylandHandlesOf(window).display;
      if (wlDisplay_ != nullptr) WatchWayland(wlDisplay_);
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
    return Ours(window);
  }

  void DestroyWindow(BackendWindow window) override {
    if (window == nullptr) return;
    delete static_cast<WaylandFrameGate*>(SDL_SetWindowData(Sdl(window), kFrameGateKey, nullptr));
    SDL_DestroyWindow(Sdl(window));
  }

  void ShowWindow(BackendWindow window) override { SDL_ShowWindow(Sdl(window)); }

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
    SDL_GetWindowSize(Sdl(window), width, height);
  }

  bool PollEvent(Event* event) override {
    SDL_Event raw;
    if (SDL_PollEvent(&raw) == 0) return false;
    Translate(raw, event);
    return true;
  }

  bool WaitEvent(Event* event, int timeoutMs) override {
    SDL_Event raw;
    const int got = timeoutMs < 0 ? SDL_WaitEvent(&raw) : SDL_WaitEventTimeout(&raw, timeoutMs);
    if (got == 0) return false;
    Translate(raw, event);
    return true;
  }

  BackendContext CreateContext(BackendWindow window) override {
    return reinterpret_cast<BackendContext>(SDL_GL_CreateContext(Sdl(window)));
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
        gate = WaylandFrameGate::For(Sdl(window));
        SDL_SetWindowData(Sdl(window), kFrameGateKey, gate);
      }
      if (gate != nullptr && !gate->BeginSwap()) return;
    }
    SDL_GL_SwapWindow(Sdl(window));
  }

  void ShowMessageBox(MessageBoxKind kind, const char* titleUtf8, const char* textUtf8) override {
    if (gEndRequested != 0) return;  // nobody is going to answer it
    {
      EndRequestsEndTheBox endRequests;
      Utf8MessageLocale locale;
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
  // Xlib tells of a broken connection itself (XDisplayLost). SDL's Wayland
  // driver at best turns it into a quit event, so that connection is looked
  // at then, and by a watcher (WatchWayland) for the times it never does.
  void EndIfDisplayLost() {
    if (wayland_ && WaylandConnectionBroken(wlDisplay_)) EndForLostDisplay();
  }

  // On a dead Wayland connection SDL may also spin for ever inside a call
  // (showing a window, it waits for a configure that cannot come; libdecor's
  // dispatch retries without end), out of the program's reach. A thread
  // looks at the connection ten times a second until the backend closes.
  void WatchWayland(wl_display* display) {
    waylandWatcher_ = std::thread([this, display] {
      while (!closing_.load()) {
        if (WaylandConnectionBroken(display)) EndForLostDisplay();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    });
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
  std::thread waylandWatcher_;
  std::atomic<bool> closing_{false};
};

}  // namespace

Backend* SdlBackend() {
  static SdlBackendImpl backend;
  return &backend;
}

}  // namespace tolvane::platform
