// gl_matrices.h: the matrices of the GL layer, shared by gl.cpp (the GL
// state, glMatrixMode and glLoadIdentity) and glu.cpp (GLU's matrices and
// the products they are multiplied in with).
//
// Matrices are column-major, as GL keeps them, in single precision, as
// Mesa keeps them. Depends on nothing but the standard library.
#pragma once

namespace tolvane::platform::web {

// The identity matrix into `m`.
void Identity(float* m);
// product = a * b, in single precision, term by term in Mesa's order;
// `product` may be `a` or `b`.
void Multiply(float* product, const float* a, const float* b);
// The current context's current matrix (glMatrixMode), or nullptr with no
// context current. After writing it, call MatrixChanged().
float* CurrentMatrix();
void MatrixChanged();

}  // namespace tolvane::platform::web
