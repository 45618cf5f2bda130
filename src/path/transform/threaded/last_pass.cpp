// Last pass of the threaded transform band: the eight rows of sub-spectra joined column by column
// with one twiddled radix-8 butterfly into the interleaved result, complex float and complex
// double, forward and inverse.
//
// The rows are in the grouped split layout and the last-pass twiddle table holds, per group of G
// columns, the seven twiddles' real and imaginary vectors in the order they are used, so the
// butterflies run lane by lane, G columns per step, and only the stores interleave. The
// butterfly is the radix-4 kernels' twiddled radix-8 one (the rotation constant one ulp off
// included); its inputs come in row order, as the rows hold the subsequences in natural order.
#include "path/path.h"
#include "path/simd/address.h"
#include "path/simd/load_store.h"
#include "path/transform/radix4/radix4_inl.h"
#include "path/transform/threaded/threaded.h"

// The SSE3 path has no threaded band.
#if TORVEL_PATH_LEVEL >= 2

namespace torvel::TORVEL_PATH {
namespace {

template <bool kInv, typename T, typename Sink>
void JoinColumns(const T* src, Sink out, int64_t len, int64_t count, const T* twd) {
  const Vec<T>* w = reinterpret_cast<const Vec<T>*>(twd);
  for (int64_t c = 0; c < count; c += radix4::kBlock<T>, w += 14) {
    radix4::Split<T> t[8], y[8];
#pragma GCC unroll 8
    for (int r = 0; r < 8; ++r) t[r] = radix4::LoadBlock(src, r * len + c);
    radix4::TwiddleButterflies<kInv, 8, T>(t, w, y);
#pragma GCC unroll 8
    for (int q = 0; q < 8; ++q) out.Put(q * len + c, y[q]);
  }
}

// One test of the destination's alignment per call; the stores differ, the values do not.
template <bool kInv, typename C, typename T>
void LastPass(const C* src, C* dst, int64_t len, int64_t count, const T* twd) {
  if (IsAligned(dst))
    JoinColumns<kInv>(&src->re, radix4::InterleavedSink<T, true>{&dst->re}, len, count, twd);
  else
    JoinColumns<kInv>(&src->re, radix4::InterleavedSink<T, false>{&dst->re}, len, count, twd);
}

}  // namespace

void vyxs_cFftFwd_Fact8_Last_32fc(const complex32f* src, complex32f* dst, int len, int count,
                                  const float* twd) {
  LastPass<false>(src, dst, len, count, twd);
}
void vyxs_cFftInv_Fact8_Last_32fc(const complex32f* src, complex32f* dst, int len, int count,
                                  const float* twd) {
  LastPass<true>(src, dst, len, count, twd);
}
void vyxs_cFftFwd_Fact8_Last_64fc(const complex64f* src, complex64f* dst, int len, int count,
                                  const double* twd) {
  LastPass<false>(src, dst, len, count, twd);
}
void vyxs_cFftInv_Fact8_Last_64fc(const complex64f* src, complex64f* dst, int len, int count,
                                  const double* twd) {
  LastPass<true>(src, dst, len, count, twd);
}

}  // namespace torvel::TORVEL_PATH

#endif  // TORVEL_PATH_LEVEL >= 2
