// The large band through the transform records and operations of the three kinds: the records'
// sizes and tables (the large builder's, then the recombination tables of the real kinds), and
// every transform at the band's lowest order against the long-double reference, in place and out
// of place, with the caller's work buffer and without, unscaled and scaled.
#include <cmath>
#include <cstring>
#include <vector>

#include "support/fft_layouts.h"
#include "support/fft_reference.h"
#include "support/paths.h"
#include "transform/fft_test_api.h"
#include "transform/large_model.h"
#define TORVEL_PATH_DECLS "path/transform/large/large.h"
#include "support/path_decls.h"
#define TORVEL_PATH_DECLS "path/transform/tables/fft_tables.h"
#include "support/path_decls.h"

namespace torvel::test {
namespace {

// The first order of the large band of a kind here (the real kinds: the real order).
int LowestLargeOrder(const FftApi& api, FftKind kind) {
  int order = 0;
  while (api.Band(kind, order) != FftBand::kLarge) ++order;
  return order;
}

// A record Init built holds, from its header's end, exactly what the large builder lays there
// for the complex order (from the sine table of the record's own order), then (real kinds) the
// recombination tables; its work buffer is the builder's; GetSize and GetBufSize agree.
template <typename C>
void CheckRecord(const FftApi& api, const LargePathFns<C>& fns, FftKind kind) {
  const int order = LowestLargeOrder(api, kind);
  const int k = IsRealKind(kind) ? order - 1 : order;
  SCOPED_TRACE(::testing::Message() << KindName(kind) << " order " << order);
  const FftRecord rec(api.Of(kind), order, FftNormInv, 8, 3);
  ASSERT_EQ(rec.status, vyxStsNoErr);
  EXPECT_TRUE(rec.GuardsIntact()) << "wrote outside the reported sizes";
  LargeRecord<C> direct(fns, k, IsRealKind(kind));
  const uint8_t* headerEnd = reinterpret_cast<const uint8_t*>(rec.spec) + kFftSpecHeaderBytes;
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(rec.spec->bitRevTab), headerEnd);
  auto offset = [&](const void* p, const FftSpec* s) {
    return static_cast<const uint8_t*>(p) - reinterpret_cast<const uint8_t*>(s);
  };
  EXPECT_EQ(offset(rec.spec->stageTwd, rec.spec), offset(direct.spec->stageTwd, direct.spec));
  for (int d = 0; d < 3; ++d) {
    if (direct.spec->blockTwd[d] == nullptr) {
      EXPECT_EQ(rec.spec->blockTwd[d], nullptr);
      continue;
    }
    EXPECT_EQ(offset(rec.spec->blockTwd[d], rec.spec),
              offset(direct.spec->blockTwd[d], direct.spec));
  }
  // The bit-reversal table, the stage table and the written block twiddles (the unwritten tail
  // of each reserve is the caller's memory as it was).
  const std::vector<int> levels = ListedLevels(api.level, kIsDouble<C>, k);
  std::vector<std::pair<size_t, size_t>> written = {
      {0, size_t(static_cast<const uint8_t*>(direct.spec->stageTwd) - direct.tables) +
              (sizeof(C) << (levels.back() -
                             ListedLargeLevel(api.level, kIsDouble<C>, levels.back()).rowBits))}};
  for (size_t d = 0; d < levels.size(); ++d) {
    const int m = levels[d];
    const int64_t u = int64_t(1) << (m - ListedLargeLevel(api.level, kIsDouble<C>, m).rowBits);
    const size_t start =
        size_t(static_cast<const uint8_t*>(direct.spec->blockTwd[d]) - direct.tables);
    written.push_back({start, start + sizeof(C) * size_t((int64_t(1) << (m - 1)) - u)});
  }
  for (const auto& [from, to] : written)
    EXPECT_EQ(std::memcmp(headerEnd + from, direct.tables + from, to - from), 0)
        << "bytes " << from << " to " << to << " past the header";
  EXPECT_EQ(rec.spec->workBytes, direct.spec->workBytes);
  if (IsRealKind(kind)) {
    EXPECT_EQ(offset(rec.spec->realRecTab, rec.spec), offset(direct.end, direct.spec));
  }
  int bufSize = -1;
  EXPECT_EQ(api.Of(kind).getBufSize(rec.spec, &bufSize), vyxStsNoErr);
  EXPECT_EQ(bufSize, rec.spec->workBytes + 32);
  EXPECT_EQ(bufSize, rec.sizes.work);
}

TORVEL_PATH_TEST(LargeBand, RecordsHoldTheLargeTables, {
  const FftApi api = TORVEL_FFT_API(P, kLevel);
  CheckRecord(api, TORVEL_LARGE_32FC(P, kLevel), FftKindComplex32f);
  CheckRecord(api, TORVEL_LARGE_32FC(P, kLevel), FftKindReal32f);
  CheckRecord(api, TORVEL_LARGE_64FC(P, kLevel), FftKindReal64f);
})

// ---- Transforms ----------------------------------------------------------------------------

// N real values as complex values with zero imaginary parts.
template <typename T>
std::vector<ComplexL> RealAsComplex(const std::vector<uint8_t>& out, int64_t n) {
  std::vector<ComplexL> c(static_cast<size_t>(n));
  const T* r = reinterpret_cast<const T*>(out.data());
  for (int64_t i = 0; i < n; ++i) c[size_t(i)] = {r[i], 0};
  return c;
}

// The full spectrum an op's output stands for, or the real signal of an inverse real op.
std::vector<ComplexL> SpectrumOf(FftOp op, int order, const std::vector<uint8_t>& out) {
  const int64_t n = int64_t(1) << order;
  switch (op) {
    case FftOp::kFwdPerm32:
      return UnpackPerm<ComplexL>(reinterpret_cast<const float*>(out.data()), n);
    case FftOp::kFwdPack32:
      return UnpackPack<ComplexL>(reinterpret_cast<const float*>(out.data()), n);
    case FftOp::kFwdPerm64:
      return UnpackPerm<ComplexL>(reinterpret_cast<const double*>(out.data()), n);
    case FftOp::kInvPerm32:
    case FftOp::kInvPack32:
      return RealAsComplex<float>(out, n);
    case FftOp::kInvPerm64:
      return RealAsComplex<double>(out, n);
    default:
      return ToLong(reinterpret_cast<const complex32f*>(out.data()), size_t(n));
  }
}

// The exact result of an op on its input: the long-double transform of the complex input, of the
// real input, or of the full spectrum an inverse real op's input stands for.
std::vector<ComplexL> ReferenceOf(FftOp op, int order, const std::vector<uint8_t>& in) {
  const int sign = IsInverse(op) ? kInverse : kForward;
  if (op == FftOp::kFwdC || op == FftOp::kInvC)
    return ReferenceFft(SpectrumOf(op, order, in), sign);
  if (!IsInverse(op)) {
    const FftOp asReal = KindOf(op) == FftKindReal64f ? FftOp::kInvPerm64 : FftOp::kInvPerm32;
    return ReferenceFft(SpectrumOf(asReal, order, in), kForward);
  }
  const FftOp asSpectrum = op == FftOp::kInvPerm64   ? FftOp::kFwdPerm64
                           : op == FftOp::kInvPack32 ? FftOp::kFwdPack32
                                                     : FftOp::kFwdPerm32;
  std::vector<ComplexL> x = ReferenceFft(SpectrumOf(asSpectrum, order, in), kInverse);
  for (ComplexL& v : x) v.im = 0;
  return x;
}

// Each op of the kind at the lowest large order: unscaled (a record scaling the other
// direction) against the reference; scaled by 1/sqrt(N) against the reference times the factor;
// in place, and with a buffer of its own, bit for bit the same.
void CheckOps(const FftApi& api, FftKind kind) {
  const int order = LowestLargeOrder(api, kind);
  for (FftOp op : kFftOps) {
    if (KindOf(op) != kind) continue;
    SCOPED_TRACE(::testing::Message() << OpName(op) << " order " << order);
    const std::vector<uint8_t> in = RandomInput(op, order, uint64_t(order) * 7 + int(op));
    const FftRecord other(api.Of(kind), order, IsInverse(op) ? FftNormFwd : FftNormInv);
    ASSERT_EQ(other.status, vyxStsNoErr);
    const std::vector<uint8_t> out = RunOpBytes(api, op, other.spec, order, in);
    const std::vector<ComplexL> ref = ReferenceOf(op, order, in);
    const int64_t n = int64_t(1) << order;
    const FftError e = CompareSpectra(ref, SpectrumOf(op, order, out));
    EXPECT_TRUE(kind == FftKindReal64f ? WithinFftBound<double>(e, n)
                                       : WithinFftBound<float>(e, n));
    EXPECT_EQ(RunOpBytes(api, op, other.spec, order, in, {.inPlace = true, .srcOffset = 8}), out)
        << "in place";
    // Data aligned to its element only (4 bytes for floats, 8 for doubles), off 16 bytes.
    const size_t off = kind == FftKindReal64f ? 8 : 4;
    EXPECT_EQ(RunOpBytes(api, op, other.spec, order, in,
                         {.srcOffset = off, .dstOffset = 3 * off, .ownWork = true}),
              out)
        << "own work buffer, data off a 16-byte boundary";

    const FftRecord sqrt(api.Of(kind), order, FftNormSqrt);
    ASSERT_EQ(sqrt.status, vyxStsNoErr);
    const long double factor =
        kind == FftKindReal64f ? sqrt.spec->normFactor.f64 : sqrt.spec->normFactor.f32;
    std::vector<ComplexL> scaledRef = ref;
    for (ComplexL& v : scaledRef) v = {v.re * factor, v.im * factor};
    const FftError s =
        CompareSpectra(scaledRef, SpectrumOf(op, order, RunOpBytes(api, op, sqrt.spec, order, in)));
    EXPECT_TRUE(kind == FftKindReal64f ? WithinFftBound<double>(s, n, 1)
                                       : WithinFftBound<float>(s, n, 1))
        << "scaled by 1/sqrt(N)";
  }
}

TORVEL_PATH_TEST(LargeBand, SlowTransformsAtTheLowestOrder, {
  const FftApi api = TORVEL_FFT_API(P, kLevel);
  for (FftKind kind : kFftKinds) CheckOps(api, kind);
})

}  // namespace
}  // namespace torvel::test
