// tolvane-mesh: a wireframe of line strips, first along the rows (constant
// x), then along the columns (constant z).
#include "app/SubmitSurface.h"
#include "platform/win32/opengl.h"
#include "surface/SurfaceModel.h"

void SubmitSurface() {
  for (int i = 0; i < 2 * RowCount; ++i) {
    glDrawElements(GL_LINE_STRIP, RowCount, GL_UNSIGNED_INT, &LineIndices[i * RowCount]);
  }
}
