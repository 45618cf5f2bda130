// The two-region driver of the threaded transform band, complex float and complex double,
// forward and inverse: the sub-spectra of the eight-way split by the core kernel (scaled there
// when the record scales this direction), then the last radix-8 pass, each phase one fork-join
// region of at most two threads or, when the record does not allow threads, the calling thread.
//
// Every thread computes exactly what the calling thread would on its share (whole groups of
// subsequences, then whole groups of columns), so the result does not depend on the team the
// runtime gives: two threads, one (a call nested in the caller's own parallel region), or none
// forked at all.
#include "path/path.h"
#include "path/signal/arith.h"
#include "path/simd/address.h"
#include "path/simd/team.h"
#include "path/transform/threaded/threaded.h"

// Only the SSSE3 and SSE4.1 paths of the threaded library have the band.
#if TORVEL_THREADED && TORVEL_PATH_LEVEL >= 2

namespace torvel::TORVEL_PATH {
namespace {

// What differs between the two element types.
template <typename C>
struct Band;
template <>
struct Band<complex32f> {
  using R = float;
  static constexpr int64_t kGroup = 4;  // subsequences per core call, columns per last-pass step
  static R Factor(const FftSpec* spec) { return spec->normFactor.f32; }
  template <bool kInv>
  static void Core(const complex32f* src, complex32f* dst, int64_t len, const FftSpec* spec,
                   complex32f* scratch) {
    (kInv ? vyxs_cFftInv_CoreMT_32fc : vyxs_cFftFwd_CoreMT_32fc)(
        src, dst, int(len), static_cast<const float*>(spec->stageTwd), spec->bitRevTab, scratch);
  }
  template <bool kInv>
  static void Last(const complex32f* src, complex32f* dst, int64_t len, int64_t count,
                   const float* twd) {
    (kInv ? vyxs_cFftInv_Fact8_Last_32fc : vyxs_cFftFwd_Fact8_Last_32fc)(src, dst, int(len),
                                                                         int(count), twd);
  }
  static void Scale(float factor, float* data, int64_t count) {
    ownsMulC_32f_I(factor, data, int(count));
  }
};
template <>
struct Band<complex64f> {
  using R = double;
  static constexpr int64_t kGroup = 2;
  static R Factor(const FftSpec* spec) { return spec->normFactor.f64; }
  template <bool kInv>
  static void Core(const complex64f* src, complex64f* dst, int64_t len, const FftSpec* spec,
                   complex64f* scratch) {
    (kInv ? vyxs_cFftInv_CoreMT_64fc : vyxs_cFftFwd_CoreMT_64fc)(
        src, dst, int(len), static_cast<const double*>(spec->stageTwd), spec->bitRevTab, scratch);
  }
  template <bool kInv>
  static void Last(const complex64f* src, complex64f* dst, int64_t len, int64_t count,
                   const double* twd) {
    (kInv ? vyxs_cFftInv_Fact8_Last_64fc : vyxs_cFftFwd_Fact8_Last_64fc)(src, dst, int(len),
                                                                         int(count), twd);
  }
  static void Scale(double factor, double* data, int64_t count) {
    ownsMulC_64f_I(factor, data, int(count));
  }
};

// One fork-join region of at most `team` threads over `total` items: the master takes
// n = min(limit, the team the runtime gave), shares of total / n items rounded down to a
// multiple of `unit` and the remainder for the last of the n, and publishes them before the
// barrier; thread t < n then runs share(first, count) on its own items, the others nothing.
template <typename Share>
void ForkShares(int team, int limit, int64_t total, int64_t unit, const Share& share) {
  TeamShares shares{};
  RunTeam(
      team, [&](int got) { shares = ShareOut(total, limit < got ? limit : got, unit); },
      [&](int t, int) {
        if (const int64_t count = shares.Count(t); count > 0) share(shares.First(t), count);
      });
}

template <bool kInv, typename C>
void RunBand(const FftSpec* spec, const C* src, C* dst, int order, uint8_t* work) {
  using B = Band<C>;
  using R = typename B::R;
  constexpr int64_t kGroups = 8 / B::kGroup;
  const int64_t b = (int64_t(1) << order) / 8;
  // The sub-spectra go straight to the destination when it can hold them, and the last pass then
  // runs in place there; else to the caller's buffer.
  C* const buf = reinterpret_cast<C*>(work);
  C* const rows = (dst != src && IsAligned(dst)) ? dst : buf;
  const bool scale = (kInv ? spec->invNorm : spec->fwdNorm) != 0;
  const R factor = B::Factor(spec);
  const R* const lastTwd = static_cast<const R*>(spec->auxTwd);

  // Groups of G subsequences: group g is x[8m + G*g + j], j < G, into rows G*g .. G*g + G - 1.
  const auto subSpectra = [&](int64_t first, int64_t count) {
    for (int64_t g = first; g < first + count; ++g) {
      C* const slice = rows + B::kGroup * b * g;
      B::template Core<kInv>(src + B::kGroup * g, slice, b, spec, buf);
      if (scale) B::Scale(factor, &slice->re, 2 * B::kGroup * b);
    }
  };
  // Columns c0 .. c0 + count - 1 of the eight rows; seven twiddles per column.
  const auto columns = [&](int64_t c0, int64_t count) {
    B::template Last<kInv>(rows + c0, dst + c0, b, count, lastTwd + 14 * c0);
  };

  if (spec->mtThreads > 1) {
    // One read of the thread count serves both regions.
    const int threads = ReadThreadCount();
    const int team = threads < 2 ? threads : 2;
    ForkShares(team, spec->mtThreads, kGroups, 1, subSpectra);
    // Shares of whole groups of four columns, so that no thread splits a vector.
    ForkShares(team, spec->mtThreads, b, 4, columns);
    return;
  }
  subSpectra(0, kGroups);
  columns(0, b);
}

}  // namespace

void vyxs_cFftFwd_MT_32fc(const FftSpec* spec, const complex32f* src, complex32f* dst, int order,
                          uint8_t* work) {
  RunBand<false>(spec, src, dst, order, work);
}
void vyxs_cFftInv_MT_32fc(const FftSpec* spec, const complex32f* src, complex32f* dst, int order,
                          uint8_t* work) {
  RunBand<true>(spec, src, dst, order, work);
}
void vyxs_cFftFwd_MT_64fc(const FftSpec* spec, const complex64f* src, complex64f* dst, int order,
                          uint8_t* work) {
  RunBand<false>(spec, src, dst, order, work);
}
void vyxs_cFftInv_MT_64fc(const FftSpec* spec, const complex64f* src, complex64f* dst, int order,
                          uint8_t* work) {
  RunBand<true>(spec, src, dst, order, work);
}

}  // namespace torvel::TORVEL_PATH

#endif  // TORVEL_THREADED && TORVEL_PATH_LEVEL >= 2
