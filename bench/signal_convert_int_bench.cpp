// Float-to-integer conversions: the front ends and kernels beside a plain loop, in bytes per
// second (source and destination bytes).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "support/bench_paths.h"

namespace {

std::vector<float> Source(int64_t n, float scale) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> d(-scale, scale);
  std::vector<float> v(static_cast<size_t>(n));
  for (float& x : v) x = d(rng);
  return v;
}

template <class Dst>
void CountBytes(benchmark::State& state, int64_t n) {
  state.SetBytesProcessed(int64_t(state.iterations()) * n * int64_t(sizeof(float) + sizeof(Dst)));
}

#define TORVEL_CONVERT_SIZES ->Arg(1024)->Arg(16384)->Arg(1 << 20)

TORVEL_BENCH_PER_PATH(
    Convert_32f8u_Nearest,
    {
      const int64_t n = state.range(0);
      const auto src = Source(n, 300);
      std::vector<uint8_t> dst(static_cast<size_t>(n));
      for (auto _ : state) {
        P::vyxsConvert_32f8u_Sfs(src.data(), dst.data(), int(n), 1, 0);
        benchmark::ClobberMemory();
      }
      CountBytes<uint8_t>(state, n);
    },
    TORVEL_CONVERT_SIZES)

TORVEL_BENCH_PER_PATH(
    Convert_32f16s_Nearest,
    {
      const int64_t n = state.range(0);
      const auto src = Source(n, 40000);
      std::vector<int16_t> dst(static_cast<size_t>(n));
      for (auto _ : state) {
        P::vyxsConvert_32f16s_Sfs(src.data(), dst.data(), int(n), 1, 0);
        benchmark::ClobberMemory();
      }
      CountBytes<int16_t>(state, n);
    },
    TORVEL_CONVERT_SIZES)

TORVEL_BENCH_PER_PATH(
    Convert_32f16s_HalfAway_Scaled,
    {
      const int64_t n = state.range(0);
      const auto src = Source(n, 40000);
      std::vector<int16_t> dst(static_cast<size_t>(n));
      for (auto _ : state) {
        P::vyxsConvert_32f16s_Sfs(src.data(), dst.data(), int(n), 2, 3);
        benchmark::ClobberMemory();
      }
      CountBytes<int16_t>(state, n);
    },
    TORVEL_CONVERT_SIZES)

TORVEL_BENCH_PER_PATH(
    Convert_32f16u_Truncate,
    {
      const int64_t n = state.range(0);
      const auto src = Source(n, 70000);
      std::vector<uint16_t> dst(static_cast<size_t>(n));
      for (auto _ : state) {
        P::vyxsConvert_32f16u_Sfs(src.data(), dst.data(), int(n), 0, 0);
        benchmark::ClobberMemory();
      }
      CountBytes<uint16_t>(state, n);
    },
    TORVEL_CONVERT_SIZES)

TORVEL_BENCH_PER_PATH(
    Cnvrt_32f32s_Nearest,
    {
      const int64_t n = state.range(0);
      const auto src = Source(n, 2e9f);
      std::vector<int32_t> dst(static_cast<size_t>(n));
      for (auto _ : state) {
        P::ownvyxsCnvrt_32f32s_Sfs(src.data(), dst.data(), int(n), 1, 0);
        benchmark::ClobberMemory();
      }
      CountBytes<int32_t>(state, n);
    },
    TORVEL_CONVERT_SIZES)

// A NaN in the source costs the clean-up pass.
TORVEL_BENCH_PER_PATH(
    Convert_32f16s_Nearest_WithNan,
    {
      const int64_t n = state.range(0);
      auto src = Source(n, 40000);
      src[size_t(n / 2)] = NAN;
      std::vector<int16_t> dst(static_cast<size_t>(n));
      for (auto _ : state) {
        P::vyxsConvert_32f16s_Sfs(src.data(), dst.data(), int(n), 1, 0);
        benchmark::ClobberMemory();
      }
      CountBytes<int16_t>(state, n);
    },
    TORVEL_CONVERT_SIZES)

// The plain loop: clamp, round to nearest even, saturate, one element at a time.
void BM_PlainLoop_32f16s_Nearest(benchmark::State& state) {
  const int64_t n = state.range(0);
  const auto src = Source(n, 40000);
  std::vector<int16_t> dst(static_cast<size_t>(n));
  for (auto _ : state) {
    for (int64_t i = 0; i < n; ++i) {
      const float y = src[size_t(i)] < 32767.0f ? src[size_t(i)] : 32767.0f;
      const long r = std::lrint(y);
      dst[size_t(i)] = int16_t(r < -32768 ? -32768 : r);
    }
    benchmark::ClobberMemory();
  }
  CountBytes<int16_t>(state, n);
}
BENCHMARK(BM_PlainLoop_32f16s_Nearest) TORVEL_CONVERT_SIZES;

void BM_PlainLoop_32f8u_Nearest(benchmark::State& state) {
  const int64_t n = state.range(0);
  const auto src = Source(n, 300);
  std::vector<uint8_t> dst(static_cast<size_t>(n));
  for (auto _ : state) {
    for (int64_t i = 0; i < n; ++i) {
      const float y = src[size_t(i)] < 255.0f ? src[size_t(i)] : 255.0f;
      const long r = std::lrint(y);
      dst[size_t(i)] = uint8_t(r < 0 ? 0 : r);
    }
    benchmark::ClobberMemory();
  }
  CountBytes<uint8_t>(state, n);
}
BENCHMARK(BM_PlainLoop_32f8u_Nearest) TORVEL_CONVERT_SIZES;

}  // namespace
