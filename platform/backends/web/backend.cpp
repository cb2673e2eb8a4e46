// The web backend: the window system as the programs meet it in a browser.
//
// A window is a frame in the page (page.js): a title bar with the caption
// and a close button, a canvas as the client area, a grip that resizes it;
// a maximise button (or a double click on the title bar) lets the frame
// fill the browser window and follow its size. Its GL is WebGL (gl.cpp).
//
// The program keeps its own blocking message loop. Each time the loop has
// drawn a frame and finds no event, the backend gives the browser its turn
// (Asyncify unwinds the wasm stack and rewinds it when the turn is over),
// so the browser shows the frames and delivers events while the program
// renders as fast as it lets it. A message box waits the same way until
// its OK is pressed.
#include <emscripten.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/backends/web/web.h"
#include "platform/backends/web/gl_context.h"
#include "platform/resources/ico.h"

extern "C" {
int tw_open();
void tw_close(int status, const char* name);
std::uint32_t tw_ticks();
int tw_decimal_separator();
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
int tw_page_shown();
}

// Gives the browser its turn (page.js).
extern "C" void tw_wait_turn();

// Waits until an event is queued, or `timeoutMs` has passed (never, when
// negative).
EM_ASYNC_JS(void, tw_wait_event, (int timeoutMs), {
  if (TW.events.length) return;
  await new Promise(function(resolve) {
    var timer = timeoutMs >= 0 ? setTimeout(function() { TW.wake = null; resolve(); }, timeoutMs) : 0;
    TW.wake = function() { clearTimeout(timer); resolve(); };
  });
});

// A modal box over the whole page with the text and one OK button; returns
// when OK is pressed (or Enter, Space or Escape).
EM_ASYNC_JS(void, tw_message_box, (int error, const char* title, const char* text), {
  var veil = document.createElement("div");
  veil.className = "tw-modal";
  var box = document.createElement("div");
  box.className = "tw-box" + (error ? " tw-error" : "");
  box.setAttribute("role", "alertdialog");
  box.setAttribute("aria-modal", "true");
  var bar = document.createElement("div");
  bar.className = "tw-bar";
  var caption = document.createElement("span");
  caption.className = "tw-caption";
  caption.textContent = UTF8ToString(title);
  bar.appendChild(caption);
  var body = document.createElement("p");
  body.className = "tw-text";
  body.textContent = UTF8ToString(text);
  var ok = document.createElement("button");
  ok.className = "tw-ok";
  ok.textContent = "OK";
  box.appendChild(bar);
  box.appendChild(body);
  box.appendChild(ok);
  veil.appendChild(box);
  document.body.appendChild(veil);
  ok.focus();
  await new Promise(function(resolve) {
    ok.addEventListener("click", resolve);
    veil.addEventListener("keydown", function(e) {
      if (e.key === "Enter" || e.key === " " || e.key === "Escape") { e.preventDefault(); resolve(); }
    });
  });
  veil.remove();
});

namespace tolvane::platform {
namespace {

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
  void SetClientSize(BackendWindow window, int width, int height) override {
    tw_set_client_size(Id(window), width, height);
  }
  void GetClientSize(BackendWindow window, int* width, int* height) override {
    tw_get_client_size(Id(window), width, height);
  }

  // An empty queue after a frame gives the browser its turn first: it shows
  // that frame and delivers what the user did meanwhile.
  bool PollEvent(Event* event) override {
    if (Next(event)) return true;
    if (drawnSinceWait_) {
      drawnSinceWait_ = false;
      tw_wait_turn();
      if (Next(event)) return true;
    }
    drawnSinceWait_ = true;  // the loop draws a frame next
    return false;
  }

  bool WaitEvent(Event* event) override {
    if (Next(event)) return true;
    tw_wait_event(-1);  // until an event comes
    drawnSinceWait_ = false;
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
  // The browser shows what was drawn once the page gives it its turn.
  void SwapWindow(BackendWindow) override {}

  void ShowMessageBox(MessageBoxKind kind, const char* titleUtf8, const char* textUtf8) override {
    tw_message_box(kind == MessageBoxKind::Error ? 1 : 0, titleUtf8, textUtf8);
    drawnSinceWait_ = false;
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

  bool drawnSinceWait_ = false;
};

}  // namespace

StandInBackend* WebBackend() {
  static WebBackendImpl backend;
  return &backend;
}

char BrowserDecimalSeparator() { return static_cast<char>(tw_decimal_separator()); }

void ShowProgramEnded(const char* name, int status) { tw_close(status, name); }

}  // namespace tolvane::platform
