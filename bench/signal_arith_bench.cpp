// Element-wise arithmetic and squares on each path, beside plain loops of the same operation
// compiled for each path's level and for the build machine.
#include "support/bench_paths.h"
#include "support/vectors.h"

#define TORVEL_PATH_DECLS "path/signal/arith.h"
#include "support/path_decls.h"
#define TORVEL_PATH_DECLS "path/signal/sqr.h"
#include "support/path_decls.h"

namespace torvel::bench {
namespace {

// The constant -1 takes no shortcut and, with the vectors' small integers (vectors.h), keeps
// repeated in-place calls out of the subnormals, which would time something else.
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

// The same operations as plain loops of each level.
TORVEL_VECTOR_LOOPS(Add_64f, double, 3, 3, L.add(v.v[0], v.v[1], v.v[2], v.n))
TORVEL_VECTOR_LOOPS(Sub_64f, double, 3, 3, L.sub(v.v[0], v.v[1], v.v[2], v.n))
TORVEL_VECTOR_LOOPS(Add_64f_I, double, 2, 3, L.addI(v.v[0], v.v[1], v.n))
TORVEL_VECTOR_LOOPS(Sub_64f_I, double, 2, 3, L.subI(v.v[0], v.v[1], v.n))
TORVEL_VECTOR_LOOPS(Mul_64f_I, double, 2, 3, L.mulI(v.v[0], v.v[1], v.n))
TORVEL_VECTOR_LOOPS(AddC_64f_I, double, 1, 2, L.addCI(kC, v.v[0], v.n))
TORVEL_VECTOR_LOOPS(SubC_64f_I, double, 1, 2, L.subCI(kC, v.v[0], v.n))
TORVEL_VECTOR_LOOPS(MulC_64f_I, double, 1, 2, L.mulCI(kC, v.v[0], v.n))
TORVEL_VECTOR_LOOPS(MulC_64f, double, 2, 2, L.mulC(v.v[0], kC, v.v[1], v.n))
TORVEL_VECTOR_LOOPS(SubCRev_64f, double, 2, 2, L.subCRev(v.v[0], kC, v.v[1], v.n))
TORVEL_VECTOR_LOOPS(Sqr_64f_I, double, 1, 2, L.sqrI(v.v[0], v.n))
TORVEL_VECTOR_LOOPS(MulC_32f_I, float, 1, 2, L.mulCI32(float(kC), v.v[0], v.n))

}  // namespace
}  // namespace torvel::bench
