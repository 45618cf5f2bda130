// Image copy, transpose and borders on each path, beside a row-by-row memcpy and a naive
// transpose. Bytes per second count every pixel read and written.
#include <cstring>

#include "support/bench_paths.h"
#include "support/fake_cpu.h"
#include "support/vectors.h"

namespace torvel::bench {
namespace {

// Square images of 64, 512, 2048 and 4096 pixels a side: 16 KiB (first-level cache) to
// 64 MiB (far out of every cache).
#define TORVEL_IMAGE_SIDES ->Arg(64)->Arg(512)->Arg(2048)->Arg(4096)

// An image of width x height floats with rows `pad` bytes apart beyond the pixels, its first
// pixel `pageOffset` bytes past a 4 KiB boundary, touched before timing. Destinations sit
// 1 KiB further into their page than sources, so no copy lands in the rows the SSSE3 and
// SSE4.1 copies take backward (source 1 to 160 bytes below the destination modulo 4 KiB)
// unless a benchmark asks for it.
struct BenchImage {
  BenchImage(int width, int height, int pad = 0, int pageOffset = 0)
      : width(width), height(height), step(4 * width + pad) {
    const size_t bytes = size_t(step) * size_t(height) + 64;
    base =
        static_cast<uint8_t*>(std::aligned_alloc(4096, (bytes + pageOffset + 4095) / 4096 * 4096));
    pixels = reinterpret_cast<float*>(base + pageOffset);
    std::memset(pixels, 0x3F, bytes);
  }
  ~BenchImage() { std::free(base); }
  BenchImage(const BenchImage&) = delete;
  BenchImage& operator=(const BenchImage&) = delete;
  ImageSize Size() const { return {width, height}; }

  int width, height, step;
  uint8_t* base;
  float* pixels;
};

constexpr int kDstPageOffset = 1024;

void ReportPixels(benchmark::State& state, int64_t pixelsMoved) {
  state.SetBytesProcessed(int64_t(state.iterations()) * pixelsMoved * 4 * 2);
}

TORVEL_PLAIN_LOOP void MemcpyRows(const BenchImage& s, BenchImage& d) {
  for (int y = 0; y < s.height; ++y)
    std::memcpy(reinterpret_cast<uint8_t*>(d.pixels) + int64_t(y) * d.step,
                reinterpret_cast<const uint8_t*>(s.pixels) + int64_t(y) * s.step,
                size_t(s.width) * 4);
}

TORVEL_PLAIN_LOOP void NaiveTranspose(const float* __restrict s, float* __restrict d, int w,
                                      int h) {
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) d[int64_t(c) * h + r] = s[int64_t(r) * w + c];
}

// Dense images (one span) and rows 64 bytes apart (row by row).
void CopyArgs(benchmark::internal::Benchmark* b) {
  for (int pad : {0, 64})
    for (int side : {64, 512, 2048, 4096}) b->Args({side, pad});
}

void BM_MemcpyRows(benchmark::State& state) {
  const int n = int(state.range(0));
  const int pad = int(state.range(1));
  BenchImage src(n, n, pad);
  BenchImage dst(n, n, pad, kDstPageOffset);
  for (auto _ : state) {
    MemcpyRows(src, dst);
    benchmark::ClobberMemory();
  }
  ReportPixels(state, int64_t(n) * n);
}
BENCHMARK(BM_MemcpyRows)->Apply(CopyArgs);

TORVEL_BENCH_PER_PATH(
    ImageCopy,
    {
      const int n = int(state.range(0));
      const int pad = int(state.range(1));
      BenchImage src(n, n, pad);
      BenchImage dst(n, n, pad, kDstPageOffset);
      for (auto _ : state) {
        P::vyxiCopy_32f_C1R(src.pixels, src.step, dst.pixels, dst.step, src.Size());
        benchmark::ClobberMemory();
      }
      ReportPixels(state, int64_t(n) * n);
    },
        ->Apply(CopyArgs))

// The copy on a synthetic "GenuineOrvik" processor whose leaf 2 reports a 2 MiB cache: past
// 1 MiB the SSSE3 and SSE4.1 copies stream in 256 KiB blocks (the SSE3 copy streams there
// whatever the processor).
TORVEL_BENCH_PER_PATH(
    ImageCopy_Streaming,
    {
      const test::FakeCpu cpu = test::Leaf2CacheCpu("GenuineOrvik", 0x45);
      test::ScopedFakeCpu fake(cpu);
      const int n = int(state.range(0));
      const int pad = int(state.range(1));
      BenchImage src(n, n, pad);
      BenchImage dst(n, n, pad, kDstPageOffset);
      for (auto _ : state) {
        P::vyxiCopy_32f_C1R(src.pixels, src.step, dst.pixels, dst.step, src.Size());
        benchmark::ClobberMemory();
      }
      ReportPixels(state, int64_t(n) * n);
    },
        ->Args({2048, 0})
        ->Args({4096, 0})
        ->Args({2048, 64})
        ->Args({4096, 64}))

// Rows the SSSE3 and SSE4.1 copies take backward: every destination row 64 bytes above its
// source row modulo 4 KiB (the SSE3 copy streams forward as always).
TORVEL_BENCH_PER_PATH(
    ImageCopy_BackwardRows,
    {
      const int n = int(state.range(0));
      BenchImage src(n, n, 64);
      BenchImage dst(n, n, 64, 64);
      for (auto _ : state) {
        P::vyxiCopy_32f_C1R(src.pixels, src.step, dst.pixels, dst.step, src.Size());
        benchmark::ClobberMemory();
      }
      ReportPixels(state, int64_t(n) * n);
    },
        ->Arg(512)
        ->Arg(2048)
        ->Arg(4096))

void BM_NaiveTranspose(benchmark::State& state) {
  const int n = int(state.range(0));
  BenchImage src(n, n);
  BenchImage dst(n, n, 0, kDstPageOffset);
  for (auto _ : state) {
    NaiveTranspose(src.pixels, dst.pixels, n, n);
    benchmark::ClobberMemory();
  }
  ReportPixels(state, int64_t(n) * n);
}
BENCHMARK(BM_NaiveTranspose) TORVEL_IMAGE_SIDES;

// Here the cache size is the processor's own answer: on another vendor it is unknown, so the
// SSE3 path keeps its plain bands and the other paths tile every image wider than 512.
TORVEL_BENCH_PER_PATH(
    ImageTranspose,
    {
      const int n = int(state.range(0));
      BenchImage src(n, n);
      BenchImage dst(n, n, 0, kDstPageOffset);
      for (auto _ : state) {
        P::vyxiTranspose_32f_C1R(src.pixels, src.step, dst.pixels, dst.step, src.Size());
        benchmark::ClobberMemory();
      }
      ReportPixels(state, int64_t(n) * n);
    },
    TORVEL_IMAGE_SIDES)

// A 2 MiB cache on the library's own vendor: the SSE3 path streams once both images reach
// 15/16 of it, the other paths tile only images that do not fit it.
TORVEL_BENCH_PER_PATH(
    ImageTranspose_KnownCache,
    {
      const test::FakeCpu cpu = test::Leaf2CacheCpu("GenuineOrvik", 0x45);
      test::ScopedFakeCpu fake(cpu);
      const int n = int(state.range(0));
      BenchImage src(n, n);
      BenchImage dst(n, n, 0, kDstPageOffset);
      for (auto _ : state) {
        P::vyxiTranspose_32f_C1R(src.pixels, src.step, dst.pixels, dst.step, src.Size());
        benchmark::ClobberMemory();
      }
      ReportPixels(state, int64_t(n) * n);
    },
        ->Arg(512)
        ->Arg(2048)
        ->Arg(4096))

// Borders of 12 pixels round a 1000 x 1000 source: a 1024 x 1024 destination.
constexpr int kBorderSrc = 1000, kBorderDst = 1024, kBorder = 12;

void BM_MemcpyRows_Border(benchmark::State& state) {
  BenchImage src(kBorderDst, kBorderDst);
  BenchImage dst(kBorderDst, kBorderDst, 0, kDstPageOffset);
  for (auto _ : state) {
    MemcpyRows(src, dst);
    benchmark::ClobberMemory();
  }
  ReportPixels(state, int64_t(kBorderDst) * kBorderDst);
}
BENCHMARK(BM_MemcpyRows_Border);

TORVEL_BENCH_PER_PATH(
    ImageCopyConstBorder, {
      BenchImage src(kBorderSrc, kBorderSrc);
      BenchImage dst(kBorderDst, kBorderDst, 0, kDstPageOffset);
      for (auto _ : state) {
        P::vyxiCopyConstBorder_32f_C1R(src.pixels, src.step, src.Size(), dst.pixels, dst.step,
                                       dst.Size(), kBorder, kBorder, 0.0f);
        benchmark::ClobberMemory();
      }
      ReportPixels(state, int64_t(kBorderDst) * kBorderDst);
    }, )

TORVEL_BENCH_PER_PATH(
    ImageCopyWrapBorder, {
      BenchImage src(kBorderSrc, kBorderSrc);
      BenchImage dst(kBorderDst, kBorderDst, 0, kDstPageOffset);
      for (auto _ : state) {
        P::vyxiCopyWrapBorder_32f_C1R(src.pixels, src.step, src.Size(), dst.pixels, dst.step,
                                      dst.Size(), kBorder, kBorder);
        benchmark::ClobberMemory();
      }
      ReportPixels(state, int64_t(kBorderDst) * kBorderDst);
    }, )

}  // namespace
}  // namespace torvel::bench
