// Tile gather and scatter of the large-order transforms and the radix-4 and radix-8 factor
// passes they run on a gathered tile, complex float and complex double.
#include <bit>
#include <type_traits>

#include "path/path.h"
#include "path/simd/address.h"
#include "path/simd/lanes.h"
#include "path/simd/load_store.h"
#include "path/transform/large/large.h"
#include "path/transform/large/large_inl.h"
#include "path/transform/radix4/radix4_inl.h"

namespace torvel::TORVEL_PATH {
namespace {

inline __m128 Negate(__m128 a) { return _mm_xor_ps(a, _mm_set1_ps(-0.0f)); }
inline __m128d Negate(__m128d a) { return _mm_xor_pd(a, _mm_set1_pd(-0.0)); }

// V complex values of scalar type S (real parts, imaginary parts), their sums and differences,
// and the product with a stored twiddle (c, d) = (cos, -sin) or its conjugate: the radix-4
// kernels' own, each product rounded before the difference or sum.
template <typename S>
using CVec = radix4::Split<S>;
using radix4::Add;
using radix4::Sub;

template <typename S>
inline CVec<S> LoadC(const S* p) {
  return {LoadA(p), LoadA(p + kLanes<S>)};
}
template <typename S>
inline void StoreC(S* p, CVec<S> v) {
  StoreA(p, v.re);
  StoreA(p + kLanes<S>, v.im);
}

// x times the twiddle t (forward) or its conjugate (inverse).
template <bool kInv, typename S>
inline CVec<S> MulTw(CVec<S> x, CVec<S> t) {
  return radix4::MulTwiddle<kInv>(x, t.re, t.im);
}

// b - i*d and b + i*d, formed as (b.re + d.im, b.im - d.re) and (b.re - d.im, b.im + d.re):
// the forward radix-4 kernels' rotations.
template <typename S>
inline CVec<S> MinusI(CVec<S> b, CVec<S> d) {
  return radix4::AddJ<false>(b, d);
}
template <typename S>
inline CVec<S> PlusI(CVec<S> b, CVec<S> d) {
  return radix4::SubJ<false>(b, d);
}

// cos(pi/4) rounded to nearest in every lane, and its negation. The passes' results are fixed by
// these exact values.
template <typename S>
inline Vec<S> Cc18() {
  if constexpr (sizeof(S) == 4) {
    return _mm_set1_ps(std::bit_cast<float>(0x3f3504f3u));
  } else {
    return _mm_set1_pd(std::bit_cast<double>(0x3fe6a09e667f3bcdull));
  }
}
template <typename S>
inline Vec<S> Ss18() {
  if constexpr (sizeof(S) == 4) {
    return _mm_set1_ps(std::bit_cast<float>(0xbf3504f3u));
  } else {
    return _mm_set1_pd(std::bit_cast<double>(0xbfe6a09e667f3bcdull));
  }
}

// ---- Gather and scatter ----------------------------------------------------------------------

// 64 bytes per step: 8 complex floats or 4 complex doubles, four vectors.
template <bool kAligned, typename S>
void GatherRows(const S* src, S* buf, int64_t stride, int rows, int cols) {
  const int64_t rowScalars = 2 * int64_t(cols);
  for (int64_t k = 0; k < rows; ++k) {
    const S* s = src + 2 * k * stride;
    S* d = buf + k * rowScalars;
    // The rows lie a level row apart, often a multiple of 4 KiB: the processor's prefetcher does
    // not follow them, and they share cache sets, so they are asked for a few rows ahead only.
    if (k + kRowsAhead < rows) {
      const char* ahead = reinterpret_cast<const char*>(s + 2 * kRowsAhead * stride);
      for (int64_t b = 0; b < rowScalars * int64_t(sizeof(S)); b += 64)
        _mm_prefetch(ahead + b, _MM_HINT_T0);
    }
    for (int64_t c = 0; c < rowScalars; c += 4 * kLanes<S>) {
      const Vec<S> a = Load<kAligned>(s + c), b = Load<kAligned>(s + c + kLanes<S>),
                   e = Load<kAligned>(s + c + 2 * kLanes<S>),
                   f = Load<kAligned>(s + c + 3 * kLanes<S>);
      StoreA(d + c, a);
      StoreA(d + c + kLanes<S>, b);
      StoreA(d + c + 2 * kLanes<S>, e);
      StoreA(d + c + 3 * kLanes<S>, f);
    }
  }
}

inline __m128 InterleaveLow(__m128 re, __m128 im) { return _mm_unpacklo_ps(re, im); }
inline __m128 InterleaveHigh(__m128 re, __m128 im) { return _mm_unpackhi_ps(re, im); }
inline __m128d InterleaveLow(__m128d re, __m128d im) { return _mm_unpacklo_pd(re, im); }
inline __m128d InterleaveHigh(__m128d re, __m128d im) { return _mm_unpackhi_pd(re, im); }

// How a scatter writes its destination: aligned, unaligned, or past the caches (non-temporal,
// aligned destinations only; the caller fences).
enum class Stores { kAligned, kUnaligned, kStreaming };

template <Stores kStores, typename S>
inline void StoreTo(S* p, Vec<S> v) {
  if constexpr (kStores == Stores::kAligned) {
    StoreA(p, v);
  } else if constexpr (kStores == Stores::kUnaligned) {
    StoreU(p, v);
  } else {
    StoreNT(p, v);
  }
}

// With kInterleave, a group's real and imaginary parts become V interleaved complex values: two
// vectors, the first holding the lower half of the group.
template <Stores kStores, bool kInterleave, typename S>
void ScatterRows(S* dst, const S* buf, int64_t stride, int rows, int cols) {
  const int64_t rowScalars = 2 * int64_t(cols);
  for (int64_t k = 0; k < rows; ++k) {
    S* d = dst + 2 * k * stride;
    const S* s = buf + k * rowScalars;
    for (int64_t c = 0; c < rowScalars; c += 4 * kLanes<S>) {
      Vec<S> a = LoadA(s + c), b = LoadA(s + c + kLanes<S>), e = LoadA(s + c + 2 * kLanes<S>),
             f = LoadA(s + c + 3 * kLanes<S>);
      if constexpr (kInterleave) {
        const Vec<S> a2 = InterleaveLow(a, b), b2 = InterleaveHigh(a, b);
        const Vec<S> e2 = InterleaveLow(e, f), f2 = InterleaveHigh(e, f);
        a = a2, b = b2, e = e2, f = f2;
      }
      StoreTo<kStores>(d + c, a);
      StoreTo<kStores>(d + c + kLanes<S>, b);
      StoreTo<kStores>(d + c + 2 * kLanes<S>, e);
      StoreTo<kStores>(d + c + 3 * kLanes<S>, f);
    }
  }
}

// The first row's alignment decides every row's: the stride keeps 16-byte steps.
template <typename S>
void Gather(const S* src, S* buf, int64_t stride, int rows, int cols) {
  if (IsAligned(src)) {
    GatherRows<true>(src, buf, stride, rows, cols);
  } else {
    GatherRows<false>(src, buf, stride, rows, cols);
  }
}

template <typename S>
void Scatter(S* dst, const S* buf, int64_t stride, int rows, int cols, int flag) {
  const bool aligned = IsAligned(dst);
  if (flag == 1) {
    if (aligned) {
      ScatterRows<Stores::kAligned, true>(dst, buf, stride, rows, cols);
    } else {
      ScatterRows<Stores::kUnaligned, true>(dst, buf, stride, rows, cols);
    }
  } else if (aligned) {
    ScatterRows<Stores::kAligned, false>(dst, buf, stride, rows, cols);
  } else {
    ScatterRows<Stores::kUnaligned, false>(dst, buf, stride, rows, cols);
  }
}

// The converting scatter past the caches: the result is not read again by the transform.
template <typename S>
void ScatterStreaming(S* dst, const S* buf, int64_t stride, int rows, int cols) {
  if (IsAligned(dst)) {
    ScatterRows<Stores::kStreaming, true>(dst, buf, stride, rows, cols);
    _mm_sfence();
  } else {
    ScatterRows<Stores::kUnaligned, true>(dst, buf, stride, rows, cols);
  }
}

// ---- Factor passes ---------------------------------------------------------------------------
//
// Scalar offsets: leg l of a group starts at scalar 2*l*h of it, position p (a multiple of V) at
// scalar 2p of a leg. One step takes V positions of one group; the V twiddles of each multiplier
// are one real and one imaginary vector, 2V scalars.

// z0 = L0, z2 = L1*T2, z1 = L2*T1, z3 = L3*T3; out0 = (z0 + z2) + (z1 + z3), out2 = the
// difference, out1 = (z0 - z2) - i(z1 - z3), out3 = (z0 - z2) + i(z1 - z3) (forward; the
// inverse conjugates every twiddle and turns the other way, which exchanges out1 and out3).
template <bool kInv, typename S>
void Radix4General(S* buf, int64_t h, int g, const S* twd) {
  constexpr int64_t kV = kLanes<S>;
  const int64_t leg = 2 * h;
  for (int grp = 0; grp < g; ++grp) {
    S* b = buf + int64_t(grp) * 4 * leg;
    const S* t = twd;
    for (int64_t p = 0; p < leg; p += 2 * kV, t += 6 * kV) {
      S* q = b + p;
      const CVec<S> z0 = LoadC(q);
      const CVec<S> z2 = MulTw<kInv>(LoadC(q + leg), LoadC(t + 2 * kV));
      const CVec<S> z1 = MulTw<kInv>(LoadC(q + 2 * leg), LoadC(t));
      const CVec<S> z3 = MulTw<kInv>(LoadC(q + 3 * leg), LoadC(t + 4 * kV));
      const CVec<S> a = Add(z0, z2), bb = Sub(z0, z2), c = Add(z1, z3), d = Sub(z1, z3);
      StoreC(q, Add(a, c));
      StoreC(q + 2 * leg, Sub(a, c));
      StoreC(q + (kInv ? 3 : 1) * leg, MinusI(bb, d));
      StoreC(q + (kInv ? 1 : 3) * leg, PlusI(bb, d));
    }
  }
}

// The compact butterfly of one position with twiddles T1, T2: z2 = L1*T2, w = L3*T2,
// s = (L2 + w)*T1, d = (L2 - w)*T1; out0 = (z0 + z2) + s, out2 = (z0 + z2) - s,
// out1 = (z0 - z2) - i d, out3 = (z0 - z2) + i d (T3 = T1*T2 is never stored).
template <bool kInv, typename S>
inline void CompactButterfly(S* q, int64_t leg, CVec<S> t1, CVec<S> t2) {
  const CVec<S> z0 = LoadC(q);
  const CVec<S> z2 = MulTw<kInv>(LoadC(q + leg), t2);
  const CVec<S> w = MulTw<kInv>(LoadC(q + 3 * leg), t2);
  const CVec<S> l2 = LoadC(q + 2 * leg);
  const CVec<S> s = MulTw<kInv>(Add(l2, w), t1), d = MulTw<kInv>(Sub(l2, w), t1);
  const CVec<S> a = Add(z0, z2), b = Sub(z0, z2);
  StoreC(q, Add(a, s));
  StoreC(q + 2 * leg, Sub(a, s));
  StoreC(q + (kInv ? 3 : 1) * leg, MinusI(b, d));
  StoreC(q + (kInv ? 1 : 3) * leg, PlusI(b, d));
}

// The last pass (one group): the table holds T1, T2 for the first h/2 positions; position
// p + h/2 uses T1' = T1*exp(-i*pi/4) = ((T1.re + T1.im)*c, (T1.im - T1.re)*c) and
// T2' = -i*T2 = (T2.im, -T2.re), formed the same way in both directions. Both halves are done in
// one sweep over the table.
template <bool kInv, typename S>
void Radix4Compact(S* buf, int64_t h, const S* twd) {
  using V = Vec<S>;
  constexpr int64_t kV = kLanes<S>;
  const int64_t leg = 2 * h, half = h;  // half: h/2 positions, in scalars
  const V c = Cc18<S>();
  const S* t = twd;
  for (int64_t p = 0; p < half; p += 2 * kV, t += 4 * kV) {
    const CVec<S> t1 = LoadC(t), t2 = LoadC(t + 2 * kV);
    CompactButterfly<kInv>(buf + p, leg, t1, t2);
    const CVec<S> t1d = {Mul(Add(t1.re, t1.im), c), Mul(Sub(t1.im, t1.re), c)};
    const CVec<S> t2d = {t2.im, Negate(t2.re)};
    CompactButterfly<kInv>(buf + half + p, leg, t1d, t2d);
  }
}

// z0 = L0, z4 = L1*T4, z2 = L2*T2, z6 = L3*T6, z1 = L4*T1, z5 = L5*T5, z3 = L6*T3, z7 = L7*T7;
// even outputs from E = (z0 + z4) + (z2 + z6), O = (z1 + z5) + (z3 + z7) and their differences
// e, o; odd outputs from d04 = z0 - z4, d26, d15, d37 with the products by cos(pi/4) taken
// after the sums (forward: P = (g1 + g2)*c, Q = (g2 - g1)*c with g1 = d15.re + d37.im,
// g2 = d15.im - d37.re; R = (g3 - g4)*(-c), S = (g3 + g4)*(-c) with g3 = d15.re - d37.im,
// g4 = d15.im + d37.re). The inverse is the forward pass on conjugated data, conjugated back,
// operation for operation.
template <bool kInv, typename S>
void Radix8(S* buf, int64_t h, int g, const S* twd) {
  using V = Vec<S>;
  constexpr int64_t kV = kLanes<S>;
  const int64_t leg = 2 * h;
  const V cc = Cc18<S>(), ss = Ss18<S>();
  auto tw = [](const S* t, int k) { return LoadC(t + 2 * kV * (k - 1)); };
  for (int grp = 0; grp < g; ++grp) {
    S* b = buf + int64_t(grp) * 8 * leg;
    const S* t = twd;
    for (int64_t p = 0; p < leg; p += 2 * kV, t += 14 * kV) {
      S* q = b + p;
      const CVec<S> z0 = LoadC(q);
      const CVec<S> z4 = MulTw<kInv>(LoadC(q + leg), tw(t, 4));
      const CVec<S> z2 = MulTw<kInv>(LoadC(q + 2 * leg), tw(t, 2));
      const CVec<S> z6 = MulTw<kInv>(LoadC(q + 3 * leg), tw(t, 6));
      const CVec<S> z1 = MulTw<kInv>(LoadC(q + 4 * leg), tw(t, 1));
      const CVec<S> z5 = MulTw<kInv>(LoadC(q + 5 * leg), tw(t, 5));
      const CVec<S> z3 = MulTw<kInv>(LoadC(q + 6 * leg), tw(t, 3));
      const CVec<S> z7 = MulTw<kInv>(LoadC(q + 7 * leg), tw(t, 7));
      const CVec<S> s04 = Add(z0, z4), s26 = Add(z2, z6), s15 = Add(z1, z5), s37 = Add(z3, z7);
      const CVec<S> e0 = Add(s04, s26), o0 = Add(s15, s37);
      StoreC(q, Add(e0, o0));
      StoreC(q + 4 * leg, Sub(e0, o0));
      const CVec<S> e = Sub(s04, s26), o = Sub(s15, s37);
      StoreC(q + (kInv ? 6 : 2) * leg, MinusI(e, o));
      StoreC(q + (kInv ? 2 : 6) * leg, PlusI(e, o));
      const CVec<S> d04 = Sub(z0, z4), d26 = Sub(z2, z6), d15 = Sub(z1, z5), d37 = Sub(z3, z7);
      const V g1 = Add(d15.re, d37.im), g2 = Sub(d15.im, d37.re);
      const V g3 = Sub(d15.re, d37.im), g4 = Add(d15.im, d37.re);
      // Forward: A = d04 - i d26 with (P, Q) from g1, g2; B = d04 + i d26 with (R, S) from g3,
      // g4. Inverse: A = d04 + i d26 with (P, Q) = ((g3 - g4)*c, (g3 + g4)*c); B = d04 - i d26
      // with (R, S) = ((g1 + g2)*(-c), (g2 - g1)*(-c)).
      CVec<S> a, bb, pq, rs;
      if constexpr (kInv) {
        a = PlusI(d04, d26);
        bb = MinusI(d04, d26);
        pq = {Mul(Sub(g3, g4), cc), Mul(Add(g3, g4), cc)};
        rs = {Mul(Add(g1, g2), ss), Mul(Sub(g2, g1), ss)};
      } else {
        a = MinusI(d04, d26);
        bb = PlusI(d04, d26);
        pq = {Mul(Add(g1, g2), cc), Mul(Sub(g2, g1), cc)};
        rs = {Mul(Sub(g3, g4), ss), Mul(Add(g3, g4), ss)};
      }
      StoreC(q + leg, Add(a, pq));
      StoreC(q + 5 * leg, Sub(a, pq));
      StoreC(q + 3 * leg, Add(bb, rs));
      StoreC(q + 7 * leg, Sub(bb, rs));
    }
  }
}

template <bool kInv, typename S>
void Fact4(S* buf, int h, int g, const S* twd) {
  if (g < 1) return;
  if (g == 1) {
    Radix4Compact<kInv>(buf, h, twd);
  } else {
    Radix4General<kInv>(buf, h, g, twd);
  }
}

template <typename C>
auto* Scalars(C* p) {
  using S = decltype(p->re);
  if constexpr (std::is_const_v<C>) {
    return reinterpret_cast<const S*>(p);
  } else {
    return reinterpret_cast<S*>(p);
  }
}

}  // namespace

void vyxs_cFft_BlkMerge_32fc(const complex32f* src, complex32f* buf, int64_t stride, int rows,
                             int cols) {
  Gather(Scalars(src), Scalars(buf), stride, rows, cols);
}
void vyxs_cFft_BlkMerge_64fc(const complex64f* src, complex64f* buf, int64_t stride, int rows,
                             int cols) {
  Gather(Scalars(src), Scalars(buf), stride, rows, cols);
}
void vyxs_cFft_BlkSplit_32fc(complex32f* dst, const complex32f* buf, int64_t stride, int rows,
                             int cols, int flag) {
  Scatter(Scalars(dst), Scalars(buf), stride, rows, cols, flag);
}
void vyxs_cFft_BlkSplit_64fc(complex64f* dst, const complex64f* buf, int64_t stride, int rows,
                             int cols, int flag) {
  Scatter(Scalars(dst), Scalars(buf), stride, rows, cols, flag);
}

void vyxs_cFft_BlkSplit_32fc_NT(complex32f* dst, const complex32f* buf, int64_t stride, int rows,
                                int cols) {
  ScatterStreaming(Scalars(dst), Scalars(buf), stride, rows, cols);
}
void vyxs_cFft_BlkSplit_64fc_NT(complex64f* dst, const complex64f* buf, int64_t stride, int rows,
                                int cols) {
  ScatterStreaming(Scalars(dst), Scalars(buf), stride, rows, cols);
}

void vyxs_cFftFwd_Fact4_32fc(complex32f* buf, complex32f*, int h, int g, const complex32f* twd) {
  Fact4<false>(Scalars(buf), h, g, Scalars(twd));
}
void vyxs_cFftInv_Fact4_32fc(complex32f* buf, complex32f*, int h, int g, const complex32f* twd) {
  Fact4<true>(Scalars(buf), h, g, Scalars(twd));
}
void vyxs_cFftFwd_Fact4_64fc(complex64f* buf, complex64f*, int h, int g, const complex64f* twd) {
  Fact4<false>(Scalars(buf), h, g, Scalars(twd));
}
void vyxs_cFftInv_Fact4_64fc(complex64f* buf, complex64f*, int h, int g, const complex64f* twd) {
  Fact4<true>(Scalars(buf), h, g, Scalars(twd));
}
void vyxs_cFftFwd_Fact8_32fc(complex32f* buf, complex32f*, int h, int g, const complex32f* twd) {
  Radix8<false>(Scalars(buf), h, g, Scalars(twd));
}
void vyxs_cFftInv_Fact8_32fc(complex32f* buf, complex32f*, int h, int g, const complex32f* twd) {
  Radix8<true>(Scalars(buf), h, g, Scalars(twd));
}
void vyxs_cFftFwd_Fact8_64fc(complex64f* buf, complex64f*, int h, int g, const complex64f* twd) {
  Radix8<false>(Scalars(buf), h, g, Scalars(twd));
}
void vyxs_cFftInv_Fact8_64fc(complex64f* buf, complex64f*, int h, int g, const complex64f* twd) {
  Radix8<true>(Scalars(buf), h, g, Scalars(twd));
}

}  // namespace torvel::TORVEL_PATH
