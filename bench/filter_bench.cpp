// Float 2D filters on a 1024 x 1024 valid region, on each path, on one thread and (threaded
// library) on four, beside OpenCV's filter2D on the same region and as many threads (in row bands,
// support/opencv_peer.h): single-channel images with square kernels of 3 to 15 taps a side (and
// filter2D on whole images too, its transform road from 12 x 12), and three- and four-channel
// images (C3R, C4R, and AC4R, which filter2D has no counterpart of) with 3, 7 and 15. Outputs are
// checked against filter2D's first; support/side_by_side.h says how the rounds are timed. With the
// threaded library on a shared machine, OMP_WAIT_POLICY=passive keeps idle team threads from
// spinning.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "support/bench_paths.h"
#include "support/filter_peer.h"
#include "support/side_by_side.h"

#define TORVEL_PATH_DECLS "path/filter/float/filter_32f.h"
#include "support/path_decls.h"

namespace torvel::bench {
namespace {

constexpr int kSide = 1024;

// The (1024 + k - 1)^2 source, the 1024^2 destination (pixels of `channels` floats) and a k x k
// kernel, rows on 64-byte boundaries with steps rounded up to 64 bytes (as an aligned image
// allocator gives them).
struct FilterImages {
  explicit FilterImages(int k, int channels = 1)
      : k(k),
        channels(channels),
        srcSide(kSide + k - 1),
        srcStep((srcSide * 4 * channels + 63) & ~63),
        dstStep(kSide * 4 * channels),
        src(static_cast<float*>(std::aligned_alloc(64, size_t(srcStep) * srcSide))),
        dst(static_cast<float*>(std::aligned_alloc(64, size_t(dstStep) * kSide))),
        kernel(size_t(k) * k) {
    for (int y = 0; y < srcSide; ++y)
      for (int x = 0; x < srcSide; ++x)
        for (int c = 0; c < channels; ++c)
          Src(x, y, c) = float((x * 7 + y * 13 + c * 5) % 97) * 0.01f - 0.4f;
    // No zero tap: filter2D drops zero taps when it prepares its kernel, the library does not.
    for (size_t i = 0; i < kernel.size(); ++i) kernel[i] = (float(i % 11) - 4.5f) * 0.03f;
    std::memset(dst, 0, size_t(dstStep) * kSide);
  }
  ~FilterImages() {
    std::free(src);
    std::free(dst);
  }
  FilterImages(const FilterImages&) = delete;
  FilterImages& operator=(const FilterImages&) = delete;
  float& Src(int x, int y, int c = 0) {
    return src[size_t(y) * (srcStep / 4) + size_t(x) * channels + c];
  }

  int k, channels, srcSide, srcStep, dstStep;
  float* src;
  float* dst;
  std::vector<float> kernel;
};

// The library's filter of pixels of `channels` floats on state.range(1) threads beside filter2D
// (none for AC4R, whose fourth values filter2D would filter too).
template <typename Filter>
void TimeFilter2D(benchmark::State& state, Filter filter, int channels, bool peer = true) {
  const int k = int(state.range(0)), threads = int(state.range(1));
  FilterImages im(k, channels);
  const auto library = [&] {
    filter(im.src, im.srcStep, im.dst, im.dstStep, ImageSize{kSide, kSide}, im.kernel.data(),
           ImageSize{k, k}, ImagePoint{k - 1, k - 1});
  };
  if (!peer) {
    SetLibraryThreads(threads);
    RunSideBySide(state, threads, library, {});
    RestoreLibraryThreads();
    return;
  }
  TimeFilter<float>(state, threads, library, {im.dst, im.dstStep, kSide, kSide * channels},
                    channels, im.src, im.srcStep, im.srcSide, im.srcSide, im.kernel, k, k,
                    channels == 1);
}

#define TORVEL_FILTER_SIDES ->Apply([](auto* b) { WithThreads(b, {3, 5, 7, 11, 15}, "k"); })
#define TORVEL_FILTER_MULTI_SIDES ->Apply([](auto* b) { WithThreads(b, {3, 7, 15}, "k"); })

TORVEL_BENCH_PER_PATH(
    Filter2D_C1R, { TimeFilter2D(state, P::vyxiFilter_32f_C1R, 1); },
    TORVEL_FILTER_SIDES TORVEL_SIDE_BY_SIDE)
TORVEL_BENCH_PER_PATH(
    Filter2D_C3R, { TimeFilter2D(state, P::vyxiFilter_32f_C3R, 3); },
    TORVEL_FILTER_MULTI_SIDES TORVEL_SIDE_BY_SIDE)
TORVEL_BENCH_PER_PATH(
    Filter2D_C4R, { TimeFilter2D(state, P::vyxiFilter_32f_C4R, 4); },
    TORVEL_FILTER_MULTI_SIDES TORVEL_SIDE_BY_SIDE)
TORVEL_BENCH_PER_PATH(
    Filter2D_AC4R, { TimeFilter2D(state, P::vyxiFilter_32f_AC4R, 4, false); },
    TORVEL_FILTER_MULTI_SIDES TORVEL_SIDE_BY_SIDE)

}  // namespace
}  // namespace torvel::bench
