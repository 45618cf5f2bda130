// Images of integer pixels for the integer filter benchmarks: a source and a destination with
// rows on 64-byte boundaries, a kernel of taps of both signs adding up to 1, and the pixel rate.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/core.h"
#include "torvel.h"

namespace torvel::bench {

// Sources of `channels` values a pixel, steps rounded up to 64 bytes, filled with a pattern
// spread over the pixel range; taps (i mod 5) - 1 + bias, scaled to add up to 1, so that most
// sums stay inside the pixel range.
template <class T>
struct IntImages {
  IntImages(ImageSize srcSize, ImageSize dstSize, int channels, int taps, float bias)
      : srcSize(srcSize),
        dstSize(dstSize),
        srcStep((srcSize.width * channels * int(sizeof(T)) + 63) & ~63),
        dstStep((dstSize.width * channels * int(sizeof(T)) + 63) & ~63),
        src(static_cast<T*>(std::aligned_alloc(64, size_t(srcStep) * srcSize.height))),
        dst(static_cast<T*>(std::aligned_alloc(64, size_t(dstStep) * dstSize.height))),
        kernel(size_t(taps)) {
    const int top = sizeof(T) == 1 ? 255 : 65535;
    for (int y = 0; y < srcSize.height; ++y) {
      T* row = reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(src) + size_t(y) * srcStep);
      for (int v = 0; v < srcSize.width * channels; ++v)
        row[v] = T((v * 7 + y * 13) % 97 * top / 96);
    }
    float sum = 0.0f;
    for (size_t i = 0; i < kernel.size(); ++i) sum += kernel[i] = float(int(i % 5) - 1) + bias;
    for (float& t : kernel) t /= sum;
    std::memset(dst, 0, size_t(dstStep) * dstSize.height);
  }
  ~IntImages() {
    std::free(src);
    std::free(dst);
  }
  IntImages(const IntImages&) = delete;
  IntImages& operator=(const IntImages&) = delete;

  ImageSize srcSize, dstSize;
  int srcStep, dstStep;
  T* src;
  T* dst;
  std::vector<float> kernel;
};

// Times call() with the library's thread count set to `threads` (the threaded library only; 0 =
// as loading set it), which loading's value replaces afterwards.
template <class Call>
void TimeLibrary(benchmark::State& state, int threads, const Call& call) {
#if TORVEL_THREADED
  if (threads > 0) vyxSetNumThreads(threads);
#else
  (void)threads;
#endif
  for (auto _ : state) {
    call();
    benchmark::ClobberMemory();
  }
  vyxStaticInit();
}

// Whether another library's pixels, theirs(y, v) for value v of row y, agree within one unit
// with ours (rows dstStep bytes apart) at a spread of places: the orders of additions and the
// rounding may differ.
template <class T, class Theirs>
bool AgreeWithinOne(const std::vector<T>& mine, int dstStep, ImageSize size, int channels,
                    const Theirs& theirs) {
  const size_t row = size_t(dstStep) / sizeof(T);
  for (int y = 0; y < size.height; y += 341)
    for (int v = 0; v < size.width * channels; v += 255) {
      const int d = int(theirs(y, v)) - int(mine[size_t(y) * row + size_t(v)]);
      if (d > 1 || d < -1) return false;
    }
  return true;
}

// Destination pixels a second, in millions.
inline void CountPixels(benchmark::State& state, ImageSize dstSize) {
  state.counters["MPix/s"] =
      benchmark::Counter(double(dstSize.width) * dstSize.height / 1e6 * double(state.iterations()),
                         benchmark::Counter::kIsRate);
}

}  // namespace torvel::bench
