// Valid 2D convolution of a 1024 x 1024 source with square kernels of 3 to 63 taps a side, and of a
// 4096 x 4096 source with 31 x 31, on each path, on one thread and on all threads, beside FFTW
// (one r2c of the source, one of the zero-padded kernel, the spectrum product, one c2r, all
// single-threaded, plans made with FFTW_MEASURE outside the timed loop) and OpenCV's filter2D on
// the valid region (when found). Run with --benchmark_enable_random_interleaving and repetitions
// and compare the medians of one run. With the threaded library on a shared machine,
// OMP_WAIT_POLICY=passive keeps idle team threads from spinning.
#include <complex>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "support/bench_paths.h"
#include "support/threads.h"

#define TORVEL_PATH_DECLS "path/conv/conv_valid.h"
#include "support/path_decls.h"

#if TORVEL_HAVE_FFTW
#include <fftw3.h>
#endif
#if TORVEL_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace torvel::bench {
namespace {

#define TORVEL_CONV_SIZES \
  ->Args({1024, 3})       \
      ->Args({1024, 7})   \
      ->Args({1024, 15})  \
      ->Args({1024, 31})  \
      ->Args({1024, 63})  \
      ->Args({4096, 31})  \
      ->UseRealTime()     \
      ->Unit(benchmark::kMillisecond)

// A side x side source, a k x k kernel and the valid result, dense rows.
struct ConvImages {
  ConvImages(int side, int k)
      : side(side),
        k(k),
        out(side - k + 1),
        src(size_t(side) * side),
        kernel(size_t(k) * k),
        dst(size_t(out) * out) {
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x)
        src[size_t(y) * side + x] = float((x * 7 + y * 13) % 97) * 0.01f - 0.4f;
    for (size_t i = 0; i < kernel.size(); ++i) kernel[i] = float(int(i % 11) - 5) * 0.03f;
  }
  int side, k, out;
  std::vector<float> src, kernel, dst;
};

void CountWork(benchmark::State& state, const ConvImages& im) {
  state.counters["Mpix/s"] = benchmark::Counter(
      double(im.out) * im.out / 1e6 * double(state.iterations()), benchmark::Counter::kIsRate);
}

// threads: 1, or 0 for the library's own count (threaded library).
template <typename Conv>
void RunLibrary(benchmark::State& state, int threads, Conv conv) {
  ConvImages im(int(state.range(0)), int(state.range(1)));
  UseThreadCount(threads);
  for (auto _ : state) {
    conv(im.src.data(), im.side * 4, ImageSize{im.side, im.side}, im.kernel.data(), im.k * 4,
         ImageSize{im.k, im.k}, im.dst.data(), im.out * 4);
    benchmark::ClobberMemory();
  }
  vyxStaticInit();
  CountWork(state, im);
}

TORVEL_BENCH_PER_PATH(
    ConvValid_1Thread, { RunLibrary(state, 1, P::vyxiConvValid_32f_C1R); }, TORVEL_CONV_SIZES)
#if TORVEL_THREADED
TORVEL_BENCH_PER_PATH(
    ConvValid_AllThreads, { RunLibrary(state, 0, P::vyxiConvValid_32f_C1R); }, TORVEL_CONV_SIZES)
#endif

#if TORVEL_HAVE_FFTW
// The whole source as one circular convolution: with the kernel zero-padded to side x side, the
// outputs from row and column k - 1 on do not wrap and are the valid result.
void RunFftw(benchmark::State& state) {
  ConvImages im(int(state.range(0)), int(state.range(1)));
  const int n = im.side, half = n / 2 + 1;
  float* in = fftwf_alloc_real(size_t(n) * n);
  float* kin = fftwf_alloc_real(size_t(n) * n);
  fftwf_complex* spec = fftwf_alloc_complex(size_t(n) * half);
  fftwf_complex* kspec = fftwf_alloc_complex(size_t(n) * half);
  const fftwf_plan fwd = fftwf_plan_dft_r2c_2d(n, n, in, spec, FFTW_MEASURE);
  const fftwf_plan kfwd = fftwf_plan_dft_r2c_2d(n, n, kin, kspec, FFTW_MEASURE);
  const fftwf_plan inv = fftwf_plan_dft_c2r_2d(n, n, spec, in, FFTW_MEASURE);
  const float scale = 1.0f / (float(n) * float(n));
  for (auto _ : state) {
    std::memcpy(in, im.src.data(), sizeof(float) * size_t(n) * n);
    std::memset(kin, 0, sizeof(float) * size_t(n) * n);
    for (int j = 0; j < im.k; ++j)
      std::memcpy(kin + size_t(j) * n, im.kernel.data() + size_t(j) * im.k, 4 * size_t(im.k));
    fftwf_execute(fwd);
    fftwf_execute(kfwd);
    for (size_t i = 0; i < size_t(n) * half; ++i) {
      const float a = spec[i][0], b = spec[i][1], c = kspec[i][0], d = kspec[i][1];
      spec[i][0] = (a * c - b * d) * scale;
      spec[i][1] = (a * d + b * c) * scale;
    }
    fftwf_execute(inv);
    for (int y = 0; y < im.out; ++y)
      std::memcpy(im.dst.data() + size_t(y) * im.out, in + size_t(y + im.k - 1) * n + im.k - 1,
                  4 * size_t(im.out));
    benchmark::ClobberMemory();
  }
  fftwf_destroy_plan(fwd);
  fftwf_destroy_plan(kfwd);
  fftwf_destroy_plan(inv);
  fftwf_free(in);
  fftwf_free(kin);
  fftwf_free(spec);
  fftwf_free(kspec);
  CountWork(state, im);
}
BENCHMARK(RunFftw)->Name("ConvValid_FFTW_1Thread") TORVEL_CONV_SIZES;
#endif

#if TORVEL_HAVE_OPENCV
// filter2D correlates: the kernel turned by 180 degrees, anchor (0, 0), on the valid-size region
// of interest of the source, so every pixel it reads lies inside the source.
void RunOpenCv(benchmark::State& state, int threads) {
  ConvImages im(int(state.range(0)), int(state.range(1)));
  cv::Mat src(im.side, im.side, CV_32F, im.src.data());
  cv::Mat turned(im.k, im.k, CV_32F);
  for (int j = 0; j < im.k; ++j)
    for (int i = 0; i < im.k; ++i)
      turned.at<float>(j, i) = im.kernel[size_t(im.k - 1 - j) * im.k + im.k - 1 - i];
  const cv::Mat roi = src(cv::Rect(0, 0, im.out, im.out));
  cv::Mat dst(im.out, im.out, CV_32F, im.dst.data());
  const int saved = cv::getNumThreads();
  cv::setNumThreads(threads);
  for (auto _ : state) {
    cv::filter2D(roi, dst, CV_32F, turned, cv::Point(0, 0), 0.0, cv::BORDER_REPLICATE);
    benchmark::ClobberMemory();
  }
  cv::setNumThreads(saved);
  CountWork(state, im);
}
BENCHMARK_CAPTURE(RunOpenCv, 1Thread, 1)->Name("ConvValid_filter2D_1Thread") TORVEL_CONV_SIZES;
BENCHMARK_CAPTURE(RunOpenCv, AllThreads, -1)
    ->Name("ConvValid_filter2D_AllThreads") TORVEL_CONV_SIZES;
#endif

}  // namespace
}  // namespace torvel::bench
