// The SDL2 backend: the window system as the programs meet it on Linux.
//
// Implements both parts of the seam: windows (with a GL visual made to the
// requested format where the stand-in asks for one), events (close,
// resize, expose, quit on SIGTERM), GL contexts and buffer swaps, message
// boxes drawn in UTF-8, the cursor, the clock and the scheduling priority.
// What it owns lives beside it in this folder, one file each, as SDL's own
// video drivers are laid out:
//   display_choice.*  which display and which of SDL's drivers
//   display.*         the connection: X11 (its loss, the start through a
//                     server's reset, Xlib locked up while connecting) and
//                     Wayland (display_wayland.cpp: looked at, then watched)
//   window.*          the window beneath SDL's: handles, real size, place,
//                     the map with a deadline, X errors, its destruction
//   swap.*            on Wayland a swap never waits for a hidden frame
//   boxes.*           message boxes: UTF-8, ended on request, or unseen
//   events.*          SDL's events as the seam's, a request to end first
//   refusals.*        what the start and the boxes are refused, named
//   watcher.*         the watching threads, each blocked in poll
// Every wait of the backend is one poll(2) on what it waits for and the
// request to end's descriptor (process/end_request.h). The process's own
// safety (SIGTERM, crashes, descriptors, the GL driver's threads) is not
// the backend's: platform/process/ has it, sets it up before the backend
// opens, and the backend calls into it to take a request to end, to fit
// the driver's threads and to end the program.
//
// Limits: what SDL 2.26 lets be reached of its X11 and Wayland drivers.
#include <SDL.h>
#include <X11/Xlib.h>
#include <time.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstdint>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include "platform/backends/sdl/boxes.h"
#include "platform/backends/sdl/display.h"
#include "platform/backends/sdl/display_choice.h"
#include "platform/backends/sdl/events.h"
#include "platform/backends/sdl/refusals.h"
#include "platform/backends/sdl/sdl.h"
#include "platform/backends/sdl/swap.h"
#include "platform/backends/sdl/window.h"
#include "platform/process/end_request.h"
#include "platform/process/limits.h"
#include "platform/process/line.h"
#include "platform/process/threads.h"
#include "platform/resources/ico.h"

namespace tolvane::platform {
namespace {

using sdl::WaylandFrameGate;

SDL_Window* Sdl(BackendWindow window) { return reinterpret_cast<SDL_Window*>(window); }
BackendWindow Ours(SDL_Window* window) { return reinterpret_cast<BackendWindow>(window); }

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

class SdlBackendImpl final : public StandInBackend {
 public:
  bool Open(std::string* error) override {
    const sdl::DisplayChoice choice = sdl::ChooseDisplay();
    if (!(*error = sdl::BlindVideoDriver()).empty()) return false;
    if (choice.Nowhere()) {
      *error = "no display: neither DISPLAY nor WAYLAND_DISPLAY is set, so there is nowhere to open a window";
      return false;
    }
    // From the first X request on: the server may go while SDL is still
    // connecting.
    if (choice.x11 != nullptr) {
      sdl::RememberDisplay("the X server went away", choice.x11);
      XSetIOErrorHandler(&sdl::XDisplayLost);
    }
    if (choice.x11Only) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    // Wayland first, or after an X display that is not there (a stale
    // DISPLAY beside a working compositor): SDL would try X11, fail, and
    // meet the compositor unwatched.
    const bool waylandAfterX11 = !choice.waylandFirst && !choice.x11Only && choice.driver == nullptr &&
                                 choice.wayland != nullptr && sdl::LocalXServerMissing(choice.x11);
    if (choice.waylandFirst || waylandAfterX11) {
      std::string unusable;
      wl_display* own = sdl::ConnectToUsableCompositor(&unusable);
      if (own == nullptr && unusable.empty()) unusable = sdl::WaylandUnreachable(choice, errno);
      if (!unusable.empty()) {
        *error = std::string("cannot use the Wayland compositor ") + choice.WaylandName() + ": " + unusable;
        return false;
      }
      if (own != nullptr) {
        // Watched from now on: the compositor may go while SDL connects.
        sdl::RememberDisplay("the Wayland compositor went away", choice.WaylandName());
        waylandWatch_.Start(own);
      }
    }
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // SIGTERM and SIGINT are the program's own from its start to its exit
    // (process/end_request.h); SDL's handler would put the default action back
    // while it shuts down.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    std::optional<sdl::NoSessionBusAutolaunch> noAutolaunch(std::in_place);
    std::optional<sdl::ConnectGuard> guard;
    if (choice.x11 != nullptr && !waylandAfterX11) guard.emplace(choice.x11);
    errno = 0;
    const bool initialised = sdl::InitThroughServerResets(sdl::X11InPlay(choice));
    // Xlib says only that it could not connect; a failed allocation on the
    // way leaves ENOMEM behind.
    const bool outOfMemory = errno == ENOMEM;
    guard.reset();
    noAutolaunch.reset();
    if (!initialised) {
      *error = "cannot connect to the display " + choice.Named() + ": " + SDL_GetError() +
               (outOfMemory ? " (out of memory in this process)" : "");
      return false;
    }
    const char* video = SDL_GetCurrentVideoDriver();
    if (!choice.headless && video != nullptr && (std::strcmp(video, "offscreen") == 0 || std::strcmp(video, "dummy") == 0)) {
      // No display driver could connect (the server is not there, or
      // refuses us), and SDL fell back to drawing into nothing.
      SDL_Quit();
      *error = "cannot connect to the display " + choice.Named();
      return false;
    }
    // The process's descriptors were looked at before it met the display
    // (process/limits.h); SDL's connections have taken theirs since.
    if (!process::DescriptorsLeft(process::kDescriptorsConnected)) {
      SDL_Quit();
      *error = process::TooFewDescriptors();
      return false;
    }
    wayland_ = video != nullptr && std::strcmp(video, "wayland") == 0;
    if (video != nullptr && std::strcmp(video, "x11") == 0) {
      x11_ = choice.x11;
      XSetErrorHandler(&sdl::ReportXError);
      sdl::RememberDisplay("the X server went away", choice.x11);
    } else if (wayland_) {
      sdl::RememberDisplay("the Wayland compositor went away", choice.WaylandName());
      std::string unusable;
      wl_display* own = waylandWatch_.Started() ? nullptr : sdl::ConnectToUsableCompositor(&unusable);
      if (own != nullptr) waylandWatch_.Start(own);
    } else {
      waylandWatch_.Stop();  // SDL chose X11 after all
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
    sdl::ForgetWindow(sdl::NativeOf(Sdl(window)).x11Window);
    SDL_DestroyWindow(Sdl(window));
  }

  void ShowWindow(BackendWindow window) override {
    if (!sdl::MapOrEnd(Sdl(window))) return;  // a request to end came first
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
    sdl::RealClientSize(Sdl(window), width, height);
  }

  bool PollEvent(Event* event) override { return sdl::PollEvent(wlDisplay_, event); }
  bool WaitEvent(Event* event) override { return sdl::WaitEvent(wlDisplay_, connection_, event); }

  BackendContext CreateContext(BackendWindow window) override {
    SDL_GLContext context = SDL_GL_CreateContext(Sdl(window));
    // The program's own box says that there is none; the reason is SDL's.
    if (context == nullptr) {
      process::Line line;
      line << "cannot make a GL context: " << SDL_GetError() << sdl::GlFailureCause().c_str();
      line.Write();
      return nullptr;
    }
    // SDL has made it current. A driver short of its threads would hang in
    // the first frame, and in deleting the context: the end, at once.
    using GetString = const unsigned char* (*)(unsigned);
    constexpr unsigned kGlRenderer = 0x1F01;
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const std::string missing = process::GlDriverThreadsMissing(
        getString != nullptr ? reinterpret_cast<const char*>(getString(kGlRenderer)) : nullptr);
    if (!missing.empty()) {
      process::Line line;
      line << missing.c_str();
      line.End(1);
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
        gate = sdl::FrameGateFor(Sdl(window));
        SDL_SetWindowData(Sdl(window), kFrameGateKey, gate);
      }
      if (gate != nullptr && !gate->BeginSwap()) return;
    }
    SDL_GL_SwapWindow(Sdl(window));
  }

  void ShowMessageBox(MessageBoxKind kind, const char* titleUtf8, const char* textUtf8) override {
    if (process::EndRequested()) return;  // nobody is going to answer it
    bool shown = sdl::ShowBox(kind == MessageBoxKind::Error, wayland_ ? nullptr : x11_, titleUtf8, textUtf8);
    if (shown && wayland_) shown = sdl::ZenityCouldShow();
    if (process::EndRequested()) process::EndAsRequested();  // the box taken away by the request
    // The box has its own connection; whether ours survived the time it
    // was up shows on the next look at it.
    SDL_PumpEvents();
    EndIfDisplayLost();
    // A box nobody saw (no descriptor, no memory, no process for its
    // helper, and zenity failed too): the program would go on with the
    // user not told, so it ends here and says what the box would have.
    if (!shown && !process::EndRequested()) sdl::EndForUnshownBox(titleUtf8, textUtf8);
  }

  // The process's line knows the program's name.
  void WriteMessageLine(const char*, const char* text) override { (process::Line() << text).Write(); }

  void SetCursorVisible(bool visible) override { SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE); }

 private:
  BackendWindow MakeWindow(const WindowSpec& desc, const GlFormat* gl, std::string* error) {
    Uint32 flags = SDL_WINDOW_HIDDEN;
    if (desc.resizable) flags |= SDL_WINDOW_RESIZABLE;
    if (gl != nullptr) {
      // The GL driver starts with the first GL window (process/threads.h).
      process::FitGlDriverThreads();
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
      *error = SDL_GetError() + (gl != nullptr ? sdl::GlFailureCause() : "");
      return nullptr;
    }
    if (connection_ < 0) connection_ = sdl::ConnectionOf(window);
    if (wayland_ && wlDisplay_ == nullptr) {
      wlDisplay_ = sdl::NativeOf(window).waylandDisplay;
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
    sdl::AskForClientPosition(window, desc.x, desc.y);
    sdl::WatchWindow(sdl::NativeOf(window).x11Window);
    return Ours(window);
  }

  // SDL's Wayland driver at best turns a broken connection into a quit
  // event, or ends a box with it: the connection is looked at then.
  void EndIfDisplayLost() {
    if (wayland_) sdl::EndIfWaylandLost(wlDisplay_);
  }

  bool open_ = false;
  bool wayland_ = false;
  const char* x11_ = nullptr;  // the X display SDL connected to (DISPLAY), null on Wayland
  wl_display* wlDisplay_ = nullptr;  // SDL's Wayland connection, once a window shows it
  int connection_ = -1;              // SDL's connection's descriptor, once a window shows it
  sdl::WaylandWatch waylandWatch_;
};

}  // namespace

StandInBackend* SdlBackend() {
  static SdlBackendImpl backend;
  return &backend;
}

}  // namespace tolvane::platform
