// Sizes and tables of the threaded transform band, complex float and complex double: the
// bit-reversal index table and the stage twiddle table of the sub-transforms (order - 3), the
// last pass's twiddle table, and the decision, taken once per record, whether its transforms may
// fork.
//
// Laid out from the record's header end, each table at the first 32-byte boundary after the one
// before:
//   bit-reversal index table of order - 3   (entries 2*rev(n), then a terminating 0)
//   stage twiddle table of order - 3        (the room of b = N/8 complex values)
//   last-pass twiddle table                 (7N/8 complex values)
// The last-pass table holds, per group of G columns k .. k+G-1 (G = 4 complex floats, 2 complex
// doubles) and for r = 1 .. 7, the G cosines and then the G negated sines of 2*pi*r*c/N: the
// vectors the last pass multiplies with, in the order it reads them, 224 bytes per group.
#include "path/path.h"
#include "path/simd/team.h"
#include "path/transform/tables/fft_tables.h"
#include "path/transform/tables/table_inl.h"
#include "path/transform/threaded/threaded.h"

// Only the SSSE3 and SSE4.1 paths of the threaded library have the band.
#if TORVEL_THREADED && TORVEL_PATH_LEVEL >= 2

namespace torvel::TORVEL_PATH {
namespace {

int64_t A32(int64_t x) { return (x + 31) & ~int64_t(31); }

// e is the bytes of one complex element.
void Sizes(int order, int64_t e, int* specBytes, int* initBytes, int* workBytes) {
  const int64_t n = int64_t(1) << order;
  *specBytes = int(A32(e * (7 * n / 8)) + A32(e * (n / 8) + e));
  *initBytes = 0;
  *workBytes = int(A32(e * n));
}

float* StageTable(int order, const float* base, int baseOrder, void* out) {
  return vyxs_initTabTwd_L1_32f(order, base, baseOrder, static_cast<float*>(out));
}
double* StageTable(int order, const double* base, int baseOrder, void* out) {
  return vyxs_initTabTwd_L1_64f(order, base, baseOrder, static_cast<double*>(out));
}

template <typename R>
void* BuildTables(FftSpec* spec, int order, const R* base, int baseOrder, void* out) {
  constexpr int64_t kGroup = 16 / sizeof(R);
  const int64_t n = int64_t(1) << order, b = n / 8;
  int* const stage = vyxs_initTabBitRevNorm(order - 3, static_cast<int*>(out));
  spec->stageTwd = stage;
  R* const last = StageTable(order - 3, base, baseOrder, stage);
  spec->auxTwd = last;
  // Angles r*c below 7N/8, folded by quadrant from the base table read at its step for N points;
  // a quadrant bound takes the lower quadrant's rule (column 0 is (1, +0), the angle N/4 is
  // (+0, -1)), and every negation is 0 - v, so no zero is stored as -0.
  const int64_t step = int64_t(1) << (baseOrder - order);
  R* w = last;
  for (int64_t k = 0; k < b; k += kGroup)
    for (int64_t r = 1; r < 8; ++r, w += 2 * kGroup)
      for (int64_t lane = 0; lane < kGroup; ++lane) {
        const TwiddleValue<R> t = FoldTwiddle(base, r * (k + lane), n / 4, step);
        w[lane] = t.cos;
        w[kGroup + lane] = t.negSin;
      }
  spec->workBytes = int(A32(int64_t(2 * sizeof(R)) * n));
  // At most two threads, and only where the runtime reports at most two processors: on larger
  // machines the band runs in the calling thread. Fixed here for the record's life.
  const int threads = ReadThreadCount();
  spec->mtThreads = ownGetNumProcs() > 2 ? 1 : (threads < 2 ? threads : 2);
  return NextAligned32(w);
}

}  // namespace

void vyxs_getSizesTwd_MT_32f(int order, int* specBytes, int* initBytes, int* workBytes) {
  Sizes(order, 8, specBytes, initBytes, workBytes);
}
void vyxs_getSizesTwd_MT_64f(int order, int* specBytes, int* initBytes, int* workBytes) {
  Sizes(order, 16, specBytes, initBytes, workBytes);
}

void* vyxs_initTabTwd_MT_32f(FftSpec* spec, int order, const float* base, int baseOrder,
                             void* out) {
  return BuildTables(spec, order, base, baseOrder, out);
}
void* vyxs_initTabTwd_MT_64f(FftSpec* spec, int order, const double* base, int baseOrder,
                             void* out) {
  return BuildTables(spec, order, base, baseOrder, out);
}

}  // namespace torvel::TORVEL_PATH

#endif  // TORVEL_THREADED && TORVEL_PATH_LEVEL >= 2
