// Image copy, transpose and borders on each path, beside a row-by-row memcpy, plain copy loops of
// each level and a naive transpose. Bytes per second count every pixel read and written.
#include <cstring>
#include <vector>

#include "support/bench_paths.h"
#include "support/fake_cpu.h"
#include "support/vectors.h"

#define TORVEL_PATH_DECLS "path/image/border.h"
#include "support/path_decls.h"
#define TORVEL_PATH_DECLS "path/image/copy.h"
#include "support/path_decls.h"
#define TORVEL_PATH_DECLS "path/image/transpose.h"
#include "support/path_decls.h"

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
    base = static_cast<uint8_t*>(BenchAlloc((bytes + pageOffset + 4095) / 4096 * 4096, 4096));
    pixels = reinterpret_cast<float*>(base + pageOffset);
    std::memset(pixels, 0x3F, bytes);
  }
  ~BenchImage() { BenchFree(base); }
  BenchImage(const BenchImage&) = delete;
  BenchImage& operator=(const BenchImage&) = delete;
  ImageSize Size() const { return {width, height}; }
  float* Row(int y) const {
    return reinterpret_cast<float*>(reinterpret_cast<uint8_t*>(pixels) + int64_t(y) * step);
  }

  int width, height, step;
  uint8_t* base;
  float* pixels;
};

constexpr int kDstPageOffset = 1024;

// Times fn (the signature of the exported copies and transposes) from a side x side source (range
// 0) with rows `pad` bytes apart beyond the pixels into a destination of the same layout placed
// dstPageOffset bytes into its page. Bytes per second count every pixel read and written.
template <typename Fn>
void RunImage(benchmark::State& state, int width, int height, int pad, int dstPageOffset, Fn fn) {
  BenchImage src(width, height, pad);
  BenchImage dst(width, height, pad, dstPageOffset);
  // Pixels that tell rows and columns apart, and a destination unlike them: a side-by-side case
  // compares what each contender wrote.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) src.Row(y)[x] = float((x + 7 * y) % 1021);
  for (int y = 0; y < height; ++y) std::memset(dst.Row(y), 0, size_t(width) * 4);
  TimeCall(
      state, [&] { fn(src.pixels, src.step, dst.pixels, dst.step, src.Size()); },
      [&dst] {
        std::vector<double> out;
        for (int y = 0; y < dst.height; ++y)
          out.insert(out.end(), dst.Row(y), dst.Row(y) + dst.width);
        return out;
      });
  state.SetBytesProcessed(int64_t(state.iterations()) * width * height * 4 * 2);
}
template <typename Fn>
void RunSquare(benchmark::State& state, int pad, int dstPageOffset, Fn fn) {
  const int n = int(state.range(0));
  RunImage(state, n, n, pad, dstPageOffset, fn);
}

TORVEL_PLAIN_LOOP StatusCode MemcpyRows(const float* s, int srcStep, float* d, int dstStep,
                                        ImageSize roi) {
  for (int y = 0; y < roi.height; ++y)
    std::memcpy(reinterpret_cast<uint8_t*>(d) + int64_t(y) * dstStep,
                reinterpret_cast<const uint8_t*>(s) + int64_t(y) * srcStep, size_t(roi.width) * 4);
  return vyxStsNoErr;
}

TORVEL_PLAIN_LOOP StatusCode NaiveTranspose(const float* s, int srcStep, float* d, int dstStep,
                                            ImageSize roi) {
  for (int r = 0; r < roi.height; ++r)
    for (int c = 0; c < roi.width; ++c)
      d[int64_t(c) * (dstStep / 4) + r] = s[int64_t(r) * (srcStep / 4) + c];
  return vyxStsNoErr;
}

// Dense images (one span) and rows 64 bytes apart (row by row).
void CopyArgs(benchmark::internal::Benchmark* b) {
  for (int pad : {0, 64})
    for (int side : {64, 512, 2048, 4096}) b->Args({side, pad});
}

void BM_MemcpyRows(benchmark::State& state) {
  RunSquare(state, int(state.range(1)), kDstPageOffset, &MemcpyRows);
}
BENCHMARK(BM_MemcpyRows)->Apply(CopyArgs);

TORVEL_BENCH_PER_PATH(
    ImageCopy, { RunSquare(state, int(state.range(1)), kDstPageOffset, &P::vyxiCopy_32f_C1R); },
                   ->Apply(CopyArgs))

// The plain element loop per row, compiled for each level.
TORVEL_BENCH_LOOPS(ImageCopy, CopyArgs, {
  RunSquare(state, int(state.range(1)), kDstPageOffset,
            [&L](const float* s, int srcStep, float* d, int dstStep, ImageSize roi) {
              L.copyImage(s, srcStep, d, dstStep, roi.width, roi.height);
              return vyxStsNoErr;
            });
})

// Dense images of 16-float rows (one span) 64 bytes below and above the 1 MiB from which the copy
// asks whether to stream; above it the copy reads the kept leaf-2 answer.
void CopyThresholdArgs(benchmark::internal::Benchmark* b) {
  b->Args({16, 16383})->Args({16, 16385});
}

TORVEL_BENCH_PER_PATH(
    ImageCopy_AtThreshold,
    {
      RunImage(state, int(state.range(0)), int(state.range(1)), 0, kDstPageOffset,
               &P::vyxiCopy_32f_C1R);
    },
        ->Apply(CopyThresholdArgs))

TORVEL_BENCH_LOOPS(ImageCopy_AtThreshold, CopyThresholdArgs, {
  RunImage(state, int(state.range(0)), int(state.range(1)), 0, kDstPageOffset,
           [&L](const float* s, int srcStep, float* d, int dstStep, ImageSize roi) {
             L.copyImage(s, srcStep, d, dstStep, roi.width, roi.height);
             return vyxStsNoErr;
           });
})

// The copy on a synthetic "GenuineOrvik" processor whose leaf 2 reports a 2 MiB cache: past
// 1 MiB the SSSE3 and SSE4.1 copies stream in 256 KiB blocks (the SSE3 copy streams there
// whatever the processor).
TORVEL_BENCH_PER_PATH(
    ImageCopy_Streaming,
    {
      const test::FakeCpu cpu = test::Leaf2CacheCpu("GenuineOrvik", 0x45);
      test::ScopedFakeCpu fake(cpu);
      RunSquare(state, int(state.range(1)), kDstPageOffset, &P::vyxiCopy_32f_C1R);
    },
        ->Args({2048, 0})
        ->Args({4096, 0})
        ->Args({2048, 64})
        ->Args({4096, 64}))

// Rows the SSSE3 and SSE4.1 copies take backward: every destination row 64 bytes above its
// source row modulo 4 KiB (the SSE3 copy streams forward as always).
TORVEL_BENCH_PER_PATH(
    ImageCopy_BackwardRows, { RunSquare(state, 64, 64, &P::vyxiCopy_32f_C1R); },
                                ->Args({512, 64})
                                ->Args({2048, 64})
                                ->Args({4096, 64}))

void BM_NaiveTranspose(benchmark::State& state) {
  RunSquare(state, 0, kDstPageOffset, &NaiveTranspose);
}
BENCHMARK(BM_NaiveTranspose) TORVEL_IMAGE_SIDES;

// Here the cache size is the processor's own answer: on another vendor it is unknown, so the
// SSE3 path keeps its plain bands and the other paths tile every image wider than 512.
TORVEL_BENCH_PER_PATH(
    ImageTranspose, { RunSquare(state, 0, kDstPageOffset, &P::vyxiTranspose_32f_C1R); },
    TORVEL_IMAGE_SIDES)

// A 2 MiB cache on the library's own vendor: the SSE3 path streams once both images reach
// 15/16 of it, the other paths tile only images that do not fit it.
TORVEL_BENCH_PER_PATH(
    ImageTranspose_KnownCache,
    {
      const test::FakeCpu cpu = test::Leaf2CacheCpu("GenuineOrvik", 0x45);
      test::ScopedFakeCpu fake(cpu);
      RunSquare(state, 0, kDstPageOffset, &P::vyxiTranspose_32f_C1R);
    },
        ->Arg(512)
        ->Arg(2048)
        ->Arg(4096))

// Borders of 12 pixels round a 1000 x 1000 source: a 1024 x 1024 destination, timed against
// a row-by-row memcpy of the whole destination.
constexpr int kBorderSrc = 1000, kBorderDst = 1024, kBorder = 12;

template <typename Call>
void RunBorder(benchmark::State& state, Call call) {
  BenchImage src(kBorderSrc, kBorderSrc);
  BenchImage dst(kBorderDst, kBorderDst, 0, kDstPageOffset);
  for (auto _ : state) {
    call(src, dst);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kBorderDst * kBorderDst * 4 * 2);
}

void BM_MemcpyRows_Border(benchmark::State& state) {
  const ImageSize whole = {kBorderDst, kBorderDst};
  BenchImage src(kBorderDst, kBorderDst);
  BenchImage dst(kBorderDst, kBorderDst, 0, kDstPageOffset);
  for (auto _ : state) {
    MemcpyRows(src.pixels, src.step, dst.pixels, dst.step, whole);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kBorderDst * kBorderDst * 4 * 2);
}
BENCHMARK(BM_MemcpyRows_Border);

TORVEL_BENCH_PER_PATH(
    ImageCopyConstBorder, {
      RunBorder(state, [](const BenchImage& s, BenchImage& d) {
        P::vyxiCopyConstBorder_32f_C1R(s.pixels, s.step, s.Size(), d.pixels, d.step, d.Size(),
                                       kBorder, kBorder, 0.0f);
      });
    }, )

TORVEL_BENCH_PER_PATH(
    ImageCopyWrapBorder, {
      RunBorder(state, [](const BenchImage& s, BenchImage& d) {
        P::vyxiCopyWrapBorder_32f_C1R(s.pixels, s.step, s.Size(), d.pixels, d.step, d.Size(),
                                      kBorder, kBorder);
      });
    }, )

}  // namespace
}  // namespace torvel::bench
