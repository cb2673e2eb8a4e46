/*
 * Runs the real WinMain on a scripted backend and turns what happens into text entries that tests
 * can compare. SetUp installs the backend and resets the program; RunProgram then hooks the
 * backend's empty-queue event, which drives the test's callback and finally queues the close. Once
 * StartTimeline has attached the GL listener, GL calls join the backend's own events in
 * backend.log, where the search helpers and the expected-call lists meet.
 */
#include "tests/app/ShellFixture.h"

#include <algorithm>

#include "testing/program_state.h"

namespace shelltest {

const std::vector<std::string>& FixedGlState() {
  static const std::vector<std::string> calls = {
      "gl glEnable(0x0B44)",           // GL_CULL_FACE
      "gl glCullFace(0x0405)",         // GL_BACK
      "gl glShadeModel(0x1D01)",       // GL_SMOOTH
      "gl glEnable(0x0B57)",           // GL_COLOR_MATERIAL
      "gl glEnable(0x0B71)",           // GL_DEPTH_TEST
      "gl glClearColor(0, 0, 0, 0)",   // black, alpha 0
      "gl glColor3f(1, 1, 1)",         // white
      "gl glLightModeli(0x0B51, 1)",   // GL_LIGHT_MODEL_LOCAL_VIEWER
  };
  return calls;
}

const std::vector<std::string>& FrameCalls() {
  static const std::vector<std::string> calls = {
      "gl glLoadIdentity()",
      "gl gluLookAt(0, 50, 120, 0, 0, 0, 0, 1, 0)",
      "gl glClear(0x4100)",  // colour and depth
      "gl surface",
      "gl glFlush()",
  };
  return calls;
}

// The aspect comes in as text because entries are compared as strings, so it must be spelled as
// the recorder formats it.
std::vector<std::string> ResizeCalls(int width, int height, const char* aspect) {
  return {
      "gl glViewport(0, 0, " + std::to_string(width) + ", " + std::to_string(height) + ")",
      "gl glMatrixMode(0x1701)",  // GL_PROJECTION
      "gl glLoadIdentity()",
      std::string("gl gluPerspective(30, ") + aspect + ", 1, 1000)",
      "gl glMatrixMode(0x1700)",         // GL_MODELVIEW
      "gl glEnableClientState(0x8074)",  // GL_VERTEX_ARRAY
  };
}

std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

void ShellTest::ResetProgramState() {
  tolvane::test::ResetProgramState();
  DecimalSeparator = '.';
  DecimalSeparatorSource = nullptr;
  Application->Title = kAppTitle;
  // Turns the timeline off: a test that resets in mid-test must call StartTimeline again. The
  // listener's context is the fixture itself, so it must not stay attached beyond the test.
  gl::SetListener(nullptr, nullptr);
  gl::Clear();
}

void ShellTest::SetUp() {
  tolvane::platform::SetBackend(&backend);
  ResetProgramState();
}

void ShellTest::TearDown() {
  // Runs while this fixture's backend is still installed; the backend is detached only after its
  // hooks are cleared.
  ResetProgramState();
  backend.onQueueEmpty = nullptr;
  backend.onMessageBox = nullptr;
  backend.onTicks = nullptr;
  tolvane::platform::SetBackend(nullptr);
  if (runaway_) ADD_FAILURE() << "the message loop did not end when the main window was closed";
}

int ShellTest::RunProgram(int closeAfter, std::function<void(int)> atIdle) {
  idleCount = 0;
  backend.onQueueEmpty = [this, closeAfter, atIdle = std::move(atIdle)](ScriptedBackend& b) {
    const int k = idleCount++;
    if (k == 0) mainWindow = b.FindWindow("Brellow");
    // The callback runs before the close is queued, so at k == closeAfter it still finds the
    // window open. With closeAfter 1, visit 0 is followed by one frame and visit 1 closes.
    if (atIdle) atIdle(k);
    if (k == closeAfter && mainWindow != nullptr) b.QueueClose(b.Handle(mainWindow));
    // A loop that does not end on the close is a failure, not a hang.
    if (k == closeAfter + 1000) {
      // Only noted here; TearDown reports it after the loop has ended.
      runaway_ = true;
      Application->Terminate();
    }
  };
  return WinMain(nullptr, nullptr, const_cast<char*>(""), 1);
}

void ShellTest::RunToClose(int closeAfter, std::function<void(int)> atIdle) {
  EXPECT_EQ(RunProgram(closeAfter, std::move(atIdle)), 0) << "WinMain's result";
  EXPECT_EQ(idleCount, closeAfter + 1) << "times the message loop found its queue empty";
}

int ShellTest::CursorDisplayCount() const {
  if (backend.cursorVisible) {  // count >= 0: 1 more is still shown
    // From 0, ShowCursor(TRUE) returns 1, giving 0, and the second call steps back to 0.
    const int count = ShowCursor(TRUE) - 1;
    ShowCursor(FALSE);
    return count;
  }
  const int count = ShowCursor(FALSE) + 1;  // count < 0: 1 less is still hidden
  ShowCursor(TRUE);
  return count;
}

void ShellTest::EndProgram() { Application->DestroyForms(); }

void ShellTest::LogGlCall(const gl::Call& call, void* context) {
  auto* self = static_cast<ShellTest*>(context);
  const std::string name = call.name;
  if (name == "glVertexPointer") {
    // Stands for the draw calls too, so 1 or 60 of them give the same timeline.
    self->backend.log.push_back("gl surface");
  } else if (name != "glDrawElements") {
    self->backend.log.push_back("gl " + gl::Format(call));
  }
  // Also reached for glDrawElements, which adds no entry.
  if (self->onGlCall) self->onGlCall(call);
}

void ShellTest::StartTimeline() { gl::SetListener(&ShellTest::LogGlCall, this); }

std::size_t ShellTest::Find(const std::string& entry, std::size_t from) const {
  for (std::size_t i = from; i < backend.log.size(); ++i) {
    if (backend.log[i] == entry) return i;
  }
  return std::string::npos;
}

std::size_t ShellTest::CountInLog(const std::string& entry) const {
  return static_cast<std::size_t>(std::count(backend.log.begin(), backend.log.end(), entry));
}

std::vector<std::string> ShellTest::LogFrom(std::size_t from) const {
  // Starting past the end gives an empty list instead of an invalid iterator.
  if (from >= backend.log.size()) return {};
  return std::vector<std::string>(backend.log.begin() + static_cast<std::ptrdiff_t>(from), backend.log.end());
}

}  // namespace shelltest
