// The OpenGL 1.1 and GLU functions the program calls, doing nothing: the
// micro benchmarks link this instead of libGL and libGLU, so that a figure
// holds the program's own work per call and neither a driver's nor a
// recorder's. The draw calls are counted, to show they were made.
#include <GL/gl.h>
#include <GL/glu.h>

#include "bench/null_gl.h"

namespace tolvane::bench {
long drawCalls = 0;
}  // namespace tolvane::bench

extern "C" {

void GLAPIENTRY glEnable(GLenum) {}
void GLAPIENTRY glCullFace(GLenum) {}
void GLAPIENTRY glShadeModel(GLenum) {}
void GLAPIENTRY glClearColor(GLclampf, GLclampf, GLclampf, GLclampf) {}
void GLAPIENTRY glColor3f(GLfloat, GLfloat, GLfloat) {}
void GLAPIENTRY glLightModeli(GLenum, GLint) {}
void GLAPIENTRY glLoadIdentity(void) {}
void GLAPIENTRY glClear(GLbitfield) {}
void GLAPIENTRY glFlush(void) {}
void GLAPIENTRY glViewport(GLint, GLint, GLsizei, GLsizei) {}
void GLAPIENTRY glMatrixMode(GLenum) {}
void GLAPIENTRY glEnableClientState(GLenum) {}
void GLAPIENTRY glVertexPointer(GLint, GLenum, GLsizei, const GLvoid*) {}
void GLAPIENTRY glDrawElements(GLenum, GLsizei, GLenum, const GLvoid*) { ++tolvane::bench::drawCalls; }
void GLAPIENTRY gluLookAt(GLdouble, GLdouble, GLdouble, GLdouble, GLdouble, GLdouble, GLdouble, GLdouble, GLdouble) {}
void GLAPIENTRY gluPerspective(GLdouble, GLdouble, GLdouble, GLdouble) {}

}  // extern "C"
