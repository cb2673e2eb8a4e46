// The layer on Windows, where the program's Win32, GDI and WGL calls are the
// system's own: a form's HWND is the real window the backend made, and only
// the pairing of the two is kept here.
#include <string>
#include <utility>
#include <vector>

#include "platform/backends/backend.h"
#include "platform/win32/win32.h"
#include "platform/win32/window_records.h"

namespace tolvane::platform {
namespace {

std::vector<std::pair<HWND, BackendWindow>> gWindows;

}  // namespace

// The windows show MAINICON from the executable's own icon resource, which
// the backend's window class loads.
HWND CreateWindowRecord(const WindowSpec& desc, std::string* error) {
  BackendWindow made = CurrentBackend().CreateWindow(desc, error);
  if (made == nullptr) return nullptr;
  HWND window = static_cast<HWND>(CurrentBackend().NativeHandle(made));
  gWindows.emplace_back(window, made);
  return window;
}

void DestroyWindowRecord(HWND window) {
  for (auto it = gWindows.begin(); it != gWindows.end(); ++it) {
    if (it->first == window) {
      CurrentBackend().DestroyWindow(it->second);
      gWindows.erase(it);
      return;
    }
  }
}

BackendWindow BackendWindowOf(HWND window) {
  for (const auto& record : gWindows) {
    if (record.first == window) return record.second;
  }
  return nullptr;
}

}  // namespace tolvane::platform
