// glibc's vector exp (libmvec) called over arrays, a vector of doubles a call, the last partial
// vector padded with zeros; the AVX-512 variant is compiled for its instruction set only here and
// called only where the processor has it.
#include "loops/mvec_exp.h"

#include <immintrin.h>

#include <cstring>

// libmvec's entry points, as GCC names the vector variants of exp (x86-64 vector function ABI).
extern "C" __m128d _ZGVbN2v_exp(__m128d);

namespace torvel::bench {
namespace {

// Vectors of `lanes` doubles through `call`; a last partial vector goes through a zero-padded
// copy. Inlined into each variant, so that the loop takes that variant's instruction set.
template <int lanes, typename Call>
[[gnu::always_inline]] inline void OverArray(const double* s, double* d, int n, Call call) {
  int i = 0;
  for (; i + lanes <= n; i += lanes) call(s + i, d + i);
  if (i < n) {
    double in[lanes] = {}, out[lanes];
    std::memcpy(in, s + i, sizeof(double) * size_t(n - i));
    call(in, out);
    std::memcpy(d + i, out, sizeof(double) * size_t(n - i));
  }
}

}  // namespace

void MvecExpSse(const double* s, double* d, int n) {
  OverArray<2>(s, d, n,
               [](const double* x, double* y) { _mm_storeu_pd(y, _ZGVbN2v_exp(_mm_loadu_pd(x))); });
}

#pragma GCC push_options
#pragma GCC target("avx512f")
extern "C" __m512d _ZGVeN8v_exp(__m512d);

namespace {
void MvecExpAvx512(const double* s, double* d, int n) {
  OverArray<8>(s, d, n, [](const double* x, double* y) {
    _mm512_storeu_pd(y, _ZGVeN8v_exp(_mm512_loadu_pd(x)));
  });
}
}  // namespace
#pragma GCC pop_options

ExpLoop MvecExpAvx512IfRuns() {
  return __builtin_cpu_supports("avx512f") ? MvecExpAvx512 : nullptr;
}

}  // namespace torvel::bench
