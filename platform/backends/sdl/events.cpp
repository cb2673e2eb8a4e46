// SDL's events as the seam's (see events.h).
#include "platform/backends/sdl/events.h"

#include <SDL.h>
#include <poll.h>

#include "platform/backends/sdl/display.h"
#include "platform/backends/sdl/window.h"
#include "platform/process/end_request.h"

namespace tolvane::platform::sdl {
namespace {

// A request to end, taken once: a quit event, as SDL made of SIGTERM.
bool TakeQuit(Event* event) {
  if (!process::TakeEndRequest()) return false;
  *event = Event{};
  event->type = EventType::Quit;
  return true;
}

void Translate(const SDL_Event& raw, wl_display* wayland, Event* event) {
  *event = Event{};
  if (raw.type == SDL_QUIT) {
    EndIfWaylandLost(wayland);
    event->type = EventType::Quit;
    return;
  }
  if (raw.type != SDL_WINDOWEVENT) return;
  SDL_Window* window = SDL_GetWindowFromID(raw.window.windowID);
  event->window = reinterpret_cast<BackendWindow>(window);
  switch (raw.window.event) {
    case SDL_WINDOWEVENT_CLOSE:
      event->type = EventType::CloseRequested;
      break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      event->type = EventType::Resized;
      event->width = raw.window.data1;
      event->height = raw.window.data2;
      if (window != nullptr) RealClientSize(window, &event->width, &event->height);
      break;
    case SDL_WINDOWEVENT_EXPOSED:
      event->type = EventType::Exposed;
      break;
    default:
      break;
  }
}

}  // namespace

bool PollEvent(wl_display* wayland, Event* event) {
  if (TakeQuit(event)) return true;
  SDL_Event raw;
  if (SDL_PollEvent(&raw) == 0) return false;
  Translate(raw, wayland, event);
  return true;
}

bool WaitEvent(wl_display* wayland, int connection, Event* event) {
  // SDL reads its connection dry as it pumps its events, so the wait after
  // an empty poll blocks until the server sends something new. A request
  // that has been taken already is not waited for again.
  for (;;) {
    if (PollEvent(wayland, event)) return true;
    pollfd fd{connection, POLLIN, 0};
    if (!process::EndRequested()) {
      process::WaitForEndOr(&fd, 1, -1);
    } else if (poll(&fd, 1, -1) < 0) {
      return false;  // a signal: the loop looks again
    }
  }
}

}  // namespace tolvane::platform::sdl
