// Row and column filters, on each path, on one thread and (threaded library) on four, beside
// OpenCV's filter2D with the same kernel as a 1 x k row or a k x 1 column (its own row and column
// filters, one pass), on the same region and as many threads in row bands (support/opencv_peer.h):
// - rows (8u and 16u, C1R and C4R; 32f C1R, C3R and C4R) on a 4096 x 1024 region, kernels of 3,
//   7, 15, 31 taps;
// - columns (8u, 16u and 32f, C1R) on a 1024 x 4096 region, kernels of 3, 7 and 15 taps.
// The anchor at the last tap starts every window at its output pixel, so every pixel read lies
// inside the source. Every output value is checked against filter2D's first (within one unit for
// integer pixels, the orders of additions and the rounding may differ); support/side_by_side.h
// says how the rounds are timed. OMP_WAIT_POLICY=passive keeps idle team threads from spinning on
// a shared machine.
#include <cstdint>
#include <vector>

#include "support/bench_paths.h"
#include "support/filter_peer.h"
#include "support/int_images.h"

#define TORVEL_PATH_DECLS "path/filter/integer/filter_row_int.h"
#include "support/path_decls.h"
#define TORVEL_PATH_DECLS "path/filter/column/filter_column.h"
#include "support/path_decls.h"
#define TORVEL_PATH_DECLS "path/filter/float/filter_32f.h"
#include "support/path_decls.h"

namespace torvel::bench {
namespace {

template <class T>
using SeparableFilter = StatusCode (*)(const T*, int, T*, int, ImageSize, const float*, int, int);

// A row (column = false) or column filter of k taps on state.range(1) threads beside filter2D:
// the destination `size`, the source wider (rows) or taller (columns) by k - 1.
template <class T>
void TimeSeparable(benchmark::State& state, bool column, ImageSize size, int channels,
                   SeparableFilter<T> filter) {
  const int k = int(state.range(0)), threads = int(state.range(1));
  const ImageSize srcSize = column ? ImageSize{size.width, size.height + k - 1}
                                   : ImageSize{size.width + k - 1, size.height};
  IntImages<T> im(srcSize, size, channels, k);
  const auto library = [&] {
    filter(im.src, im.srcStep, im.dst, im.dstStep, size, im.kernel.data(), k, k - 1);
  };
  TimeFilter<T>(state, threads, library, {im.dst, im.dstStep, size.height, size.width * channels},
                channels, im.src, im.srcStep, srcSize.height, srcSize.width, im.kernel,
                column ? k : 1, column ? 1 : k);
}

#define TORVEL_ROW_BENCH(Name, T, channels, fn)                        \
  TORVEL_BENCH_PER_PATH(                                               \
      Name,                                                            \
      {                                                                \
        TimeSeparable<T>(state, false, {4096, 1024}, channels, P::fn); \
      },                                                               \
          ->Apply([](auto* b) {                                        \
            WithThreads(b, {3, 7, 15, 31}, "k");                       \
          }) TORVEL_SIDE_BY_SIDE)
#define TORVEL_COLUMN_BENCH(Name, T, fn)                       \
  TORVEL_BENCH_PER_PATH(                                       \
      Name,                                                    \
      {                                                        \
        TimeSeparable<T>(state, true, {1024, 4096}, 1, P::fn); \
      },                                                       \
          ->Apply([](auto* b) {                                \
            WithThreads(b, {3, 7, 15}, "k");                   \
          }) TORVEL_SIDE_BY_SIDE)

TORVEL_ROW_BENCH(FilterRow8u_C1R, uint8_t, 1, vyxiFilterRow32f_8u_C1R)
TORVEL_ROW_BENCH(FilterRow8u_C4R, uint8_t, 4, vyxiFilterRow32f_8u_C4R)
TORVEL_ROW_BENCH(FilterRow16u_C1R, uint16_t, 1, vyxiFilterRow32f_16u_C1R)
TORVEL_ROW_BENCH(FilterRow16u_C4R, uint16_t, 4, vyxiFilterRow32f_16u_C4R)
TORVEL_ROW_BENCH(FilterRow32f_C1R, float, 1, vyxiFilterRow_32f_C1R)
TORVEL_ROW_BENCH(FilterRow32f_C3R, float, 3, vyxiFilterRow_32f_C3R)
TORVEL_ROW_BENCH(FilterRow32f_C4R, float, 4, vyxiFilterRow_32f_C4R)
TORVEL_COLUMN_BENCH(FilterColumn8u_C1R, uint8_t, vyxiFilterColumn32f_8u_C1R)
TORVEL_COLUMN_BENCH(FilterColumn16u_C1R, uint16_t, vyxiFilterColumn32f_16u_C1R)
TORVEL_COLUMN_BENCH(FilterColumn32f_C1R, float, vyxiFilterColumn_32f_C1R)

}  // namespace
}  // namespace torvel::bench
