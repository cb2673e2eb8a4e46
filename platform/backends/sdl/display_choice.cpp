// The display chosen from the environment (see display_choice.h).
#include "platform/backends/sdl/display_choice.h"

#include <cstdlib>
#include <cstring>

namespace tolvane::platform::sdl {
namespace {

// The result points into the process environment and is not a copy, so a later setenv or unsetenv
// of that name can leave it dangling.
const char* Set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

}  // namespace

std::string DisplayChoice::Named() const {
  if (x11 != nullptr) return x11;
  if (wayland != nullptr) return wayland;
  return "(none)";
}

DisplayChoice ChooseDisplay() {
  DisplayChoice choice;
  choice.x11 = Set("DISPLAY");
  choice.wayland = Set("WAYLAND_DISPLAY");
  // Read without Set: a variable that is set but empty stays non-null here, which makes both
  // waylandFirst and x11Only false.
  choice.driver = std::getenv("SDL_VIDEODRIVER");
  const char* driver = choice.driver;
  choice.headless = driver != nullptr && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
  choice.waylandFirst = (driver != nullptr && std::strcmp(driver, "wayland") == 0) || (driver == nullptr && choice.x11 == nullptr);
  // With DISPLAY ":0" and neither a driver nor XDG_RUNTIME_DIR set, WAYLAND_DISPLAY "wayland-0"
  // gives true and "/tmp/w" gives false.
  choice.x11Only = driver == nullptr && choice.x11 != nullptr && Set("XDG_RUNTIME_DIR") == nullptr &&
                   (choice.wayland == nullptr || choice.wayland[0] != '/');
  return choice;
}

}  // namespace tolvane::platform::sdl
