// glu.cpp: GLU's matrices as the programs call them, and the matrix
// arithmetic of the web backend's GL layer.
//
// Implements: gluPerspective and gluLookAt, multiplied into the current
// matrix of the GL layer (gl.cpp), and the identity and product that gl.cpp
// uses too (gl_matrices.h).
// The matrices are formed as the desktop's GLU and Mesa form them: GLU's
// arithmetic in double precision, rounded to single precision where Mesa
// takes them (glMultMatrixd, glTranslated), and Mesa's single-precision
// products; with the model-view-projection product that gl.cpp forms as
// Mesa's vertex program does, a vertex lands on the same pixel.
// Limits: no matrix stacks, no gluOrtho2D or other GLU calls.
// Depends on: gl_matrices.h, the standard library's maths.
#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>
#include <cstring>

#include "platform/backends/web/gl_matrices.h"

namespace tolvane::platform::web {

void Identity(float* m) {
  for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

void Multiply(float* product, const float* a, const float* b) {
  float result[16];
  for (int i = 0; i < 4; ++i) {
    const float ai0 = a[i], ai1 = a[4 + i], ai2 = a[8 + i], ai3 = a[12 + i];
    for (int j = 0; j < 4; ++j) {
      result[4 * j + i] = ai0 * b[4 * j] + ai1 * b[4 * j + 1] + ai2 * b[4 * j + 2] + ai3 * b[4 * j + 3];
    }
  }
  std::memcpy(product, result, sizeof result);
}

namespace {

// The current matrix times `m`, as glMultMatrixf.
void MultiplyCurrent(const float* m) {
  float* current = CurrentMatrix();
  if (current == nullptr) return;
  Multiply(current, current, m);
  MatrixChanged();
}

// As glMultMatrixd: Mesa takes the doubles as floats.
void MultiplyCurrent(const double* m) {
  float f[16];
  for (int i = 0; i < 16; ++i) f[i] = static_cast<float>(m[i]);
  MultiplyCurrent(f);
}

// As glTranslated: Mesa takes the doubles as floats.
void TranslateCurrent(double dx, double dy, double dz) {
  float* m = CurrentMatrix();
  if (m == nullptr) return;
  const float x = static_cast<float>(dx), y = static_cast<float>(dy), z = static_cast<float>(dz);
  m[12] = m[0] * x + m[4] * y + m[8] * z + m[12];
  m[13] = m[1] * x + m[5] * y + m[9] * z + m[13];
  m[14] = m[2] * x + m[6] * y + m[10] * z + m[14];
  m[15] = m[3] * x + m[7] * y + m[11] * z + m[15];
  MatrixChanged();
}

void Normalize(float v[3]) {
  const float r = static_cast<float>(std::sqrt(static_cast<double>(v[0] * v[0] + v[1] * v[1] + v[2] * v[2])));
  if (r == 0.0f) return;
  v[0] /= r;
  v[1] /= r;
  v[2] /= r;
}

void Cross(const float a[3], const float b[3], float out[3]) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

}  // namespace
}  // namespace tolvane::platform::web

extern "C" {

void gluPerspective(GLdouble fovy, GLdouble aspect, GLdouble zNear, GLdouble zFar) {
  const double radians = fovy / 2 * M_PI / 180;
  const double deltaZ = zFar - zNear;
  const double sine = std::sin(radians);
  if (deltaZ == 0 || sine == 0 || aspect == 0) return;
  const double cotangent = std::cos(radians) / sine;
  double m[16] = {};
  m[0] = cotangent / aspect;
  m[5] = cotangent;
  m[10] = -(zFar + zNear) / deltaZ;
  m[11] = -1;
  m[14] = -2 * zNear * zFar / deltaZ;
  m[15] = 0;
  tolvane::platform::web::MultiplyCurrent(m);
}

void gluLookAt(GLdouble eyeX, GLdouble eyeY, GLdouble eyeZ, GLdouble centerX, GLdouble centerY, GLdouble centerZ,
               GLdouble upX, GLdouble upY, GLdouble upZ) {
  using namespace tolvane::platform::web;
  float forward[3] = {static_cast<float>(centerX - eyeX), static_cast<float>(centerY - eyeY),
                      static_cast<float>(centerZ - eyeZ)};
  float up[3] = {static_cast<float>(upX), static_cast<float>(upY), static_cast<float>(upZ)};
  float side[3];
  Normalize(forward);
  Cross(forward, up, side);
  Normalize(side);
  Cross(side, forward, up);
  float m[16];
  Identity(m);
  m[0] = side[0];
  m[4] = side[1];
  m[8] = side[2];
  m[1] = up[0];
  m[5] = up[1];
  m[9] = up[2];
  m[2] = -forward[0];
  m[6] = -forward[1];
  m[10] = -forward[2];
  MultiplyCurrent(m);
  TranslateCurrent(-eyeX, -eyeY, -eyeZ);
}

}  // extern "C"
