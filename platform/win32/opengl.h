// OpenGL 1.1 and GLU, called directly. On Windows <GL/gl.h> needs the
// platform's declarations first.
#pragma once

#include "platform/win32/win32.h"

#include <GL/gl.h>
#include <GL/glu.h>
