// The SDL2 backend: the window system as the programs meet it on Linux.
//
// Implements every call of the backend seam: windows with a GL visual made
// to the requested format, events (close, resize, expose, quit on SIGTERM),
// GL contexts and buffer swaps, message boxes drawn in UTF-8, the cursor,
// the clock and the scheduling priority. X errors that a GL driver causes
// are reported, not fatal.
#include <SDL.h>
#include <X11/Xlib.h>
#include <sys/resource.h>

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
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
      *error = std::string("cannot connect to the display: ") + SDL_GetError();
      return false;
    }
    const char* video = SDL_GetCurrentVideoDriver();
    if (video != nullptr && std::strcmp(video, "x11") == 0) XSetErrorHandler(&ReportXError);
    open_ = true;
    return true;
  }

  void Close() override {
    if (!open_) return;
    SDL_Quit();
    open_ = false;
  }

  std::uint32_t Ticks() override {
    // SDL_GetTicks64 is milliseconds since SDL_Init on a monotonic clock;
    // the tick count is its low 32 bits, as GetTickCount's wrap.
    return static_cast<std::uint32_t>(SDL_GetTicks64());
  }

  bool RaisePriority() override {
    errno = 0;
    return setpriority(PRIO_PROCESS, 0, -10) == 0;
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
    if (desc.minClientWidth > 0 || desc.minClientHeight > 0) {
      SDL_SetWindowMinimumSize(window, desc.minClientWidth > 0 ? desc.minClientWidth : 1,
                               desc.minClientHeight > 0 ? desc.minClientHeight : 1);
    }
    if (desc.maxClientWidth > 0 || desc.maxClientHeight > 0) {
      SDL_SetWindowMaximumSize(window, desc.maxClientWidth > 0 ? desc.maxClientWidth : 16384,
                               desc.maxClientHeight > 0 ? desc.maxClientHeight : 16384);
    }
    return Ours(window);
  }

  void DestroyWindow(BackendWindow window) override {
    if (window != nullptr) SDL_DestroyWindow(Sdl(window));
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

  void SwapWindow(BackendWindow window) override { SDL_GL_SwapWindow(Sdl(window)); }

  void ShowMessageBox(MessageBoxKind kind, const char* titleUtf8, const char* textUtf8) override {
    Utf8MessageLocale locale;
    const Uint32 flags = kind == MessageBoxKind::Error ? SDL_MESSAGEBOX_ERROR : 0;
    SDL_ShowSimpleMessageBox(flags, titleUtf8, textUtf8, nullptr);
  }

  void SetCursorVisible(bool visible) override { SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE); }

 private:
  static void Translate(const SDL_Event& raw, Event* event) {
    *event = Event{};
    if (raw.type == SDL_QUIT) {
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
};

}  // namespace

Backend* SdlBackend() {
  static SdlBackendImpl backend;
  return &backend;
}

}  // namespace tolvane::platform
