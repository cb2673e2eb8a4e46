// Start-up and shut-down of the program: the order of events, the form
// pointers, failures at start-up and in the idle handler, and the message
// boxes of the priority and GL failures.
#include <algorithm>
#include <cerrno>
#include <cfenv>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/resources/resources.h"
#include "tests/app/ShellFixture.h"
#include "testing/surface_state.h"
#include "tests/support/resource_override.h"

namespace shelltest {
namespace {

using tolvane::platform::MessageBoxKind;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// A start that fails is reported with exit code 1 (a normal run ends with 0).
constexpr int kFailedStartExitCode = 1;

// Who could see what at one moment of the start-up.
struct Sight {
  std::uint32_t ticks = 0;  // the tick count then
  std::size_t logSize = 0;
  TFormMain* formMain = nullptr;
  int vertexCount = 0;
  bool idleInstalled = false;
  bool cursorVisible = true;
};

Sight Look(const ScriptedBackend& backend) {
  return {backend.now, backend.log.size(), FormMain, VertexCount, static_cast<bool>(Application->OnIdle),
          backend.cursorVisible};
}

// ---------------------------------------------------------------------------
// A normal run, start to end, as one timeline of the backend's events and
// the GL calls.
TEST_F(ShellTest, NormalRunHappensInOrder) {
  // The camera's view direction is set before WinMain begins.
  EXPECT_EQ(ViewDir[0], 0.0);
  EXPECT_EQ(ViewDir[1], -50.0);
  EXPECT_EQ(ViewDir[2], -120.0);

  // Until the first idle, every reading of the clock gives a new count, so
  // the count tells which reading it was.
  std::vector<Sight> tickReads;
  bool starting = true;
  backend.now = 4999;
  backend.onTicks = [&](ScriptedBackend& b) {
    if (!starting) return;
    ++b.now;
    tickReads.push_back(Look(b));
  };
  bool sawFormCreate = false;
  Sight atFormCreate;
  onGlCall = [&](const gl::Call&) {
    if (!sawFormCreate) atFormCreate = Look(backend);
    sawFormCreate = true;
  };
  StartTimeline();

  TFormMain* formAtIdle = nullptr;
  TForm1* dialogAtIdle = nullptr;
  int cursorCountAtIdle = 0;
  DWORD lastWaveAtIdle = 0, fpsStartAtIdle = 0;
  RunToClose(2, [&](int k) {
    if (k != 0) return;
    starting = false;
    lastWaveAtIdle = LastWaveTick;
    fpsStartAtIdle = FpsStartTick;
    formAtIdle = FormMain;
    dialogAtIdle = Form1;
    cursorCountAtIdle = CursorDisplayCount();
  });

  const std::vector<std::string> startUp = {
      "Cursor hidden",  // constructor body, before any window exists
      "RaisePriority",
      kMainWindowCreated,  // FormCreate takes the window's device context
      "CreateWindow Brellow 640x480 at 262,215 gl rgb 8/8/8 alpha 0 depth 32 stencil 0 accum 0 double",  // pixel format
      "DestroyWindow Brellow",
      "CreateContext",
      "MakeCurrent",
  };
  const std::vector<std::string> dialogAndShow = {
      kDialogWindowCreated,  // hidden, never shown
      "ShowWindow Brellow",
  };
  const std::vector<std::string> expected =
      Join({startUp, FixedGlState(), dialogAndShow, ResizeCalls(640, 480, "1.3333333730697632"),
            FrameCalls(),               // the first FormResize renders a frame
            FrameCalls(), FrameCalls(),  // two idle frames
            {"Cursor shown"}});         // FormClose; then the loop ends
  EXPECT_THAT(backend.log, ElementsAreArray(expected));
  EXPECT_EQ(backend.swaps, 3);

  // The form pointers: FormMain is set while the form is constructed. The
  // first form is the main form: the loop shows it, and its close ends the
  // loop (the log above).
  ASSERT_NE(formAtIdle, nullptr);
  ASSERT_NE(dialogAtIdle, nullptr);
  EXPECT_NE(static_cast<TForm*>(dialogAtIdle), static_cast<TForm*>(formAtIdle));

  // The constructor body starts both tick counts with one reading, taken
  // before it hides the cursor and builds the surface; FormMain already
  // points to the form then.
  EXPECT_EQ(lastWaveAtIdle, fpsStartAtIdle);
  const Sight* bodyRead = nullptr;
  for (const Sight& sight : tickReads) {
    if (sight.ticks == lastWaveAtIdle) bodyRead = &sight;
  }
  ASSERT_NE(bodyRead, nullptr) << "the tick count of the constructor was never read";
  const std::size_t hidden = Find("Cursor hidden");
  EXPECT_EQ(bodyRead->logSize, hidden);  // nothing happened in between
  EXPECT_EQ(bodyRead->formMain, formAtIdle);
  EXPECT_EQ(bodyRead->vertexCount, 0);
  EXPECT_FALSE(bodyRead->idleInstalled);
  EXPECT_TRUE(bodyRead->cursorVisible);
  for (const Sight& sight : tickReads) {
    if (sight.logSize <= hidden) {
      EXPECT_EQ(sight.formMain, formAtIdle) << "tick read during construction";
    }
  }

  // FormCreate runs after the whole constructor body: surface built, idle
  // handler installed.
  ASSERT_TRUE(sawFormCreate);
  EXPECT_EQ(atFormCreate.formMain, formAtIdle);
  EXPECT_EQ(atFormCreate.vertexCount, 900);
  EXPECT_TRUE(atFormCreate.idleInstalled);
  EXPECT_FALSE(atFormCreate.cursorVisible);

  // The cursor: hidden while the program runs, its count back at the start.
  EXPECT_EQ(cursorCountAtIdle, -1);
  EXPECT_EQ(CursorDisplayCount(), 0);
  EXPECT_TRUE(backend.cursorVisible);

  // The dialog's window exists and was never shown.
  ScriptedBackend::Window* dialog = backend.FindWindow("Form1");
  ASSERT_NE(dialog, nullptr);
  EXPECT_FALSE(dialog->visible);
  EXPECT_FALSE(dialog->opengl);

  // The end of the process: both forms destroyed, the context released.
  const std::size_t ended = backend.log.size();
  EndProgram();
  EXPECT_THAT(LogFrom(ended),
              ElementsAre("DestroyWindow Form1", "MakeCurrent none", "DeleteContext", "DestroyWindow Brellow"));
  EXPECT_EQ(backend.current, nullptr);
  EXPECT_TRUE(backend.messageBoxes.empty());
}

// ---------------------------------------------------------------------------
// A main form resource that cannot be read stops the start: one error box
// that names the resource and the line, no window, no loop.
struct BrokenResource {
  const char* name;
  int line;  // of app/Tolvane.dfm, replaced by `text`
  const char* text;
  const char* message;  // the box's text
};

void PrintTo(const BrokenResource& broken, std::ostream* out) { *out << broken.name; }

class StartupFailure : public ShellTest, public ::testing::WithParamInterface<BrokenResource> {};

std::string ReplaceLine(std::string_view text, int line, const std::string& replacement) {
  std::string out;
  int number = 1;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    out += number == line ? replacement : std::string(text.substr(start, end - start));
    out += '\n';
    start = end + 1;
    ++number;
  }
  return out;
}

// A floating-point unit set to round otherwise than to nearest no longer
// keeps the program from starting: it builds the same surface, bit for
// bit, and the caller's rounding is what it was, in every frame and after.
TEST_F(ShellTest, ChangedRoundingStartsTheProgramWithTheExactSurface) {
  ResetSurfaceModel();
  BuildSurface();
  const std::vector<float> distances(VertexDistance, VertexDistance + 900);
  const std::vector<int32_t> rings(EntryRing, EntryRing + 901);
  ResetSurfaceModel();

  for (int mode : {FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
    SCOPED_TRACE(mode);
    ResetProgramState();
    ASSERT_EQ(std::fesetround(mode), 0);
    std::vector<int> seen;
    RunToClose(3, [&](int) { seen.push_back(std::fegetround()); });
    const int after = std::fegetround();
    std::fesetround(FE_TONEAREST);

    EXPECT_TRUE(backend.messageBoxes.empty());
    EXPECT_EQ(after, mode);
    EXPECT_THAT(seen, ::testing::Each(mode));
    EXPECT_EQ(std::vector<float>(VertexDistance, VertexDistance + 900), distances);
    EXPECT_EQ(std::vector<int32_t>(EntryRing, EntryRing + 901), rings);
    EndProgram();
  }
}

TEST_P(StartupFailure, ShowsOneErrorAndEndsWithoutAWindow) {
  const BrokenResource& broken = GetParam();
  const tolvane::platform::Resource original = tolvane::platform::FindResource("TFORMMAIN");
  ASSERT_FALSE(original.data.empty());
  const std::string text = ReplaceLine(original.data, broken.line, broken.text);
  ASSERT_NE(text, std::string(original.data));
  tolvane::test::ScopedResourceOverride override("TFORMMAIN", text, "app/Tolvane.dfm");

  const int rc = RunProgram(0);

  EXPECT_EQ(rc, kFailedStartExitCode);
  ASSERT_EQ(backend.messageBoxes.size(), 1u);
  EXPECT_EQ(backend.messageBoxes[0].kind, MessageBoxKind::Error);
  EXPECT_EQ(backend.messageBoxes[0].title, kAppTitle);
  EXPECT_EQ(backend.messageBoxes[0].text, broken.message);
  // Nothing else happened: no window, no priority, no cursor change.
  EXPECT_THAT(backend.log, ElementsAre(std::string("MessageBox ") + kAppTitle + ": " + broken.message));
  EXPECT_TRUE(backend.windows.empty());
  EXPECT_EQ(FormMain, nullptr);
  EXPECT_EQ(Form1, nullptr);
  EXPECT_EQ(idleCount, 0);  // the message loop never ran
  EXPECT_EQ(gl::Count(), 0u);
  EXPECT_EQ(CursorDisplayCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    BrokenMainForm, StartupFailure,
    ::testing::Values(
        BrokenResource{"Malformed", 6, "  Caption = 'Brellow", "app/Tolvane.dfm:6: unterminated string"},
        BrokenResource{"UnknownProperty", 7, "  Colour = clBtnFace",
                       "app/Tolvane.dfm:7: unknown property 'Colour' of TFormMain"},
        BrokenResource{"UnknownHandler", 17, "  OnResize = FormResized",
                       "app/Tolvane.dfm:17: unknown handler 'FormResized' in TFormMain"},
        BrokenResource{"UnknownComponentClass", 21, "  object Timer1: TClock",
                       "app/Tolvane.dfm:21: unknown component class 'TClock'"}),
    [](const ::testing::TestParamInfo<BrokenResource>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// An exception from the idle handler: the class library's Exception is shown
// in a box, any other is named in one line on stderr; either way the message
// loop goes on rendering.
enum class Thrown { LibraryException, StdException, Other };

class ThrowOnce : public TObject {
 public:
  ThrowOnce(TIdleEvent original, Thrown what) : original_(original), what_(what) {}
  void Idle(TObject*, bool&) {
    Application->OnIdle = original_;
    if (what_ == Thrown::LibraryException) throw Exception("boom");
    if (what_ == Thrown::StdException) throw std::runtime_error("bang");
    throw 42;
  }

 private:
  TIdleEvent original_;
  Thrown what_;
};

struct IdleException {
  const char* name;
  Thrown what;
  bool box;            // shown as "boom" in an error box
  const char* stderrText;
};

class IdleExceptions : public ShellTest, public ::testing::WithParamInterface<IdleException> {};

void PrintTo(const IdleException& c, std::ostream* out) { *out << c.name; }

TEST_P(IdleExceptions, AreReportedAndTheLoopGoesOn) {
  const IdleException& c = GetParam();
  std::unique_ptr<ThrowOnce> thrower;
  int swapsAtBox = -1;
  int idleAtBox = -1;
  backend.onMessageBox = [&](ScriptedBackend& b, const ScriptedBackend::MessageBox&) {
    swapsAtBox = b.swaps;
    idleAtBox = idleCount;
  };
  int swapsAtThrow = -1;
  ::testing::internal::CaptureStderr();
  RunToClose(6, [&](int k) {
    if (k == 3) swapsAtThrow = backend.swaps;
    if (k != 2) return;
    thrower = std::make_unique<ThrowOnce>(Application->OnIdle, c.what);
    Application->OnIdle = TIdleEvent(thrower.get(), &ThrowOnce::Idle);
  });
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.stderrText);

  if (c.box) {
    ASSERT_EQ(backend.messageBoxes.size(), 1u);
    EXPECT_EQ(backend.messageBoxes[0].kind, MessageBoxKind::Error);
    EXPECT_EQ(backend.messageBoxes[0].title, kAppTitle);
    EXPECT_EQ(backend.messageBoxes[0].text, "boom");
    EXPECT_EQ(idleAtBox, 3);
    EXPECT_EQ(swapsAtBox, 3);
  } else {
    EXPECT_TRUE(backend.messageBoxes.empty());
  }
  // Frames: the first resize and idle frames 0 and 1 before the exception;
  // 3 to 5 after it (the idle call of round 2 threw instead of rendering).
  EXPECT_EQ(swapsAtThrow, 3);
  EXPECT_EQ(backend.swaps, 6);
  EXPECT_EQ(gl::Count("glFlush"), 6u);
}

INSTANTIATE_TEST_SUITE_P(
    Table, IdleExceptions,
    ::testing::Values(IdleException{"LibraryException", Thrown::LibraryException, true, ""},
                      IdleException{"StdException", Thrown::StdException, false,
                                    "tolvane: the message loop ignored bang\n"},
                      IdleException{"Other", Thrown::Other, false,
                                    "tolvane: the message loop ignored an exception of unknown type\n"}),
    [](const ::testing::TestParamInfo<IdleException>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The priority cannot be raised: a system message box, before the main
// window is shown and while the cursor is hidden; then a normal start.
TEST_F(ShellTest, RefusedPriorityIsReportedBeforeTheWindowAndTheProgramRunsOn) {
  backend.priorityAllowed = false;
  Sight atBox;
  backend.onMessageBox = [&](ScriptedBackend& b, const ScriptedBackend::MessageBox&) { atBox = Look(b); };

  RunToClose(2);

  ASSERT_EQ(backend.messageBoxes.size(), 1u);
  EXPECT_EQ(backend.messageBoxes[0].kind, MessageBoxKind::Plain);
  EXPECT_EQ(backend.messageBoxes[0].title, "Внимание!!!");
  EXPECT_EQ(backend.messageBoxes[0].text, "Не удалось установить повышенный приоритет!!!");

  ASSERT_GE(backend.log.size(), 4u);
  const std::vector<std::string> head(backend.log.begin(), backend.log.begin() + 4);
  EXPECT_THAT(head, ElementsAre("Cursor hidden", "RaisePriority refused",
                                "MessageBox Внимание!!!: Не удалось установить повышенный приоритет!!!",
                                kMainWindowCreated));
  // Seen from the box: constructor body between the surface build and the
  // installation of the idle handler.
  EXPECT_FALSE(atBox.cursorVisible);
  EXPECT_NE(atBox.formMain, nullptr);
  EXPECT_EQ(atBox.vertexCount, 900);
  EXPECT_FALSE(atBox.idleInstalled);

  // After it, the program starts as usual.
  EXPECT_EQ(CountInLog("ShowWindow Brellow"), 1u);
  EXPECT_GT(Find("ShowWindow Brellow"), Find(kDialogWindowCreated));
  EXPECT_EQ(backend.swaps, 3);
  EXPECT_EQ(Find("Cursor shown"), backend.log.size() - 1);
}

// ---------------------------------------------------------------------------
// No pixel format, no context, or a context that cannot be made current:
// the boxes that say so, and a program that runs on.
struct GlFailure {
  const char* name;
  bool glAvailable, contextAvailable, makeCurrentWorks;
  // What FormCreate does with the context, window creation left out, up to
  // the fixed GL state.
  std::vector<std::string> binding;
  bool swaps;        // whether SwapBuffers reaches the window
  bool contextMade;  // whether there is a context to delete at the end
};

void PrintTo(const GlFailure& failure, std::ostream* out) { *out << failure.name; }

constexpr const char* kNoContextBox = "MessageBox tolvane: :-)~ hrc == NULL";
constexpr const char* kNotCurrentBox = "MessageBox tolvane: Could not MakeCurrent";

class GlFailures : public ShellTest, public ::testing::WithParamInterface<GlFailure> {};

TEST_P(GlFailures, ShowTheirBoxesAndTheProgramRunsOn) {
  const GlFailure& failure = GetParam();
  backend.glAvailable = failure.glAvailable;
  backend.contextAvailable = failure.contextAvailable;
  backend.makeCurrentWorks = failure.makeCurrentWorks;
  StartTimeline();

  // 100 ms per idle frame: the frame of idle round 19 comes at 2000 ms and
  // reports 21 frames (the first resize and rounds 0 to 19) in 2000 ms.
  RunToClose(25, [&](int) { backend.now += 100; });

  ASSERT_EQ(backend.messageBoxes.size(), 1u);
  EXPECT_EQ(backend.messageBoxes[0].kind, MessageBoxKind::Plain);  // ShowMessage
  EXPECT_EQ(backend.messageBoxes[0].title, kAppTitle);

  // From the priority to the dialog: the context calls, the box, and the
  // fixed GL state all the same.
  const std::size_t from = Find("RaisePriority"), to = Find(kDialogWindowCreated);
  ASSERT_LT(from, to);
  std::vector<std::string> formCreate;
  for (std::size_t i = from + 1; i < to; ++i) {
    const std::string& entry = backend.log[i];
    if (entry.rfind("CreateWindow", 0) != 0 && entry.rfind("DestroyWindow", 0) != 0) formCreate.push_back(entry);
  }
  EXPECT_THAT(formCreate, ElementsAreArray(Join({failure.binding, FixedGlState()})));
  EXPECT_EQ(Find("ShowWindow Brellow"), to + 1);

  // The frame loop ran, the pacing went on, the caption changed.
  EXPECT_EQ(gl::Count("glFlush"), 26u);
  EXPECT_EQ(backend.swaps, failure.swaps ? 26 : 0);
  ASSERT_NE(mainWindow, nullptr);
  EXPECT_EQ(mainWindow->title, "FPS: 10.5");
  EXPECT_GT(ActiveRings, 1);

  const std::size_t ended = backend.log.size();
  EndProgram();
  const std::vector<std::string> end = LogFrom(ended);
  EXPECT_EQ(std::count(end.begin(), end.end(), "MakeCurrent none"), 1);
  EXPECT_EQ(std::count(end.begin(), end.end(), "DeleteContext"), failure.contextMade ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, GlFailures,
    ::testing::Values(
        // No visual at all: ChoosePixelFormat finds nothing, so no context;
        // making the null context current succeeds.
        GlFailure{"NoPixelFormat", false, true, true, {kNoContextBox, "MakeCurrent none"}, false, false},
        GlFailure{"NoContext", true, false, true, {"CreateContext failed", kNoContextBox, "MakeCurrent none"}, true,
                  false},
        GlFailure{"NotMadeCurrent", true, true, false, {"CreateContext", "MakeCurrent failed", kNotCurrentBox}, true,
                  true},
        // Without a context, the null context is what is made current, which
        // never fails.
        GlFailure{"NoContextAndNotMadeCurrent", true, false, false,
                  {"CreateContext failed", kNoContextBox, "MakeCurrent none"}, true, false}),
    [](const ::testing::TestParamInfo<GlFailure>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace shelltest

namespace shelltest {
namespace {

// Every field of a pixel-format descriptor that the window system can give
// reaches the GL format the window is made with: the colour bits (given as
// a total, or per channel), alpha, depth, stencil and accumulation bits, as
// well as the flags.
struct PixelFormatCase {
  const char* name;
  BYTE colorBits, redBits, greenBits, blueBits, alphaBits, depthBits, stencilBits, accumBits;
  DWORD flags;
  const char* made;  // the GL format in the backend's log
};

// The program's descriptor asks for 32 depth bits; where the system has no
// such visual the window gets 24, else 16, else there is no pixel format
// and the reason goes to stderr.
struct DepthFallback {
  int maxDepthBits;  // the deepest visual the system has
  int format;        // what ChoosePixelFormat returns
  int madeDepth;     // the depth of the window made; 0: none
  int failedTries;
};

TEST_F(ShellTest, DepthFallsBackFrom32To24To16) {
  const DepthFallback cases[] = {{32, 1, 32, 0}, {31, 2, 24, 1}, {24, 2, 24, 1}, {23, 3, 16, 2}, {8, 0, 0, 3}};
  for (const DepthFallback& c : cases) {
    SCOPED_TRACE("deepest visual " + std::to_string(c.maxDepthBits));
    backend.maxDepthBits = c.maxDepthBits;
    tolvane::platform::WindowSpec desc;
    desc.title = "format";
    std::string error;
    HWND window = tolvane::platform::CreateWindowRecord(desc, &error);
    ASSERT_NE(window, nullptr) << error;
    PIXELFORMATDESCRIPTOR pfd{};
    pfd.nSize = sizeof pfd;
    pfd.nVersion = 1;
    pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    pfd.iPixelType = PFD_TYPE_RGBA;
    pfd.cColorBits = 24;
    pfd.cDepthBits = 32;
    HDC dc = GetDC(window);
    backend.log.clear();
    ::testing::internal::CaptureStderr();
    const int format = ChoosePixelFormat(dc, &pfd);
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(format, c.format);
    EXPECT_EQ(std::count(backend.log.begin(), backend.log.end(), "CreateWindow failed: format"), c.failedTries);
    if (c.madeDepth != 0) {
      EXPECT_THAT(backend.log, ::testing::Contains("CreateWindow format 0x0 at 0,0 gl rgb 8/8/8 alpha 0 depth " +
                                                   std::to_string(c.madeDepth) + " stencil 0 accum 0 double"));
      EXPECT_EQ(errors, "");
      EXPECT_EQ(SetPixelFormat(dc, format, &pfd), TRUE);
      EXPECT_EQ(SetPixelFormat(dc, format, &pfd), FALSE) << "a window's format is set once";
      EXPECT_EQ(ChoosePixelFormat(dc, &pfd), format) << "the closest format is the window's own";
    } else {
      EXPECT_EQ(errors, std::string(program_invocation_short_name) +
                            ": no OpenGL window could be made: no GL visual with 16 depth bits\n");
      EXPECT_EQ(SetPixelFormat(dc, 1, &pfd), FALSE);
    }
    tolvane::platform::DestroyWindowRecord(window);
  }
}

TEST_F(ShellTest, EveryPixelFormatFieldReachesTheRequestedGlFormat) {
  constexpr DWORD kWindowGl = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL;
  const std::vector<PixelFormatCase> cases = {
      {"the program's own", 24, 0, 0, 0, 0, 32, 0, 0, kWindowGl | PFD_DOUBLEBUFFER,
       "gl rgb 8/8/8 alpha 0 depth 32 stencil 0 accum 0 double"},
      {"16 colour bits", 16, 0, 0, 0, 0, 24, 0, 0, kWindowGl | PFD_DOUBLEBUFFER,
       "gl rgb 5/6/5 alpha 0 depth 24 stencil 0 accum 0 double"},
      {"alpha and stencil", 24, 0, 0, 0, 8, 24, 8, 0, kWindowGl | PFD_DOUBLEBUFFER,
       "gl rgb 8/8/8 alpha 8 depth 24 stencil 8 accum 0 double"},
      {"channels given", 15, 5, 5, 5, 1, 16, 0, 32, kWindowGl,
       "gl rgb 5/5/5 alpha 1 depth 16 stencil 0 accum 32 single"},
  };
  for (const PixelFormatCase& c : cases) {
    SCOPED_TRACE(c.name);
    tolvane::platform::WindowSpec desc;
    desc.title = "format";
    desc.clientWidth = 64;
    desc.clientHeight = 48;
    std::string error;
    HWND window = tolvane::platform::CreateWindowRecord(desc, &error);
    ASSERT_NE(window, nullptr) << error;
    PIXELFORMATDESCRIPTOR pfd{};
    pfd.nSize = sizeof pfd;
    pfd.nVersion = 1;
    pfd.dwFlags = c.flags;
    pfd.iPixelType = PFD_TYPE_RGBA;
    pfd.cColorBits = c.colorBits;
    pfd.cRedBits = c.redBits;
    pfd.cGreenBits = c.greenBits;
    pfd.cBlueBits = c.blueBits;
    pfd.cAlphaBits = c.alphaBits;
    pfd.cDepthBits = c.depthBits;
    pfd.cStencilBits = c.stencilBits;
    pfd.cAccumBits = c.accumBits;
    HDC dc = GetDC(window);
    backend.log.clear();
    const int format = ChoosePixelFormat(dc, &pfd);
    ASSERT_NE(format, 0);
    EXPECT_EQ(SetPixelFormat(dc, format, &pfd), TRUE);
    EXPECT_THAT(backend.log, ::testing::Contains(std::string("CreateWindow format 64x48 at 0,0 ") + c.made));
    tolvane::platform::DestroyWindowRecord(window);
  }
}

}  // namespace
}  // namespace shelltest
