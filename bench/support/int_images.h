// Images for the filter benchmarks: a source and a destination with rows on 64-byte boundaries,
// values spread over the pixel range, and a kernel of taps of both signs adding up to 1.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/core.h"
#include "torvel.h"

namespace torvel::bench {

// Sources of `channels` values a pixel, steps rounded up to 64 bytes, filled with a pattern
// spread over the pixel range; taps (i mod 5) - 0.5, scaled to add up to 1, so that most sums
// stay inside the pixel range. No tap is zero: filter2D drops zero taps when it prepares its
// kernel, the library does not, and both sides are to do the same work.
template <class T>
struct IntImages {
  IntImages(ImageSize srcSize, ImageSize dstSize, int channels, int taps)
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
    for (size_t i = 0; i < kernel.size(); ++i) sum += kernel[i] = float(i % 5) - 0.5f;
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

}  // namespace torvel::bench
