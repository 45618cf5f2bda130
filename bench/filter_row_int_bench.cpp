// Integer-pixel row filters (8u and 16u, C1R and C4R) on a 4096 x 1024 region with kernels of 3,
// 7, 15 and 31 taps, on each path, on one thread and on all threads, beside OpenCV's sepFilter2D
// with the same row kernel and a one-tap column kernel (when OpenCV is found). Run with
// --benchmark_enable_random_interleaving and repetitions to compare medians taken in one run.
// OPENCV_CPU_DISABLE=AVX512F,AVX2,FMA3,FP16,AVX,POPCNT holds OpenCV to SSE, the instruction level
// of these paths; OMP_WAIT_POLICY=passive keeps idle team threads from spinning on a shared
// machine.
#include <cstdint>
#include <vector>

#include "support/bench_paths.h"
#include "support/int_images.h"

#define TORVEL_PATH_DECLS "path/filter/integer/filter_row_int.h"
#include "support/path_decls.h"

#if TORVEL_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace torvel::bench {
namespace {

constexpr int kWidth = 4096, kHeight = 1024;
#define TORVEL_ROW_FILTER_TAPS ->Arg(3)->Arg(7)->Arg(15)->Arg(31)

// The (4096 + k - 1) x 1024 source and the 4096 x 1024 destination, k taps.
template <class T>
struct RowImages : IntImages<T> {
  RowImages(int k, int channels)
      : IntImages<T>({kWidth + k - 1, kHeight}, {kWidth, kHeight}, channels, k, 0.5f) {}
};

// The library's filter with `threads` threads (the threaded library only; 0 = its own count, as
// loading set it). The anchor at the last tap starts every window at its output pixel.
template <class T, class Filter>
void RunLibrary(benchmark::State& state, int channels, int threads, Filter filter) {
  const int k = int(state.range(0));
  RowImages<T> im(k, channels);
  TimeLibrary(state, threads, [&] {
    filter(im.src, im.srcStep, im.dst, im.dstStep, ImageSize{kWidth, kHeight}, im.kernel.data(), k,
           k - 1);
  });
  CountPixels(state, {kWidth, kHeight});
}

#define TORVEL_ROW_FILTER_BENCH(Name, T, channels, fn)                                       \
  TORVEL_BENCH_PER_PATH(                                                                     \
      Name##_1Thread, { RunLibrary<T>(state, channels, 1, P::fn); }, TORVEL_ROW_FILTER_TAPS) \
  TORVEL_ROW_FILTER_BENCH_ALL_(Name, T, channels, fn)
#if TORVEL_THREADED
#define TORVEL_ROW_FILTER_BENCH_ALL_(Name, T, channels, fn) \
  TORVEL_BENCH_PER_PATH(                                    \
      Name##_AllThreads, { RunLibrary<T>(state, channels, 0, P::fn); }, TORVEL_ROW_FILTER_TAPS)
#else
#define TORVEL_ROW_FILTER_BENCH_ALL_(Name, T, channels, fn)
#endif

TORVEL_ROW_FILTER_BENCH(FilterRow8u_C1R, uint8_t, 1, vyxiFilterRow32f_8u_C1R)
TORVEL_ROW_FILTER_BENCH(FilterRow8u_C4R, uint8_t, 4, vyxiFilterRow32f_8u_C4R)
TORVEL_ROW_FILTER_BENCH(FilterRow16u_C1R, uint16_t, 1, vyxiFilterRow32f_16u_C1R)
TORVEL_ROW_FILTER_BENCH(FilterRow16u_C4R, uint16_t, 4, vyxiFilterRow32f_16u_C4R)

#if TORVEL_HAVE_OPENCV
// sepFilter2D correlates, so it gets the row kernel reversed, and a column kernel of one tap 1;
// with anchor (0, 0) on the 4096 x 1024 region of interest every pixel it reads lies inside the
// wider source. A few pixels are checked against the library's own result first (within one
// unit: the orders of additions and the rounding may differ).
template <class T>
using LibraryRowFilter = StatusCode (*)(const T*, int, T*, int, ImageSize, const float*, int, int);

template <class T>
void RunOpenCv(benchmark::State& state, int channels, int threads, LibraryRowFilter<T> library) {
  const int k = int(state.range(0));
  RowImages<T> im(k, channels);
  const int type = CV_MAKETYPE(sizeof(T) == 1 ? CV_8U : CV_16U, channels);
  cv::Mat src(kHeight, im.srcSize.width, type, im.src, size_t(im.srcStep));
  cv::Mat reversed(1, k, CV_32F), unit(1, 1, CV_32F, cv::Scalar(1.0));
  for (int i = 0; i < k; ++i) reversed.at<float>(0, i) = im.kernel[size_t(k - 1 - i)];
  const cv::Mat roi = src(cv::Rect(0, 0, kWidth, kHeight));
  cv::Mat dst(kHeight, kWidth, type, im.dst, size_t(im.dstStep));
  std::vector<T> mine(size_t(im.dstStep / int(sizeof(T))) * kHeight);
  const int saved = cv::getNumThreads();
  cv::setNumThreads(threads);
  const auto run = [&] {
    cv::sepFilter2D(roi, dst, -1, reversed, unit, cv::Point(0, 0), 0.0, cv::BORDER_REPLICATE);
  };
  run();
  const StatusCode st = library(im.src, im.srcStep, mine.data(), im.dstStep, {kWidth, kHeight},
                                im.kernel.data(), k, k - 1);
  if (st != vyxStsNoErr) {
    state.SkipWithError("the library's filter failed");
    return;
  }
  if (!AgreeWithinOne(mine, im.dstStep, {kWidth, kHeight}, channels,
                      [&](int y, int v) { return dst.ptr<T>(y)[v]; })) {
    state.SkipWithError("sepFilter2D does not compute the same region");
    return;
  }
  for (auto _ : state) {
    run();
    benchmark::ClobberMemory();
  }
  cv::setNumThreads(saved);
  CountPixels(state, {kWidth, kHeight});
}

#define TORVEL_OPENCV_ROW_BENCH(Name, T, channels)                         \
  void BM_OpenCvSepFilter2D_##Name##_1Thread(benchmark::State& state) {    \
    RunOpenCv<T>(state, channels, 1, m7::vyxiFilterRow32f_##Name);         \
  }                                                                        \
  void BM_OpenCvSepFilter2D_##Name##_AllThreads(benchmark::State& state) { \
    RunOpenCv<T>(state, channels, -1, m7::vyxiFilterRow32f_##Name);        \
  }                                                                        \
  BENCHMARK(BM_OpenCvSepFilter2D_##Name##_1Thread) TORVEL_ROW_FILTER_TAPS; \
  BENCHMARK(BM_OpenCvSepFilter2D_##Name##_AllThreads) TORVEL_ROW_FILTER_TAPS;

TORVEL_OPENCV_ROW_BENCH(8u_C1R, uint8_t, 1)
TORVEL_OPENCV_ROW_BENCH(8u_C4R, uint8_t, 4)
TORVEL_OPENCV_ROW_BENCH(16u_C1R, uint16_t, 1)
TORVEL_OPENCV_ROW_BENCH(16u_C4R, uint16_t, 4)
#endif

}  // namespace
}  // namespace torvel::bench
