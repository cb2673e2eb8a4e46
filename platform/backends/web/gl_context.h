// gl_context.h: the web backend's GL context, as the backend (backend.cpp)
// makes, binds and ends it.
//
// The GL layer (gl.cpp, glu.cpp) keeps the state of OpenGL 1.1 that the
// program uses in the one context a window has, and draws with that
// window's WebGL (webgl.js). Limits: one context at a time, for one window.
#pragma once

namespace tolvane::platform::web {

struct GlContext;

// The context of the window `windowId`, or nullptr where it has no WebGL or
// a context already exists.
GlContext* CreateGlContext(int windowId);
// nullptr: no context current. False where the context's WebGL is gone.
bool MakeGlContextCurrent(GlContext* context);
void DeleteGlContext(GlContext* context);
// The window is going: its context, if any, can draw no more.
void ForgetGlWindow(int windowId);
// A frame is complete (the program swapped its buffers): it is fenced, and
// the page's turns wait on the fences.
void EndGlFrame();

}  // namespace tolvane::platform::web
