// Recombination kernels between the half-length complex transform of a real signal and its Perm
// spectrum, the Perm product and the Perm/Pack conversions.
//
// Every k = 1 .. L/2 is handled with its partner L - k: both are read before either is written,
// four k at a time from both ends towards the middle. At k = L/2 the two writes meet on one
// position with the same value; the L - k side is stored last.
#include "path/transform/real_spectrum.h"

#include <cstring>

#include "path/path.h"
#include "path/signal/complex_mul.h"
#include "path/simd/checks.h"
#include "path/simd/lanes.h"
#include "path/simd/load_store.h"
#include "path/transform/tables/fft_tables.h"
#include "path/transform/tables/table_inl.h"

namespace torvel::TORVEL_PATH {
namespace {

inline __m128 Half(__m128) { return Splat(0.5f); }
inline __m128d Half(__m128d) { return Splat(0.5); }

// Each format's Ends holds the two ends of one set of lanes: a = Z[k] (front) and b = Z[L - k]
// (back) in reA, imA, reB, imB; on the way out the same fields hold the results for positions k
// and L - k.

// ---- Arithmetic, one lane set; each product and sum rounded on its own, in this order ------

// X[k] = (a + conj b)/2 - (i/2)*exp(-i*t_k)*(a - conj b) with u = cos/2 and v = 1/2 - sin/2
// folded into the table.
template <typename E, typename V>
inline void ForwardOneLevel(E& x, V u, V v) {
  const V d = Sub(x.reA, x.reB), s = Add(x.imA, x.imB);
  const V p = Add(Mul(u, s), Mul(v, d)), q = Sub(Mul(v, s), Mul(u, d));
  const V reK = Add(x.reB, p), imK = Sub(q, x.imB);
  const V reLK = Sub(x.reA, p), imLK = Sub(q, x.imA);
  x = {reK, imK, reLK, imLK};
}

// The same with the twiddle w = exp(-i*t_k) as a product of two table entries: the halving moves
// onto the inputs (exact) instead of the table.
template <typename E, typename V>
inline void ForwardTwoLevel(E& x, V wr, V wi) {
  const V half = Half(x.reA);
  const V rha = Mul(x.reA, half), iha = Mul(x.imA, half);
  const V rhb = Mul(x.reB, half), ihb = Mul(x.imB, half);
  const V d = Sub(rha, rhb), s = Add(iha, ihb);
  const V eRe = Add(rha, rhb), eIm = Sub(iha, ihb);
  const V p = Add(Mul(s, wr), Mul(d, wi)), q = Sub(Mul(s, wi), Mul(d, wr));
  x = {Add(eRe, p), Add(eIm, q), Sub(eRe, p), Sub(q, eIm)};
}

// Z'[k] = (X[k] + conj X[L-k]) + i*exp(+i*t_k)*(X[k] - conj X[L-k]); (u, v) = (cos, -sin),
// read from the one-level table or formed from the two-level one.
template <typename E, typename V>
inline void Inverse(E& x, V u, V v) {
  const V d = Sub(x.reA, x.reB), s = Add(x.imA, x.imB);
  const V eRe = Add(x.reA, x.reB), eIm = Sub(x.imA, x.imB);
  const V p = Sub(Mul(v, d), Mul(u, s)), q = Add(Mul(u, d), Mul(v, s));
  x = {Add(eRe, p), Add(q, eIm), Sub(eRe, p), Sub(q, eIm)};
}

// w = coarse * fine: wr = cr*fr - ci*fi, wi = cr*fi + ci*fr.
template <typename V>
inline void CombineTwiddle(V cr, V ci, V& fr, V& fi) {
  const V wr = Sub(Mul(cr, fr), Mul(ci, fi)), wi = Add(Mul(cr, fi), Mul(ci, fr));
  fr = wr;
  fi = wi;
}

// ---- Data and table access -------------------------------------------------------------------

// 32-bit: one lane set of four, lanes in the order k+1, k, k+3, k+2 (the order of the SSE3
// table): the back elements L-k-3 .. L-k come out of one shuffle per part in that order, the
// front ones k .. k+3 out of one shuffle with their pairs swapped.
struct Format32f {
  using S = float;
  using V = __m128;
  struct Ends {
    V reA, imA, reB, imB;
  };
  static constexpr int kSets = 1;
  static constexpr int kFine = kRecombineFine32f;
  static constexpr int kTwoLevelFrom = kRecombineTwoLevelFrom32f;

  static void Load(const float* src, int64_t L, int64_t k, Ends* x) {
    const __m128 f0 = _mm_loadu_ps(src + 2 * k), f1 = _mm_loadu_ps(src + 2 * k + 4);
    const float* back = src + 2 * (L - k - 3);
    const __m128 b0 = _mm_loadu_ps(back), b1 = _mm_loadu_ps(back + 4);
    x->reA = _mm_shuffle_ps(f0, f1, _MM_SHUFFLE(0, 2, 0, 2));
    x->imA = _mm_shuffle_ps(f0, f1, _MM_SHUFFLE(1, 3, 1, 3));
    x->reB = _mm_shuffle_ps(b1, b0, _MM_SHUFFLE(2, 0, 2, 0));
    x->imB = _mm_shuffle_ps(b1, b0, _MM_SHUFFLE(3, 1, 3, 1));
  }
  static void Store(float* dst, int64_t L, int64_t k, const Ends* x) {
    // Interleaving gives the pairs (k+1, k) and (k+3, k+2): the order of the back elements.
    const __m128 lo = _mm_unpacklo_ps(x->reA, x->imA), hi = _mm_unpackhi_ps(x->reA, x->imA);
    _mm_storeu_ps(dst + 2 * k, _mm_shuffle_ps(lo, lo, _MM_SHUFFLE(1, 0, 3, 2)));
    _mm_storeu_ps(dst + 2 * k + 4, _mm_shuffle_ps(hi, hi, _MM_SHUFFLE(1, 0, 3, 2)));
    float* back = dst + 2 * (L - k - 3);
    _mm_storeu_ps(back + 4, _mm_unpacklo_ps(x->reB, x->imB));
    _mm_storeu_ps(back, _mm_unpackhi_ps(x->reB, x->imB));
  }
  // Twiddles of the group of four starting at entry index 4g of a one-level (or fine) table.
  static void Twiddles(const float* tab, int64_t g, V* u, V* v) {
    const __m128 t0 = _mm_load_ps(tab + 8 * g), t1 = _mm_load_ps(tab + 8 * g + 4);
    if constexpr (kPathLevel == 1) {
      *u = t0;  // C(k+1), C(k), C(k+3), C(k+2)
      *v = t1;
    } else {
      // C(k+1), S(k+1), C(k), S(k) | C(k+3), S(k+3), C(k+2), S(k+2)
      *u = _mm_shuffle_ps(t0, t1, _MM_SHUFFLE(2, 0, 2, 0));
      *v = _mm_shuffle_ps(t0, t1, _MM_SHUFFLE(3, 1, 3, 1));
    }
  }
};

// 64-bit: two lane sets of two, lanes k, k+1 and k+2, k+3.
struct Format64f {
  using S = double;
  using V = __m128d;
  struct Ends {
    V reA, imA, reB, imB;
  };
  static constexpr int kSets = 2;
  static constexpr int kFine = kRecombineFine64f;
  static constexpr int kTwoLevelFrom = kRecombineTwoLevelFrom64f;

  static void Load(const double* src, int64_t L, int64_t k, Ends* x) {
    for (int set = 0; set < 2; ++set, k += 2) {
      const __m128d f0 = _mm_loadu_pd(src + 2 * k), f1 = _mm_loadu_pd(src + 2 * k + 2);
      const __m128d b0 = _mm_loadu_pd(src + 2 * (L - k)), b1 = _mm_loadu_pd(src + 2 * (L - k - 1));
      x[set] = {_mm_unpacklo_pd(f0, f1), _mm_unpackhi_pd(f0, f1), _mm_unpacklo_pd(b0, b1),
                _mm_unpackhi_pd(b0, b1)};
    }
  }
  static void Store(double* dst, int64_t L, int64_t k, const Ends* x) {
    for (int set = 0; set < 2; ++set) {
      const int64_t kk = k + 2 * set;
      _mm_storeu_pd(dst + 2 * kk, _mm_unpacklo_pd(x[set].reA, x[set].imA));
      _mm_storeu_pd(dst + 2 * kk + 2, _mm_unpackhi_pd(x[set].reA, x[set].imA));
    }
    for (int set = 0; set < 2; ++set) {
      const int64_t kk = k + 2 * set;
      _mm_storeu_pd(dst + 2 * (L - kk), _mm_unpacklo_pd(x[set].reB, x[set].imB));
      _mm_storeu_pd(dst + 2 * (L - kk - 1), _mm_unpackhi_pd(x[set].reB, x[set].imB));
    }
  }
  // C(k), C(k+1), S(k), S(k+1) per pair of k.
  static void Twiddles(const double* tab, int64_t g, V* u, V* v) {
    for (int set = 0; set < 2; ++set) {
      u[set] = _mm_load_pd(tab + 8 * g + 4 * set);
      v[set] = _mm_load_pd(tab + 8 * g + 4 * set + 2);
    }
  }
};

template <typename F, bool kForward>
void Recombine(const typename F::S* src, typename F::S* dst, int len, const RecombineTable* table) {
  using V = typename F::V;
  const auto* tab = reinterpret_cast<const typename F::S*>(table);
  const int64_t L = len;
  typename F::Ends x[F::kSets];
  V u[F::kSets], v[F::kSets];
  // The kernel decides by L, the table builder by N = 2L: the same boundary.
  if (2 * L < (int64_t(1) << F::kTwoLevelFrom)) {
    for (int64_t k = 1, g = 0; k <= L / 2; k += 4, ++g) {
      F::Load(src, L, k, x);
      F::Twiddles(tab, g, u, v);
      for (int set = 0; set < F::kSets; ++set) {
        if constexpr (kForward) {
          ForwardOneLevel(x[set], u[set], v[set]);
        } else {
          Inverse(x[set], u[set], v[set]);
        }
      }
      F::Store(dst, L, k, x);
    }
    return;
  }
  // Two-level: the fine part, F entries, once per coarse entry j (k = F*j + r, r = 1 .. F).
  const auto* coarse = tab + 2 * F::kFine;
  for (int64_t j = 0; j < L / (2 * F::kFine); ++j) {
    const V cr = Splat(coarse[2 * j]), ci = Splat(coarse[2 * j + 1]);
    for (int64_t r = 1, g = 0; r <= F::kFine; r += 4, ++g) {
      const int64_t k = F::kFine * j + r;
      F::Load(src, L, k, x);
      F::Twiddles(tab, g, u, v);
      for (int set = 0; set < F::kSets; ++set) {
        CombineTwiddle(cr, ci, u[set], v[set]);
        if constexpr (kForward) {
          ForwardTwoLevel(x[set], u[set], v[set]);
        } else {
          Inverse(x[set], u[set], v[set]);
        }
      }
      F::Store(dst, L, k, x);
    }
  }
}

// Single values go through memcpy: the spectra need not be aligned to their element.
template <typename T, typename C>
StatusCode MulPerm(const T* pSrc, T* pSrcDst, int len, void (*mpy2)(const C*, C*, unsigned)) {
  if (const StatusCode st = CheckVectorArgs(len, pSrc, pSrcDst); st != vyxStsNoErr) return st;
  auto mulOne = [&](int i) {
    StoreUnaligned(pSrcDst + i, LoadUnaligned<T>(pSrcDst + i) * LoadUnaligned<T>(pSrc + i));
  };
  mulOne(0);
  // Even length: X[0], X[N/2], then the pairs; odd length has no X[N/2].
  int first = 1;
  if (len % 2 == 0) {
    mulOne(1);
    first = 2;
  }
  const unsigned pairs = static_cast<unsigned>((len - first) / 2);
  if (pairs > 0)
    mpy2(reinterpret_cast<const C*>(pSrc + first), reinterpret_cast<C*>(pSrcDst + first), pairs);
  return vyxStsNoErr;
}

}  // namespace

void vyxs_cRealRecombine_32f(float* data, int L, const RecombineTable* tab) {
  Recombine<Format32f, true>(data, data, L, tab);
}
void vyxs_cRealRecombine_64f(double* data, int L, const RecombineTable* tab) {
  Recombine<Format64f, true>(data, data, L, tab);
}
void vyxs_cCcsRecombine_32f(const float* src, float* dst, int L, const RecombineTable* tab) {
  Recombine<Format32f, false>(src, dst, L, tab);
}
void vyxs_cCcsRecombine_64f(const double* src, double* dst, int L, const RecombineTable* tab) {
  Recombine<Format64f, false>(src, dst, L, tab);
}

StatusCode vyxsMulPerm_32f_I(const float* pSrc, float* pSrcDst, int len) {
  return MulPerm<float, complex32f>(pSrc, pSrcDst, len, ownps_Mpy2_32fc);
}
StatusCode vyxsMulPerm_64f_I(const double* pSrc, double* pSrcDst, int len) {
  return MulPerm<double, complex64f>(pSrc, pSrcDst, len, ownps_Mpy2_64fc);
}

// Perm keeps X[N/2] at position 1, Pack at the end; the values between are the same, one place
// apart.
void ownsPermToPack_32f(float* data, int len) {
  if (len <= 2) return;
  const float nyquist = LoadUnaligned<float>(data + 1);
  std::memmove(data + 1, data + 2, size_t(len - 2) * sizeof(float));
  StoreUnaligned(data + len - 1, nyquist);
}
void ownsPackToPerm_32f(const float* src, float* dst, int len) {
  if (len <= 0) return;
  StoreUnaligned(dst, LoadUnaligned<float>(src));
  if (len == 1) return;
  const float nyquist = LoadUnaligned<float>(src + len - 1);
  std::memmove(dst + 2, src + 1, size_t(len - 2) * sizeof(float));
  StoreUnaligned(dst + 1, nyquist);
}

}  // namespace torvel::TORVEL_PATH
