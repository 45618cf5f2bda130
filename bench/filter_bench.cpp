// Float 2D filters on a 1024 x 1024 valid region, on each path, on one thread and on all threads,
// beside OpenCV's filter2D on the same region (when OpenCV is found): single-channel images with
// square kernels of 3 to 15 taps a side, and three- and four-channel images (C3R, C4R, and AC4R,
// which filter2D has no counterpart of) with 3, 7 and 15. Run with
// --benchmark_enable_random_interleaving and repetitions to compare medians taken in one run.
// filter2D dispatches to AVX2 with fused multiply-adds where the processor has them;
// OPENCV_CPU_DISABLE=AVX512F,AVX2,FMA3,FP16,AVX,POPCNT in the environment holds it to SSE, the
// instruction level of these paths. With the threaded library on a shared machine,
// OMP_WAIT_POLICY=passive keeps idle team threads from spinning.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "support/bench_paths.h"

#define TORVEL_PATH_DECLS "path/filter/filter_32f.h"
#include "support/path_decls.h"

#if TORVEL_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace torvel::bench {
namespace {

constexpr int kSide = 1024;
#define TORVEL_FILTER_SIDES ->Arg(3)->Arg(5)->Arg(7)->Arg(11)->Arg(15)
#define TORVEL_FILTER_MULTI_SIDES ->Arg(3)->Arg(7)->Arg(15)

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
    for (size_t i = 0; i < kernel.size(); ++i) kernel[i] = float(int(i % 11) - 5) * 0.03f;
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

// Multiply-adds per second: k * k per destination float.
void CountWork(benchmark::State& state, int k, int channels) {
  state.counters["MMAC/s"] = benchmark::Counter(
      double(kSide) * kSide * channels * k * k / 1e6 * double(state.iterations()),
      benchmark::Counter::kIsRate);
}

// Runs the library's filter with `threads` threads (the threaded library only; 0 = its own
// count, as loading set it) on pixels of `channels` floats.
template <typename Filter>
void RunLibrary(benchmark::State& state, int threads, Filter filter, int channels = 1) {
  const int k = int(state.range(0));
  FilterImages im(k, channels);
#if TORVEL_THREADED
  if (threads > 0) vyxSetNumThreads(threads);
#else
  (void)threads;
#endif
  for (auto _ : state) {
    filter(im.src, im.srcStep, im.dst, im.dstStep, ImageSize{kSide, kSide}, im.kernel.data(),
           ImageSize{k, k}, ImagePoint{k - 1, k - 1});
    benchmark::ClobberMemory();
  }
  vyxStaticInit();
  CountWork(state, k, channels);
}

TORVEL_BENCH_PER_PATH(
    Filter2D_1Thread, { RunLibrary(state, 1, P::vyxiFilter_32f_C1R); }, TORVEL_FILTER_SIDES)
TORVEL_BENCH_PER_PATH(
    Filter2D_C3R_1Thread, { RunLibrary(state, 1, P::vyxiFilter_32f_C3R, 3); },
    TORVEL_FILTER_MULTI_SIDES)
TORVEL_BENCH_PER_PATH(
    Filter2D_C4R_1Thread, { RunLibrary(state, 1, P::vyxiFilter_32f_C4R, 4); },
    TORVEL_FILTER_MULTI_SIDES)
TORVEL_BENCH_PER_PATH(
    Filter2D_AC4R_1Thread, { RunLibrary(state, 1, P::vyxiFilter_32f_AC4R, 4); },
    TORVEL_FILTER_MULTI_SIDES)
#if TORVEL_THREADED
TORVEL_BENCH_PER_PATH(
    Filter2D_AllThreads, { RunLibrary(state, 0, P::vyxiFilter_32f_C1R); }, TORVEL_FILTER_SIDES)
TORVEL_BENCH_PER_PATH(
    Filter2D_C3R_AllThreads, { RunLibrary(state, 0, P::vyxiFilter_32f_C3R, 3); },
    TORVEL_FILTER_MULTI_SIDES)
TORVEL_BENCH_PER_PATH(
    Filter2D_C4R_AllThreads, { RunLibrary(state, 0, P::vyxiFilter_32f_C4R, 4); },
    TORVEL_FILTER_MULTI_SIDES)
TORVEL_BENCH_PER_PATH(
    Filter2D_AC4R_AllThreads, { RunLibrary(state, 0, P::vyxiFilter_32f_AC4R, 4); },
    TORVEL_FILTER_MULTI_SIDES)
#endif

#if TORVEL_HAVE_OPENCV
// filter2D correlates, so it gets the kernel turned by 180 degrees; with anchor (0, 0) on the
// 1024 x 1024 region of interest every pixel it reads lies inside the larger source, so no border
// is made up. On a region of interest filter2D keeps to its direct loop (its transform road
// takes whole images only); the _WholeImage variant filters the whole source instead, where
// 15 x 15 and larger kernels take the transform road, and does 2.7 % more pixels at 15 x 15.
void RunOpenCv(benchmark::State& state, int threads, bool wholeImage, int channels = 1) {
  const int k = int(state.range(0));
  FilterImages im(k, channels);
  const int type = CV_32FC(channels);
  cv::Mat src(im.srcSide, im.srcSide, type, im.src, size_t(im.srcStep));
  cv::Mat turned(k, k, CV_32F);
  for (int j = 0; j < k; ++j)
    for (int i = 0; i < k; ++i)
      turned.at<float>(j, i) = im.kernel[size_t(k - 1 - j) * k + k - 1 - i];
  const cv::Mat roi = wholeImage ? src : src(cv::Rect(0, 0, kSide, kSide));
  cv::Mat dst = wholeImage ? cv::Mat(im.srcSide, im.srcSide, type)
                           : cv::Mat(kSide, kSide, type, im.dst, size_t(im.dstStep));
  const int saved = cv::getNumThreads();
  cv::setNumThreads(threads);
  // The same sums as the library's: a few pixels against the defining sum in double.
  cv::filter2D(roi, dst, -1, turned, cv::Point(0, 0), 0.0, cv::BORDER_REPLICATE);
  for (int y = 0; y < kSide; y += 341)
    for (int x = 0; x < kSide; x += 255)
      for (int c = 0; c < channels; ++c) {
        double want = 0.0;
        for (int j = 0; j < k; ++j)
          for (int i = 0; i < k; ++i)
            want += double(im.kernel[size_t(j) * k + i]) * im.Src(x + k - 1 - i, y + k - 1 - j, c);
        if (std::fabs(dst.ptr<float>(y)[size_t(x) * channels + c] - want) > 1e-4) {
          state.SkipWithError("filter2D does not compute the valid region");
          return;
        }
      }
  for (auto _ : state) {
    cv::filter2D(roi, dst, -1, turned, cv::Point(0, 0), 0.0, cv::BORDER_REPLICATE);
    benchmark::ClobberMemory();
  }
  cv::setNumThreads(saved);
  CountWork(state, k, channels);
}

void BM_OpenCvFilter2D_1Thread(benchmark::State& state) { RunOpenCv(state, 1, false); }
void BM_OpenCvFilter2D_AllThreads(benchmark::State& state) { RunOpenCv(state, -1, false); }
void BM_OpenCvFilter2D_WholeImage_1Thread(benchmark::State& state) { RunOpenCv(state, 1, true); }
void BM_OpenCvFilter2D_C3_1Thread(benchmark::State& state) { RunOpenCv(state, 1, false, 3); }
void BM_OpenCvFilter2D_C3_AllThreads(benchmark::State& state) { RunOpenCv(state, -1, false, 3); }
void BM_OpenCvFilter2D_C4_1Thread(benchmark::State& state) { RunOpenCv(state, 1, false, 4); }
void BM_OpenCvFilter2D_C4_AllThreads(benchmark::State& state) { RunOpenCv(state, -1, false, 4); }
BENCHMARK(BM_OpenCvFilter2D_1Thread) TORVEL_FILTER_SIDES;
BENCHMARK(BM_OpenCvFilter2D_AllThreads) TORVEL_FILTER_SIDES;
BENCHMARK(BM_OpenCvFilter2D_WholeImage_1Thread) TORVEL_FILTER_SIDES;
BENCHMARK(BM_OpenCvFilter2D_C3_1Thread) TORVEL_FILTER_MULTI_SIDES;
BENCHMARK(BM_OpenCvFilter2D_C3_AllThreads) TORVEL_FILTER_MULTI_SIDES;
BENCHMARK(BM_OpenCvFilter2D_C4_1Thread) TORVEL_FILTER_MULTI_SIDES;
BENCHMARK(BM_OpenCvFilter2D_C4_AllThreads) TORVEL_FILTER_MULTI_SIDES;
#endif

}  // namespace
}  // namespace torvel::bench
