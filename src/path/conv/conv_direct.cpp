// The direct convolution kernels: the accumulating linear convolution of float and double runs
// (ownConv_32f, ownConv_64f) and the three fixed-size cyclic convolutions.
//
// Outside the scalar road the taps go in groups of four: one pass over x per group adds the
// group's four products to every output it reaches, so each destination element is loaded and
// stored once per four taps and the four tap values are broadcast once per pass. The taps left
// over (nh mod 4) make one last pass of the same kind. Every output adds its products one at a
// time in tap order, as the scalar road does, so both roads give the same bits whatever the
// alignment; a product whose x index falls outside the run is left out, never taken as a zero
// (which would turn an infinite tap into NaN and -0 into +0).
//
// A group pass runs over the outputs k = 0 .. nx + 2 of its group: the first vector (the head,
// where products fall before x[0]), single outputs up to a 16-byte boundary of dst, the body of
// two aligned destination vectors per step, vectors while whole vectors of x remain, and the
// last outputs (the tail, where products fall past the end of x). The body reads x by one of the
// load schemes below, chosen by where x + k lies against a 16-byte boundary; its aligned loads
// never reach outside x, which is why the body can stop a vector or two before the data does.
#include "path/conv/conv_direct.h"

#include <type_traits>
#include <utility>

#include "path/path.h"
#include "path/simd/address.h"
#include "path/simd/join.h"
#include "path/simd/lanes.h"
#include "path/simd/load_store.h"

namespace torvel::TORVEL_PATH {
namespace {

template <typename T>
constexpr int kL = int(kLanes<T>);

// ---- Register work shared by both element types ----------------------------------------------

// Elements s .. s + 3 (s .. s + 1) of the lanes of a followed by the lanes of b.
template <int s>
inline __m128 Extract(__m128 a, __m128 b) {
  return JoinFloats<s>(b, a);
}
template <int s>
inline __m128d Extract(__m128d a, __m128d b) {
  static_assert(s >= 0 && s <= 2);
  if constexpr (s == 0) {
    return a;
  } else if constexpr (s == 2) {
    return b;
  } else {
    return _mm_shuffle_pd(a, b, 1);
  }
}

template <typename T>
inline Vec<T> AsVec(__m128i v) {
  if constexpr (std::is_same_v<T, float>) {
    return _mm_castsi128_ps(v);
  } else {
    return _mm_castsi128_pd(v);
  }
}
inline __m128i AsBits(__m128 v) { return _mm_castps_si128(v); }
inline __m128i AsBits(__m128d v) { return _mm_castpd_si128(v); }

// Four floats at any address as two 8-byte halves (the float scheme for x off the float grid,
// and the destination accesses of the last pass).
inline __m128 LoadHalves(const float* p) { return _mm_movelh_ps(LoadTwo(p), LoadTwo(p + 2)); }
inline void StoreHalves(float* p, __m128 v) {
  StoreLow64(p, _mm_castps_si128(v));
  StoreLow64(p + 2, _mm_castps_si128(_mm_movehl_ps(v, v)));
}

// The first `count` (1 .. lanes) elements at p, the other lanes +0; and their store: a whole
// vector, a half vector, single elements.
template <typename T>
inline Vec<T> LoadFirst(const T* p, int count) {
  if constexpr (std::is_same_v<T, float>) {
    if (count == 4) return LoadHalves(p);
    if (count == 3) return _mm_movelh_ps(LoadTwo(p), LoadOne(p + 2));
    return count == 2 ? LoadTwo(p) : LoadOne(p);
  } else {
    return count == 2 ? LoadU(p) : LoadOne(p);
  }
}
template <typename T>
inline void StoreFirst(T* p, Vec<T> v, int count) {
  if constexpr (std::is_same_v<T, float>) {
    if (count == 4) return StoreHalves(p, v);
    if (count >= 2) StoreLow64(p, _mm_castps_si128(v));
    if (count == 3) StoreOne(p + 2, _mm_movehl_ps(v, v));
    if (count == 1) StoreOne(p, v);
  } else {
    if (count == 2) return StoreU(p, v);
    StoreOne(p, v);
  }
}

// The taps of one pass, broadcast once, and as scalars for the single outputs.
template <typename T, int kTaps>
struct PassTaps {
  Vec<T> v[kTaps];
  T s[kTaps];
};
template <typename T, int kTaps>
inline PassTaps<T, kTaps> LoadTaps(const T* h) {
  PassTaps<T, kTaps> t;
  for (int j = 0; j < kTaps; ++j) {
    t.s[j] = LoadUnaligned(h + j);
    t.v[j] = Splat(t.s[j]);
  }
  return t;
}

// acc + taps[0] * s[0], then + taps[1] * s[1], ...: the products in tap order.
template <int kTaps, typename V>
inline V AddProducts(V acc, const V* taps, const V* s) {
  for (int j = 0; j < kTaps; ++j) acc = Add(acc, Mul(taps[j], s[j]));
  return acc;
}

// One output k at out: the products whose x index lies inside the run, in tap order.
template <typename T, int kTaps>
inline void AddOne(const T* x, int64_t nx, int64_t k, const PassTaps<T, kTaps>& t, T* out) {
  T acc = LoadUnaligned(out);
  for (int j = 0; j < kTaps; ++j) {
    const int64_t i = k - j;
    if (i >= 0 && i < nx) acc = T(LoadUnaligned(x + i) * t.s[j] + acc);
  }
  StoreUnaligned(out, acc);
}

// The vector of outputs k .. k + lanes - 1 where some products fall outside x: each tap's sum is
// kept only in the lanes whose x index is inside. The lanes left out are fed the nearest element
// of x, so their (discarded) products are ones the convolution forms anyway and raise no flag of
// their own.
template <typename T, int kTaps>
inline Vec<T> EdgeVector(const T* x, int64_t nx, int64_t k, const PassTaps<T, kTaps>& t,
                         Vec<T> acc) {
  using Bits = std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>;
  for (int j = 0; j < kTaps; ++j) {
    alignas(16) T w[kL<T>];
    alignas(16) Bits inside[kL<T>];
    for (int l = 0; l < kL<T>; ++l) {
      const int64_t i = k + l - j;
      w[l] = LoadUnaligned(x + (i < 0 ? 0 : i >= nx ? nx - 1 : i));
      inside[l] = i >= 0 && i < nx ? ~Bits(0) : Bits(0);
    }
    const Vec<T> mask = AsVec<T>(LoadA(inside));
    acc = Select(mask, Add(acc, Mul(t.v[j], LoadA(w))), acc);
  }
  return acc;
}

// Outputs k .. k + count - 1 (count >= 0, any alignment), vector by vector through EdgeVector.
template <typename T, int kTaps>
inline void EdgeOutputs(const T* x, int64_t nx, int64_t k, int64_t count,
                        const PassTaps<T, kTaps>& t, T* o) {
  while (count > 0) {
    const int n = count < kL<T> ? int(count) : kL<T>;
    StoreFirst(o + k, EdgeVector(x, nx, k, t, LoadFirst(o + k, n)), n);
    k += n;
    count -= n;
  }
}

// The vector of outputs k .. k + lanes - 1 with every product inside x, read at any address.
template <typename T, int kTaps, bool kHalves>
inline Vec<T> InteriorVector(const T* x, int64_t k, const PassTaps<T, kTaps>& t, Vec<T> acc) {
  Vec<T> s[kTaps];
  for (int j = 0; j < kTaps; ++j) {
    if constexpr (kHalves) {
      s[j] = LoadHalves(x + k - j);
    } else {
      s[j] = LoadU(x + k - j);
    }
  }
  return AddProducts<kTaps>(acc, t.v, s);
}

// ---- The body of a group pass ----------------------------------------------------------------

// x + k lies R elements past a 16-byte boundary. The window a[0..4] holds the aligned vectors
// A(i - 2) = x[k - R + L (i - 2) ...], so x[k - j] is element 2L + R - j of the lanes from a[0]
// on; the vector of outputs k reads a[0..3], that of outputs k + L reads a[1..4], and a step of
// two vectors moves the window by two. Only the vectors some shift reaches are loaded.
template <typename T, int R>
struct AlignedScheme {
  static constexpr int L = kL<T>;
  static constexpr int kLo = (2 * L + R - 3) / L;                              // lowest vector read
  static constexpr int kHi = (2 * L + R) / L + ((2 * L + R) % L ? 1 : 0) + 1;  // highest
  static_assert(kLo >= 0 && kHi <= 4 && kHi - kLo >= 2);

  template <int j, int kShift>
  static Vec<T> Shifted(const Vec<T>* a) {
    constexpr int pos = 2 * L + R - j + kShift * L;
    return Extract<pos % L>(a[pos / L], a[pos / L + (pos % L ? 1 : 0)]);
  }
  template <int kShift>
  static Vec<T> Vector(const Vec<T>* a, const PassTaps<T, 4>& t, Vec<T> acc) {
    const Vec<T> s[4] = {Shifted<0, kShift>(a), Shifted<1, kShift>(a), Shifted<2, kShift>(a),
                         Shifted<3, kShift>(a)};
    return AddProducts<4>(acc, t.v, s);
  }

  // Steps from output k (o + k 16-byte aligned, k >= 4) while the highest vector loaded stays
  // inside x; returns the output after the last step.
  static int64_t Run(const T* x, int64_t nx, int64_t k, const PassTaps<T, 4>& t, T* o) {
    const int64_t lastK = nx - int64_t(L) * (kHi - 1) + R;  // a[kHi] ends at x[nx - 1]
    if (k > lastK) return k;
    const T* base = x + k - R;  // 16-byte aligned
    Vec<T> a[5];
    for (Vec<T>& v : a) v = AsVec<T>(_mm_setzero_si128());
    for (int i = kLo; i <= kHi - 2; ++i) {
      if (int64_t(L) * (i - 2) - R + k < 0) {
        // A(-1) of the float path can start before x[0]; its lanes below R + 1 are never read,
        // so the vector just before x + k, moved up by R lanes, stands in for it.
        a[i] = AsVec<T>(_mm_slli_si128(AsBits(LoadU(x + k - L)), int(sizeof(T)) * R));
      } else {
        a[i] = LoadA(base + L * (i - 2));
      }
    }
    for (; k <= lastK; k += 2 * L, base += 2 * L) {
      a[kHi - 1] = LoadA(base + L * (kHi - 3));
      a[kHi] = LoadA(base + L * (kHi - 2));
      StoreA(o + k, Vector<0>(a, t, LoadA(o + k)));
      StoreA(o + k + L, Vector<1>(a, t, LoadA(o + k + L)));
      for (int i = kLo; i <= kHi - 2; ++i) a[i] = a[i + 2];
    }
    return k;
  }
};

// x + k off the element grid: every shift read on its own, floats as 8-byte halves.
template <typename T>
int64_t UnalignedBody(const T* x, int64_t nx, int64_t k, const PassTaps<T, 4>& t, T* o) {
  constexpr int L = kL<T>;
  constexpr bool kHalves = std::is_same_v<T, float>;
  for (; k + 2 * L <= nx; k += 2 * L) {
    StoreA(o + k, InteriorVector<T, 4, kHalves>(x, k, t, LoadA(o + k)));
    StoreA(o + k + L, InteriorVector<T, 4, kHalves>(x, k + L, t, LoadA(o + k + L)));
  }
  return k;
}

template <typename T>
int64_t GroupBody(const T* x, int64_t nx, int64_t k, const PassTaps<T, 4>& t, T* o) {
  const T* xk = x + k;
  if (!IsAligned<sizeof(T)>(xk)) return UnalignedBody(x, nx, k, t, o);
  if constexpr (std::is_same_v<T, float>) {
    switch (BytesPast16(xk) / 4) {
      case 0:
        return AlignedScheme<T, 0>::Run(x, nx, k, t, o);
      case 1:
        return AlignedScheme<T, 1>::Run(x, nx, k, t, o);
      case 2:
        return AlignedScheme<T, 2>::Run(x, nx, k, t, o);
      default:
        return AlignedScheme<T, 3>::Run(x, nx, k, t, o);
    }
  } else {
    return IsAligned(xk) ? AlignedScheme<T, 0>::Run(x, nx, k, t, o)
                         : AlignedScheme<T, 1>::Run(x, nx, k, t, o);
  }
}

// ---- Passes ----------------------------------------------------------------------------------

// Taps h[0..3] over x (nx >= 8) into the outputs o[0 .. nx + 2].
template <typename T>
void GroupPass(const T* x, int64_t nx, const T* h, T* o) {
  constexpr int L = kL<T>;
  const PassTaps<T, 4> t = LoadTaps<T, 4>(h);
  int64_t k = 0;
  // Head: outputs 0..3, one vector of floats in two 8-byte halves, or four single doubles.
  if constexpr (std::is_same_v<T, float>) {
    StoreHalves(o, EdgeVector(x, nx, 0, t, LoadHalves(o)));
    k = 4;
  } else {
    for (; k < 4; ++k) AddOne(x, nx, k, t, o + k);
  }
  // Single outputs up to a 16-byte boundary of the destination (inside x: k <= 6 < nx).
  for (int64_t peel = HeadTo16(o + k, 3); peel > 0; --peel, ++k) AddOne(x, nx, k, t, o + k);
  k = GroupBody(x, nx, k, t, o);
  // Whole vectors while x lasts, then the outputs that reach past its end.
  for (; k + L <= nx; k += L) StoreA(o + k, InteriorVector<T, 4, false>(x, k, t, LoadA(o + k)));
  EdgeOutputs(x, nx, k, nx + 3 - k, t, o);
}

// The last 1 to 3 taps over x (nx >= 8) into the outputs o[0 .. nx + kTaps - 2].
template <typename T, int kTaps>
void LastPass(const T* x, int64_t nx, const T* h, T* o) {
  constexpr int L = kL<T>;
  const PassTaps<T, kTaps> t = LoadTaps<T, kTaps>(h);
  const int64_t outputs = nx + kTaps - 1;
  int64_t k = 0;
  if constexpr (std::is_same_v<T, float>) {
    // Vectors from the first output on, all accesses in 8-byte halves, no peeling.
    if constexpr (kTaps > 1) {
      StoreHalves(o, EdgeVector(x, nx, 0, t, LoadHalves(o)));
      k = 4;
    }
    for (; k + 4 <= nx; k += 4)
      StoreHalves(o + k, InteriorVector<T, kTaps, true>(x, k, t, LoadHalves(o + k)));
  } else {
    // One single output to a 16-byte boundary, then aligned destination vectors.
    if (!IsAligned(o)) {
      AddOne(x, nx, 0, t, o);
      k = 1;
    }
    for (; k < kTaps - 1 && k + L <= outputs; k += L)
      StoreA(o + k, EdgeVector(x, nx, k, t, LoadA(o + k)));
    for (; k + L <= nx; k += L)
      StoreA(o + k, InteriorVector<T, kTaps, false>(x, k, t, LoadA(o + k)));
  }
  EdgeOutputs(x, nx, k, outputs - k, t, o);
}

// dst[j + i] = x[i] * h[j] + dst[j + i], taps outermost: the order every road reproduces.
template <typename T>
void ScalarConv(const T* x, int64_t nx, const T* h, int64_t nh, T* dst) {
  for (int64_t j = 0; j < nh; ++j) {
    const T hj = LoadUnaligned(h + j);
    T* d = dst + j;
    for (int64_t i = 0; i < nx; ++i)
      StoreUnaligned(d + i, T(LoadUnaligned(x + i) * hj + LoadUnaligned(d + i)));
  }
}

template <typename T>
void Conv(const T* x, int64_t nx, const T* h, int64_t nh, T* dst) {
  // Short runs leave no room for the vector layout; a destination off its element grid never
  // reaches a 16-byte boundary at an element.
  if (nx < 8 || !IsAligned<sizeof(T)>(dst)) return ScalarConv(x, nx, h, nh, dst);
  const int64_t groups = nh / 4;
  for (int64_t g = 0; g < groups; ++g) GroupPass(x, nx, h + 4 * g, dst + 4 * g);
  const T* hr = h + 4 * groups;
  T* dr = dst + 4 * groups;
  switch (nh % 4) {
    case 1:
      LastPass<T, 1>(x, nx, hr, dr);
      break;
    case 2:
      LastPass<T, 2>(x, nx, hr, dr);
      break;
    case 3:
      LastPass<T, 3>(x, nx, hr, dr);
      break;
  }
}

// ---- Cyclic convolutions ---------------------------------------------------------------------

// Lane i of v in every lane.
template <int i>
inline __m128 Broadcast(__m128 v) {
  return _mm_shuffle_ps(v, v, _MM_SHUFFLE(i, i, i, i));
}

// The eight words of v rotated up by m lanes: lane i takes lane (i - m) mod 8.
template <int m>
inline __m128i RotateWordsUp(__m128i v) {
  return _mm_or_si128(_mm_slli_si128(v, 2 * m), _mm_srli_si128(v, 16 - 2 * m));
}

// The four 32-bit sums of the lanes of p0, p1, p2, p3, in that order.
inline __m128i SumLanes(__m128i p0, __m128i p1, __m128i p2, __m128i p3) {
  const __m128i u = _mm_add_epi32(_mm_unpacklo_epi32(p0, p1), _mm_unpackhi_epi32(p0, p1));
  const __m128i w = _mm_add_epi32(_mm_unpacklo_epi32(p2, p3), _mm_unpackhi_epi32(p2, p3));
  return _mm_add_epi32(_mm_unpacklo_epi64(u, w), _mm_unpackhi_epi64(u, w));
}

// Products a[i] * b[(k - i) mod 8] for the eight outputs k: P[k] holds the pair sums of output k.
// With r the words of b reversed, b[(k - i) mod 8] is lane i of r rotated up by k + 1.
template <size_t... k>
inline void PairSums(__m128i a, __m128i r, __m128i* P, std::index_sequence<k...>) {
  ((P[k] = _mm_madd_epi16(a, RotateWordsUp<int(k) + 1>(r))), ...);
}

template <bool kAligned>
void CyclicFloat8(const float* a, const float* b, float* dst) {
  const __m128 lo = Load<kAligned>(b), hi = Load<kAligned>(b + 4);
  // b[(k - i) mod 8] for k = 0..3; outputs 4..7 take B[(i + 4) mod 8].
  const __m128 B[8] = {lo, Extract<3>(hi, lo), Extract<2>(hi, lo), Extract<1>(hi, lo),
                       hi, Extract<3>(lo, hi), Extract<2>(lo, hi), Extract<1>(lo, hi)};
  const __m128 a01 = LoadTwo(a), a23 = LoadTwo(a + 2), a45 = LoadTwo(a + 4), a67 = LoadTwo(a + 6);
  const __m128 ai[8] = {Broadcast<0>(a01), Broadcast<1>(a01), Broadcast<0>(a23), Broadcast<1>(a23),
                        Broadcast<0>(a45), Broadcast<1>(a45), Broadcast<0>(a67), Broadcast<1>(a67)};
  __m128 t[8], u[8];
  for (int i = 0; i < 8; ++i) {
    t[i] = Mul(ai[i], B[i]);
    u[i] = Mul(ai[i], B[(i + 4) % 8]);
  }
  const __m128 low =
      Add(Add(Add(Add(t[0], t[1]), Add(t[4], t[5])), Add(t[2], t[3])), Add(t[6], t[7]));
  const __m128 high =
      Add(Add(Add(Add(u[4], u[5]), Add(u[0], u[1])), Add(u[6], u[7])), Add(u[2], u[3]));
  Store<kAligned>(dst, low);
  Store<kAligned>(dst + 4, high);
}

template <bool kAligned>
void CyclicComplex4(const float* a, const complex32f* b, complex32f* dst) {
  const float* bf = reinterpret_cast<const float*>(b);
  float* df = reinterpret_cast<float*>(dst);
  const __m128 b01 = Load<kAligned>(bf), b23 = Load<kAligned>(bf + 4);
  // b[(k - i) mod 4] for k = 0, 1; outputs 2, 3 take B[(i + 2) mod 4].
  const __m128 B[4] = {b01, _mm_shuffle_ps(b23, b01, _MM_SHUFFLE(1, 0, 3, 2)), b23,
                       _mm_shuffle_ps(b01, b23, _MM_SHUFFLE(1, 0, 3, 2))};
  const __m128 av = Load<kAligned>(a);
  const __m128 ai[4] = {Broadcast<0>(av), Broadcast<1>(av), Broadcast<2>(av), Broadcast<3>(av)};
  __m128 t[4], u[4];
  for (int i = 0; i < 4; ++i) {
    t[i] = Mul(ai[i], B[i]);
    u[i] = Mul(ai[i], B[(i + 2) % 4]);
  }
  Store<kAligned>(df, Add(Add(Add(t[0], t[2]), t[1]), t[3]));
  Store<kAligned>(df + 4, Add(Add(Add(u[2], u[0]), u[3]), u[1]));
}

template <bool kAligned>
void CyclicShort8(const int16_t* a, const int16_t* b, int16_t* dst, int scaleFactor) {
  const __m128i av = Load<kAligned>(a);
  const __m128i bv = Load<kAligned>(b);
  // b7 .. b0: the halves swapped, then the words of each half reversed.
  const __m128i swapped = _mm_shuffle_epi32(bv, _MM_SHUFFLE(1, 0, 3, 2));
  const __m128i r = _mm_shufflehi_epi16(_mm_shufflelo_epi16(swapped, _MM_SHUFFLE(0, 1, 2, 3)),
                                        _MM_SHUFFLE(0, 1, 2, 3));
  // PMADDWD sums each pair of 32-bit products with wrap-around (two products of -32768 give
  // -2^31), and the pairs are summed with wrap-around too: the sum of eight products mod 2^32.
  __m128i P[8];
  PairSums(av, r, P, std::make_index_sequence<8>{});
  __m128i s0 = SumLanes(P[0], P[1], P[2], P[3]);
  __m128i s1 = SumLanes(P[4], P[5], P[6], P[7]);
  // Shift counts of 32 and more leave the sign (right) or zero (left), as PSRAD and PSLLD do.
  if (scaleFactor > 0) {
    const __m128i count = _mm_cvtsi64_si128(scaleFactor);
    s0 = _mm_sra_epi32(s0, count);
    s1 = _mm_sra_epi32(s1, count);
  } else if (scaleFactor < 0) {
    const __m128i count = _mm_cvtsi64_si128(-int64_t(scaleFactor));
    s0 = _mm_sll_epi32(s0, count);
    s1 = _mm_sll_epi32(s1, count);
  }
  Store<kAligned>(dst, _mm_packs_epi32(s0, s1));
}

}  // namespace

void ownConv_32f(const float* x, int64_t nx, const float* h, int64_t nh, float* dst) {
  Conv(x, nx, h, nh, dst);
}
void ownConv_64f(const double* x, int64_t nx, const double* h, int64_t nh, double* dst) {
  Conv(x, nx, h, nh, dst);
}

void ownConvCyclic8x8_32f(const float* a, const float* b, float* dst) {
  if (IsAligned(b, dst)) return CyclicFloat8<true>(a, b, dst);
  CyclicFloat8<false>(a, b, dst);
}

void ownConvCyclic4x4_32f32fc(const float* a, const complex32f* b, complex32f* dst) {
  if (IsAligned(a, b, dst)) return CyclicComplex4<true>(a, b, dst);
  CyclicComplex4<false>(a, b, dst);
}

void ownConvCyclic8x8_16s_Sfs(const int16_t* a, const int16_t* b, int16_t* dst, int scaleFactor) {
  if (IsAligned(a, b, dst)) return CyclicShort8<true>(a, b, dst, scaleFactor);
  CyclicShort8<false>(a, b, dst, scaleFactor);
}

}  // namespace torvel::TORVEL_PATH
