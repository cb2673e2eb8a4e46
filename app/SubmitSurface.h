// Submits the surface geometry from the vertex array set by glVertexPointer:
// points (DrawPoints.cpp) or line strips (DrawMesh.cpp), depending on the
// program being built.
#pragma once

void SubmitSurface();
