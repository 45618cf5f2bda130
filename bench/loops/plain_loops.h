// Plain loops of the vector operations, the fair peers of the library's kernels: the same loop
// compiled once for each path's own instruction level (-O3 with -msse3, -mssse3 or -msse4.1, no
// FMA) and once for the build machine (-march=native), each compilation behind its own table.
#pragma once

#include <cstdint>

namespace torvel::bench {

// The reductions in K independent accumulators: element i goes to partial i mod K, and the
// partials are combined pairwise at the end. K = 1 is the loop as written in C, one accumulator in
// index order, which the compiler cannot vectorise without reassociating the additions (and does
// not without -ffast-math); K = 8, 16 or 32 it vectorises as written, the strongest plain loop of
// a reduction (which K is fastest depends on the operation and the width). The sums and dot
// products of each K round in an order of their own (other bits); the extremes and their indices
// (the first of equal ones) are the same for every K.
struct ReductionLoops {
  int accumulators;
  // The elements of a block, in a table of the intrinsics' index reductions that note the block
  // where each extreme last moved (which holds those two reductions only, the other pointers
  // null); 0 elsewhere.
  int block = 0;
  double (*sum)(const double* x, int n);
  double (*dot)(const double* x, const double* y, int n);
  double (*dot32f64f)(const float* x, const float* y, int n);
  double (*max)(const double* x, int n);
  void (*minMax)(const double* x, int n, double* lo, double* hi);
  int (*maxIndx)(const double* x, int n, double* m);
  void (*minMaxIndx)(const double* x, int n, int* loAt, int* hiAt);
};

struct PlainLoops {
  // The widest instruction set this compilation was allowed ("SSE4.1", "AVX-512F", ...).
  const char* isa;
  // Fill, zero and copy (element stores; never turned into memset or memcpy calls).
  void (*copy64)(const double* s, double* d, int n);
  void (*copy32)(const float* s, float* d, int n);
  void (*zero64)(double* d, int n);
  void (*zero32)(float* d, int n);
  void (*set64)(double v, double* d, int n);
  void (*set32)(float v, float* d, int n);
  // Element-wise arithmetic, operands in the order of the library's operations.
  void (*add)(const double* a, const double* b, double* d, int n);  // d = a + b
  void (*sub)(const double* a, const double* b, double* d, int n);  // d = b - a
  void (*addI)(const double* s, double* sd, int n);
  void (*subI)(const double* s, double* sd, int n);
  void (*mulI)(const double* s, double* sd, int n);
  void (*addCI)(double c, double* sd, int n);
  void (*subCI)(double c, double* sd, int n);
  void (*mulCI)(double c, double* sd, int n);
  void (*mulCI32)(float c, float* sd, int n);
  void (*mulC)(const double* s, double c, double* d, int n);
  void (*subCRev)(const double* s, double c, double* d, int n);  // d = c - s
  void (*sqrI)(double* sd, int n);
  // Conversions; the narrowing clamps to the float range first, as the library does.
  void (*cvt32f64f)(const float* s, double* d, int n);
  void (*cvt64f32f)(const double* s, float* d, int n);
  // x < levelLT or NaN gives valueLT, x > levelGT gives valueGT.
  void (*threshold)(const double* s, double* d, int n, double levelLT, double valueLT,
                    double levelGT, double valueGT);
  void (*exp)(const double* s, double* d, int n);  // the C library's exp per element
  void (*inv)(const double* s, double* d, int n);  // 1 / x
  // The reductions in 1, 8, 16 and 32 accumulators.
  ReductionLoops reductions[4];
  // An image copy, row by row, element by element.
  void (*copyImage)(const float* s, int srcStep, float* d, int dstStep, int width, int height);
};

extern const PlainLoops kPlainLoops_m7, kPlainLoops_u8, kPlainLoops_y8, kPlainLoops_native;

// The reductions written with SSE intrinsics of a path's level (loops/sse_reductions.cpp) in V = 2,
// 4 and 6 independent 128-bit accumulators a side (`accumulators` is V): the strongest 128-bit
// form of each, where the compiler leaves a plain loop scalar or spills its partials. The sums and
// dot products round in an order of their own; the extremes are those of MAXPD and MINPD over the
// accumulators' lanes, and the maximum with index and the minimum and maximum with indices take
// two passes, the extremes and then a scan for the first element holding each.
extern const ReductionLoops kSseReductions_m7[3], kSseReductions_u8[3], kSseReductions_y8[3];

// The maximum with index and the minimum and maximum with indices written with SSE intrinsics of
// a path's level (loops/sse_reductions.cpp) in one pass that notes, per block of `block` elements,
// where each extreme last moved, and a scan for the first element holding it from that block on:
// the strongest 128-bit form of the index reductions, whose second pass reads a block where the
// two-pass forms above read the vector up to the extreme. Forms of 4, 6 and 8 accumulators a side
// in blocks of 512 and 2048 elements.
inline constexpr int kSseBlockForms = 6;
extern const ReductionLoops kSseBlockReductions_m7[kSseBlockForms],
    kSseBlockReductions_u8[kSseBlockForms], kSseBlockReductions_y8[kSseBlockForms];

// 1 SSE3, 2 SSSE3, 3 SSE4.1; 0 the build machine's own level.
inline const PlainLoops& PlainLoopsAt(int level) {
  switch (level) {
    case 1:
      return kPlainLoops_m7;
    case 2:
      return kPlainLoops_u8;
    case 3:
      return kPlainLoops_y8;
    default:
      return kPlainLoops_native;
  }
}

// Of the tables of level 1 SSE3 (m7), 2 SSSE3 (u8) and 3 SSE4.1 (y8), that of `level`.
inline const ReductionLoops* ReductionsAt(int level, const ReductionLoops* m7,
                                          const ReductionLoops* u8, const ReductionLoops* y8) {
  return level == 1 ? m7 : level == 2 ? u8 : y8;
}

// The intrinsics reductions of level 1 SSE3, 2 SSSE3 or 3 SSE4.1: three tables (V = 2, 4, 6).
inline const ReductionLoops* SseReductionsAt(int level) {
  return ReductionsAt(level, kSseReductions_m7, kSseReductions_u8, kSseReductions_y8);
}

// The intrinsics index reductions that note blocks, of level 1 SSE3, 2 SSSE3 or 3 SSE4.1:
// kSseBlockForms tables.
inline const ReductionLoops* SseBlockReductionsAt(int level) {
  return ReductionsAt(level, kSseBlockReductions_m7, kSseBlockReductions_u8,
                      kSseBlockReductions_y8);
}

}  // namespace torvel::bench
