// The bare limit on Windows: the same GL work per frame as tolvane-points or
// tolvane-mesh (window, pixel format, fixed GL state, camera, draw calls)
// from a plain Win32 message loop and WGL, with nothing else: no
// class-library layer, no pacing, no wave. The surface is built once and
// stays flat. Like the programs it renders one frame whenever the message
// queue is empty, and also from WM_SIZE, so a resize shows at once.
//
//   tolvane-bare-points.exe | tolvane-bare-mesh.exe
//
// Writes "FPS: N" into its caption every 2 s, as the programs do, so both
// are read the same way; runs until its window is closed.
#include <windows.h>
#include <GL/gl.h>
#include <GL/glu.h>

#include <cstdio>

#include "app/SubmitSurface.h"
#include "surface/SurfaceModel.h"

namespace {

HDC gDc = nullptr;

// The program's own submission (app/DrawPoints.cpp or app/DrawMesh.cpp).
void Draw() {
  glVertexPointer(3, GL_FLOAT, 0, &Vertices[0][0]);
  SubmitSurface();
}

void RenderFrame() {
  glLoadIdentity();
  gluLookAt(0, 50, 120, 0, 0, 0, 0, 1, 0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  Draw();
  glFlush();
  SwapBuffers(gDc);
}

void Resize(int width, int height) {
  if (height == 0) height = 1;
  glViewport(0, 0, width, height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(30.0, static_cast<float>(static_cast<double>(width) / height), 1.0, 1000.0);
  glMatrixMode(GL_MODELVIEW);
  glEnableClientState(GL_VERTEX_ARRAY);
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SIZE:
      if (gDc != nullptr && wParam != SIZE_MINIMIZED) {
        Resize(LOWORD(lParam), HIWORD(lParam));
        RenderFrame();
      }
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  // The programs run in the high priority class; so does the twin.
  SetPriorityClass(GetCurrentProcess(), HIGH_PRIORITY_CLASS);
  BuildSurface();

  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_OWNDC;
  wc.lpfnWndProc = &WindowProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  wc.lpszClassName = L"TolvaneBare";
  RegisterClassExW(&wc);
  HWND window = CreateWindowExW(0, wc.lpszClassName, L"bare", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_CLIPSIBLINGS,
                                258, 192, 648, 507, nullptr, nullptr, instance, nullptr);
  if (window == nullptr) {
    std::fprintf(stderr, "bare: CreateWindowEx failed (error %lu)\n", GetLastError());
    return 1;
  }
  HDC dc = GetDC(window);
  PIXELFORMATDESCRIPTOR pfd{};
  pfd.nSize = sizeof pfd;
  pfd.nVersion = 1;
  pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  pfd.iPixelType = PFD_TYPE_RGBA;
  pfd.cColorBits = 24;
  pfd.cDepthBits = 32;
  pfd.iLayerType = PFD_MAIN_PLANE;
  SetPixelFormat(dc, ChoosePixelFormat(dc, &pfd), &pfd);
  HGLRC context = wglCreateContext(dc);
  if (context == nullptr || !wglMakeCurrent(dc, context)) {
    std::fprintf(stderr, "bare: no OpenGL context\n");
    return 1;
  }
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glShadeModel(GL_SMOOTH);
  glEnable(GL_COLOR_MATERIAL);
  glEnable(GL_DEPTH_TEST);
  glClearColor(0, 0, 0, 0);
  glColor3f(1, 1, 1);
  glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, 1);
  gDc = dc;
  ShowWindow(window, SW_SHOW);
  RECT client{};
  GetClientRect(window, &client);
  Resize(client.right, client.bottom);

  unsigned frames = 0;
  DWORD start = GetTickCount();
  MSG msg;
  for (;;) {
    bool quit = false;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) quit = true;
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    if (quit) break;
    RenderFrame();
    ++frames;
    const DWORD now = GetTickCount();
    if (now - start >= 2000) {
      char caption[64];
      std::snprintf(caption, sizeof caption, "FPS: %.3f", 1000.0 * frames / static_cast<double>(now - start));
      SetWindowTextA(window, caption);
      frames = 0;
      start = now;
    }
  }
  wglMakeCurrent(nullptr, nullptr);
  wglDeleteContext(context);
  return 0;
}
