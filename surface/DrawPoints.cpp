// tolvane-points: every vertex as a point.
#include "platform/win32/opengl.h"
#include "surface/FramePacing.h"
#include "surface/SurfaceModel.h"

void SubmitSurface() { glDrawElements(GL_POINTS, VertexCount, GL_UNSIGNED_INT, PointIndices); }
