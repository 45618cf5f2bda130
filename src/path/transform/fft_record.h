// The one-dimensional transform record (FftSpec) that every path builds and reads, its kinds and
// the bands by which a transform of a given order is run.
#pragma once

#include <cstddef>
#include <cstdint>

#include "path/transform/fft_types.h"

namespace torvel {

// The kind of a live transform record, held in its first word. A released record, and one whose
// flag was refused, holds 0, so every operation refuses it with vyxStsContextMatchErr.
enum FftKind : int32_t {
  FftKindComplex32f = 4,
  FftKindReal32f = 6,
  FftKindReal64f = 9,
};

// Where a transform of one kind and order runs (the same bands decide which tables its record
// holds):
//   kSmall      straight-line kernels of the whole transform (complex 1..32 points, real 1..16
//               or 1..32 values); no tables, no work buffer;
//   kHalfSmall  real kinds only: a straight-line complex kernel of half length and the
//               recombination; recombination tables only, no work buffer;
//   kRadix4     radix-4 kernels from natural order;
//   kDirect     bit reversal, then the in-place radix-4 kernel (32-bit only);
//   kThreaded   the two-region threaded driver (threaded library, SSSE3 and SSE4.1 paths);
//   kLarge      the blocked large-order driver;
//   kNone       the order is outside the kind's range.
enum class FftBand : int {
  kNone,
  kSmall,
  kHalfSmall,
  kRadix4,
  kDirect,
  kThreaded,
  kLarge,
};

// normFactor is a float in the 32-bit records (complex and real 32-bit kinds) and a double in the
// 64-bit record (real 64-bit kind); the layout is otherwise the same.
union FftNormFactor {
  float f32;
  double f64;
};

// A transform record (plan): the order, the normalisation the caller chose and every table the
// transform reads, laid out in one block. The header below is followed directly by the tables
// its band needs (the first at the header's end, each later one at the next 32-byte boundary),
// and the header itself starts at the caller's block rounded up to 32 bytes. Once built, nothing
// writes the record or its tables until Free, so any number of threads may transform with one
// record at once, each with its own work buffer.
//
// Free clears contextId, so a record built in caller memory is refused by every later use. A
// record made by InitAlloc lives in a block of its own that Free releases: after that the record
// is gone, and a second Free (or any other use) of it cannot be detected; it is the caller's
// error.
struct FftSpec {
  int32_t contextId;           // FftKind, or 0 (released, refused flag)
  int32_t order;               // log2 N, the order passed to Init
  int32_t fwdNorm;             // 1: forward results are multiplied by normFactor
  int32_t invNorm;             // 1: inverse results are multiplied by normFactor
  FftNormFactor normFactor;    // 1/N, 1/sqrt(N) or 0
  int32_t hint;                // the caller's hint: kept, never read
  int32_t workBytes;           // work buffer bytes a transform needs; 0: none
  int32_t libAllocated;        // 1 when InitAlloc made the block
  int32_t mtThreads;           // thread count of the threaded band; 0 elsewhere
  int* bitRevTab;              // bit-reversal index table of the complex transform
  void* stageTwd;              // stage twiddles of the radix-4 kernels (float or double)
  void* auxTwd;                // threaded band: last-pass twiddles
  void* auxTwd2;               // never set
  RecombineTable* realRecTab;  // forward recombination (real kinds)
  RecombineTable* ccsRecTab;   // inverse recombination (real kinds)
  void* blockTwd[3];           // large band: block twiddles of recursion depth 0, 1, 2
  // Room up to the header's fixed size, which the reported sizes count.
  unsigned char reserved[24];
};

// Bytes of the header: the first table starts this far into the record (8 bytes past a 32-byte
// boundary).
inline constexpr int kFftSpecHeaderBytes = 136;
static_assert(sizeof(FftSpec) == kFftSpecHeaderBytes);
static_assert(offsetof(FftSpec, normFactor) == 16 && offsetof(FftSpec, bitRevTab) == 40);

}  // namespace torvel
