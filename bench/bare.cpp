// The bare limit: the same GL work per frame as tolvane-points or
// tolvane-mesh (client size, fixed GL state, camera, draw calls, on the same
// heights) from a plain SDL poll loop, with nothing else: no class-library
// layer. The surface moves as in the programs, a wave step once 21 ms have
// passed, so that the same points and lines are drawn (a flat surface
// covers fewer of the rasteriser's tiles than a moving one), and the mouse
// cursor is hidden over the window as the programs hide it (a cursor that
// the X server draws itself, as Xvfb does, costs it work at every frame
// presented under it).
//
//   tolvane-bare-points | tolvane-bare-mesh     (needs a display)
//
// Writes "FPS: N" into its caption every 2 s, as the programs do, so both
// are read the same way; runs until its window is closed or it gets
// SIGTERM.
#include <GL/gl.h>
#include <GL/glu.h>
#include <SDL.h>
#include <sys/resource.h>

#include <cstdio>

#include "app/SubmitSurface.h"
#include "surface/RingWave.h"
#include "surface/SurfaceModel.h"

namespace {

// The program's own submission (app/DrawPoints.cpp or app/DrawMesh.cpp).
void Draw() {
  glVertexPointer(3, GL_FLOAT, 0, &Vertices[0][0]);
  SubmitSurface();
}

}  // namespace

int main() {
  // The programs run at raised priority where the system allows it; so
  // does the twin, or a busy machine would favour one side.
  setpriority(PRIO_PROCESS, 0, -10);
  BuildSurface();
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "bare: %s\n", SDL_GetError());
    return 1;
  }
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 32);
  SDL_Window* window = SDL_CreateWindow("bare", 262, 211, 640, 480, SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE);
  if (window == nullptr) {
    std::fprintf(stderr, "bare: %s\n", SDL_GetError());
    return 1;
  }
  SDL_GLContext context = SDL_GL_CreateContext(window);
  SDL_GL_MakeCurrent(window, context);
  SDL_ShowCursor(SDL_DISABLE);

  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glShadeModel(GL_SMOOTH);
  glEnable(GL_COLOR_MATERIAL);
  glEnable(GL_DEPTH_TEST);
  glClearColor(0, 0, 0, 0);
  glColor3f(1, 1, 1);
  glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, 1);
  glViewport(0, 0, 640, 480);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(30.0, static_cast<float>(640.0 / 480.0), 1.0, 1000.0);
  glMatrixMode(GL_MODELVIEW);
  glEnableClientState(GL_VERTEX_ARRAY);

  unsigned frames = 0;
  Uint64 start = SDL_GetTicks64();
  Uint64 lastWave = start;
  int activeRings = 1;
  for (;;) {
    SDL_Event event;
    bool quit = false;
    while (SDL_PollEvent(&event)) {
      if (event.type == SDL_QUIT ||
          (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE)) {
        quit = true;
      }
    }
    if (quit) break;
    glLoadIdentity();
    gluLookAt(0, 50, 120, 0, 0, 0, 0, 1, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    Draw();
    if (SDL_GetTicks64() - lastWave >= 21) {
      AdvanceWaves(activeRings);
      if (activeRings < RingCount) ++activeRings;
      lastWave = SDL_GetTicks64();
    }
    glFlush();
    SDL_GL_SwapWindow(window);
    ++frames;
    const Uint64 now = SDL_GetTicks64();
    if (now - start >= 2000) {
      char caption[64];
      std::snprintf(caption, sizeof caption, "FPS: %.3f", 1000.0 * frames / static_cast<double>(now - start));
      SDL_SetWindowTitle(window, caption);
      frames = 0;
      start = now;
    }
  }
  SDL_GL_DeleteContext(context);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
