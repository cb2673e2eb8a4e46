// backend.cpp: the web backend, the window system as the programs meet it
// in a browser page.
//
// Implements StandInBackend over page.js: a window is a frame in the page
// (a title bar with the caption, a maximise and a close button, a canvas as
// the client area, a grip below it); its GL is WebGL (gl.cpp, webgl.js).
// The program keeps its own blocking message loop. Each time the loop has
// drawn a frame and finds no event, the backend gives the browser its turn
// (Asyncify unwinds the wasm stack and rewinds it when the turn is over), so
// the browser shows the frames and delivers events; the next frame is drawn
// once fewer than two frames wait on the GPU, as a desktop's swap chain
// holds the program back. A message box waits the same way until its OK
// is pressed.
// Limits: one page, one program; no process priority (the page that is
// shown already has what the browser gives); no cursor shapes.
// Depends on: page.js and webgl.js (linked as JavaScript libraries; their
// waits are Asyncify imports), gl.cpp's contexts, resources/ for the icon.
#include <cstdint>
#include <string>

#include "platform/backends/web/web.h"
#include "platform/backends/web/gl_context.h"
#include "platform/resources/ico.h"

namespace tolvane::platform {
namespace {

// The page's calls (page.js) that return at once.
extern "C" {
int tw_open();
void tw_close(int status, const char* name);
std::uint32_t tw_ticks();
int tw_decimal_separator();
int tw_page_shown();
int tw_create_window(const char* title, int width, int height, int resizable, int opengl, int alpha, int depth,
                     int stencil);
void tw_destroy_window(int id);
void tw_show_window(int id);
void tw_set_title(int id, const char* title);
void tw_set_icon(int id, int width, int height, const std::uint8_t* rgba);
void tw_set_client_size(int id, int width, int height);
void tw_get_client_size(int id, int* width, int* height);
int tw_next_event(int* event);
void tw_set_cursor_visible(int visible);
}

// The page's calls in which the program waits for the browser: Asyncify
// imports (CMakeLists.txt lists them), during which the wasm stack is
// unwound and the browser has its turn.
extern "C" {
// PollEvent's wait after a frame: 1 when the next frame may be drawn, 0 when
// an event came first.
int tw_wait_turn();
// WaitEvent's: until an event is queued.
void tw_wait_event();
// ShowMessageBox's: until the box's OK is pressed.
void tw_message_box(int error, const char* title, const char* text);
}

int Id(BackendWindow window) { return static_cast<int>(reinterpret_cast<std::intptr_t>(window)); }
BackendWindow Ours(int id) { return reinterpret_cast<BackendWindow>(static_cast<std::intptr_t>(id)); }

class WebBackendImpl final : public StandInBackend {
 public:
  bool Open(std::string*) override { return tw_open() != 0; }
  void Close() override {}

  // Milliseconds since the page started, modulo 2^32: a page sees no
  // clock of the machine's start.
  std::uint32_t Ticks() override { return tw_ticks(); }

  // A page cannot change its process's priority. The most it can have is
  // what the browser gives the page that is shown: its tasks run unthrottled
  // and its frames are presented. A page that is shown has that already, so
  // the program's request is met; a page that starts hidden (opened in a
  // background tab) is held back by the browser until it is shown, and the
  // program says so, as where the system refuses the raised priority.
  bool RaisePriority() override { return tw_page_shown() != 0; }

  BackendWindow CreateWindow(const WindowSpec& desc, std::string* error) override {
    return Make(desc, nullptr, error);
  }

  // A window whose canvas has WebGL; none where the browser gives none.
  BackendWindow CreateGlWindow(const WindowSpec& desc, const GlFormat& gl, std::string* error) override {
    return Make(desc, &gl, error);
  }

  void DestroyWindow(BackendWindow window) override {
    if (window == nullptr) return;
    web::ForgetGlWindow(Id(window));
    tw_destroy_window(Id(window));
  }

  void ShowWindow(BackendWindow window) override { tw_show_window(Id(window)); }
  void SetTitle(BackendWindow window, const char* utf8) override { tw_set_title(Id(window), utf8); }
  void SetIcon(BackendWindow window, const IconImage& icon) override {
    tw_set_icon(Id(window), icon.width, icon.height, icon.rgba.data());
  }
  // The page bounds the size by what the window's WebGL can draw, and
  // reports the size it gave as a resize.
  void SetClientSize(BackendWindow window, int width, int height) override {
    tw_set_client_size(Id(window), width, height);
  }
  void GetClientSize(BackendWindow window, int* width, int* height) override {
    tw_get_client_size(Id(window), width, height);
  }

  // An empty queue after a frame gives the browser its turn first: it
  // delivers what the user did meanwhile, and the next frame waits until
  // fewer than two frames are in flight (and until a lost context is given
  // back). A turn that ends with events only leaves the frame to wait.
  bool PollEvent(Event* event) override {
    if (Next(event)) return true;
    if (mustWait_) {
      if (tw_wait_turn() == 0) return Next(event);
      mustWait_ = false;
      if (Next(event)) return true;
    }
    mustWait_ = true;  // the loop draws a frame next
    return false;
  }

  bool WaitEvent(Event* event) override {
    if (Next(event)) return true;
    tw_wait_event();  // until an event comes
    return Next(event);
  }

  BackendContext CreateContext(BackendWindow window) override {
    return reinterpret_cast<BackendContext>(web::CreateGlContext(Id(window)));
  }
  bool MakeCurrent(BackendWindow, BackendContext context) override {
    return web::MakeGlContextCurrent(reinterpret_cast<web::GlContext*>(context));
  }
  void DeleteContext(BackendContext context) override {
    web::DeleteGlContext(reinterpret_cast<web::GlContext*>(context));
  }
  // The browser shows what was drawn once the page gives it its turn; the
  // frame is fenced, for the turns to wait on.
  void SwapWindow(BackendWindow) override { web::EndGlFrame(); }

  void ShowMessageBox(MessageBoxKind kind, const char* titleUtf8, const char* textUtf8) override {
    tw_message_box(kind == MessageBoxKind::Error ? 1 : 0, titleUtf8, textUtf8);
  }

  void SetCursorVisible(bool visible) override { tw_set_cursor_visible(visible ? 1 : 0); }

 private:
  static BackendWindow Make(const WindowSpec& desc, const GlFormat* gl, std::string* error) {
    const int id = tw_create_window(desc.title.c_str(), desc.clientWidth, desc.clientHeight, desc.resizable ? 1 : 0,
                                    gl != nullptr, gl != nullptr && gl->alphaBits > 0,
                                    gl != nullptr && gl->depthBits > 0, gl != nullptr && gl->stencilBits > 0);
    if (id == 0) {
      *error = "this browser gives the page no WebGL";
      return nullptr;
    }
    return Ours(id);
  }

  static bool Next(Event* event) {
    int raw[4];
    if (tw_next_event(raw) == 0) return false;
    *event = Event{};
    event->window = Ours(raw[1]);
    switch (raw[0]) {
      case 1:
        event->type = EventType::CloseRequested;
        break;
      case 2:
        event->type = EventType::Resized;
        event->width = raw[2];
        event->height = raw[3];
        break;
      default:
        break;
    }
    return true;
  }

  bool mustWait_ = false;
};

}  // namespace

StandInBackend* WebBackend() {
  static WebBackendImpl backend;
  return &backend;
}

char BrowserDecimalSeparator() { return static_cast<char>(tw_decimal_separator()); }

void ShowProgramEnded(const char* name, int status) { tw_close(status, name); }

}  // namespace tolvane::platform
