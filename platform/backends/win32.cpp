// The Windows backend: the window system as the programs meet it on Windows.
//
// Windows are real windows of one registered class, placed and sized by
// their outer rectangle; the client area is what the system's frame leaves.
// Their window procedure turns the few messages the layer acts on into
// backend events. Resizes and repaints are handled at once, inside the
// window procedure, as Windows sends them also from its own modal loop
// while the user drags the border; the others are queued, and PollEvent
// hands them out one at a time, pumping the thread's message queue
// (PeekMessage, TranslateMessage, DispatchMessage) when none is queued.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// The backend has a method CreateWindow; the system's macro would rename it.
#undef CreateWindow

#include <deque>
#include <string>

#include "platform/backends/win32.h"

namespace tolvane::platform {
namespace {

HWND NativeWindow(BackendWindow window) { return reinterpret_cast<HWND>(window); }
BackendWindow FromNativeWindow(HWND window) { return reinterpret_cast<BackendWindow>(window); }

constexpr wchar_t kWindowClass[] = L"TolvaneForm";

std::wstring Widen(const char* utf8) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
  if (n <= 1) return std::wstring();
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8, -1, wide.data(), n);
  wide.resize(static_cast<std::size_t>(n - 1));
  return wide;
}

DWORD StyleFor(const WindowSpec& desc) {
  // Clipping keeps GDI off the GL surface.
  const DWORD frame = desc.resizable ? WS_OVERLAPPEDWINDOW : (WS_CAPTION | WS_SYSMENU);
  return frame | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
}
DWORD ExStyleFor(const WindowSpec& desc) { return desc.resizable ? 0 : WS_EX_DLGMODALFRAME; }

// Outer size of a window of this style with the given client size.
SIZE OuterSize(DWORD style, DWORD exStyle, int clientWidth, int clientHeight) {
  RECT rect{0, 0, clientWidth, clientHeight};
  AdjustWindowRectEx(&rect, style, FALSE, exStyle);
  return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

// Per-window state the window procedure needs: the size limits.
struct WindowData {
  DWORD style, exStyle;
  int minWidth, minHeight, maxWidth, maxHeight;  // outer pixels; 0: none
};

// An outer limit from a client limit of the window description, with the frame its
// own sizes imply (the form's limits are outer sizes); 0 stays none.
int OuterLimit(int clientLimit, int outer, int client) { return clientLimit > 0 ? clientLimit + outer - client : 0; }

class Win32BackendImpl final : public Backend {
 public:
  bool Open(std::string* error) override {
    instance_ = GetModuleHandleW(nullptr);
    icon_ = LoadIconW(instance_, L"MAINICON");
    smallIcon_ = static_cast<HICON>(LoadImageW(instance_, L"MAINICON", IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                               GetSystemMetrics(SM_CYSMICON), 0));
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_OWNDC;  // one device context for the window's life: the GL one
    wc.lpfnWndProc = &Win32BackendImpl::WindowProc;
    wc.hInstance = instance_;
    wc.hIcon = icon_;
    wc.hIconSm = smallIcon_;
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.lpszClassName = kWindowClass;
    if (RegisterClassExW(&wc) == 0) {
      *error = "cannot register the window class (error " + std::to_string(GetLastError()) + ")";
      return false;
    }
    return true;
  }

  void Close() override { UnregisterClassW(kWindowClass, instance_); }

  std::uint32_t Ticks() override { return GetTickCount(); }

  BackendWindow CreateWindow(const WindowSpec& desc, std::string* error) override {
    SIZE outer{desc.width, desc.height};
    if (outer.cx <= 0 || outer.cy <= 0) outer = OuterSize(StyleFor(desc), ExStyleFor(desc), desc.clientWidth, desc.clientHeight);
    auto* data = new WindowData{StyleFor(desc),
                                ExStyleFor(desc),
                                OuterLimit(desc.minClientWidth, outer.cx, desc.clientWidth),
                                OuterLimit(desc.minClientHeight, outer.cy, desc.clientHeight),
                                OuterLimit(desc.maxClientWidth, outer.cx, desc.clientWidth),
                                OuterLimit(desc.maxClientHeight, outer.cy, desc.clientHeight)};
    // The outer rectangle is the form's Left, Top, Width and Height, as the
    // class library makes its windows: with a larger frame than the classic
    // one the client area is smaller, not the window larger.
    const int left = desc.left, top = desc.top;
    HWND window = CreateWindowExW(data->exStyle, kWindowClass, Widen(desc.title.c_str()).c_str(), data->style, left, top,
                                  outer.cx, outer.cy, nullptr, nullptr, instance_, data);
    if (window == nullptr) {
      *error = "CreateWindowEx failed (error " + std::to_string(GetLastError()) + ")";
      delete data;
      return nullptr;
    }
    if (icon_ != nullptr) SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_));
    if (smallIcon_ != nullptr) SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon_));
    return FromNativeWindow(window);
  }

  void DestroyWindow(BackendWindow window) override {
    if (window == nullptr) return;
    HWND hwnd = NativeWindow(window);
    auto* data = reinterpret_cast<WindowData*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    ::DestroyWindow(hwnd);
    delete data;
  }

  void* NativeHandle(BackendWindow window) override { return NativeWindow(window); }

  void ShowWindow(BackendWindow window) override { ::ShowWindow(NativeWindow(window), SW_SHOW); }

  void SetTitle(BackendWindow window, const char* utf8) override {
    SetWindowTextW(NativeWindow(window), Widen(utf8).c_str());
  }

  void SetClientSize(BackendWindow window, int width, int height) override {
    HWND hwnd = NativeWindow(window);
    const SIZE outer = OuterSize(static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)),
                                 static_cast<DWORD>(GetWindowLongW(hwnd, GWL_EXSTYLE)), width, height);
    SetWindowPos(hwnd, nullptr, 0, 0, outer.cx, outer.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }

  void GetClientSize(BackendWindow window, int* width, int* height) override {
    RECT rect{};
    GetClientRect(NativeWindow(window), &rect);
    *width = rect.right - rect.left;
    *height = rect.bottom - rect.top;
  }

  bool PollEvent(Event* event) override {
    if (Take(event)) return true;
    MSG msg;
    if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      // Peeking may have run the window procedure for sent messages.
      return Take(event);
    }
    if (msg.message == WM_QUIT) {
      *event = Event{};
      event->type = EventType::Quit;
      return true;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
    if (!Take(event)) *event = Event{};  // a message the layer does not act on
    return true;
  }

  bool WaitEvent(Event* event) override {
    if (Take(event)) return true;
    MsgWaitForMultipleObjectsEx(0, nullptr, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    return PollEvent(event);
  }

  void ShowMessageBox(MessageBoxKind kind, const char* titleUtf8, const char* textUtf8) override {
    const UINT type = MB_OK | (kind == MessageBoxKind::Error ? MB_ICONERROR : 0);
    MessageBoxW(nullptr, Widen(textUtf8).c_str(), Widen(titleUtf8).c_str(), type);
  }

 private:
  bool Take(Event* event) {
    if (events_.empty()) return false;
    *event = events_.front();
    events_.pop_front();
    return true;
  }

  void Post(EventType type, HWND window, int width = 0, int height = 0) {
    events_.push_back(MakeEvent(type, window, width, height));
  }

  // Handled at once where the application takes events that way (from its
  // message loop on), else queued.
  void Deliver(EventType type, HWND window, int width = 0, int height = 0) {
    if (ImmediateEventHandler handler = CurrentImmediateEventHandler()) {
      handler(MakeEvent(type, window, width, height));
    } else {
      Post(type, window, width, height);
    }
  }

  static Event MakeEvent(EventType type, HWND window, int width, int height) {
    Event event;
    event.type = type;
    event.window = FromNativeWindow(window);
    event.width = width;
    event.height = height;
    return event;
  }

  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  HINSTANCE instance_ = nullptr;
  HICON icon_ = nullptr, smallIcon_ = nullptr;
  std::deque<Event> events_;
};

Win32BackendImpl& TheBackend() {
  static Win32BackendImpl backend;
  return backend;
}

LRESULT CALLBACK Win32BackendImpl::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Win32BackendImpl& backend = TheBackend();
  switch (message) {
    case WM_NCCREATE: {
      const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
      break;
    }
    case WM_GETMINMAXINFO: {
      const auto* data = reinterpret_cast<const WindowData*>(GetWindowLongPtrW(window, GWLP_USERDATA));
      if (data == nullptr) break;
      auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
      if (data->minWidth > 0) info->ptMinTrackSize.x = data->minWidth;
      if (data->minHeight > 0) info->ptMinTrackSize.y = data->minHeight;
      if (data->maxWidth > 0) info->ptMaxTrackSize.x = data->maxWidth;
      if (data->maxHeight > 0) info->ptMaxTrackSize.y = data->maxHeight;
      return 0;
    }
    case WM_CLOSE:
      // The form decides; the window stays until the form is destroyed.
      backend.Post(EventType::CloseRequested, window);
      return 0;
    case WM_SIZE:
      // Rendered at once: during a drag of the border Windows runs its own
      // loop and sends every new size here, while the message loop waits.
      if (wParam != SIZE_MINIMIZED) backend.Deliver(EventType::Resized, window, LOWORD(lParam), HIWORD(lParam));
      return 0;
    case WM_ERASEBKGND:
      return 1;  // OpenGL paints every pixel
    case WM_PAINT: {
      PAINTSTRUCT paint;
      BeginPaint(window, &paint);
      backend.Deliver(EventType::Exposed, window);
      EndPaint(window, &paint);
      return 0;
    }
    case WM_ENDSESSION:
      if (wParam) backend.Post(EventType::Quit, nullptr);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

Backend* Win32Backend() { return &TheBackend(); }

}  // namespace tolvane::platform
