// glibc's vector exp (libmvec) over arrays: the exponent's peers of the library's width (SSE, two
// doubles a call) and of the machine's (AVX-512, eight, where the processor runs it).
#pragma once

namespace torvel::bench {

using ExpLoop = void (*)(const double* s, double* d, int n);

// d[i] = exp(s[i]) through libmvec's SSE variant (_ZGVbN2v_exp).
void MvecExpSse(const double* s, double* d, int n);

// d[i] = exp(s[i]) through libmvec's AVX-512 variant (_ZGVeN8v_exp), where this processor runs
// it; null elsewhere.
ExpLoop MvecExpAvx512IfRuns();

}  // namespace torvel::bench
