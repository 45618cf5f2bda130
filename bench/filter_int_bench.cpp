// Integer-pixel 2D filters (8u and 16u, C1R and C4R) on a 1024 x 1024 region with square float
// kernels of 3, 5 and 7 taps a side, on each path, on one thread and (threaded library) on four,
// beside OpenCV's filter2D on the same region with CV_8U and CV_16U sources and a float kernel, on
// as many threads in row bands (support/opencv_peer.h). filter2D sums in float and rounds to
// nearest even with saturation, as the library does: every pixel is checked to agree within one
// unit first (the orders of additions differ). support/side_by_side.h says how the rounds are
// timed; OMP_WAIT_POLICY=passive keeps idle team threads from spinning on a shared machine.
#include <cstdint>
#include <vector>

#include "support/bench_paths.h"
#include "support/filter_peer.h"
#include "support/int_images.h"

#define TORVEL_PATH_DECLS "path/filter/integer/filter_int.h"
#include "support/path_decls.h"

namespace torvel::bench {
namespace {

constexpr int kSide = 1024;

// The (1024 + k - 1)^2 source and the 1024^2 destination, a k x k kernel.
template <class T>
struct SquareImages : IntImages<T> {
  SquareImages(int k, int channels)
      : IntImages<T>({kSide + k - 1, kSide + k - 1}, {kSide, kSide}, channels, k * k) {}
};

// The library's filter on state.range(1) threads beside filter2D.
template <class T, class Filter>
void TimeIntFilter(benchmark::State& state, int channels, Filter filter) {
  const int k = int(state.range(0)), threads = int(state.range(1));
  SquareImages<T> im(k, channels);
  const auto library = [&] {
    filter(im.src, im.srcStep, im.dst, im.dstStep, ImageSize{kSide, kSide}, im.kernel.data(),
           ImageSize{k, k}, ImagePoint{k - 1, k - 1});
  };
  TimeFilter<T>(state, threads, library, {im.dst, im.dstStep, kSide, kSide * channels}, channels,
                im.src, im.srcStep, im.srcSize.height, im.srcSize.width, im.kernel, k, k);
}

#define TORVEL_INT_FILTER_BENCH(Name, T, channels, fn)                                       \
  TORVEL_BENCH_PER_PATH(                                                                     \
      Name, { TimeIntFilter<T>(state, channels, P::fn); }, ->Apply([](auto* b) {             \
                                                             WithThreads(b, {3, 5, 7}, "k"); \
                                                           }) TORVEL_SIDE_BY_SIDE)

TORVEL_INT_FILTER_BENCH(Filter8u_C1R, uint8_t, 1, vyxiFilter32f_8u_C1R)
TORVEL_INT_FILTER_BENCH(Filter8u_C4R, uint8_t, 4, vyxiFilter32f_8u_C4R)
TORVEL_INT_FILTER_BENCH(Filter16u_C1R, uint16_t, 1, vyxiFilter32f_16u_C1R)
TORVEL_INT_FILTER_BENCH(Filter16u_C4R, uint16_t, 4, vyxiFilter32f_16u_C4R)

}  // namespace
}  // namespace torvel::bench
