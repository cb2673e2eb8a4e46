#include "app/Tolvane.h"

#include "app/FramePacing.h"
#include "platform/win32/opengl.h"
#include "surface/SurfaceModel.h"

TFormMain* FormMain = nullptr;

namespace {

// The camera's start: the eye, the point looked at, and the view direction
// between them, which the first frame already needs. Worked out by the
// compiler, so the arrays hold their values before any code runs.
constexpr double kEye[3] = {0.0, 50.0, 120.0};
constexpr double kCenter[3] = {0.0, 0.0, 0.0};

}  // namespace

double Eye[3] = {kEye[0], kEye[1], kEye[2]};
double Center[3] = {kCenter[0], kCenter[1], kCenter[2]};
double ViewDir[3] = {kCenter[0] - kEye[0], kCenter[1] - kEye[1], kCenter[2] - kEye[2]};

namespace {

// Double-buffered RGBA for drawing into a window with OpenGL: 24 colour
// bits, a 32-bit depth buffer, no alpha, accumulation, stencil or
// auxiliary buffers.
const PIXELFORMATDESCRIPTOR PixelFormatTemplate = {
    sizeof(PIXELFORMATDESCRIPTOR),                                // nSize
    1,                                                            // nVersion
    PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER,   // dwFlags
    PFD_TYPE_RGBA,                                                // iPixelType
    24,                                                           // cColorBits
    0, 0, 0, 0, 0, 0,                                             // red, green, blue bits and shifts
    0, 0,                                                         // alpha bits and shift
    0, 0, 0, 0, 0,                                                // accumulation
    32,                                                           // cDepthBits
    0,                                                            // cStencilBits
    0,                                                            // cAuxBuffers
    PFD_MAIN_PLANE,                                               // iLayerType
    0,                                                            // bReserved
    0, 0, 0,                                                      // layer, visible and damage masks
};

// "Не удалось установить повышенный приоритет!!!" and "Внимание!!!", in
// the program's code page, Windows-1251.
const char PriorityFailedText[] =
    "\xCD\xE5 \xF3\xE4\xE0\xEB\xEE\xF1\xFC \xF3\xF1\xF2\xE0\xED\xEE\xE2\xE8\xF2\xFC "
    "\xEF\xEE\xE2\xFB\xF8\xE5\xED\xED\xFB\xE9 \xEF\xF0\xE8\xEE\xF0\xE8\xF2\xE5\xF2!!!";
const char PriorityFailedCaption[] = "\xC2\xED\xE8\xEC\xE0\xED\xE8\xE5!!!";

}  // namespace

const TPublishedField TFormMainFields[] = {
    TOLVANE_PUBLISHED_FIELD(TFormMain, Timer1),
};
constexpr TPublishedMethod TFormMainMethods[] = {
    TOLVANE_PUBLISHED_METHOD(TFormMain, FormCreate),  TOLVANE_PUBLISHED_METHOD(TFormMain, FormClose),
    TOLVANE_PUBLISHED_METHOD(TFormMain, FormDestroy), TOLVANE_PUBLISHED_METHOD(TFormMain, Timer1Timer),
    TOLVANE_PUBLISHED_METHOD(TFormMain, FormResize),  TOLVANE_PUBLISHED_METHOD(TFormMain, FormPaint),
};
const TFormClass TFormMain::ClassInfo = {"TFormMain", TFormMainFields, 1, TFormMainMethods, 6};

TFormMain::TFormMain(TComponent* Owner) : TForm(Owner) {
  LastWaveTick = FpsStartTick = GetTickCount();
  ShowCursor(FALSE);
  BuildSurface();
  if (!SetPriorityClass(GetCurrentProcess(), HIGH_PRIORITY_CLASS)) {
    MessageBoxA(NULL, PriorityFailedText, PriorityFailedCaption, MB_OK);
  }
  // Last: the frame loop never meets a half-built surface.
  Application->OnIdle = TIdleEvent(this, &TFormMain::IdleLoop);
}

void TFormMain::FormCreate(TObject* /*Sender*/) {
  hdc = GetDC(Handle);
  SetupPixelFormat();
  hrc = wglCreateContext(hdc);
  if (hrc == NULL) ShowMessage(":-)~ hrc == NULL");
  if (!wglMakeCurrent(hdc, hrc)) ShowMessage("Could not MakeCurrent");

  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glShadeModel(GL_SMOOTH);
  glEnable(GL_COLOR_MATERIAL);
  glEnable(GL_DEPTH_TEST);
  glClearColor(0, 0, 0, 0);
  glColor3f(1, 1, 1);
  glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, 1);
}

void TFormMain::SetupPixelFormat() {
  PIXELFORMATDESCRIPTOR descriptor = PixelFormatTemplate;
  PixelFormat = ChoosePixelFormat(hdc, &descriptor);
  SetPixelFormat(hdc, PixelFormat, &descriptor);
}

void TFormMain::FormClose(TObject* /*Sender*/, TCloseAction& /*Action*/) { ShowCursor(TRUE); }

void TFormMain::FormDestroy(TObject* /*Sender*/) {
  wglMakeCurrent(NULL, NULL);
  wglDeleteContext(hrc);
}

void TFormMain::Timer1Timer(TObject* /*Sender*/) {
  FormMain->Caption = "FPS: " + FloatToStr(FrameCount);
  FrameCount = 0;
}

void TFormMain::IdleLoop(TObject* /*Sender*/, bool& Done) {
  Done = false;
  RenderFrame();
}

void TFormMain::RenderFrame() {
  glLoadIdentity();
  for (int i = 0; i < 3; ++i) Center[i] = Eye[i] + ViewDir[i];
  gluLookAt(Eye[0], Eye[1], Eye[2], Center[0], Center[1], Center[2], 0, 1, 0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  DrawSurface();
  glFlush();
  SwapBuffers(hdc);
}

void TFormMain::FormResize(TObject* /*Sender*/) {
  // Setting the height resizes the window, which may run this handler again
  // at once with the new size.
  if (ClientHeight == 0) ClientHeight = 1;
  glViewport(0, 0, ClientWidth, ClientHeight);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  const float aspect = static_cast<float>(static_cast<double>(ClientWidth) / static_cast<double>(ClientHeight));
  gluPerspective(30.0, aspect, 1.0, 1000.0);
  glMatrixMode(GL_MODELVIEW);
  glEnableClientState(GL_VERTEX_ARRAY);
  RenderFrame();
}

void TFormMain::FormPaint(TObject* /*Sender*/) {
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  DrawSurface();
}
