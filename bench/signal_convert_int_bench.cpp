// Float-to-integer conversions: the front ends and kernels beside a plain loop, in bytes per
// second (source and destination bytes).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "support/bench_paths.h"

#define TORVEL_PATH_DECLS "path/signal/convert_int.h"
#include "support/path_decls.h"

namespace {

// Fixed seed 3, so every path and every plain loop converts the same values for a given n.
std::vector<float> Source(int64_t n, float scale) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> d(-scale, scale);
  std::vector<float> v(static_cast<size_t>(n));
  for (float& x : v) x = d(rng);
  return v;
}

template <class Dst>
void CountBytes(benchmark::State& state, int64_t n) {
  // Each element reads a 4-byte float and writes one Dst; for int16_t at n = 1024 that is 6144
  // bytes an iteration.
  state.SetBytesProcessed(int64_t(state.iterations()) * n * int64_t(sizeof(float) + sizeof(Dst)));
}

// Times convert(src, dst, n) on n values drawn from -scale..scale (one NaN in the middle when
// withNan is set).
template <class Dst, class Convert>
void RunConvert(benchmark::State& state, float scale, Convert convert, bool withNan = false) {
  const int64_t n = state.range(0);
  auto src = Source(n, scale);
  // The NaN goes at index n / 2, e.g. 512 for n = 1024.
  if (withNan) src[static_cast<size_t>(n / 2)] = NAN;
  std::vector<Dst> dst(static_cast<size_t>(n));
  for (auto _ : state) {
    convert(src.data(), dst.data(), int(n));
    // Makes the destination writes count as done, so the compiler cannot drop the conversion as
    // unused.
    benchmark::ClobberMemory();
  }
  CountBytes<Dst>(state, n);
}

// 1024, 16384 and 1048576 elements.
#define TORVEL_CONVERT_SIZES ->Arg(1024)->Arg(16384)->Arg(1 << 20)

TORVEL_BENCH_PER_PATH(
    Convert_32f8u_Nearest,
    {
      RunConvert<uint8_t>(state, 300, [](const float* s, uint8_t* d, int n) {
        // A scale of 300 puts values both below 0 and above 255, so both saturating ends of the 8u
        // range are hit.
        P::vyxsConvert_32f8u_Sfs(s, d, n, 1, 0);
      });
    },
    TORVEL_CONVERT_SIZES)

TORVEL_BENCH_PER_PATH(
    Convert_32f16s_Nearest,
    {
      RunConvert<int16_t>(state, 40000, [](const float* s, int16_t* d, int n) {
        // ±40000 reaches past both ends of int16_t.
        P::vyxsConvert_32f16s_Sfs(s, d, n, 1, 0);
      });
    },
    TORVEL_CONVERT_SIZES)

TORVEL_BENCH_PER_PATH(
    Convert_32f16s_HalfAway_Scaled,
    {
      RunConvert<int16_t>(state, 40000, [](const float* s, int16_t* d, int n) {
        P::vyxsConvert_32f16s_Sfs(s, d, n, 2, 3);
      });
    },
    TORVEL_CONVERT_SIZES)

TORVEL_BENCH_PER_PATH(
    Convert_32f16u_Truncate,
    {
      RunConvert<uint16_t>(state, 70000, [](const float* s, uint16_t* d, int n) {
        // 70000 passes 65535, and half the values are negative.
        P::vyxsConvert_32f16u_Sfs(s, d, n, 0, 0);
      });
    },
    TORVEL_CONVERT_SIZES)

TORVEL_BENCH_PER_PATH(
    Cnvrt_32f32s_Nearest,
    {
      RunConvert<int32_t>(state, 2e9f, [](const float* s, int32_t* d, int n) {
        // 2e9 stays inside int32_t's range of about ±2.147e9.
        P::ownvyxsCnvrt_32f32s_Sfs(s, d, n, 1, 0);
      });
    },
    TORVEL_CONVERT_SIZES)

// A NaN in the source costs the clean-up pass.
TORVEL_BENCH_PER_PATH(
    Convert_32f16s_Nearest_WithNan,
    {
      RunConvert<int16_t>(
          state, 40000,
          [](const float* s, int16_t* d, int n) { P::vyxsConvert_32f16s_Sfs(s, d, n, 1, 0); },
          true);
    },
    TORVEL_CONVERT_SIZES)

// The plain loops: clamp, round to nearest even, saturate, one element at a time.
void BM_PlainLoop_32f16s_Nearest(benchmark::State& state) {
  RunConvert<int16_t>(state, 40000, [](const float* s, int16_t* d, int n) {
    for (int i = 0; i < n; ++i) {
      // Only the top is clamped before lrint; a value below -32768 comes back as a long, e.g.
      // -39000.4 gives -39000, which the next line raises to -32768.
      const long r = std::lrint(s[i] < 32767.0f ? s[i] : 32767.0f);
      d[i] = int16_t(r < -32768 ? -32768 : r);
    }
  });
}
BENCHMARK(BM_PlainLoop_32f16s_Nearest) TORVEL_CONVERT_SIZES;

void BM_PlainLoop_32f8u_Nearest(benchmark::State& state) {
  RunConvert<uint8_t>(state, 300, [](const float* s, uint8_t* d, int n) {
    for (int i = 0; i < n; ++i) {
      // Negative values keep their sign through lrint, e.g. -12.6 gives -13, and the next line
      // clamps it to 0.
      const long r = std::lrint(s[i] < 255.0f ? s[i] : 255.0f);
      d[i] = uint8_t(r < 0 ? 0 : r);
    }
  });
}
BENCHMARK(BM_PlainLoop_32f8u_Nearest) TORVEL_CONVERT_SIZES;

}  // namespace
