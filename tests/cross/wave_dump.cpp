// tolvane-wave-dump: everything the surface model computes, written with a
// fixed byte order (least significant byte first), so that the files from
// different CPUs can be compared byte for byte.
//
//   tolvane-wave-dump HEIGHTS MODEL
//
// HEIGHTS: the heights of the 900 vertices at rest and after each wave step,
// driven as the programs drive it (limits 1, 2, ..., 60, 60, ...), each set
// that differs from the one before, until every height has come to rest at
// -2^-148: the format of tolvane-draw-dump, which records the same from the
// real programs.
// MODEL: the built model (counters, distances, rings, entries, index lists),
// the direction flags and amplitudes after every wave step, and the frame
// rate for frame counts 0 to 40000 over intervals of 2000 to 2100 ms.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "surface/FrameRate.h"
#include "surface/RingWave.h"
#include "surface/SurfaceModel.h"

namespace {

class Out {
 public:
  explicit Out(const char* path) : file_(std::fopen(path, "wb")), path_(path) {
    if (!file_) std::perror(path);
  }
  ~Out() {
    if (file_ && std::fclose(file_) != 0) std::perror(path_);
  }
  bool ok() const { return file_ != nullptr && !std::ferror(file_); }
  void Put(uint64_t value, int bytes) {
    unsigned char b[8];
    for (int i = 0; i < bytes; ++i) b[i] = static_cast<unsigned char>(value >> (8 * i));
    std::fwrite(b, 1, static_cast<size_t>(bytes), file_);
  }
  void Put32(uint32_t v) { Put(v, 4); }
  void PutFloat(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    Put32(u);
  }
  void PutDouble(double d) {
    uint64_t u;
    std::memcpy(&u, &d, sizeof u);
    Put(u, 8);
  }

 private:
  FILE* file_;
  const char* path_;
};

uint32_t HeightBits(int v) {
  uint32_t u;
  std::memcpy(&u, &Vertices[v][1], sizeof u);
  return u;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: tolvane-wave-dump HEIGHTS MODEL\n");
    return 2;
  }
  Out heights(argv[1]);
  Out model(argv[2]);
  if (!heights.ok() || !model.ok()) return 1;

  BuildSurface();
  model.Put32(static_cast<uint32_t>(VertexCount));
  model.Put32(static_cast<uint32_t>(RowCount));
  model.Put32(static_cast<uint32_t>(RingCount));
  for (int v = 0; v < VertexCount; ++v) {
    for (float c : Vertices[v]) model.PutFloat(c);
    model.PutFloat(VertexDistance[v]);
    model.Put32(static_cast<uint32_t>(VertexRing[v]));
  }
  for (int k = 0; k <= VertexCount; ++k) {
    model.Put32(static_cast<uint32_t>(EntryRing[k]));
    // The entry's vertex, from the address of its y.
    const float* y = EntryCoords[k][1];
    model.Put32(y ? static_cast<uint32_t>((y - &Vertices[0][1]) / 3) : 0xFFFFFFFFu);
  }
  for (int i = 0; i < 2 * VertexCount; ++i) model.Put32(LineIndices[i]);

  std::vector<uint32_t> last;
  int steps = 0;
  for (;;) {
    std::vector<uint32_t> now(static_cast<size_t>(VertexCount));
    bool rest = true;
    for (int v = 0; v < VertexCount; ++v) {
      now[static_cast<size_t>(v)] = HeightBits(v);
      rest = rest && now[static_cast<size_t>(v)] == 0x80000002u;
    }
    if (now != last)
      for (uint32_t h : now) heights.Put32(h);
    last = now;
    if (rest || steps == 10000) break;
    AdvanceWaves(ActiveRings);
    if (ActiveRings < RingCount) ++ActiveRings;
    ++steps;
    for (int k = 0; k < VertexCount; ++k) {
      model.Put(EntryRising[k], 1);
      model.PutFloat(EntryAmplitude[k]);
    }
  }
  std::printf("%d wave steps to rest\n", steps);

  for (uint32_t elapsed = 2000; elapsed <= 2100; ++elapsed)
    for (uint32_t frames = 0; frames <= 40000; ++frames)
      model.PutDouble(FrameRate(static_cast<float>(frames), elapsed));
  return heights.ok() && model.ok() ? 0 : 1;
}
