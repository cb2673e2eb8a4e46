// The layer's window records on Windows, where the program's Win32, GDI
// and WGL calls are the system's own: a form's HWND is the real window the
// backend made, and only the form it belongs to is kept here.
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "platform/floattext.h"
#include "platform/ico.h"
#include "platform/internal.h"
#include "platform/resources.h"
#include "platform/win32_backend.h"

namespace tolvane::platform {
namespace {

std::vector<std::pair<HWND, TForm*>> gWindows;

}  // namespace

HWND CreateWindowRecord(TForm* form, const WindowSpec& desc) {
  std::string error;
  BackendWindow made = CurrentBackend().CreateWindow(desc, &error);
  if (made == nullptr) throw EOSError(("Cannot create a window: " + error).c_str());
  HWND window = NativeWindow(made);
  gWindows.emplace_back(window, form);
  return window;
}

void DestroyWindowRecord(HWND window) {
  for (auto it = gWindows.begin(); it != gWindows.end(); ++it) {
    if (it->first == window) {
      gWindows.erase(it);
      break;
    }
  }
  CurrentBackend().DestroyWindow(FromNativeWindow(window));
}

BackendWindow BackendWindowOf(HWND window) { return FromNativeWindow(window); }

TForm* FormOfBackendWindow(BackendWindow window) {
  for (const auto& record : gWindows) {
    if (record.first == NativeWindow(window)) return record.second;
  }
  return nullptr;
}

// The windows themselves show MAINICON from the executable's icon resource;
// this is the same icon, decoded from the embedded copy.
const IconImage* ApplicationIcon() {
  static IconImage icon;
  static const bool ok = [] {
    Resource resource = FindResource("MAINICON");
    return !resource.data.empty() &&
           DecodeIco(reinterpret_cast<const unsigned char*>(resource.data.data()), resource.data.size(), icon);
  }();
  return ok ? &icon : nullptr;
}

// The system keeps the count; read it by stepping down and back up.
int CursorDisplayCount() {
  const int count = ShowCursor(FALSE) + 1;
  ShowCursor(TRUE);
  return count;
}

// The cursor count is the system's and is left as it is.
void ResetProcessState() {
  Application->DestroyForms();
  Application->OnIdle = TIdleEvent();
  Application->terminated_ = false;  // a closed main form ended the last run
}

// The user's decimal separator from the regional settings; '.' when it is
// not a single character.
char LocaleDecimalSeparator() {
  char separator[8] = {};
  const int n = GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, separator, sizeof separator);
  return n == 2 ? separator[0] : '.';
}

}  // namespace tolvane::platform
