// gl_arrays.cpp: the client arrays of the web backend's GL layer as WebGL
// has them: the index lists in one element buffer, and the vertices in one
// vertex buffer.
//
// GL reads the client arrays at each draw, so each draw compares the
// indices and the vertices it uses with what WebGL was last given, and only
// what changed is uploaded again (after the draws queued so far, which were
// made with what WebGL had). What only adds to it (a new list, vertices
// beyond those WebGL has) goes up with the queued draws instead (Submit).
// Limits: 32-bit indices, float vertices; the lists are told apart by
// their address and length.
// Depends on: gl_state.h, webgl.js (tw_gl_indices, tw_gl_vertices).
#include <cstring>

#include "platform/backends/web/gl_state.h"

extern "C" {
void tw_gl_indices(int offset, const void* data, int bytes, const void* all, int allBytes);
}

namespace tolvane::platform::web {

namespace {

// Whether the `bytes` at `a` and `b` are equal, eight at a time.
bool Equal(const void* a, const void* b, std::size_t bytes) {
  const auto* p = static_cast<const unsigned char*>(a);
  const auto* q = static_cast<const unsigned char*>(b);
  std::size_t i = 0;
  for (; i + 8 <= bytes; i += 8) {
    std::uint64_t x, y;
    std::memcpy(&x, p + i, 8);
    std::memcpy(&y, q + i, 8);
    if (x != y) return false;
  }
  for (; i < bytes; ++i) {
    if (p[i] != q[i]) return false;
  }
  return true;
}

// Whether the vertex of `bytes` (12: three floats) at `a` equals the one at `b`.
inline bool SameVertex(const std::uint8_t* a, const std::uint8_t* b, std::size_t bytes) {
  if (bytes != 12) return Equal(a, b, bytes);
  std::uint64_t x, y;
  std::uint32_t u, v;
  std::memcpy(&x, a, 8);
  std::memcpy(&y, b, 8);
  std::memcpy(&u, a + 8, 4);
  std::memcpy(&v, b + 8, 4);
  return x == y && u == v;
}

}  // namespace

void IndexList::Measure() {
  lowest = highest = copy.empty() ? 0 : copy[0];
  for (GLuint index : copy) {
    if (index < lowest) lowest = index;
    if (index > highest) highest = index;
  }
  dense = static_cast<std::size_t>(highest - lowest) < 2 * copy.size();
}

IndexList& PlaceIndices(GlContext& c, const GLuint* indices, int count) {
  const std::size_t bytes = static_cast<std::size_t>(count) * sizeof(GLuint);
  // The program draws the same lists in the same order every frame: the
  // one after the last is the likely one.
  for (std::size_t k = 0; k < c.indexLists.size(); ++k) {
    const std::size_t at = (c.lastList + k) % c.indexLists.size();
    IndexList& list = c.indexLists[at];
    if (list.pointer != indices || list.count != count) continue;
    c.lastList = at;
    if (!Equal(list.copy.data(), indices, bytes)) {
      Submit(c);
      std::memcpy(list.copy.data(), indices, bytes);
      list.Measure();
      GLuint* placed = c.elementBuffer.data() + list.offset / sizeof(GLuint);
      std::memcpy(placed, indices, bytes);
      tw_gl_indices(list.offset, placed, static_cast<int>(bytes), c.elementBuffer.data(),
                    static_cast<int>(c.elementBuffer.size() * sizeof(GLuint)));
    }
    return list;
  }
  IndexList made;
  made.pointer = indices;
  made.count = count;
  made.offset = static_cast<int>(c.elementBuffer.size() * sizeof(GLuint));
  made.copy.assign(indices, indices + count);
  made.Measure();
  // The lists before it keep their places and contents, so the draws
  // queued from them draw the same from the grown buffer.
  c.elementBuffer.insert(c.elementBuffer.end(), indices, indices + count);
  c.indexLists.push_back(std::move(made));
  c.lastList = c.indexLists.size() - 1;
  c.indicesPending = true;
  return c.indexLists.back();
}

// The copy of the last upload says whether the vertices this draw uses
// have changed since.
void PlaceVertices(GlContext& c, const IndexList& list) {
  const std::size_t vertexBytes = static_cast<std::size_t>(c.size) * sizeof(float);
  const std::size_t stride = c.stride != 0 ? static_cast<std::size_t>(c.stride) : vertexBytes;
  std::size_t bytes = list.highest * stride + vertexBytes;
  const auto* array = static_cast<const std::uint8_t*>(c.vertices);
  const bool sameArray = c.uploaded == c.vertices && c.uploadedStride == static_cast<int>(stride);
  // What WebGL has of this array (or gets with the next draws); a vertex
  // lies wholly inside it or wholly beyond.
  const std::size_t have = sameArray ? c.vertexCopy.size() : 0;
  // Whether the list's vertices inside it are the same.
  bool same = sameArray;
  if (same && list.dense) {
    const std::size_t from = list.lowest * stride, to = bytes < have ? bytes : have;
    same = from >= to || Equal(array + from, c.vertexCopy.data() + from, to - from);
  } else {
    for (int i = 0; same && i < list.count; ++i) {
      const std::size_t at = list.copy[i] * stride;
      same = at + vertexBytes > have || SameVertex(array + at, c.vertexCopy.data() + at, vertexBytes);
    }
  }
  if (same && bytes <= have) return;
  if (same) {
    // The list reaches beyond what WebGL has: the draws queued so far use
    // none of that, so the copy grows, and goes up with them.
    c.vertexCopy.insert(c.vertexCopy.end(), array + have, array + bytes);
    c.verticesPending = true;
    return;
  }
  // The whole part of the array that draws from it have used: the next
  // draw of the frame then finds its vertices there too.
  if (sameArray && have > bytes) bytes = have;
  Submit(c);
  c.vertexCopy.assign(array, array + bytes);
  c.uploaded = c.vertices;
  c.uploadedStride = static_cast<int>(stride);
  c.verticesPending = true;
}

}  // namespace tolvane::platform::web
