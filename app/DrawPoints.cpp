// tolvane-points: every vertex as a point.
#include "app/SubmitSurface.h"
#include "platform/win32/opengl.h"
#include "surface/SurfaceModel.h"

void SubmitSurface() { glDrawElements(GL_POINTS, VertexCount, GL_UNSIGNED_INT, PointIndices); }
