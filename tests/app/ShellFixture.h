// The fixture of the application shell tests: the real program (WinMain, the
// forms, the drawing) on the scripted backend, with the recording GL seam
// instead of OpenGL, and every process-wide piece of state put back to its
// start value around each test, so that the tests also pass one after the
// other in one process.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "app/Ask.h"
#include "app/FramePacing.h"
#include "app/Tolvane.h"
#include "testing/scripted_backend.h"
#include "platform/win32/window_records.h"
#include "surface/SurfaceModel.h"
#include "testing/gl_recorder.h"

namespace shelltest {

namespace gl = tolvane::test::gl;
using tolvane::platform::ScriptedBackend;

// The draw step this executable was built with.
#if defined(TOLVANE_TEST_MESH) && TOLVANE_TEST_MESH
inline constexpr bool kMeshVariant = true;
#else
inline constexpr bool kMeshVariant = false;
#endif
// glDrawElements calls per frame: 60 line strips, or one call for the points.
inline constexpr int kDrawCallsPerFrame = kMeshVariant ? 60 : 1;

// The application title during the tests; the error boxes carry it.
inline constexpr const char* kAppTitle = "tolvane";

// Where the program's windows start, as the backend logs them.
inline constexpr const char* kMainWindowCreated = "CreateWindow Brellow 640x480 at 262,215";
inline constexpr const char* kDialogWindowCreated = "CreateWindow Form1 233x93 at 252,223";

// The fixed GL state that FormCreate sets, in order.
const std::vector<std::string>& FixedGlState();
// One frame of RenderFrame in the timeline ("gl surface" is the submission
// of the surface: glVertexPointer and the draw calls).
const std::vector<std::string>& FrameCalls();
// What FormResize sets before its frame, for a client area of width x height
// and the aspect gluPerspective is given.
std::vector<std::string> ResizeCalls(int width, int height, const char* aspect);

class ShellTest : public ::testing::Test {
 protected:
  ScriptedBackend backend;
  // The main window as the backend knows it; found at the first idle.
  ScriptedBackend::Window* mainWindow = nullptr;
  // Number of times the message loop found its queue empty.
  int idleCount = 0;
  // Called for each GL call while the timeline is on, after it is logged.
  std::function<void(const gl::Call&)> onGlCall;

  void SetUp() override;
  void TearDown() override;

  // Runs the program's entry point, WinMain. Each time the message loop
  // finds its queue empty, atIdle(k) runs, k = 0, 1, 2, ...; at k ==
  // closeAfter the main window is then asked to close (so closeAfter idle
  // frames are rendered). Returns what WinMain returns.
  int RunProgram(int closeAfter, std::function<void(int k)> atIdle = {});
  // RunProgram for a run that starts and ends normally: WinMain returns 0
  // once the close has ended the loop, closeAfter + 1 visits to an empty
  // queue after the start (a run that never gets there fails the test).
  void RunToClose(int closeAfter, std::function<void(int k)> atIdle = {});
  // What the end of the process does after WinMain: the application
  // destroys its forms.
  void EndProgram();

  // From now on, GL calls also go into backend.log as "gl " + the call
  // ("gl glEnable(0x0B44)"), one timeline with the backend's events. The
  // submission of the surface (glVertexPointer and the draw calls that
  // follow it) is one entry, "gl surface"; the draw tests look at it.
  void StartTimeline();

  // Index of the first log entry equal to `entry` at or after `from`, or
  // npos.
  std::size_t Find(const std::string& entry, std::size_t from = 0) const;
  std::size_t CountInLog(const std::string& entry) const;
  // The log entries from `from` on.
  std::vector<std::string> LogFrom(std::size_t from) const;

  // The cursor display count that ShowCursor keeps, read by stepping it
  // away from 0 and back (ShowCursor returns the new count), so that the
  // cursor's visibility and the log stay as they are.
  int CursorDisplayCount() const;

  // Puts all process-wide state of the program and the layer back to its
  // start values, with the test's application title and a '.' separator.
  static void ResetProgramState();

 private:
  static void LogGlCall(const gl::Call& call, void* context);
  bool runaway_ = false;
};

// Concatenates lists of timeline entries.
std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts);

}  // namespace shelltest
