#pragma once
// Pseudo-inverse of a 3x3 basis through its singular value decomposition, for bases that may be
// singular or nearly so.
#include "Runtime/Math/Vector4.h"

// columns: the three columns of A (fourth components ignored). out: the columns of A^+ (fourth
// components 0); singular values below 1e-6 are discarded.
void PseudoInverse3x3Svd(const Vector4f columns[3], Vector4f out[3]);
