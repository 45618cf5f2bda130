// One-dimensional linear convolution of float and double signals: the checks, the choice of road
// from the lengths, and the three roads (direct, one transform over the whole result,
// overlap-save blocks, on the thread team in the threaded library).
#include "path/conv/conv_1d.h"

#include <cstdint>

#include "path/conv/conv_direct.h"
#include "path/memory/copy.h"
#include "path/memory/fill.h"
#include "path/path.h"
#include "path/service/library.h"
#include "path/service/scratch.h"
#include "path/simd/team.h"
#include "path/transform/fft.h"
#include "path/transform/real_spectrum.h"

namespace torvel::TORVEL_PATH {
namespace {

// Results below 512 samples and short inputs below 64 samples are summed directly: a transform
// would cost more than the products it saves.
constexpr int64_t kDirectResultBelow = 512;
constexpr int64_t kDirectShortBelow = 64;
// The direct road takes long inputs in chunks of 4096 samples, so that the chunk of x and the
// destination run it adds into stay in the cache across the passes of four taps.
constexpr int64_t kDirectChunk = 4096;
// Overlap-save runs its blocks on the thread team only when the longer input exceeds this.
constexpr int64_t kTeamAbove = 4096;

// What the roads call for one element type.
template <typename T>
struct ConvOps;
template <>
struct ConvOps<float> {
  static constexpr auto kKernel = &ownConv_32f;
  static constexpr auto kGetSize = &vyxsFFTGetSize_R_32f;
  static constexpr auto kInitAlloc = &vyxsFFTInitAlloc_R_32f;
  static constexpr auto kFree = &vyxsFFTFree_R_32f;
  static constexpr auto kForward = &vyxsFFTFwd_RToPerm_32f;
  static constexpr auto kInverse = &vyxsFFTInv_PermToR_32f;
  static constexpr auto kMulPerm = &vyxsMulPerm_32f_I;
};
template <>
struct ConvOps<double> {
  static constexpr auto kKernel = &ownConv_64f;
  static constexpr auto kGetSize = &vyxsFFTGetSize_R_64f;
  static constexpr auto kInitAlloc = &vyxsFFTInitAlloc_R_64f;
  static constexpr auto kFree = &vyxsFFTFree_R_64f;
  static constexpr auto kForward = &vyxsFFTFwd_RToPerm_64f;
  static constexpr auto kInverse = &vyxsFFTInv_PermToR_64f;
  static constexpr auto kMulPerm = &vyxsMulPerm_64f_I;
};

inline int64_t Min(int64_t a, int64_t b) { return a < b ? a : b; }

// Byte counts in 64 bits: a result or block can be longer than a 32-bit element count allows.
template <typename T>
void ZeroElements(T* p, int64_t n) {
  if (n > 0) ownsZero_8u(reinterpret_cast<uint8_t*>(p), n * int64_t(sizeof(T)));
}
template <typename T>
void CopyElements(const T* src, T* dst, int64_t n) {
  if (n > 0)
    ownsCopy_8u(reinterpret_cast<const uint8_t*>(src), reinterpret_cast<uint8_t*>(dst),
                n * int64_t(sizeof(T)));
}

// The smallest k >= 2 with 2^k >= n.
int OrderAtLeast(int64_t n) {
  int k = 2;
  while ((int64_t(1) << k) < n) ++k;
  return k;
}

// ---- Direct road -----------------------------------------------------------------------------

// Each chunk of x adds n + ny - 1 outputs; its first ny - 1 fall on the last outputs of the chunk
// before and are summed into them, so only the chunk's new outputs are cleared first.
template <typename T>
void DirectRoad(const T* x, int64_t nx, const T* y, int64_t ny, T* dst) {
  if (nx < kDirectChunk) {
    ZeroElements(dst, nx + ny - 1);
    ConvOps<T>::kKernel(x, nx, y, ny, dst);
    return;
  }
  ZeroElements(dst, ny - 1);
  for (int64_t pos = 0; pos < nx; pos += kDirectChunk) {
    const int64_t n = Min(kDirectChunk, nx - pos);
    ZeroElements(dst + pos + ny - 1, n);
    ConvOps<T>::kKernel(x + pos, n, y, ny, dst + pos);
  }
}

// ---- Transform record and scratch ------------------------------------------------------------

// What a transform road holds: the real transform record of 2^order values (the inverse divides
// by 2^order), the work elements one transform with it takes, and the road's one scratch block.
template <typename T>
struct Road {
  int64_t M = 0, W = 0;
  FftSpec* spec = nullptr;
  T* scratch = nullptr;
};

// Sets up a road whose scratch block is scratchOf(M, W) elements. What the sizes alone decide
// comes first, before anything is built or allocated: an order beyond the records' range
// (vyxStsFftOrderErr) and a block of more elements than the allocator gives (vyxStsMemAllocErr).
// The work size is the record's, read from the sizer without building it (the reported bytes
// rounded up to whole elements). Then the record, then the block; a failure of either releases
// what was made.
template <typename T, typename ScratchOf>
StatusCode OpenRoad(int order, const ScratchOf& scratchOf, Road<T>* road) {
  int specBytes = 0, initBytes = 0, workBytes = 0;
  StatusCode st = ConvOps<T>::kGetSize(order, FftNormInv, 0, &specBytes, &initBytes, &workBytes);
  if (st < vyxStsNoErr) return st;
  road->M = int64_t(1) << order;
  road->W = (int64_t(workBytes) + int64_t(sizeof(T)) - 1) / int64_t(sizeof(T));
  const int64_t elements = scratchOf(road->M, road->W);
  if (elements > kMaxElements<T>) return vyxStsMemAllocErr;
  st = ConvOps<T>::kInitAlloc(&road->spec, order, FftNormInv, 0);
  if (st < vyxStsNoErr) return st;
  road->scratch = MallocElements<T>(elements);
  if (road->scratch == nullptr) {
    ConvOps<T>::kFree(road->spec);
    return vyxStsMemAllocErr;
  }
  return vyxStsNoErr;
}

template <typename T>
void CloseRoad(const Road<T>& road) {
  vyxsFree(road.scratch);
  ConvOps<T>::kFree(road.spec);
}

template <typename T>
uint8_t* AsBuffer(T* work, int64_t workElements) {
  return workElements > 0 ? reinterpret_cast<uint8_t*>(work) : nullptr;
}

// ---- Cyclic product ---------------------------------------------------------------------------

// buf (M values) convolved cyclically, in place, with the signal whose spectrum K holds: forward
// transform, spectrum product, inverse transform, each transform's status recorded in `status`.
// True when a transform failed: buf then holds no result, and the caller writes none of it.
template <typename T>
bool CyclicProductFails(const T* K, T* buf, int64_t M, const FftSpec* spec, uint8_t* work,
                        StepStatus& status) {
  if (status.Record(ConvOps<T>::kForward(buf, buf, spec, work)) < vyxStsNoErr) return true;
  ConvOps<T>::kMulPerm(K, buf, int(M));
  return status.Record(ConvOps<T>::kInverse(buf, buf, spec, work)) < vyxStsNoErr;
}

// ---- Single-transform road -------------------------------------------------------------------

// Both inputs zero-padded to M >= N, multiplied as spectra: the cyclic product of length M wraps
// only into the padding, so its first N values are the linear convolution. The transforms run in
// the scratch block, steps of the calling thread alone: the first that fails ends the run, and
// dst is written only after the inverse succeeded, so a failed transform leaves it as it was.
template <typename T>
StatusCode SingleTransformRoad(const T* x, int64_t nx, const T* y, int64_t ny, T* dst, int64_t N) {
  Road<T> road;
  const StatusCode st = OpenRoad(
      OrderAtLeast(N), [](int64_t M, int64_t W) { return 2 * M + W; }, &road);
  if (st < vyxStsNoErr) return st;
  const int64_t M = road.M;
  const FftSpec* spec = road.spec;
  T* A = road.scratch;
  T* B = A + M;
  uint8_t* work = AsBuffer(B + M, road.W);
  CopyElements(x, A, nx);
  ZeroElements(A + nx, M - nx);
  CopyElements(y, B, ny);
  ZeroElements(B + ny, M - ny);
  StepStatus status;
  if (status.Record(ConvOps<T>::kForward(A, A, spec, work)) >= vyxStsNoErr &&
      !CyclicProductFails(A, B, M, spec, work, status))
    CopyElements(B, dst, N);
  CloseRoad(road);
  return status.last;
}

// ---- Overlap-save road -----------------------------------------------------------------------

// What every block reads: the long input, the spectrum K of the short one, the shared record.
template <typename T>
struct Blocks {
  const T* x;
  int64_t nx, ny, N;
  int64_t M, S;  // transform length, and outputs per block
  const T* K;
  const FftSpec* spec;
  T* dst;
};

// Block b makes the outputs from b * S on: M samples of x starting ny - 1 before them (block 0
// starts at x[0] and ends in at least ny - 1 zeros), transformed, multiplied by K, transformed
// back; the first ny - 1 cyclic outputs, the ones that wrap, are not copied. Each transform's
// status goes to `status`. True when a transform failed: the block's outputs are then left as
// they were, on a team as on the calling thread alone (which stops its run there).
template <typename T>
bool RunBlock(const Blocks<T>& c, int64_t b, T* buf, uint8_t* work, StepStatus& status) {
  const int64_t pos = b * c.S;
  const int64_t overlap = b == 0 ? 0 : c.ny - 1;
  const int64_t first = pos - overlap;
  const int64_t n = Min(overlap + c.S, c.nx - first);
  CopyElements(c.x + first, buf, n);
  ZeroElements(buf + n, c.M - n);
  if (CyclicProductFails(c.K, buf, c.M, c.spec, work, status)) return true;
  CopyElements(buf + overlap, c.dst + pos, Min(c.S, c.N - pos));
  return false;
}

#if TORVEL_THREADED
// The blocks round-robin on a team of at most `threads` (the count the scratch was sized for):
// the master counts the blocks and clears the slots; after the barrier thread t of a team of T
// takes blocks t, t + T, ... with block buffer t, work slice t and status slot t, and runs on past
// a block whose transform failed, leaving that block's outputs as they were. Every block is
// computed as the calling thread would compute it, so the team size never changes a bit of the
// result.
template <typename T>
StatusCode RunBlocksOnTeam(const Blocks<T>& c, int threads, T* buffers, T* work,
                           int64_t workElements, int32_t* slots) {
  int64_t nb = 0;
  RunTeam(
      threads,
      [&](int) {
        nb = (c.S + c.N - 1) / c.S;
        for (int t = 0; t < threads; ++t) slots[t] = vyxStsNoErr;
      },
      [&](int t, int team) {
        StepStatus status{&slots[t]};
        for (int64_t b = t; b < nb; b += team)
          RunBlock(c, b, buffers + t * c.M, AsBuffer(work + t * workElements, workElements),
                   status);
      });
  return LeastStatus(slots, threads);
}
#endif

// The transform is four times the smallest power of two >= ny, so each block yields
// S = M - ny + 1 > 3M/4 outputs. Scratch: K (M), a block buffer per thread (M each), a work slice
// per thread (W each), then a status slot per thread, for the thread count read here, once.
template <typename T>
StatusCode OverlapSaveRoad(const T* x, int64_t nx, const T* y, int64_t ny, T* dst, int64_t N) {
  const int threads = ReadThreadCount();
  Road<T> road;
  StatusCode st = OpenRoad(
      OrderAtLeast(2 * ny) + 1,
      [threads](int64_t M, int64_t W) { return M + threads * (M + W) + threads; }, &road);
  if (st < vyxStsNoErr) return st;
  const int64_t M = road.M, W = road.W;
  T* K = road.scratch;
  T* buffers = K + M;
  T* work = buffers + threads * M;
  int32_t* slots = reinterpret_cast<int32_t*>(work + threads * W);
  CopyElements(y, K, ny);
  ZeroElements(K + ny, M - ny);
  // The spectrum of y, a step of the calling thread before any block: when it fails, no block
  // runs and nothing is written.
  StepStatus kernel;
  st = kernel.Record(ConvOps<T>::kForward(K, K, road.spec, AsBuffer(work, W)));
  if (st >= vyxStsNoErr) {
    const Blocks<T> c{x, nx, ny, N, M, M - ny + 1, K, road.spec, dst};
#if TORVEL_THREADED
    if (nx > kTeamAbove) {
      st = RunBlocksOnTeam(c, threads, buffers, work, W, slots);
    } else
#endif
    {
      // The calling thread alone stops at the first block whose transform fails: the blocks
      // before it are written, that block and those after it are not.
      (void)slots;
      const int64_t nb = (N + c.S - 1) / c.S;
      StepStatus status;
      for (int64_t b = 0; b < nb; ++b)
        if (RunBlock(c, b, buffers, AsBuffer(work, W), status)) break;
      st = status.last;
    }
  }
  CloseRoad(road);
  return st;
}

// ---- Front end -------------------------------------------------------------------------------

template <typename T>
StatusCode Conv(const T* pSrc1, int src1Len, const T* pSrc2, int src2Len, T* pDst) {
  if (pSrc1 == nullptr || pSrc2 == nullptr || pDst == nullptr) return vyxStsNullPtrErr;
  if (src1Len < 1 || src2Len < 1) return vyxStsSizeErr;
  // The result length must itself be a 32-bit length; refused before anything is allocated.
  const int64_t N = int64_t(src1Len) + src2Len - 1;
  if (N > INT32_MAX) return vyxStsSizeErr;
  // x is the longer input (src1 on equal lengths); only the roles change, not the result.
  const bool swap = src1Len < src2Len;
  const T* x = swap ? pSrc2 : pSrc1;
  const T* y = swap ? pSrc1 : pSrc2;
  const int64_t nx = swap ? src2Len : src1Len;
  const int64_t ny = swap ? src1Len : src2Len;
  if (N < kDirectResultBelow || ny < kDirectShortBelow) {
    DirectRoad(x, nx, y, ny, pDst);
    return vyxStsNoErr;
  }
  if (nx < 3 * ny) return SingleTransformRoad(x, nx, y, ny, pDst, N);
  return OverlapSaveRoad(x, nx, y, ny, pDst, N);
}

}  // namespace

StatusCode vyxsConv_32f(const float* pSrc1, int src1Len, const float* pSrc2, int src2Len,
                        float* pDst) {
  return Conv(pSrc1, src1Len, pSrc2, src2Len, pDst);
}

StatusCode vyxsConv_64f(const double* pSrc1, int src1Len, const double* pSrc2, int src2Len,
                        double* pDst) {
  return Conv(pSrc1, src1Len, pSrc2, src2Len, pDst);
}

}  // namespace torvel::TORVEL_PATH
