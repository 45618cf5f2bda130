// A transform record of the large band for tests and benchmarks, built around one path's own
// table builder the way the build operations lay it out, with its work buffer.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "path/complex.h"
#include "path/transform/fft_record.h"

namespace torvel::test {

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
using Block = std::unique_ptr<uint8_t, FreeDeleter>;
inline Block AllocateBlock(size_t bytes) {
  return Block(static_cast<uint8_t*>(std::aligned_alloc(64, (bytes + 63) & ~size_t(63))));
}

// One path's large-band functions for one element type.
template <typename C>
struct LargePathFns {
  using R = decltype(C{}.re);
  int level;
  void (*sizes)(int, int*, int*, int*);
  void* (*build)(FftSpec*, int, const R*, int, void*, void*);
  R* (*initBase)(int, R*);
  void (*fwd)(const FftSpec*, const C*, C*, int, uint8_t*);
  void (*inv)(const FftSpec*, const C*, C*, int, uint8_t*);
};
#define TORVEL_LARGE_FNS(ns, level, C, r, s, t)                                                \
  ::torvel::test::LargePathFns<C> {                                                            \
    level, &ns::vyxs_##s##Twd_Large_##r, &ns::vyxs_initTabTwd_Large_##r,                       \
        &ns::vyxs_initTabTwdBase_##r, &ns::vyxs_cFftFwd_Large_##t, &ns::vyxs_cFftInv_Large_##t \
  }
#define TORVEL_LARGE_32FC(ns, level) TORVEL_LARGE_FNS(ns, level, complex32f, 32f, getSizes, 32fc)
#define TORVEL_LARGE_64FC(ns, level) TORVEL_LARGE_FNS(ns, level, complex64f, 64f, getSize, 64fc)

// The bytes of a record's block before the tables are built.
inline constexpr uint8_t kLargeRecordFill = 0xA5;

// A record as the build operations lay it: the header at a 32-byte boundary, bitRevTab at its
// end (8 bytes past the next boundary), the large tables from there, built from the base sine
// table of the transform's own order (baseOrder = order + 1 with realBase, as a real record's
// complex tables are). The work buffer is 32-byte aligned, workBytes long.
template <typename C>
struct LargeRecord {
  using R = decltype(C{}.re);
  LargeRecord(const LargePathFns<C>& fns, int order, bool realBase = false) : order(order) {
    int initBytes = -1, work = 0;
    fns.sizes(order, &specBytes, &initBytes, &work);
    const int baseOrder = realBase ? order + 1 : order;
    const size_t baseCount = (size_t(1) << baseOrder) / 4 + 1;
    base.reset(
        static_cast<uint8_t*>(std::aligned_alloc(64, (baseCount * sizeof(R) + 63) & ~size_t(63))));
    fns.initBase(baseOrder, reinterpret_cast<R*>(base.get()));
    block = AllocateBlock(size_t(specBytes) + 192);
    blockBytes = size_t(specBytes) + 192;
    std::memset(block.get(), kLargeRecordFill, blockBytes);
    spec = reinterpret_cast<FftSpec*>(block.get() + 32);
    std::memset(static_cast<void*>(spec), 0, sizeof(FftSpec));
    spec->order = order;
    tables = reinterpret_cast<uint8_t*>(spec) + kFftSpecHeaderBytes;
    spec->bitRevTab = reinterpret_cast<int*>(tables);
    end = static_cast<uint8_t*>(
        fns.build(spec, order, reinterpret_cast<const R*>(base.get()), baseOrder, tables, nullptr));
    workBlock = AllocateBlock(size_t(spec->workBytes) + 64);
    sizerWork = work;
  }
  const R* Base() const { return reinterpret_cast<const R*>(base.get()); }
  const uint8_t* BlockEnd() const { return block.get() + blockBytes; }
  uint8_t* Work() { return workBlock.get(); }
  // Forward or inverse results multiplied by `factor`.
  void SetNorm(bool forward, bool inverse, R factor) {
    spec->fwdNorm = forward;
    spec->invNorm = inverse;
    if constexpr (sizeof(R) == 4) {
      spec->normFactor.f32 = factor;
    } else {
      spec->normFactor.f64 = factor;
    }
  }

  int order;
  int specBytes = 0, sizerWork = 0;
  size_t blockBytes = 0;
  Block base, block, workBlock;
  FftSpec* spec = nullptr;
  uint8_t* tables = nullptr;
  uint8_t* end = nullptr;
};

}  // namespace torvel::test
