/*
 * Stands in for a window system by keeping plain records: each window is a heap object whose
 * address serves as its handle, and calls on it change that record or append to the log. Opening,
 * window creation and contexts consult flags set by the test, so a failure can be staged at a
 * chosen step. Events pass through one queue, filled by the Queue calls and drained by PollEvent
 * or WaitEvent; when it runs dry, a callback may refill it.
 */
#include "testing/scripted_backend.h"

namespace tolvane::platform {

// Records are freed here and not in DestroyWindow, so a destroyed window can still be inspected
// and its handle read until the backend goes.
ScriptedBackend::~ScriptedBackend() {
  for (Window* window : windows) delete window;
}

// The record takes the new size before the event is delivered, so GetClientSize already answers
// with it while Resized is still queued.
void ScriptedBackend::QueueResize(BackendWindow window, int width, int height) {
  Window* w = Of(window);
  w->width = width;
  w->height = height;
  Queue({EventType::Resized, window, width, height});
}

// Searches in creation order by the current title, so of two live windows with the same title the
// older one is found.
ScriptedBackend::Window* ScriptedBackend::FindWindow(const std::string& title) {
  for (Window* window : windows) {
    if (!window->destroyed && window->title == title) return window;
  }
  return nullptr;
}

bool ScriptedBackend::Open(std::string* error) {
  if (!displayAvailable) {
    *error = "no display";
    return false;
  }
  opened = true;
  log.push_back("Open");
  return true;
}

void ScriptedBackend::Close() {
  opened = false;
  log.push_back("Close");
}

bool ScriptedBackend::RaisePriority() {
  log.push_back(priorityAllowed ? "RaisePriority" : "RaisePriority refused");
  return priorityAllowed;
}

BackendWindow ScriptedBackend::CreateWindow(const WindowSpec& desc, std::string* error) {
  return Make(desc, nullptr, error);
}

BackendWindow ScriptedBackend::CreateGlWindow(const WindowSpec& desc, const GlFormat& gl, std::string* error) {
  return Make(desc, &gl, error);
}

// Both ways of creating a window end here; a null `gl` means a plain one. With maxDepthBits 16, a
// request for 24 depth bits fails, is logged and adds no record.
BackendWindow ScriptedBackend::Make(const WindowSpec& desc, const GlFormat* gl, std::string* error) {
  if (gl != nullptr && (!glAvailable || gl->depthBits > maxDepthBits)) {
    *error = glAvailable ? "no GL visual with " + std::to_string(gl->depthBits) + " depth bits" : "no GL visual";
    log.push_back("CreateWindow failed: " + desc.title);
    return nullptr;
  }
  auto* window = new Window;
  window->desc = desc;
  window->opengl = gl != nullptr;
  if (gl != nullptr) window->gl = *gl;
  window->width = desc.clientWidth;
  window->height = desc.clientHeight;
  window->title = desc.title;
  windows.push_back(window);
  log.push_back("CreateWindow " + desc.title + " " + std::to_string(desc.clientWidth) + "x" +
                std::to_string(desc.clientHeight) + " at " + std::to_string(desc.x) + "," + std::to_string(desc.y) +
                (gl != nullptr ? " gl rgb " + std::to_string(gl->redBits) + "/" + std::to_string(gl->greenBits) + "/" +
                                     std::to_string(gl->blueBits) + " alpha " + std::to_string(gl->alphaBits) +
                                     " depth " + std::to_string(gl->depthBits) + " stencil " +
                                     std::to_string(gl->stencilBits) + " accum " + std::to_string(gl->accumBits) +
                                     (gl->doubleBuffer ? " double" : " single")
                               : ""));
  return Handle(window);
}

void ScriptedBackend::DestroyWindow(BackendWindow window) {
  Of(window)->destroyed = true;
  log.push_back("DestroyWindow " + Of(window)->title);
}

void ScriptedBackend::ShowWindow(BackendWindow window) {
  Of(window)->visible = true;
  log.push_back("ShowWindow " + Of(window)->title);
}

void ScriptedBackend::SetTitle(BackendWindow window, const char* utf8) {
  Of(window)->title = utf8;
  log.push_back(std::string("SetTitle ") + utf8);
}

void ScriptedBackend::SetIcon(BackendWindow window, const IconImage&) { Of(window)->hasIcon = true; }

void ScriptedBackend::SetClientSize(BackendWindow window, int width, int height) {
  // Like a window system, no window is less than one pixel high or wide.
  Of(window)->width = width > 0 ? width : 1;
  Of(window)->height = height > 0 ? height : 1;
  // The log keeps the size asked for: a request of 0x480 stores width 1 but logs "SetClientSize
  // 0x480".
  log.push_back("SetClientSize " + std::to_string(width) + "x" + std::to_string(height));
}

void ScriptedBackend::GetClientSize(BackendWindow window, int* width, int* height) {
  *width = Of(window)->width;
  *height = Of(window)->height;
}

bool ScriptedBackend::PollEvent(Event* event) {
  // The callback may queue events, so emptiness is tested again after it.
  if (events.empty() && onQueueEmpty) onQueueEmpty(*this);
  if (events.empty()) return false;
  *event = events.front();
  events.pop_front();
  return true;
}

// Does not block: a wait that would sleep returns false instead. Every call counts in idleWaits,
// even when an event is ready.
bool ScriptedBackend::WaitEvent(Event* event) {
  ++idleWaits;
  if (events.empty() && onQueueEmpty) onQueueEmpty(*this);
  if (events.empty()) return false;
  *event = events.front();
  events.pop_front();
  return true;
}

BackendContext ScriptedBackend::CreateContext(BackendWindow window) {
  if (!contextAvailable || !Of(window)->opengl) {
    log.push_back("CreateContext failed");
    return nullptr;
  }
  log.push_back("CreateContext");
  // Contexts are just the numbers 1, 2, 3 cast to a pointer and must not be dereferenced. Counting
  // up first keeps null free to mean failure.
  return reinterpret_cast<BackendContext>(static_cast<std::intptr_t>(++contexts_));
}

bool ScriptedBackend::MakeCurrent(BackendWindow, BackendContext context) {
  // Releasing the context works even when makeCurrentWorks is false; a failed switch below leaves
  // the old context current.
  if (context == nullptr) {
    current = nullptr;
    log.push_back("MakeCurrent none");
    return true;
  }
  if (!makeCurrentWorks) {
    log.push_back("MakeCurrent failed");
    return false;
  }
  current = context;
  log.push_back("MakeCurrent");
  return true;
}

void ScriptedBackend::DeleteContext(BackendContext context) {
  if (current == context) current = nullptr;
  log.push_back("DeleteContext");
}

void ScriptedBackend::SwapWindow(BackendWindow) { ++swaps; }

void ScriptedBackend::ShowMessageBox(MessageBoxKind kind, const char* titleUtf8, const char* textUtf8) {
  MessageBox box{kind, titleUtf8, textUtf8};
  // Recorded before the callback runs, so the callback finds the box in the list. It is handed the
  // local copy, which stays valid if further boxes make the list reallocate.
  messageBoxes.push_back(box);
  log.push_back(std::string("MessageBox ") + titleUtf8 + ": " + textUtf8);
  if (onMessageBox) onMessageBox(*this, box);
}

void ScriptedBackend::SetCursorVisible(bool visible) {
  if (visible != cursorVisible) log.push_back(visible ? "Cursor shown" : "Cursor hidden");
  cursorVisible = visible;
}

}  // namespace tolvane::platform
