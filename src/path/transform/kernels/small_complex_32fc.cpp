// Straight-line complex float transforms of 1 to 32 points and their per-order tables: two
// complex values per vector, twiddles in constant vectors laid out lane by lane for the pair.
//
// The same source and the same operations on every path, so these lengths give the same bits on
// every processor. The order of every sum, the form of every product and the place of the
// scaling are fixed: the 16-point kernels scale inside their last butterflies, all others scale
// each output as the very last operation.
#include <array>

#include "path/path.h"
#include "path/transform/kernels/small_complex.h"
#include "path/transform/kernels/small_fft_inl.h"

namespace torvel::TORVEL_PATH {
namespace {

using namespace small_fft;
using V = __m128;

// The lower complex value of `keep` with the upper one of `x`.
TORVEL_SMALL_FFT_INLINE V KeepLower(V keep, V x) {
  return _mm_shuffle_ps(keep, x, _MM_SHUFFLE(3, 2, 1, 0));
}

// Twiddle vectors of a column pair: c and s of W_n^m0 in lanes 0-1 and of W_n^m1 in lanes 2-3.
struct TwiddlePair {
  alignas(16) float c[4];
  alignas(16) float s[4];
};
template <bool kInv>
constexpr TwiddlePair MakePair(int n, int m0, int m1) {
  const float c0 = TwiddleCos<float, kInv>(n, m0), c1 = TwiddleCos<float, kInv>(n, m1);
  const float s0 = TwiddleSin<float, kInv>(n, m0), s1 = TwiddleSin<float, kInv>(n, m1);
  return {{c0, c0, c1, c1}, {s0, s0, s1, s1}};
}
// Row r of an n-point kernel (4 x n/4) holds A_r(0 .. 3) as two pairs; pair h is multiplied by
// W_n^(r*2h) and W_n^(r*(2h + 1)).
template <bool kInv, int kN>
constexpr auto MakeRowTwiddles() {
  std::array<std::array<TwiddlePair, 2>, kN / 4> t{};
  for (int r = 0; r < kN / 4; ++r)
    for (int h = 0; h < 2; ++h) t[r][h] = MakePair<kInv>(kN, r * 2 * h, r * (2 * h + 1));
  return t;
}
template <bool kInv, int kN>
constexpr auto kRowTwiddles = MakeRowTwiddles<kInv, kN>();

TORVEL_SMALL_FFT_INLINE V MulPair(V x, const TwiddlePair& w) {
  return MulTwiddle(x, _mm_load_ps(w.c), _mm_load_ps(w.s));
}

// 1 point: a copy (bit for bit) or both parts times the scale.
template <bool kScaled>
TORVEL_SMALL_FFT_INLINE void Fft1(const complex32f* src, complex32f* dst, float scale) {
  if constexpr (kScaled)
    StoreLow64(dst, _mm_castps_si128(_mm_mul_ps(LoadTwo(&src->re), _mm_set1_ps(scale))));
  else
    Move<sizeof(complex32f)>(dst, src);
}

// 2 points, both directions: z0 + z1 and z0 - z1.
template <bool kScaled>
TORVEL_SMALL_FFT_INLINE void Fft2(const complex32f* src, complex32f* dst, float scale) {
  const V z = Load<false>(src);
  const V hi = _mm_movehl_ps(z, z);
  V y = _mm_movelh_ps(_mm_add_ps(z, hi), _mm_sub_ps(z, hi));
  if constexpr (kScaled) y = _mm_mul_ps(y, _mm_set1_ps(scale));
  Store<false>(dst, y);
}

// 4 points: one B4 with its operands paired as (z0, z1) and (z2, z3).
template <bool kInv, bool kScaled>
TORVEL_SMALL_FFT_INLINE void Fft4(const complex32f* src, complex32f* dst, float scale) {
  const V z01 = Load<false>(src), z23 = Load<false>(src + 2);
  const V st = _mm_add_ps(z01, z23), dd = _mm_sub_ps(z01, z23);  // (s, t), (d, a1 - a3)
  const V sd = _mm_movelh_ps(st, dd), te = MulJUpper<kInv>(_mm_movehl_ps(dd, st));
  V y01 = _mm_add_ps(sd, te), y23 = _mm_sub_ps(sd, te);
  if constexpr (kScaled) {
    y01 = _mm_mul_ps(y01, _mm_set1_ps(scale));
    y23 = _mm_mul_ps(y23, _mm_set1_ps(scale));
  }
  Store<false>(dst, y01);
  Store<false>(dst + 2, y23);
}

// 8 points, radix 2 decimation in frequency with the twiddles after the second level. The
// inverse runs the forward computation and stores output k at (8 - k) mod 8.
template <bool kInv, bool kScaled>
TORVEL_SMALL_FFT_INLINE void Fft8(const complex32f* src, complex32f* dst, float scale) {
  constexpr float kC = Constants<float>::kC;
  const V z01 = Load<false>(src), z23 = Load<false>(src + 2);
  const V z45 = Load<false>(src + 4), z67 = Load<false>(src + 6);
  const V s01 = _mm_add_ps(z01, z45), s23 = _mm_add_ps(z23, z67);
  const V d01 = _mm_sub_ps(z01, z45), d23 = _mm_sub_ps(z23, z67);
  // Even outputs: B4(s0, s1, s2, s3).
  const V st = _mm_add_ps(s01, s23), dd = _mm_sub_ps(s01, s23);
  const V sd = _mm_movelh_ps(st, dd), te = MulJUpper<false>(_mm_movehl_ps(dd, st));
  V e02 = _mm_add_ps(sd, te), e46 = _mm_sub_ps(sd, te);  // (Z0, Z2), (Z4, Z6)
  // Odd outputs: (p, e) and (q, f) from d0..d3, then g = W8*e and h = W8^3*f as one sum and one
  // product per component: g = ((e.re + e.im)*C, (e.im - e.re)*C),
  // h = ((f.re - f.im)*(-C), (f.im + f.re)*(-C)).
  const V jd23 = MulJ<false>(d23);
  const V pe = _mm_add_ps(d01, jd23), qf = _mm_sub_ps(d01, jd23);
  const V ef = _mm_movehl_ps(qf, pe), pq = _mm_movelh_ps(pe, qf);
  const V crossed =
      _mm_xor_ps(SwapReIm(ef), _mm_castsi128_ps(_mm_setr_epi32(0, INT32_MIN, INT32_MIN, 0)));
  const V gh = _mm_mul_ps(_mm_add_ps(ef, crossed), _mm_setr_ps(kC, kC, -kC, -kC));
  V o13 = _mm_add_ps(pq, gh), o57 = _mm_sub_ps(pq, gh);  // (Z1, Z3), (Z5, Z7)
  if constexpr (kScaled) {
    const V sc = _mm_set1_ps(scale);
    e02 = _mm_mul_ps(e02, sc);
    e46 = _mm_mul_ps(e46, sc);
    o13 = _mm_mul_ps(o13, sc);
    o57 = _mm_mul_ps(o57, sc);
  }
  if constexpr (!kInv) {
    Store<false>(dst, _mm_movelh_ps(e02, o13));
    Store<false>(dst + 2, _mm_movehl_ps(o13, e02));
    Store<false>(dst + 4, _mm_movelh_ps(e46, o57));
    Store<false>(dst + 6, _mm_movehl_ps(o57, e46));
  } else {
    Store<false>(dst, _mm_shuffle_ps(e02, o57, _MM_SHUFFLE(3, 2, 1, 0)));      // Z0, Z7
    Store<false>(dst + 2, _mm_shuffle_ps(e46, o57, _MM_SHUFFLE(1, 0, 3, 2)));  // Z6, Z5
    Store<false>(dst + 4, _mm_shuffle_ps(e46, o13, _MM_SHUFFLE(3, 2, 1, 0)));  // Z4, Z3
    Store<false>(dst + 6, _mm_shuffle_ps(e02, o13, _MM_SHUFFLE(1, 0, 3, 2)));  // Z2, Z1
  }
}

// First level of the 16- and 32-point kernels (4 x kN/4, decimation in frequency): B4 over the
// columns z_r, z_(r + kN/4), z_(r + kN/2), z_(r + 3kN/4), two columns per vector, then each
// column's four results regrouped as row[r][h] = (A_r(2h), A_r(2h + 1)) and multiplied by its
// twiddles. A_0 is taken unchanged, A_1(0) is multiplied by 1 + 0i with its neighbour's pair,
// and A_r(0) of every later row is kept unchanged beside its multiplied neighbour.
template <bool kInv, bool kAligned, int kN>
TORVEL_SMALL_FFT_INLINE void FirstLevel(const complex32f* src, V (*row)[2]) {
  constexpr int kRows = kN / 4, kQuarter = kRows / 2;
  // Pair j = (z_2j, z_2j+1); each is loaded where its butterfly needs it (all before any store).
  const auto pair = [src](int j) { return Load<kAligned>(src + 2 * j); };
#pragma GCC unroll 4
  for (int h = 0; h < kQuarter; ++h) {
    V a[4];
    B4<kInv>(pair(h), pair(h + kQuarter), pair(h + 2 * kQuarter), pair(h + 3 * kQuarter), a);
#pragma GCC unroll 2
    for (int k = 0; k < 2; ++k) {
      row[2 * h][k] = _mm_movelh_ps(a[2 * k], a[2 * k + 1]);
      row[2 * h + 1][k] = _mm_movehl_ps(a[2 * k + 1], a[2 * k]);
    }
  }
#pragma GCC unroll 8
  for (int r = 1; r < kRows; ++r) {
    const V first = MulPair(row[r][0], kRowTwiddles<kInv, kN>[r][0]);
    row[r][0] = r == 1 ? first : KeepLower(row[r][0], first);
    row[r][1] = MulPair(row[r][1], kRowTwiddles<kInv, kN>[r][1]);
  }
}

// 16 points (4 x 4): the scale multiplies s, t, d and e of each last-level B4.
template <bool kInv, bool kScaled, bool kAligned>
TORVEL_SMALL_FFT_INLINE void Fft16(const complex32f* src, complex32f* dst, float scale) {
  V row[4][2];
  FirstLevel<kInv, kAligned, 16>(src, row);
  const V sc = _mm_set1_ps(scale);
#pragma GCC unroll 2
  for (int h = 0; h < 2; ++h) {
    V y[4];
    B4<kInv, kScaled>(row[0][h], row[1][h], row[2][h], row[3][h], y, sc);
#pragma GCC unroll 4
    for (int k2 = 0; k2 < 4; ++k2) Store<kAligned>(dst + 2 * h + 4 * k2, y[k2]);
  }
}

// 32 points (4 x 8): form B over the eight rows, every output scaled last.
template <bool kInv, bool kScaled, bool kAligned>
TORVEL_SMALL_FFT_INLINE void Fft32(const complex32f* src, complex32f* dst, float scale) {
  V row[8][2];
  FirstLevel<kInv, kAligned, 32>(src, row);
  const V c = _mm_set1_ps(Constants<float>::kC), sc = _mm_set1_ps(scale);
#pragma GCC unroll 2
  for (int h = 0; h < 2; ++h) {
    V t[8], y[8];
#pragma GCC unroll 8
    for (int r = 0; r < 8; ++r) t[r] = row[r][h];
    FormB<kInv>(t, y, c);
#pragma GCC unroll 8
    for (int k2 = 0; k2 < 8; ++k2)
      Store<kAligned>(dst + 2 * h + 4 * k2, kScaled ? _mm_mul_ps(y[k2], sc) : y[k2]);
  }
}

TORVEL_SMALL_FFT_ALIGNED_RUN(Run16, Fft16, complex32f, float)
TORVEL_SMALL_FFT_ALIGNED_RUN(Run32, Fft32, complex32f, float)

}  // namespace

// The kernels the macros below define, by name:
// vyxs_cFFT_1_32fc, vyxs_cFFT_1_scale_32fc, vyxs_cFFT_2_32fc, vyxs_cFFT_2_scale_32fc:
TORVEL_SMALL_CFFT_SHORT_KERNELS(complex32f, float, 32fc)
// vyxs_cFFTfwd_4_32fc, vyxs_cFFTfwd_4_scale_32fc, vyxs_cFFTinv_4_32fc, vyxs_cFFTinv_4_scale_32fc:
TORVEL_SMALL_CFFT_KERNELS(4, Fft4, complex32f, float, 32fc)
// vyxs_cFFTfwd_8_32fc, vyxs_cFFTfwd_8_scale_32fc, vyxs_cFFTinv_8_32fc, vyxs_cFFTinv_8_scale_32fc:
TORVEL_SMALL_CFFT_KERNELS(8, Fft8, complex32f, float, 32fc)
// vyxs_cFFTfwd_16_32fc, vyxs_cFFTfwd_16_scale_32fc, vyxs_cFFTinv_16_32fc,
// vyxs_cFFTinv_16_scale_32fc:
TORVEL_SMALL_CFFT_KERNELS(16, Run16, complex32f, float, 32fc)
// vyxs_cFFTfwd_32_32fc, vyxs_cFFTfwd_32_scale_32fc, vyxs_cFFTinv_32_32fc,
// vyxs_cFFTinv_32_scale_32fc:
TORVEL_SMALL_CFFT_KERNELS(32, Run32, complex32f, float, 32fc)

// tbl_cFFTfwd_small_32fc, tbl_cFFTfwd_small_scale_32fc, tbl_cFFTinv_small_32fc,
// tbl_cFFTinv_small_scale_32fc:
TORVEL_SMALL_FFT_TABLES(c, 32fc)

}  // namespace torvel::TORVEL_PATH
