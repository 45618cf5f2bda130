// A filter of the library beside OpenCV's filter2D on the same region, kernel and thread count:
// the outputs compared pixel by pixel first, then both timed in interleaved rounds, writing into
// the same output memory.
#pragma once

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

#include "core/core.h"
#include "support/opencv_peer.h"
#include "support/side_by_side.h"

namespace torvel::bench {

// The library's output: `rows` rows of `values` values of T, `step` bytes apart.
template <class T>
struct FilterOutput {
  const T* pixels;
  int step, rows, values;
  T At(int y, int v) const {
    return reinterpret_cast<const T*>(reinterpret_cast<const uint8_t*>(pixels) +
                                      size_t(y) * size_t(step))[v];
  }
};

// Whether theirs(y, v) agrees with every value of ours: within one unit for integer pixels (the
// orders of additions and the rounding may differ), within a small part of the largest value for
// floats.
template <class T, class Theirs>
bool SameOutput(const FilterOutput<T>& ours, const Theirs& theirs) {
  double scale = 0.0;
  if constexpr (std::is_floating_point_v<T>)
    for (int y = 0; y < ours.rows; ++y)
      for (int v = 0; v < ours.values; ++v)
        scale = std::fmax(scale, std::fabs(double(ours.At(y, v))));
  const double tol = std::is_floating_point_v<T> ? 1e-5 * (1.0 + scale) : 1.0;
  for (int y = 0; y < ours.rows; ++y)
    for (int v = 0; v < ours.values; ++v)
      if (!(std::fabs(double(theirs(y, v)) - double(ours.At(y, v))) <= tol)) return false;
  return true;
}

#if TORVEL_HAVE_OPENCV
// OpenCV's type of pixels of `channels` values of T.
template <class T>
int CvType(int channels) {
  const int depth = std::is_same_v<T, uint8_t>    ? CV_8U
                    : std::is_same_v<T, uint16_t> ? CV_16U
                    : std::is_same_v<T, int16_t>  ? CV_16S
                                                  : CV_32F;
  return CV_MAKETYPE(depth, channels);
}
#endif

// Times `library` (which writes `ours`) on `threads` threads beside filter2D with `turned` (the
// library's kernel turned for it, see support/opencv_peer.h) on the region of `src` that lines up
// with the output (peer cv), and with `whole` also on whole images (peer cv_whole). `src` holds
// the source rows and values the windows reach: as OpenCV sees them, rows of pixels of `channels`
// values of T. Without OpenCV the library runs alone.
template <class T>
void TimeFilter(benchmark::State& state, int threads, const std::function<void()>& library,
                const FilterOutput<T>& ours, int channels, const void* src, int srcStep,
                int srcRows, int srcWidth, const std::vector<float>& kernel, int kernelRows,
                int kernelCols, bool whole = false) {
  SetLibraryThreads(threads);
  library();
  std::vector<Peer> peers;
#if TORVEL_HAVE_OPENCV
  const int type = CvType<T>(channels);
  const cv::Mat source(srcRows, srcWidth, type, const_cast<void*>(src), size_t(srcStep));
  const cv::Mat turned = TurnedKernel(kernel.data(), kernelRows, kernelCols);
  cv::Mat dst(ours.rows, ours.values / channels, type);
  Filter2DRegion(source, dst, turned, threads);
  if (!SameOutput(ours, [&](int y, int v) { return dst.ptr<T>(y)[v]; })) {
    RestoreLibraryThreads();
    state.SkipWithError("filter2D's result differs from the library's");
    return;
  }
  // Timed into the library's own output: both sides store to the same pages.
  cv::Mat shared(ours.rows, ours.values / channels, type, const_cast<T*>(ours.pixels),
                 size_t(ours.step));
  peers.push_back({"cv", [source, shared, turned, threads]() mutable {
                     Filter2DRegion(source, shared, turned, threads);
                   }});
  if (whole) {
    auto images = std::make_shared<Filter2DWhole>(source, ours.rows, kernelRows, threads);
    images->Run(turned);
    if (!SameOutput(ours, [&](int y, int v) { return images->template At<T>(y, v); })) {
      RestoreLibraryThreads();
      state.SkipWithError("filter2D's whole-image result differs from the library's");
      return;
    }
    peers.push_back({"cv_whole", [images, turned] { images->Run(turned); }});
  }
#else
  (void)ours, (void)channels, (void)src, (void)srcStep, (void)srcRows, (void)srcWidth;
  (void)kernel, (void)kernelRows, (void)kernelCols, (void)whole;
#endif
  RunSideBySide(state, threads, library, peers);
  RestoreLibraryThreads();
}

// One and (threaded library) four threads, as the last argument after `args`.
inline void WithThreads(benchmark::internal::Benchmark* b, const std::vector<int64_t>& sides,
                        const char* name) {
  const std::vector<int> threads = TORVEL_THREADED ? std::vector<int>{1, 4} : std::vector<int>{1};
  for (int t : threads)
    for (int64_t k : sides) b->Args({k, t});
  b->ArgNames({name, "threads"});
}

}  // namespace torvel::bench
