// Straight-line complex double transforms of 1 to 32 points and their per-order tables: one
// complex value per vector, every output scaled as the very last operation.
//
// The same source and the same operations on every path. The 32-point kernels carry the order of
// sums and the product forms that the real transforms of 64 points rely on; the shorter ones
// compute the same transforms with radix-4 and form-B steps.
#include <array>

#include "path/path.h"
#include "path/transform/kernels/small_complex.h"
#include "path/transform/kernels/small_fft_inl.h"

namespace torvel::TORVEL_PATH {
namespace {

using namespace small_fft;
using V = __m128d;

// c and s of W_n^m (or its conjugate), each repeated over the value's two lanes.
struct Twiddle {
  alignas(16) double c[2];
  alignas(16) double s[2];
};
template <bool kInv, int kN>
constexpr auto MakeTwiddles() {
  std::array<Twiddle, kN> t{};
  for (int m = 0; m < kN; ++m) {
    const double c = TwiddleCos<double, kInv>(kN, m), s = TwiddleSin<double, kInv>(kN, m);
    t[m] = {{c, c}, {s, s}};
  }
  return t;
}
template <bool kInv, int kN>
constexpr auto kTwiddles = MakeTwiddles<kInv, kN>();

template <bool kInv, int kN>
TORVEL_SMALL_FFT_INLINE V MulW(V x, int m) {
  const Twiddle& w = kTwiddles<kInv, kN>[m];
  return MulTwiddle(x, _mm_load_pd(w.c), _mm_load_pd(w.s));
}

template <bool kScaled>
TORVEL_SMALL_FFT_INLINE V Scaled(V y, V scale) {
  return kScaled ? _mm_mul_pd(y, scale) : y;
}

// Loads all n inputs before anything is stored, so src may equal dst.
template <bool kAligned, int kN>
TORVEL_SMALL_FFT_INLINE void LoadAll(const complex64f* src, V* z) {
#pragma GCC unroll 32
  for (int j = 0; j < kN; ++j) z[j] = Load<kAligned>(src + j);
}

// Stores y[k] at k (forward) or at (n - k) mod n (an inverse computed as the forward one).
template <bool kAligned, bool kReversed, bool kScaled, int kN>
TORVEL_SMALL_FFT_INLINE void StoreAll(complex64f* dst, const V* y, V scale) {
#pragma GCC unroll 32
  for (int k = 0; k < kN; ++k)
    Store<kAligned>(dst + (kReversed ? (kN - k) % kN : k), Scaled<kScaled>(y[k], scale));
}

template <bool kScaled>
TORVEL_SMALL_FFT_INLINE void Fft1(const complex64f* src, complex64f* dst, double scale) {
  if constexpr (kScaled)
    Store<false>(dst, _mm_mul_pd(Load<false>(src), _mm_set1_pd(scale)));
  else  // a copy, bit for bit
    Move<sizeof(complex64f)>(dst, src);
}

template <bool kScaled>
TORVEL_SMALL_FFT_INLINE void Fft2(const complex64f* src, complex64f* dst, double scale) {
  const V z0 = Load<false>(src), z1 = Load<false>(src + 1), sc = _mm_set1_pd(scale);
  Store<false>(dst, Scaled<kScaled>(_mm_add_pd(z0, z1), sc));
  Store<false>(dst + 1, Scaled<kScaled>(_mm_sub_pd(z0, z1), sc));
}

template <bool kInv, bool kScaled, bool kAligned>
TORVEL_SMALL_FFT_INLINE void Fft4(const complex64f* src, complex64f* dst, double scale) {
  V z[4], y[4];
  LoadAll<kAligned, 4>(src, z);
  B4<kInv>(z[0], z[1], z[2], z[3], y);
  StoreAll<kAligned, false, kScaled, 4>(dst, y, _mm_set1_pd(scale));
}

// 8 points: form B of the inputs; the inverse is the forward with output k stored at
// (8 - k) mod 8.
template <bool kInv, bool kScaled, bool kAligned>
TORVEL_SMALL_FFT_INLINE void Fft8(const complex64f* src, complex64f* dst, double scale) {
  V z[8], y[8];
  LoadAll<kAligned, 8>(src, z);
  FormB<false>(z, y, _mm_set1_pd(Constants<double>::kC));
  StoreAll<kAligned, kInv, kScaled, 8>(dst, y, _mm_set1_pd(scale));
}

// 16 points: radix 2 first; form B of the eight sums gives the even outputs, form B of the eight
// differences times W16^n the odd ones (W16^4 = -i exactly, the others generic products with
// cos(pi/8), sin(pi/8) and C). The inverse is the forward with output k stored at
// (16 - k) mod 16.
template <bool kInv, bool kScaled, bool kAligned>
TORVEL_SMALL_FFT_INLINE void Fft16(const complex64f* src, complex64f* dst, double scale) {
  V s[8], d[8], even[8], odd[8];
#pragma GCC unroll 8
  for (int n = 0; n < 8; ++n) {
    const V lo = Load<kAligned>(src + n), hi = Load<kAligned>(src + n + 8);
    s[n] = _mm_add_pd(lo, hi);
    const V diff = _mm_sub_pd(lo, hi);
    d[n] = n == 0 ? diff : n == 4 ? MulJ<false>(diff) : MulW<false, 16>(diff, n);
  }
  const V c = _mm_set1_pd(Constants<double>::kC), sc = _mm_set1_pd(scale);
  // All inputs are read: outputs go out as soon as they are formed.
  const auto store = [dst, sc](int k, V y) {
    Store<kAligned>(dst + (kInv ? (16 - k) % 16 : k), Scaled<kScaled>(y, sc));
  };
  FormB<false>(s, even, c);
#pragma GCC unroll 8
  for (int k = 0; k < 8; ++k) store(2 * k, even[k]);
  FormB<false>(d, odd, c);
#pragma GCC unroll 8
  for (int k = 0; k < 8; ++k) store(2 * k + 1, odd[k]);
}

// 32 points (4 x 8, decimation in frequency): B4 over the columns z_r, z_(r+8), z_(r+16),
// z_(r+24); A_r(k1) times W32^(r*k1) (unchanged for r = 0 or k1 = 0, exactly J for r = 4,
// k1 = 2, generic products otherwise); form B over r for each k1 gives Z_(k1 + 4*k2).
template <bool kInv, bool kScaled, bool kAligned>
TORVEL_SMALL_FFT_INLINE void Fft32(const complex64f* src, complex64f* dst, double scale) {
  // Each column is loaded where its butterfly needs it (all loads still come before the first
  // store) and each output stored as soon as it is formed, which keeps fewer values alive
  // across the two levels.
  V a[8][4];
#pragma GCC unroll 8
  for (int r = 0; r < 8; ++r) {
    B4<kInv>(Load<kAligned>(src + r), Load<kAligned>(src + r + 8), Load<kAligned>(src + r + 16),
             Load<kAligned>(src + r + 24), a[r]);
#pragma GCC unroll 3
    for (int k1 = 1; k1 < 4; ++k1)
      if (r != 0) a[r][k1] = r * k1 == 8 ? MulJ<kInv>(a[r][k1]) : MulW<kInv, 32>(a[r][k1], r * k1);
  }
  const V c = _mm_set1_pd(Constants<double>::kC), sc = _mm_set1_pd(scale);
#pragma GCC unroll 4
  for (int k1 = 0; k1 < 4; ++k1) {
    V t[8], col[8];
#pragma GCC unroll 8
    for (int r = 0; r < 8; ++r) t[r] = a[r][k1];
    FormB<kInv>(t, col, c);
#pragma GCC unroll 8
    for (int k2 = 0; k2 < 8; ++k2) Store<kAligned>(dst + k1 + 4 * k2, Scaled<kScaled>(col[k2], sc));
  }
}

TORVEL_SMALL_FFT_ALIGNED_RUN(Run4, Fft4, complex64f, double)
TORVEL_SMALL_FFT_ALIGNED_RUN(Run8, Fft8, complex64f, double)
TORVEL_SMALL_FFT_ALIGNED_RUN(Run16, Fft16, complex64f, double)
TORVEL_SMALL_FFT_ALIGNED_RUN(Run32, Fft32, complex64f, double)

}  // namespace

// The kernels the macros below define, by name:
// vyxs_cFFT_1_64fc, vyxs_cFFT_1_scale_64fc, vyxs_cFFT_2_64fc, vyxs_cFFT_2_scale_64fc:
TORVEL_SMALL_CFFT_SHORT_KERNELS(complex64f, double, 64fc)
// vyxs_cFFTfwd_4_64fc, vyxs_cFFTfwd_4_scale_64fc, vyxs_cFFTinv_4_64fc, vyxs_cFFTinv_4_scale_64fc:
TORVEL_SMALL_CFFT_KERNELS(4, Run4, complex64f, double, 64fc)
// vyxs_cFFTfwd_8_64fc, vyxs_cFFTfwd_8_scale_64fc, vyxs_cFFTinv_8_64fc, vyxs_cFFTinv_8_scale_64fc:
TORVEL_SMALL_CFFT_KERNELS(8, Run8, complex64f, double, 64fc)
// vyxs_cFFTfwd_16_64fc, vyxs_cFFTfwd_16_scale_64fc, vyxs_cFFTinv_16_64fc,
// vyxs_cFFTinv_16_scale_64fc:
TORVEL_SMALL_CFFT_KERNELS(16, Run16, complex64f, double, 64fc)
// vyxs_cFFTfwd_32_64fc, vyxs_cFFTfwd_32_scale_64fc, vyxs_cFFTinv_32_64fc,
// vyxs_cFFTinv_32_scale_64fc:
TORVEL_SMALL_CFFT_KERNELS(32, Run32, complex64f, double, 64fc)

// tbl_cFFTfwd_small_64fc, tbl_cFFTfwd_small_scale_64fc, tbl_cFFTinv_small_64fc,
// tbl_cFFTinv_small_scale_64fc:
TORVEL_SMALL_FFT_TABLES(c, 64fc)

}  // namespace torvel::TORVEL_PATH
