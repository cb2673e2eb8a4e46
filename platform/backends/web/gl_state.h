// gl_state.h: the state of the web backend's GL layer, shared by gl.cpp
// (the context, the GL calls) and gl_arrays.cpp (the client arrays as
// WebGL has them).
//
// Limits: one context; 32-bit indices; floats for vertices.
// Depends on: GL's header, gl_matrices.h, the standard library.
#pragma once

#include <GL/gl.h>

#include <cstdint>
#include <vector>

#include "platform/backends/web/gl_matrices.h"

namespace tolvane::platform::web {

// One index list as WebGL has it: where it sits in the element buffer, a
// copy of what was uploaded, and the range of vertices it uses.
struct IndexList {
  const GLuint* pointer = nullptr;
  int count = 0;
  int offset = 0;  // bytes into the element buffer
  GLuint lowest = 0, highest = 0;
  // The vertices from `lowest` to `highest` are few more than the list
  // uses: compared in one run, not one by one.
  bool dense = false;
  std::vector<GLuint> copy;

  // Finds the range and whether it is dense, after `copy` changed.
  void Measure();
};

struct GlContext {
  int window = 0;
  bool alive = true;  // false once its window is gone
  GLenum matrixMode = GL_MODELVIEW;
  float modelView[16], projection[16], mvp[16];
  bool mvpStale = true;
  bool uniformsStale = true;
  bool uniformsSent = false;  // sentMvp and sentColor are what WebGL has
  float sentMvp[16];
  float sentColor[4] = {};
  float color[4] = {1, 1, 1, 1};
  bool vertexArray = false;
  GLint size = 4;
  GLsizei stride = 0;
  const void* vertices = nullptr;
  // The vertex bytes last uploaded, from the array at `uploaded`.
  const void* uploaded = nullptr;
  int uploadedStride = 0;
  std::vector<std::uint8_t> vertexCopy;
  std::vector<IndexList> indexLists;
  std::vector<GLuint> elementBuffer;  // every index list, as uploaded
  // Uploads that go to WebGL with the next draws (Submit), so that the
  // lists and vertices a frame first meets one draw at a time go up
  // together: `elementBuffer` whole, and `vertexCopy`.
  bool indicesPending = false;
  bool verticesPending = false;
  std::size_t lastList = 0;
  // Draws not yet handed to WebGL: mode, count and element offset each, all
  // with the vertex format `queuedSize`, `queuedStride`.
  static constexpr int MaxQueued = 64;
  int queue[3 * MaxQueued];
  int queued = 0;
  GLint queuedSize = 0;
  GLsizei queuedStride = 0;

  explicit GlContext(int id) : window(id) {
    Identity(modelView);
    Identity(projection);
    Identity(mvp);
  }
};


// Hands WebGL the uploads pending and the draws queued so far (gl.cpp);
// every other call into webgl.js for a current context comes after it.
void Submit(GlContext& c);

// The list's place in the element buffer, uploaded anew where its contents
// changed since; a new list goes up with the next draws (gl_arrays.cpp).
IndexList& PlaceIndices(GlContext& c, const GLuint* indices, int count);
// Makes WebGL's vertex buffer hold the client array's vertices up to the
// list's highest, where those the list uses changed since the last upload,
// with the next draws (gl_arrays.cpp).
void PlaceVertices(GlContext& c, const IndexList& list);

}  // namespace tolvane::platform::web
