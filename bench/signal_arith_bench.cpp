// Element-wise arithmetic and squares on each path, beside plain loops of the same operation.
#include "support/bench_paths.h"
#include "support/vectors.h"

#define TORVEL_PATH_DECLS "path/signal/arith.h"
#include "support/path_decls.h"
#define TORVEL_PATH_DECLS "path/signal/sqr.h"
#include "support/path_decls.h"

namespace torvel::bench {
namespace {

// The constant -1 takes no shortcut and keeps repeated in-place calls away from overflow and
// denormals, which would time something else.
constexpr double kC = -1.0;

TORVEL_VECTOR_BENCH(Add_64f, double, 3, 3, P::vyxsAdd_64f(v.v[0], v.v[1], v.v[2], v.n))
TORVEL_VECTOR_BENCH(Sub_64f, double, 3, 3, P::vyxsSub_64f(v.v[0], v.v[1], v.v[2], v.n))
TORVEL_VECTOR_BENCH(Add_64f_I, double, 2, 3, P::vyxsAdd_64f_I(v.v[0], v.v[1], v.n))
TORVEL_VECTOR_BENCH(Sub_64f_I, double, 2, 3, P::vyxsSub_64f_I(v.v[0], v.v[1], v.n))
TORVEL_VECTOR_BENCH(Mul_64f_I, double, 2, 3, P::vyxsMul_64f_I(v.v[0], v.v[1], v.n))
TORVEL_VECTOR_BENCH(AddC_64f_I, double, 1, 2, P::vyxsAddC_64f_I(kC, v.v[0], v.n))
TORVEL_VECTOR_BENCH(SubC_64f_I, double, 1, 2, P::vyxsSubC_64f_I(kC, v.v[0], v.n))
TORVEL_VECTOR_BENCH(MulC_64f_I, double, 1, 2, P::vyxsMulC_64f_I(kC, v.v[0], v.n))
TORVEL_VECTOR_BENCH(MulC_64f, double, 2, 2, P::vyxsMulC_64f(v.v[0], kC, v.v[1], v.n))
TORVEL_VECTOR_BENCH(SubCRev_64f, double, 2, 2, P::vyxsSubCRev_64f(v.v[0], kC, v.v[1], v.n))
TORVEL_VECTOR_BENCH(Sqr_64f_I, double, 1, 2, P::vyxsSqr_64f_I(v.v[0], v.n))
TORVEL_VECTOR_BENCH(MulC_32f_I, float, 1, 2, P::vyxsMulC_32f_I(float(kC), v.v[0], v.n))

// The same operations as plain loops.
TORVEL_PLAIN_LOOP void PlainAdd(const double* __restrict a, const double* __restrict b,
                                double* __restrict d, int n) {
  for (int i = 0; i < n; ++i) d[i] = a[i] + b[i];
}
TORVEL_PLAIN_LOOP void PlainSub(const double* __restrict a, const double* __restrict b,
                                double* __restrict d, int n) {
  for (int i = 0; i < n; ++i) d[i] = b[i] - a[i];
}
TORVEL_PLAIN_LOOP void PlainSubI(const double* __restrict a, double* __restrict d, int n) {
  for (int i = 0; i < n; ++i) d[i] -= a[i];
}
TORVEL_PLAIN_LOOP void PlainSubCI(double c, double* __restrict d, int n) {
  for (int i = 0; i < n; ++i) d[i] -= c;
}
TORVEL_PLAIN_LOOP void PlainMulCI(double c, double* __restrict d, int n) {
  for (int i = 0; i < n; ++i) d[i] *= c;
}
TORVEL_PLAIN_LOOP void PlainMulCI32(float c, float* __restrict d, int n) {
  for (int i = 0; i < n; ++i) d[i] *= c;
}
TORVEL_PLAIN_LOOP void PlainAddI(const double* __restrict a, double* __restrict d, int n) {
  for (int i = 0; i < n; ++i) d[i] += a[i];
}
TORVEL_PLAIN_LOOP void PlainMulI(const double* __restrict a, double* __restrict d, int n) {
  for (int i = 0; i < n; ++i) d[i] *= a[i];
}
TORVEL_PLAIN_LOOP void PlainAddCI(double c, double* __restrict d, int n) {
  for (int i = 0; i < n; ++i) d[i] += c;
}
TORVEL_PLAIN_LOOP void PlainMulC(const double* __restrict a, double c, double* __restrict d,
                                 int n) {
  for (int i = 0; i < n; ++i) d[i] = a[i] * c;
}
TORVEL_PLAIN_LOOP void PlainSubCRev(const double* __restrict a, double c, double* __restrict d,
                                    int n) {
  for (int i = 0; i < n; ++i) d[i] = c - a[i];
}
TORVEL_PLAIN_LOOP void PlainSqrI(double* __restrict d, int n) {
  for (int i = 0; i < n; ++i) d[i] *= d[i];
}

TORVEL_REFERENCE_BENCH(PlainAdd, double, 3, 3, PlainAdd(v.v[0], v.v[1], v.v[2], v.n))
TORVEL_REFERENCE_BENCH(PlainSub, double, 3, 3, PlainSub(v.v[0], v.v[1], v.v[2], v.n))
TORVEL_REFERENCE_BENCH(PlainAddI, double, 2, 3, PlainAddI(v.v[0], v.v[1], v.n))
TORVEL_REFERENCE_BENCH(PlainSubI, double, 2, 3, PlainSubI(v.v[0], v.v[1], v.n))
TORVEL_REFERENCE_BENCH(PlainSubCI, double, 1, 2, PlainSubCI(kC, v.v[0], v.n))
TORVEL_REFERENCE_BENCH(PlainMulCI, double, 1, 2, PlainMulCI(kC, v.v[0], v.n))
TORVEL_REFERENCE_BENCH(PlainMulCI32, float, 1, 2, PlainMulCI32(float(kC), v.v[0], v.n))
TORVEL_REFERENCE_BENCH(PlainMulI, double, 2, 3, PlainMulI(v.v[0], v.v[1], v.n))
TORVEL_REFERENCE_BENCH(PlainAddCI, double, 1, 2, PlainAddCI(kC, v.v[0], v.n))
TORVEL_REFERENCE_BENCH(PlainMulC, double, 2, 2, PlainMulC(v.v[0], kC, v.v[1], v.n))
TORVEL_REFERENCE_BENCH(PlainSubCRev, double, 2, 2, PlainSubCRev(v.v[0], kC, v.v[1], v.n))
TORVEL_REFERENCE_BENCH(PlainSqrI, double, 1, 2, PlainSqrI(v.v[0], v.n))

}  // namespace
}  // namespace torvel::bench
