// A backend with no window system behind it, for tests: a clock the test
// sets, events the test queues, failures the test asks for, and a log of
// what the layer did, in order.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/backends/stand_in.h"

namespace tolvane::platform {

class ScriptedBackend final : public StandInBackend {
 public:
  struct Window {
    WindowSpec desc;
    bool opengl = false;  // made by CreateGlWindow, with `gl`
    GlFormat gl;
    bool visible = false;
    bool destroyed = false;
    int width = 0, height = 0;
    std::string title;
    bool hasIcon = false;
  };
  struct MessageBox {
    MessageBoxKind kind;
    std::string title, text;  // UTF-8
  };

  // --- what the test sets up
  std::uint32_t now = 0;            // the tick count
  bool displayAvailable = true;
  bool priorityAllowed = true;
  bool glAvailable = true;          // windows with a GL visual can be made
  int maxDepthBits = 32;            // the deepest depth buffer a GL visual has
  bool contextAvailable = true;     // contexts can be made
  bool makeCurrentWorks = true;
  // Called each time the layer finds the event queue empty, before it
  // reports so: the place to advance the clock or queue the next events.
  std::function<void(ScriptedBackend&)> onQueueEmpty;
  // Called when a message box is shown (it "returns when dismissed").
  std::function<void(ScriptedBackend&, const MessageBox&)> onMessageBox;
  // Called at each reading of the tick count, before `now` is returned: the
  // place to let the clock move within a call, or to see when it is read.
  std::function<void(ScriptedBackend&)> onTicks;

  void Queue(const Event& event) { events.push_back(event); }
  void QueueClose(BackendWindow window) { Queue({EventType::CloseRequested, window, 0, 0}); }
  void QueueResize(BackendWindow window, int width, int height);
  void QueueExpose(BackendWindow window) { Queue({EventType::Exposed, window, 0, 0}); }

  // --- what the test reads back
  std::vector<std::string> log;  // in order; frequent calls are only counted
  std::vector<MessageBox> messageBoxes;
  std::deque<Event> events;
  std::vector<Window*> windows;  // every window made, destroyed ones too
  bool cursorVisible = true;
  int swaps = 0;
  int idleWaits = 0;
  BackendContext current = nullptr;
  bool opened = false;

  // The one window that is not destroyed and has this title, or nullptr.
  Window* FindWindow(const std::string& title);
  BackendWindow Handle(Window* window) { return reinterpret_cast<BackendWindow>(window); }

  ~ScriptedBackend() override;

  // Backend
  bool Open(std::string* error) override;
  void Close() override;
  std::uint32_t Ticks() override {
    if (onTicks) onTicks(*this);
    return now;
  }
  BackendWindow CreateWindow(const WindowSpec& desc, std::string* error) override;
  void DestroyWindow(BackendWindow window) override;
  void ShowWindow(BackendWindow window) override;
  void SetTitle(BackendWindow window, const char* utf8) override;
  void SetClientSize(BackendWindow window, int width, int height) override;
  void GetClientSize(BackendWindow window, int* width, int* height) override;
  bool PollEvent(Event* event) override;
  bool WaitEvent(Event* event) override;
  void ShowMessageBox(MessageBoxKind kind, const char* titleUtf8, const char* textUtf8) override;

  // StandInBackend
  BackendWindow CreateGlWindow(const WindowSpec& desc, const GlFormat& gl, std::string* error) override;
  void SetIcon(BackendWindow window, const IconImage& icon) override;
  BackendContext CreateContext(BackendWindow window) override;
  bool MakeCurrent(BackendWindow window, BackendContext context) override;
  void DeleteContext(BackendContext context) override;
  void SwapWindow(BackendWindow window) override;
  void SetCursorVisible(bool visible) override;
  bool RaisePriority() override;

 private:
  static Window* Of(BackendWindow window) { return reinterpret_cast<Window*>(window); }
  BackendWindow Make(const WindowSpec& desc, const GlFormat* gl, std::string* error);
  int contexts_ = 0;
};

}  // namespace tolvane::platform
