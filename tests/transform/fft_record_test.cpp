// Transform records of the three kinds: the sizes against the sizing rules (and the figures
// worked out by hand), the layout of a record built in caller memory at every alignment (header
// fields, each table where it belongs and equal to its builder's output, nothing written outside
// the reported sizes), the normalisation factors, the check order and statuses of GetSize,
// Init, InitAlloc, Free and GetBufSize, and allocation failures of InitAlloc.
#include <xmmintrin.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/test_hooks.h"
#include "support/bits.h"
#include "support/library.h"
#include "support/paths.h"
#include "transform/fft_test_api.h"
#include "transform/large_model.h"

#define TORVEL_PATH_DECLS "path/transform/tables/fft_tables.h"
#include "support/path_decls.h"

namespace torvel::test {
namespace {

// ---- The sizing rules, written out -----------------------------------------------------------

int64_t A32(int64_t x) { return (x + 31) / 32 * 32; }
int64_t T4(int64_t x) { return A32(4 * (x / 4) + 4); }
int64_t T8(int64_t x) { return A32(8 * (x / 4) + 8); }
int64_t S32(int64_t x) { return A32(8 * x + 8); }
int64_t S64(int64_t x) { return A32(16 * x + 16); }

// Real order from which each path's recombination tables are two-level.
int TwoLevelFrom(FftKind kind, int level) {
  if (kind == FftKindReal32f) return level == 3 ? 21 : 19;
  return level == 3 ? 19 : (level == 2 ? 17 : 18);
}
int64_t RecombineBytes(FftKind kind, int order, int level) {
  const int64_t n = int64_t(1) << order;
  const bool two = order >= TwoLevelFrom(kind, level);
  if (kind == FftKindReal32f) return two ? A32(8 * (n >> 12) + 8192) : A32(8 * (n / 4));
  return two ? A32(16 * (n >> 11) + 8192) : A32(16 * (n / 4));
}

FftSizes ExpectedSizes(FftKind kind, int order, FftBand band, int level) {
  const int64_t n = int64_t(1) << order, l = n / 2;
  const int64_t recombine = kind == FftKindComplex32f ? 0 : 2 * RecombineBytes(kind, order, level);
  switch (band) {
    case FftBand::kSmall:
      return {168, 0, 0};
    case FftBand::kHalfSmall:
      return {int(192 + recombine), 0, 0};
    case FftBand::kRadix4:
    case FftBand::kDirect:
    // The threaded band's tables, the last-pass twiddles of 7N/8 values and the stage twiddles
    // of N/8 points plus one, take A32(7Ne) + A32(Ne/8 + e) = Ne + 32 bytes at its orders: the
    // same as the radix-4 band's stage twiddles of N points.
    case FftBand::kThreaded:
      break;
    case FftBand::kLarge: {
      // The large-order tables as their plan lists them, then the recombination tables.
      const bool wide = kind == FftKindReal64f;
      const ListedSizes large =
          ListedLargeSizes(level, wide, kind == FftKindComplex32f ? order : order - 1);
      return {int(192 + large.spec + recombine), int((wide ? T8(n) : T4(n)) + 32),
              int(large.work + 32)};
    }
    default:
      ADD_FAILURE() << "no sizes for band " << int(band);
      return {};
  }
  switch (kind) {
    case FftKindComplex32f:
      return {int(192 + T4(n) + S32(n)), int(order > 10 ? T4(n) + 32 : 0), int(A32(8 * n) + 32)};
    case FftKindReal32f:
      return {int(192 + T4(l) + S32(l) + recombine), int(order > 10 ? T4(n) + 32 : 0),
              int(A32(8 * l) + 32)};
    case FftKindReal64f:
      return {int(192 + T4(l) + S64(l) + recombine), int(order > 10 ? T8(n) + 32 : 0),
              int(A32(16 * l) + 32)};
  }
  return {};
}

TORVEL_PATH_TEST(FftSizes, EveryBuiltOrderFollowsTheSizingRules, {
  const FftApi api = TORVEL_FFT_API(P, kLevel);
  for (FftKind kind : kFftKinds)
    for (int order = 0; order <= FftMaxOrder(kind); ++order) {
      for (int flag : kFftFlags) {
        StatusCode st;
        const FftSizes got = ReportedSizes(api.Of(kind), order, flag, &st);
        ASSERT_EQ(st, vyxStsNoErr) << KindName(kind) << " order " << order;
        EXPECT_EQ(got, ExpectedSizes(kind, order, api.Band(kind, order), kLevel))
            << KindName(kind) << " order " << order << " flag " << flag;
      }
    }
})

// Figures worked out by hand from the rules.
TORVEL_PATH_TEST(FftSizes, WorkedFigures, {
  const FftApi api = TORVEL_FFT_API(P, kLevel);
  struct Row {
    FftKind kind;
    int order;
    FftSizes sizes;
  };
  std::vector<Row> rows = {
      {FftKindComplex32f, 0, {168, 0, 0}},
      {FftKindComplex32f, 5, {168, 0, 0}},
      {FftKindComplex32f, 6, {832, 0, 544}},  // 192 + 96 + 544
      {FftKindComplex32f, 10, {192 + 1056 + 8224, 0, 8224}},
      {FftKindComplex32f, 11, {18688, 2112, 16416}},
      {FftKindReal32f, 4, {168, 0, 0}},
      {FftKindReal32f, 5, {320, 0, 0}},  // two recombination tables of 64 bytes
      {FftKindReal32f, 6, {448, 0, 0}},
      {FftKindReal32f, 7, {1344, 0, 544}},
      {FftKindReal64f, 5, {168, 0, 0}},
      {FftKindReal64f, 6, {704, 0, 0}},
      {FftKindReal64f, 7, {2368, 0, 1056}},
      {FftKindReal64f, 11, {34048, 4160, 16416}},
  };
  // Real 64-bit order 17, single-threaded: two-level recombination on SSSE3, one-level on
  // SSE4.1 (the SSE3 path and the threaded library run it in other bands).
  if (!ThreadedLibrary() && kLevel == 2)
    rows.push_back({FftKindReal64f, 17, {1132800, 262208, 1048608}});
  if (!ThreadedLibrary() && kLevel == 3)
    rows.push_back({FftKindReal64f, 17, {2162944, 262208, 1048608}});
  for (const Row& r : rows) {
    StatusCode st;
    EXPECT_EQ(ReportedSizes(api.Of(r.kind), r.order, FftNormNone, &st), r.sizes)
        << KindName(r.kind) << " order " << r.order;
    EXPECT_EQ(st, vyxStsNoErr);
  }
})

TORVEL_PATH_TEST(FftSizes, ChecksComeInOrderAndFailuresWriteNothing, {
  const FftApi api = TORVEL_FFT_API(P, kLevel);
  for (FftKind kind : kFftKinds) {
    const FftKindApi& k = api.Of(kind);
    int a = -7, b = -7, c = -7;
    auto expect = [&](int order, int flag, int* pa, int* pb, int* pc, StatusCode want) {
      EXPECT_EQ(k.getSize(order, flag, 0, pa, pb, pc), want)
          << KindName(kind) << " order " << order << " flag " << flag;
      EXPECT_TRUE(a == -7 && b == -7 && c == -7) << "a failed GetSize wrote its outputs";
    };
    expect(-1, 3, nullptr, &b, &c, vyxStsFftOrderErr);  // order before pointers and flag
    expect(31, 3, &a, &b, &c, vyxStsFftOrderErr);
    expect(30, 1, &a, &b, nullptr, vyxStsNullPtrErr);  // 30 passes the first check
    expect(5, 3, &a, nullptr, &c, vyxStsNullPtrErr);   // pointers before the flag
    expect(29, 3, &a, &b, &c, vyxStsFftFlagErr);       // flag before the kind's range
    for (int flag : {0, 3, 5, 16, -1}) expect(5, flag, &a, &b, &c, vyxStsFftFlagErr);
    expect(FftMaxOrder(kind) + 1, 1, &a, &b, &c, vyxStsFftOrderErr);
    EXPECT_EQ(k.getSize(FftMaxOrder(kind), 1, 0, &a, &b, &c), vyxStsNoErr);
  }
})

// ---- Records built in caller memory -----------------------------------------------------------

// The tables of one precision as this path's builders make them.
template <typename R>
struct Builders {
  R* (*base)(int, R*);
  R* (*stage)(int, const R*, int, R*);
  void* (*realRec)(int, const R*, int, void*);
  void* (*ccsRec)(int, const R*, int, void*);
  const R* fixed;
};
#define TORVEL_BUILDERS(P, R, t)                                                          \
  Builders<R> {                                                                           \
    P::vyxs_initTabTwdBase_##t, P::vyxs_initTabTwd_L1_##t, P::vyxs_initTabTwdRealRec_##t, \
        P::vyxs_initTabTwdCcsRec_##t, P::fft_fix_twiddle_table_##t                        \
  }

// A table built on its own: the bytes from its start up to the address its builder returned,
// and which of them the builder wrote (built twice over different fillings; a byte it wrote is
// the same in both).
struct BuiltTable {
  std::vector<uint8_t> bytes;
  std::vector<bool> written;
};
template <typename Build>
BuiltTable BuiltAlone(size_t room, Build build) {
  BuiltTable t;
  for (uint8_t fill : {uint8_t(0x00), uint8_t(0xA5)}) {
    std::vector<uint8_t> mem(room + 64, fill);
    uint8_t* at = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(mem.data()) + 63) & ~63);
    const uint8_t* end = reinterpret_cast<const uint8_t*>(build(at));
    if (end < at || end > mem.data() + mem.size()) {
      ADD_FAILURE() << "table builder ran past its room";
      return t;
    }
    const std::vector<uint8_t> bytes(at, at + (end - at));
    if (t.bytes.empty()) {
      t.bytes = bytes;
      continue;
    }
    t.written.resize(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) t.written[i] = bytes[i] == t.bytes[i];
  }
  return t;
}
// The bytes a builder wrote, at p.
::testing::AssertionResult SameTable(const uint8_t* p, const BuiltTable& t) {
  for (size_t i = 0; i < t.bytes.size(); ++i)
    if (t.written[i] && p[i] != t.bytes[i])
      return ::testing::AssertionFailure() << "differs at byte " << i << " of " << t.bytes.size();
  return ::testing::AssertionSuccess();
}

// The tables of both precisions on one path.
struct PathBuilders {
  Builders<float> b32;
  Builders<double> b64;
  int* (*bitRev)(int, int*);
};
#define TORVEL_PATH_BUILDERS(P)                                                                \
  PathBuilders {                                                                               \
    TORVEL_BUILDERS(P, float, 32f), TORVEL_BUILDERS(P, double, 64f), P::vyxs_initTabBitRevNorm \
  }

// Checks a built record's header and tables against what its band holds: the record in mem (a
// block of the reported spec bytes), made by Init (libAllocated 0) or InitAlloc (1).
template <typename R>
void ExpectLayout(const FftApi& api, const Builders<R>& b, int* (*bitRevBuilder)(int, int*),
                  const FftSpec* s, const uint8_t* mem, const FftSizes& sizes, FftKind kind,
                  int order, int flag, int libAllocated) {
  const std::string where = std::string(KindName(kind)) + " order " + std::to_string(order) +
                            " flag " + std::to_string(flag);
  const uint8_t* record = reinterpret_cast<const uint8_t*>(s);
  EXPECT_EQ(record, mem + (32 - reinterpret_cast<uintptr_t>(mem) % 32) % 32) << where;
  EXPECT_EQ(s->contextId, kind) << where;
  EXPECT_EQ(s->order, order) << where;
  EXPECT_EQ(s->fwdNorm, flag == FftNormFwd || flag == FftNormSqrt) << where;
  EXPECT_EQ(s->invNorm, flag == FftNormInv || flag == FftNormSqrt) << where;
  EXPECT_EQ(s->libAllocated, libAllocated) << where;
  const FftBand band = api.Band(kind, order);
  const bool threaded = band == FftBand::kThreaded;
  if (threaded) {
    EXPECT_TRUE(s->mtThreads == 1 || s->mtThreads == 2) << where;
  } else {
    EXPECT_EQ(s->mtThreads, 0) << where;
    EXPECT_EQ(s->auxTwd, nullptr) << where;
  }
  EXPECT_EQ(s->auxTwd2, nullptr) << where;
  for (void* p : s->blockTwd) EXPECT_EQ(p, nullptr) << where;
  EXPECT_EQ(s->workBytes, sizes.work > 0 ? sizes.work - 32 : 0) << where;
  int bufSize = -1;
  EXPECT_EQ(api.Of(kind).getBufSize(s, &bufSize), vyxStsNoErr);
  EXPECT_EQ(bufSize, sizes.work) << where << ": GetBufSize against GetSize";

  const bool real = IsRealKind(kind);
  if (band == FftBand::kSmall) {
    EXPECT_EQ(s->bitRevTab, nullptr) << where;
    EXPECT_EQ(s->stageTwd, nullptr) << where;
    EXPECT_EQ(s->realRecTab, nullptr) << where;
    return;
  }
  // The base sine table the builders fold from.
  std::vector<R> own;
  const R* base = b.fixed;
  int baseOrder = 10;
  if (order > 10) {
    own.resize((size_t(1) << order) / 4 + 16);
    b.base(order, own.data());
    base = own.data();
    baseOrder = order;
  }
  const uint8_t* end = record + kFftSpecHeaderBytes;
  if (band == FftBand::kHalfSmall) {
    EXPECT_EQ(s->bitRevTab, nullptr) << where;
    EXPECT_EQ(s->stageTwd, nullptr) << where;
    end = record + 160;
  } else {
    // The threaded band's tables serve its sub-transforms of N/8 points.
    const int k = (real ? order - 1 : order) - (threaded ? 3 : 0);
    const int64_t points = int64_t(1) << k;
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(s->bitRevTab), record + kFftSpecHeaderBytes)
        << where;
    const auto bitRev = BuiltAlone(size_t(points + 64), [&](uint8_t* at) {
      return bitRevBuilder(k, reinterpret_cast<int*>(at));
    });
    // The index table ends 8 bytes past a 32-byte boundary short of the alignment the record
    // gives it, so compare its entries, then find the next table at the next boundary.
    const size_t entries = size_t(points / 4 + 1) * sizeof(int);
    EXPECT_TRUE(SameTable(reinterpret_cast<const uint8_t*>(s->bitRevTab), bitRev))
        << where << ": index table";
    const uint8_t* stage = static_cast<const uint8_t*>(s->stageTwd);
    EXPECT_EQ(stage, record + A32(kFftSpecHeaderBytes + int64_t(entries))) << where;
    const auto twiddles = BuiltAlone(size_t(points) * 2 * sizeof(R) + 64, [&](uint8_t* at) {
      return b.stage(k, base, baseOrder, reinterpret_cast<R*>(at));
    });
    EXPECT_TRUE(SameTable(stage, twiddles)) << where << ": stage twiddles";
    end = stage + twiddles.bytes.size();
    if (threaded) {
      // Then the last-pass twiddles: 7N/8 complex values (N = 8 * points).
      EXPECT_EQ(static_cast<const uint8_t*>(s->auxTwd), end) << where;
      end += A32(7 * points * 2 * int64_t(sizeof(R)));
      EXPECT_LE(end, mem + sizes.spec) << where;
    }
  }
  if (!real) {
    EXPECT_EQ(s->realRecTab, nullptr) << where;
    EXPECT_EQ(s->ccsRecTab, nullptr) << where;
    return;
  }
  const size_t recBytes = size_t(1) << (order + 2);  // the one-level size, never exceeded
  const auto fwd =
      BuiltAlone(recBytes, [&](uint8_t* at) { return b.realRec(order, base, baseOrder, at); });
  const auto inv =
      BuiltAlone(recBytes, [&](uint8_t* at) { return b.ccsRec(order, base, baseOrder, at); });
  const uint8_t* realRec = reinterpret_cast<const uint8_t*>(s->realRecTab);
  const uint8_t* ccsRec = reinterpret_cast<const uint8_t*>(s->ccsRecTab);
  EXPECT_EQ(realRec, end) << where;
  EXPECT_EQ(ccsRec, realRec + fwd.bytes.size()) << where;
  EXPECT_TRUE(SameTable(realRec, fwd)) << where << ": forward recombination";
  EXPECT_TRUE(SameTable(ccsRec, inv)) << where << ": inverse recombination";
  EXPECT_LE(ccsRec + inv.bytes.size(), mem + sizes.spec) << where;
}

void ExpectRecordLayout(const FftApi& api, const PathBuilders& b, const FftSpec* s,
                        const uint8_t* mem, const FftSizes& sizes, FftKind kind, int order,
                        int flag, int libAllocated) {
  if (kind == FftKindReal64f)
    ExpectLayout(api, b.b64, b.bitRev, s, mem, sizes, kind, order, flag, libAllocated);
  else
    ExpectLayout(api, b.b32, b.bitRev, s, mem, sizes, kind, order, flag, libAllocated);
}

// A record Init built in guarded memory: its layout, and nothing written outside the sizes.
void ExpectRecordLayout(const FftApi& api, const PathBuilders& b, const FftRecord& rec,
                        FftKind kind, int order, int flag) {
  ASSERT_EQ(rec.status, vyxStsNoErr) << KindName(kind) << " order " << order;
  EXPECT_TRUE(rec.GuardsIntact()) << KindName(kind) << " order " << order
                                  << ": wrote outside the reported sizes";
  ExpectRecordLayout(api, b, rec.spec, rec.specMem->data(), rec.sizes, kind, order, flag, 0);
}

void ExpectLayouts(const FftApi& api, const PathBuilders& b, FftKind kind, int first, int last,
                   bool everyOffset) {
  for (int order = first; order <= last; ++order)
    for (size_t offset : {size_t(0), size_t(8), size_t(31)}) {
      const int flag = kFftFlags[(size_t(order) + offset) % 4];
      const FftRecord rec(api.Of(kind), order, flag, offset, offset + 3);
      ExpectRecordLayout(api, b, rec, kind, order, flag);
      if (!everyOffset) break;
    }
}

TORVEL_PATH_TEST(FftRecord, TablesFollowTheHeaderAsTheirBuildersMakeThem, {
  const FftApi api = TORVEL_FFT_API(P, kLevel);
  const PathBuilders b = TORVEL_PATH_BUILDERS(P);
  ExpectLayouts(api, b, FftKindComplex32f, 0, 12, true);
  ExpectLayouts(api, b, FftKindReal32f, 0, 13, true);
  ExpectLayouts(api, b, FftKindReal64f, 0, 12, true);
})

TORVEL_PATH_TEST(FftRecord, SlowTablesOfTheHighestBuiltOrders, {
  const FftApi api = TORVEL_FFT_API(P, kLevel);
  const PathBuilders b = TORVEL_PATH_BUILDERS(P);
  ExpectLayouts(api, b, FftKindComplex32f, 13, api.MaxOrderBelowLarge(FftKindComplex32f), false);
  ExpectLayouts(api, b, FftKindReal32f, 14, api.MaxOrderBelowLarge(FftKindReal32f), false);
  ExpectLayouts(api, b, FftKindReal64f, 13, api.MaxOrderBelowLarge(FftKindReal64f), false);
})

TORVEL_PATH_TEST(FftRecord, MemoryEightBytesPastABoundaryPutsTheRecord24BytesIn, {
  const FftApi api = TORVEL_FFT_API(P, kLevel);
  for (FftKind kind : kFftKinds)
    for (int order : {3, 6, 9}) {
      const FftRecord rec(api.Of(kind), order, FftNormNone, 8);
      ASSERT_EQ(rec.status, vyxStsNoErr);
      EXPECT_EQ(reinterpret_cast<uint8_t*>(rec.spec), rec.specMem->data() + 24);
      EXPECT_TRUE(rec.GuardsIntact());
    }
})

TORVEL_PATH_TEST(FftRecord, HintIsKept, {
  const FftApi api = TORVEL_FFT_API(P, kLevel);
  for (FftKind kind : kFftKinds) {
    const FftSizes sizes = ReportedSizes(api.Of(kind), 8, FftNormNone);
    std::vector<uint8_t> mem(size_t(sizes.spec));
    FftSpec* spec = nullptr;
    ASSERT_EQ(api.Of(kind).init(&spec, 8, FftNormNone, -12345, mem.data(), nullptr), vyxStsNoErr);
    EXPECT_EQ(spec->hint, -12345);
    EXPECT_EQ(api.Of(kind).free(spec), vyxStsNoErr);
  }
})

// ---- Normalisation ---------------------------------------------------------------------------

// 1/sqrt(n) as the 32-bit records form it: one Newton step on this processor's estimate.
float NewtonInvSqrt(float n) {
  const float r = _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(n)));
  volatile float t = n * r;
  t = t * r;
  t = t - 3.0f;
  const volatile float u = r * t;
  return u * -0.5f;
}

TORVEL_PATH_TEST(FftRecord, NormFactorFollowsTheFlag, {
  const FftApi api = TORVEL_FFT_API(P, kLevel);
  for (FftKind kind : kFftKinds)
    for (int order = 0; order <= 12; ++order)
      for (int flag : kFftFlags) {
        const FftRecord rec(api.Of(kind), order, flag);
        ASSERT_EQ(rec.status, vyxStsNoErr);
        const double n = std::ldexp(1.0, order);
        const std::string where = std::string(KindName(kind)) + " order " + std::to_string(order) +
                                  " flag " + std::to_string(flag);
        if (kind == FftKindReal64f) {
          const double want = flag == FftNormNone   ? 0.0
                              : flag == FftNormSqrt ? 1.0 / std::sqrt(n)
                                                    : 1.0 / n;
          EXPECT_EQ(BitsOf(rec.spec->normFactor.f64), BitsOf(want)) << where;
        } else {
          const float got = rec.spec->normFactor.f32;
          if (flag == FftNormSqrt) {
            EXPECT_EQ(BitsOf(got), BitsOf(NewtonInvSqrt(float(n)))) << where;
            EXPECT_NEAR(got, 1.0 / std::sqrt(n), 4e-7 / std::sqrt(n)) << where;
          } else {
            EXPECT_EQ(BitsOf(got), BitsOf(flag == FftNormNone ? 0.0f : float(1.0 / n))) << where;
          }
        }
      }
})

// ---- Failures --------------------------------------------------------------------------------

TORVEL_PATH_TEST(FftRecord, InitChecksComeInOrderAndWriteNothingBeforeTheHeader, {
  const FftApi api = TORVEL_FFT_API(P, kLevel);
  for (FftKind kind : kFftKinds) {
    const FftKindApi& k = api.Of(kind);
    Guarded<uint8_t> mem(4096);
    FftSpec* const sentinel = reinterpret_cast<FftSpec*>(uintptr_t(0x40));
    FftSpec* spec = sentinel;
    EXPECT_EQ(k.init(nullptr, 40, 99, 0, nullptr, nullptr), vyxStsNullPtrErr);
    EXPECT_EQ(k.init(&spec, -1, 99, 0, nullptr, nullptr), vyxStsFftOrderErr);
    EXPECT_EQ(k.init(&spec, FftMaxOrder(kind) + 1, 1, 0, mem.data(), nullptr), vyxStsFftOrderErr);
    EXPECT_EQ(k.init(&spec, 8, 99, 0, nullptr, nullptr), vyxStsNullPtrErr);
    EXPECT_EQ(spec, sentinel);
    EXPECT_TRUE(mem.GuardsIntact());
    for (size_t i = 0; i < mem.size(); ++i)
      ASSERT_EQ(mem[i], Guarded<uint8_t>::kPattern) << KindName(kind) << " byte " << i;
  }
})

// A refused flag leaves a zeroed header with the order and hint and kind 0: every later use of
// the record is refused.
TORVEL_PATH_TEST(FftRecord, RefusedFlagLeavesARecordEveryOperationRefuses, {
  const FftApi api = TORVEL_FFT_API(P, kLevel);
  for (FftKind kind : kFftKinds)
    for (int order : {2, 9}) {
      const FftKindApi& k = api.Of(kind);
      Guarded<uint8_t> mem(4096, 8);
      FftSpec* spec = nullptr;
      EXPECT_EQ(k.init(&spec, order, 3, 77, mem.data(), nullptr), vyxStsFftFlagErr);
      EXPECT_EQ(spec, nullptr) << "*ppSpec written on failure";
      const FftSpec* s = reinterpret_cast<const FftSpec*>(mem.data() + 24);
      EXPECT_EQ(s->contextId, 0);
      EXPECT_EQ(s->order, order);
      EXPECT_EQ(s->hint, 77);
      EXPECT_EQ(s->fwdNorm | s->invNorm | s->workBytes, 0);
      EXPECT_TRUE(mem.GuardsIntact());
      int size = -5;
      EXPECT_EQ(k.getBufSize(s, &size), vyxStsContextMatchErr);
      EXPECT_EQ(size, -5);
      EXPECT_EQ(k.free(const_cast<FftSpec*>(s)), vyxStsContextMatchErr);
      std::vector<double> data(size_t(1) << order, 1.0), out(data.size(), 7.0);
      for (FftOp op : kFftOps)
        if (KindOf(op) == kind) {
          EXPECT_EQ(api.Run(op, data.data(), out.data(), s, nullptr), vyxStsContextMatchErr);
        }
      for (double v : out) ASSERT_EQ(v, 7.0);
    }
})

// Above order 10 the init buffer holds the sine table. Without one Init fails after writing the
// header; the kind is cleared again, so the half-built record is refused instead of run without
// its tables.
TORVEL_PATH_TEST(FftRecord, MissingInitBufferAboveOrder10LeavesARefusedRecord, {
  const FftApi api = TORVEL_FFT_API(P, kLevel);
  for (FftKind kind : kFftKinds) {
    const FftKindApi& k = api.Of(kind);
    const FftSizes sizes = ReportedSizes(k, 11, FftNormFwd);
    EXPECT_GT(sizes.init, 0);
    Guarded<uint8_t> mem(size_t(sizes.spec));
    FftSpec* spec = nullptr;
    EXPECT_EQ(k.init(&spec, 11, FftNormFwd, 0, mem.data(), nullptr), vyxStsNullPtrErr);
    EXPECT_EQ(spec, nullptr);
    const FftSpec* s = reinterpret_cast<const FftSpec*>(mem.data());
    EXPECT_EQ(s->contextId, 0) << KindName(kind);
    EXPECT_EQ(s->bitRevTab, nullptr) << "no table is built";
    int size = -5;
    EXPECT_EQ(k.getBufSize(s, &size), vyxStsContextMatchErr);
    std::vector<double> data(size_t(1) << 11, 1.0), out(data.size(), 7.0);
    for (FftOp op : kFftOps)
      if (KindOf(op) == kind) {
        EXPECT_EQ(api.Run(op, data.data(), out.data(), s, nullptr), vyxStsContextMatchErr);
      }
    for (double v : out) ASSERT_EQ(v, 7.0);

    // Order 10 needs none: the fixed sine table serves.
    const FftSizes sizes10 = ReportedSizes(k, 10, FftNormFwd);
    EXPECT_EQ(sizes10.init, 0);
    Guarded<uint8_t> mem10(size_t(sizes10.spec));
    EXPECT_EQ(k.init(&spec, 10, FftNormFwd, 0, mem10.data(), nullptr), vyxStsNoErr);
    EXPECT_EQ(spec->contextId, kind);
    EXPECT_EQ(k.free(spec), vyxStsNoErr);
  }
})

TORVEL_PATH_TEST(FftRecord, FreeAndGetBufSizeCheckPointerThenKind, {
  const FftApi api = TORVEL_FFT_API(P, kLevel);
  for (FftKind kind : kFftKinds) {
    const FftKindApi& k = api.Of(kind);
    const FftRecord rec(k, 7, FftNormNone);
    ASSERT_EQ(rec.status, vyxStsNoErr);
    int size = -5;
    EXPECT_EQ(k.getBufSize(nullptr, &size), vyxStsNullPtrErr);
    EXPECT_EQ(k.getBufSize(rec.spec, nullptr), vyxStsNullPtrErr);
    EXPECT_EQ(k.free(nullptr), vyxStsNullPtrErr);
    // A record of another kind: 32-bit against 64-bit and complex against real alike.
    for (FftKind other : kFftKinds) {
      if (other == kind) continue;
      EXPECT_EQ(api.Of(other).getBufSize(rec.spec, &size), vyxStsContextMatchErr);
      EXPECT_EQ(api.Of(other).free(rec.spec), vyxStsContextMatchErr);
    }
    EXPECT_EQ(size, -5);
    EXPECT_EQ(rec.spec->contextId, kind);
  }
})

// Free of a record in caller memory clears its kind and leaves the memory to the caller; a
// second Free, and any use, is refused.
TORVEL_PATH_TEST(FftRecord, FreeOfARecordInCallerMemory, {
  const FftApi api = TORVEL_FFT_API(P, kLevel);
  for (FftKind kind : kFftKinds) {
    const FftKindApi& k = api.Of(kind);
    const FftSizes sizes = ReportedSizes(k, 9, FftNormInv);
    Guarded<uint8_t> mem(size_t(sizes.spec), 5);
    FftSpec* spec = nullptr;
    ASSERT_EQ(k.init(&spec, 9, FftNormInv, 0, mem.data(), nullptr), vyxStsNoErr);
    const std::vector<uint8_t> before(mem.data(), mem.data() + mem.size());
    EXPECT_EQ(k.free(spec), vyxStsNoErr);
    EXPECT_EQ(spec->contextId, 0);
    // Only the kind changed.
    const size_t at = size_t(reinterpret_cast<uint8_t*>(spec) - mem.data());
    for (size_t i = 0; i < mem.size(); ++i)
      if (i < at || i >= at + sizeof(int32_t)) {
        ASSERT_EQ(mem[i], before[i]) << "byte " << i;
      }
    EXPECT_TRUE(mem.GuardsIntact());
    EXPECT_EQ(k.free(spec), vyxStsContextMatchErr);
    int size = -5;
    EXPECT_EQ(k.getBufSize(spec, &size), vyxStsContextMatchErr);
  }
})

// ---- InitAlloc ---------------------------------------------------------------------------------

// The library's blocks in use: a leak shows as one more after the call than before it.
long BlocksInUse() { return test_hooks::LiveBlocks(); }

TORVEL_PATH_TEST(FftInitAlloc, BuildsTheRecordInABlockOfItsOwn, {
  const FftApi api = TORVEL_FFT_API(P, kLevel);
  const PathBuilders b = TORVEL_PATH_BUILDERS(P);
  for (FftKind kind : kFftKinds)
    for (int order : {0, 6, 10, 11, 12}) {
      const FftKindApi& k = api.Of(kind);
      const FftSizes sizes = ReportedSizes(k, order, FftNormSqrt);
      test_hooks::Reset();
      FftSpec* spec = nullptr;
      ASSERT_EQ(k.initAlloc(&spec, order, FftNormSqrt, 3), vyxStsNoErr);
      EXPECT_EQ(test_hooks::AllocationCount(), order > 10 ? 2 : 1)
          << "the record block, and the init buffer above order 10";
      test_hooks::Reset();
      // The allocator's blocks are 32-byte aligned: the record starts its block.
      EXPECT_EQ(reinterpret_cast<uintptr_t>(spec) % 32, 0u);
      EXPECT_EQ(spec->hint, 3);
      ExpectRecordLayout(api, b, spec, reinterpret_cast<uint8_t*>(spec), sizes, kind, order,
                         FftNormSqrt, 1);
      EXPECT_EQ(k.free(spec), vyxStsNoErr);
    }
})

TORVEL_PATH_TEST(FftInitAlloc, ChecksComeInOrder, {
  const FftApi api = TORVEL_FFT_API(P, kLevel);
  for (FftKind kind : kFftKinds) {
    const FftKindApi& k = api.Of(kind);
    FftSpec* spec = nullptr;
    test_hooks::Reset();
    EXPECT_EQ(k.initAlloc(nullptr, 40, 3, 0), vyxStsNullPtrErr);
    EXPECT_EQ(k.initAlloc(&spec, 31, 3, 0), vyxStsFftOrderErr);
    EXPECT_EQ(k.initAlloc(&spec, 29, 3, 0), vyxStsFftFlagErr);
    EXPECT_EQ(k.initAlloc(&spec, FftMaxOrder(kind) + 1, 1, 0), vyxStsFftOrderErr);
    EXPECT_EQ(spec, nullptr);
    EXPECT_EQ(test_hooks::AllocationCount(), 0) << "refused before allocating";
  }
})

// Either allocation failing gives vyxStsMemAllocErr, and nothing stays allocated.
TORVEL_PATH_TEST(FftInitAlloc, AllocationFailuresLeaveNothingAllocated, {
  const FftApi api = TORVEL_FFT_API(P, kLevel);
  for (FftKind kind : kFftKinds)
    for (int failing : {1, 2}) {
      const FftKindApi& k = api.Of(kind);
      const int order = 12;  // record and init buffer both beyond the allocator's small caches
      // One build first, so that the allocator's own bookkeeping is in place before measuring.
      FftSpec* spec = nullptr;
      ASSERT_EQ(k.initAlloc(&spec, order, FftNormFwd, 0), vyxStsNoErr);
      ASSERT_EQ(k.free(spec), vyxStsNoErr);
      spec = nullptr;
      const long before = BlocksInUse();
      test_hooks::Reset();
      test_hooks::FailAllocation(failing);
      const StatusCode st = k.initAlloc(&spec, order, FftNormFwd, 0);
      const int calls = test_hooks::AllocationCount();
      test_hooks::Reset();
      const long after = BlocksInUse();
      EXPECT_EQ(st, vyxStsMemAllocErr) << KindName(kind) << " allocation " << failing;
      EXPECT_EQ(spec, nullptr);
      EXPECT_EQ(calls, failing) << "stops at the failing allocation";
      EXPECT_EQ(after, before) << KindName(kind) << " allocation " << failing << " leaked";
    }
})

}  // namespace
}  // namespace torvel::test
