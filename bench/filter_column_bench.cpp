// Column filters (8u, 16u and 32f, C1R) on a 1024 x 4096 region with kernels of 3, 7 and 15 taps,
// on each path, on one thread and on all threads, beside OpenCV's sepFilter2D with a one-tap row
// kernel of 1 on the same region (when OpenCV is found). Run with
// --benchmark_enable_random_interleaving and repetitions to compare medians taken in one run.
// OPENCV_CPU_DISABLE=AVX512F,AVX2,FMA3,FP16,AVX,POPCNT holds OpenCV to SSE, the instruction level
// of these paths; OMP_WAIT_POLICY=passive keeps idle team threads from spinning on a shared
// machine.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <vector>

#include "support/bench_paths.h"

#define TORVEL_PATH_DECLS "path/filter/integer/filter_column.h"
#include "support/path_decls.h"

#if TORVEL_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace torvel::bench {
namespace {

constexpr int kWidth = 1024, kHeight = 4096;
#define TORVEL_COLUMN_TAPS ->Arg(3)->Arg(7)->Arg(15)

// The (4096 + k - 1)-row source and the 4096-row destination, rows on 64-byte boundaries, and k
// taps of both signs adding up to 1.
template <class T>
struct ColumnImages {
  explicit ColumnImages(int k)
      : k(k),
        srcRows(kHeight + k - 1),
        step((kWidth * int(sizeof(T)) + 63) & ~63),
        src(static_cast<T*>(std::aligned_alloc(64, size_t(step) * srcRows))),
        dst(static_cast<T*>(std::aligned_alloc(64, size_t(step) * kHeight))),
        kernel(size_t(k)) {
    const double top = std::is_same_v<T, uint8_t> ? 255 : 65535;
    for (int y = 0; y < srcRows; ++y) {
      T* row = reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(src) + size_t(y) * step);
      for (int v = 0; v < kWidth; ++v) row[v] = T((v * 7 + y * 13) % 97 * top / 96);
    }
    float sum = 0.0f;
    for (int i = 0; i < k; ++i) sum += kernel[size_t(i)] = float(i % 5 - 1);
    if (sum == 0.0f) sum = 1.0f;
    for (float& t : kernel) t /= sum;
    std::memset(dst, 0, size_t(step) * kHeight);
  }
  ~ColumnImages() {
    std::free(src);
    std::free(dst);
  }
  ColumnImages(const ColumnImages&) = delete;
  ColumnImages& operator=(const ColumnImages&) = delete;

  // The source row that lines up with output row 0 when the anchor is the last tap.
  const T* First() const { return src; }

  int k, srcRows, step;
  T* src;
  T* dst;
  std::vector<float> kernel;
};

void CountPixels(benchmark::State& state) {
  state.counters["MPix/s"] = benchmark::Counter(
      double(kWidth) * kHeight / 1e6 * double(state.iterations()), benchmark::Counter::kIsRate);
}

template <class T, class Filter>
void RunLibrary(benchmark::State& state, int threads, Filter filter) {
  const int k = int(state.range(0));
  ColumnImages<T> im(k);
#if TORVEL_THREADED
  if (threads > 0) vyxSetNumThreads(threads);
#else
  (void)threads;
#endif
  for (auto _ : state) {
    filter(im.First(), im.step, im.dst, im.step, ImageSize{kWidth, kHeight}, im.kernel.data(), k,
           k - 1);
    benchmark::ClobberMemory();
  }
  vyxStaticInit();
  CountPixels(state);
}

#define TORVEL_COLUMN_BENCH(Name, T, fn)                                       \
  TORVEL_BENCH_PER_PATH(                                                       \
      Name##_1Thread, { RunLibrary<T>(state, 1, P::fn); }, TORVEL_COLUMN_TAPS) \
  TORVEL_COLUMN_BENCH_ALL_(Name, T, fn)
#if TORVEL_THREADED
#define TORVEL_COLUMN_BENCH_ALL_(Name, T, fn) \
  TORVEL_BENCH_PER_PATH(                      \
      Name##_AllThreads, { RunLibrary<T>(state, 0, P::fn); }, TORVEL_COLUMN_TAPS)
#else
#define TORVEL_COLUMN_BENCH_ALL_(Name, T, fn)
#endif

TORVEL_COLUMN_BENCH(Column8u_C1R, uint8_t, vyxiFilterColumn32f_8u_C1R)
TORVEL_COLUMN_BENCH(Column16u_C1R, uint16_t, vyxiFilterColumn32f_16u_C1R)
TORVEL_COLUMN_BENCH(Column32f_C1R, float, vyxiFilterColumn_32f_C1R)

#if TORVEL_HAVE_OPENCV
// sepFilter2D correlates, so it gets the column kernel reversed; with anchor (0, 0) on the
// 1024 x 4096 region every row it reads lies inside the taller source. A few values are checked
// against the library's own result first (within one unit, or a small relative error for floats:
// the orders of additions differ).
template <class T>
using LibraryColumn = StatusCode (*)(const T*, int, T*, int, ImageSize, const float*, int, int);

template <class T>
void RunOpenCv(benchmark::State& state, int threads, LibraryColumn<T> library) {
  const int k = int(state.range(0));
  ColumnImages<T> im(k);
  const int type = std::is_same_v<T, uint8_t> ? CV_8U : std::is_same_v<T, float> ? CV_32F : CV_16U;
  cv::Mat src(im.srcRows, kWidth, type, im.src, size_t(im.step));
  cv::Mat column(k, 1, CV_32F), row(1, 1, CV_32F, cv::Scalar(1.0));
  for (int j = 0; j < k; ++j) column.at<float>(j) = im.kernel[size_t(k - 1 - j)];
  const cv::Mat roi = src(cv::Rect(0, 0, kWidth, kHeight));
  cv::Mat dst(kHeight, kWidth, type, im.dst, size_t(im.step));
  std::vector<T> mine(size_t(im.step / int(sizeof(T))) * kHeight);
  const int saved = cv::getNumThreads();
  cv::setNumThreads(threads);
  cv::sepFilter2D(roi, dst, -1, row, column, cv::Point(0, 0), 0.0, cv::BORDER_REPLICATE);
  const StatusCode st = library(im.First(), im.step, mine.data(), im.step, {kWidth, kHeight},
                                im.kernel.data(), k, k - 1);
  if (st != vyxStsNoErr) {
    state.SkipWithError("the library's filter failed");
    return;
  }
  for (int y = 0; y < kHeight; y += 1021)
    for (int v = 0; v < kWidth; v += 255) {
      const double theirs = dst.ptr<T>(y)[v];
      const double ours = mine[size_t(y) * (im.step / int(sizeof(T))) + v];
      const double tol = std::is_same_v<T, float> ? 1e-4 * (1.0 + (ours < 0 ? -ours : ours)) : 1.0;
      if (theirs - ours > tol || ours - theirs > tol) {
        state.SkipWithError("sepFilter2D does not compute the same region");
        return;
      }
    }
  for (auto _ : state) {
    cv::sepFilter2D(roi, dst, -1, row, column, cv::Point(0, 0), 0.0, cv::BORDER_REPLICATE);
    benchmark::ClobberMemory();
  }
  cv::setNumThreads(saved);
  CountPixels(state);
}

#define TORVEL_OPENCV_COLUMN_BENCH(Name, T, fn)                            \
  void BM_OpenCvSepFilter2D_##Name##_1Thread(benchmark::State& state) {    \
    RunOpenCv<T>(state, 1, m7::fn);                                        \
  }                                                                        \
  void BM_OpenCvSepFilter2D_##Name##_AllThreads(benchmark::State& state) { \
    RunOpenCv<T>(state, -1, m7::fn);                                       \
  }                                                                        \
  BENCHMARK(BM_OpenCvSepFilter2D_##Name##_1Thread) TORVEL_COLUMN_TAPS;     \
  BENCHMARK(BM_OpenCvSepFilter2D_##Name##_AllThreads) TORVEL_COLUMN_TAPS;

TORVEL_OPENCV_COLUMN_BENCH(Column8u_C1R, uint8_t, vyxiFilterColumn32f_8u_C1R)
TORVEL_OPENCV_COLUMN_BENCH(Column16u_C1R, uint16_t, vyxiFilterColumn32f_16u_C1R)
TORVEL_OPENCV_COLUMN_BENCH(Column32f_C1R, float, vyxiFilterColumn_32f_C1R)
#endif

}  // namespace
}  // namespace torvel::bench
