#pragma once
// The library's algebra: errors, typed records, matrices, vectors, packed
// symmetric matrices and the triangular factor.
#include "mle/Errors.h"
#include "mle/Matrix.h"
#include "mle/Persist.h"
#include "mle/RaMatrix.h"
#include "mle/SMatrix.h"
#include "mle/Vector.h"
