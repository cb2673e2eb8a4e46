// The main form: the OpenGL window, its frame loop and the fixed camera.
#pragma once

#include "platform/vcl/vcl.h"
#include "platform/win32/win32.h"

class TFormMain : public TForm {
 public:  // published: bound by name from the form resource
  TTimer* Timer1 = nullptr;
  void FormCreate(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void FormDestroy(TObject* Sender);
  void Timer1Timer(TObject* Sender);
  void FormResize(TObject* Sender);
  void FormPaint(TObject* Sender);

 private:
  HDC hdc = nullptr;
  HGLRC hrc = nullptr;
  int PixelFormat = 0;

  void SetupPixelFormat();
  void IdleLoop(TObject* Sender, bool& Done);
  void RenderFrame();

 public:
  // One step of the ring wave over rings 1 to RingLimit.
  void StepWaves(int RingLimit);
  // Draws the surface and keeps the animation's time; one call is a frame.
  void DrawSurface();

  explicit TFormMain(TComponent* Owner);

  static const TFormClass ClassInfo;
};

extern TFormMain* FormMain;

// The camera: position, point looked at and view direction (x, y, z).
extern double Eye[3];
extern double Center[3];
extern double ViewDir[3];
