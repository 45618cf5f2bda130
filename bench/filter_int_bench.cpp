// Integer-pixel 2D filters (8u and 16u, C1R and C4R) on a 1024 x 1024 region with square float
// kernels of 3, 5 and 7 taps a side, on each path, on one thread and on all threads, beside
// OpenCV's filter2D on the same region with CV_8U and CV_16U sources and a float kernel (when
// OpenCV is found). Run with --benchmark_enable_random_interleaving and repetitions to compare
// medians taken in one run. OPENCV_CPU_DISABLE=AVX512F,AVX2,FMA3,FP16,AVX,POPCNT holds filter2D
// to SSE, the instruction level of these paths; OMP_WAIT_POLICY=passive keeps idle team threads
// from spinning on a shared machine.
#include <cstdint>
#include <vector>

#include "support/bench_paths.h"
#include "support/int_images.h"

#define TORVEL_PATH_DECLS "path/filter/integer/filter_int.h"
#include "support/path_decls.h"

#if TORVEL_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace torvel::bench {
namespace {

constexpr int kSide = 1024;
#define TORVEL_INT_FILTER_SIDES ->Arg(3)->Arg(5)->Arg(7)

// The (1024 + k - 1)^2 source and the 1024^2 destination, a k x k kernel.
template <class T>
struct SquareImages : IntImages<T> {
  SquareImages(int k, int channels)
      : IntImages<T>({kSide + k - 1, kSide + k - 1}, {kSide, kSide}, channels, k * k, 0.0f) {}
};

// The library's filter with `threads` threads (the threaded library only; 0 = its own count, as
// loading set it).
template <class T, class Filter>
void RunLibrary(benchmark::State& state, int channels, int threads, Filter filter) {
  const int k = int(state.range(0));
  SquareImages<T> im(k, channels);
  TimeLibrary(state, threads, [&] {
    filter(im.src, im.srcStep, im.dst, im.dstStep, ImageSize{kSide, kSide}, im.kernel.data(),
           ImageSize{k, k}, ImagePoint{k - 1, k - 1});
  });
  CountPixels(state, {kSide, kSide});
}

#define TORVEL_INT_FILTER_BENCH(Name, T, channels, fn)                                        \
  TORVEL_BENCH_PER_PATH(                                                                      \
      Name##_1Thread, { RunLibrary<T>(state, channels, 1, P::fn); }, TORVEL_INT_FILTER_SIDES) \
  TORVEL_INT_FILTER_BENCH_ALL_(Name, T, channels, fn)
#if TORVEL_THREADED
#define TORVEL_INT_FILTER_BENCH_ALL_(Name, T, channels, fn) \
  TORVEL_BENCH_PER_PATH(                                    \
      Name##_AllThreads, { RunLibrary<T>(state, channels, 0, P::fn); }, TORVEL_INT_FILTER_SIDES)
#else
#define TORVEL_INT_FILTER_BENCH_ALL_(Name, T, channels, fn)
#endif

TORVEL_INT_FILTER_BENCH(Filter8u_C1R, uint8_t, 1, vyxiFilter32f_8u_C1R)
TORVEL_INT_FILTER_BENCH(Filter8u_C4R, uint8_t, 4, vyxiFilter32f_8u_C4R)
TORVEL_INT_FILTER_BENCH(Filter16u_C1R, uint16_t, 1, vyxiFilter32f_16u_C1R)
TORVEL_INT_FILTER_BENCH(Filter16u_C4R, uint16_t, 4, vyxiFilter32f_16u_C4R)

#if TORVEL_HAVE_OPENCV
// filter2D correlates, so it gets the kernel turned by 180 degrees; with anchor (0, 0) on the
// 1024 x 1024 region of interest every pixel it reads lies inside the larger source. It sums in
// float and rounds to nearest even with saturation, as the library does: a few pixels are checked
// against the library's own result first (within one unit, the orders of additions differ).
template <class T>
using LibraryFilter = StatusCode (*)(const T*, int, T*, int, ImageSize, const float*, ImageSize,
                                     ImagePoint);

template <class T>
void RunOpenCv(benchmark::State& state, int channels, int threads, LibraryFilter<T> library) {
  const int k = int(state.range(0));
  SquareImages<T> im(k, channels);
  const int type = CV_MAKETYPE(sizeof(T) == 1 ? CV_8U : CV_16U, channels);
  cv::Mat src(im.srcSize.height, im.srcSize.width, type, im.src, size_t(im.srcStep));
  cv::Mat turned(k, k, CV_32F);
  for (int j = 0; j < k; ++j)
    for (int i = 0; i < k; ++i)
      turned.at<float>(j, i) = im.kernel[size_t(k - 1 - j) * k + k - 1 - i];
  const cv::Mat roi = src(cv::Rect(0, 0, kSide, kSide));
  cv::Mat dst(kSide, kSide, type, im.dst, size_t(im.dstStep));
  std::vector<T> mine(size_t(im.dstStep / int(sizeof(T))) * kSide);
  const int saved = cv::getNumThreads();
  cv::setNumThreads(threads);
  cv::filter2D(roi, dst, -1, turned, cv::Point(0, 0), 0.0, cv::BORDER_REPLICATE);
  const StatusCode st = library(im.src, im.srcStep, mine.data(), im.dstStep, {kSide, kSide},
                                im.kernel.data(), {k, k}, {k - 1, k - 1});
  if (st != vyxStsNoErr) {
    state.SkipWithError("the library's filter failed");
    return;
  }
  if (!AgreeWithinOne(mine, im.dstStep, {kSide, kSide}, channels,
                      [&](int y, int v) { return dst.ptr<T>(y)[v]; })) {
    state.SkipWithError("filter2D does not compute the same region");
    return;
  }
  for (auto _ : state) {
    cv::filter2D(roi, dst, -1, turned, cv::Point(0, 0), 0.0, cv::BORDER_REPLICATE);
    benchmark::ClobberMemory();
  }
  cv::setNumThreads(saved);
  CountPixels(state, {kSide, kSide});
}

#define TORVEL_OPENCV_BENCH(Name, T, channels)                           \
  void BM_OpenCvFilter2D_##Name##_1Thread(benchmark::State& state) {     \
    RunOpenCv<T>(state, channels, 1, m7::vyxiFilter32f_##Name);          \
  }                                                                      \
  void BM_OpenCvFilter2D_##Name##_AllThreads(benchmark::State& state) {  \
    RunOpenCv<T>(state, channels, -1, m7::vyxiFilter32f_##Name);         \
  }                                                                      \
  BENCHMARK(BM_OpenCvFilter2D_##Name##_1Thread) TORVEL_INT_FILTER_SIDES; \
  BENCHMARK(BM_OpenCvFilter2D_##Name##_AllThreads) TORVEL_INT_FILTER_SIDES;

TORVEL_OPENCV_BENCH(8u_C1R, uint8_t, 1)
TORVEL_OPENCV_BENCH(8u_C4R, uint8_t, 4)
TORVEL_OPENCV_BENCH(16u_C1R, uint16_t, 1)
TORVEL_OPENCV_BENCH(16u_C4R, uint16_t, 4)
#endif

}  // namespace
}  // namespace torvel::bench
