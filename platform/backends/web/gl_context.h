// The web backend's GL contexts: the GL layer (gl.cpp) keeps the state of
// OpenGL 1.1 the program uses in a context and draws with the WebGL of the
// context's window.
#pragma once

namespace tolvane::platform::web {

struct GlContext;

// A context for the window `windowId`, or nullptr where it has no WebGL or
// already has a context.
GlContext* CreateGlContext(int windowId);
// nullptr: no context current. False where the context's WebGL is gone.
bool MakeGlContextCurrent(GlContext* context);
void DeleteGlContext(GlContext* context);
// The window is going: its context, if any, can draw no more.
void ForgetGlWindow(int windowId);

}  // namespace tolvane::platform::web
