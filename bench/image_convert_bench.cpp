// Float-to-integer image conversions on each path, 1024 x 1024 and 4096 x 4096 pixels, beside a
// plain loop of lrintf with saturation. Bytes per second count every source and destination
// element (the fourth channel of AC4 included: it is read and written back in the blocks).
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>

#include "support/bench_paths.h"
#include "support/vectors.h"

#define TORVEL_PATH_DECLS "path/image/convert_32f.h"
#include "support/path_decls.h"

namespace torvel::bench {
namespace {

#define TORVEL_CONVERT_SIDES ->Arg(1024)->Arg(4096)

// side x side pixels of `channels` floats drawn from lo..hi (the destination's range and some way
// beyond it on both sides), and a gapless destination of the same pixels.
template <class Dst>
struct ConvertImages {
  ConvertImages(int side, int channels, float lo, float hi)
      : side(side), channels(channels), elements(size_t(side) * size_t(side) * size_t(channels)) {
    src = static_cast<float*>(std::aligned_alloc(64, (elements * 4 + 63) / 64 * 64));
    dst = static_cast<Dst*>(std::aligned_alloc(64, (elements * sizeof(Dst) + 63) / 64 * 64));
    std::mt19937 rng(61);
    std::uniform_real_distribution<float> value(lo, hi);
    for (size_t i = 0; i < elements; ++i) src[i] = value(rng);
    std::memset(dst, 0, elements * sizeof(Dst));
  }
  ~ConvertImages() {
    std::free(src);
    std::free(dst);
  }
  ConvertImages(const ConvertImages&) = delete;
  ConvertImages& operator=(const ConvertImages&) = delete;

  int SrcStep() const { return side * channels * 4; }
  int DstStep() const { return side * channels * int(sizeof(Dst)); }
  void Report(benchmark::State& state) const {
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(elements) *
                            int64_t(4 + sizeof(Dst)));
  }

  int side, channels;
  size_t elements;
  float* src;
  Dst* dst;
};

template <class Dst>
using ConvertFn = StatusCode (*)(const float*, int, Dst*, int, ImageSize, int);

template <class Dst>
void RunConvert(benchmark::State& state, int channels, float lo, float hi, ConvertFn<Dst> fn,
                int roundMode) {
  ConvertImages<Dst> im(int(state.range(0)), channels, lo, hi);
  for (auto _ : state) {
    fn(im.src, im.SrcStep(), im.dst, im.DstStep(), {im.side, im.side}, roundMode);
    benchmark::ClobberMemory();
  }
  im.Report(state);
}

// The plain loop: limited in float (NaN to the upper bound), rounded by lrintf under the
// default round-to-nearest, channels 0 to 2 of four.
template <class Dst>
TORVEL_PLAIN_LOOP void PlainConvert(const float* src, Dst* dst, size_t elements, int channels,
                                    float lo, float hi) {
  for (size_t i = 0; i < elements; ++i) {
    if (channels == 4 && i % 4 == 3) continue;
    const float x = src[i];
    const float limited = std::isnan(x) ? hi : x < lo ? lo : x > hi ? hi : x;
    dst[i] = Dst(lrintf(limited));
  }
}

template <class Dst>
void RunPlain(benchmark::State& state, int channels, float lo, float hi, float bound0,
              float bound1) {
  ConvertImages<Dst> im(int(state.range(0)), channels, lo, hi);
  for (auto _ : state) {
    PlainConvert(im.src, im.dst, im.elements, channels, bound0, bound1);
    benchmark::ClobberMemory();
  }
  im.Report(state);
}

// Source ranges around each destination's bounds.
constexpr float k8uLo = -40.0f, k8uHi = 300.0f;
constexpr float k16sLo = -40000.0f, k16sHi = 40000.0f;
constexpr float k16uLo = -4000.0f, k16uHi = 70000.0f;

void BM_PlainLoop_32f8u_C1R(benchmark::State& state) {
  RunPlain<uint8_t>(state, 1, k8uLo, k8uHi, 0.0f, 255.0f);
}
BENCHMARK(BM_PlainLoop_32f8u_C1R) TORVEL_CONVERT_SIDES;
void BM_PlainLoop_32f8u_AC4R(benchmark::State& state) {
  RunPlain<uint8_t>(state, 4, k8uLo, k8uHi, 0.0f, 255.0f);
}
BENCHMARK(BM_PlainLoop_32f8u_AC4R) TORVEL_CONVERT_SIDES;
void BM_PlainLoop_32f16s_AC4R(benchmark::State& state) {
  RunPlain<int16_t>(state, 4, k16sLo, k16sHi, -32768.0f, 32767.0f);
}
BENCHMARK(BM_PlainLoop_32f16s_AC4R) TORVEL_CONVERT_SIDES;
void BM_PlainLoop_32f16u_AC4R(benchmark::State& state) {
  RunPlain<uint16_t>(state, 4, k16uLo, k16uHi, 0.0f, 65535.0f);
}
BENCHMARK(BM_PlainLoop_32f16u_AC4R) TORVEL_CONVERT_SIDES;

// Round mode 1, what the integer-pixel filters ask for, and round mode 2, the half-away
// finishers.
#define TORVEL_CONVERT_BENCH(Name, Dst, channels, lo, hi, fn)                           \
  TORVEL_BENCH_PER_PATH(                                                                \
      Name, { RunConvert<Dst>(state, channels, lo, hi, &P::fn, int(state.range(1))); }, \
                ->Args({1024, 1})                                                       \
                ->Args({4096, 1})                                                       \
                ->Args({1024, 2})                                                       \
                ->Args({4096, 2}))

TORVEL_CONVERT_BENCH(Convert_32f8u_C1R, uint8_t, 1, k8uLo, k8uHi, vyxiConvert_32f8u_C1R)
TORVEL_CONVERT_BENCH(Convert_32f8u_AC4R, uint8_t, 4, k8uLo, k8uHi, vyxiConvert_32f8u_AC4R)
TORVEL_CONVERT_BENCH(Convert_32f16s_AC4R, int16_t, 4, k16sLo, k16sHi, vyxiConvert_32f16s_AC4R)
TORVEL_CONVERT_BENCH(Convert_32f16u_AC4R, uint16_t, 4, k16uLo, k16uHi, vyxiConvert_32f16u_AC4R)

}  // namespace
}  // namespace torvel::bench
