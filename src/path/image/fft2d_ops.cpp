// Two-dimensional real transforms: the forward transform into the two-dimensional Pack layout and
// the inverse, each a row pass and a column pass of one-dimensional transforms, and the moves of
// complex column blocks between an image and contiguous vectors.
//
// A row-major image's column is strided, so columns travel through the work slice: a real column
// (0 and W - 1) alone, the complex column pairs (2k - 1, 2k) sixteen, eight or two floats wide at
// a time, which touches each row once per block instead of once per column. Every row and column
// goes through the same one-dimensional transform with the same record whichever way it travels
// and whichever thread runs it, so a threaded transform gives the serial result bit for bit.
#include <algorithm>

#include "path/image/fft2d.h"
#include "path/path.h"
#include "path/service/library.h"
#include "path/simd/address.h"
#include "path/simd/load_store.h"
#include "path/simd/team.h"
#include "path/transform/fft.h"

namespace torvel::TORVEL_PATH {
namespace {

float* FloatRow(float* first, int64_t y, int step) {
  return reinterpret_cast<float*>(RowAt(reinterpret_cast<uint8_t*>(first), y, step));
}
const float* FloatRow(const float* first, int64_t y, int step) {
  return reinterpret_cast<const float*>(RowAt(reinterpret_cast<const uint8_t*>(first), y, step));
}
uint8_t* Bytes(float* p) { return reinterpret_cast<uint8_t*>(p); }
complex32f* Complex(float* p) { return reinterpret_cast<complex32f*>(p); }

// One direction of the transform: the real and complex one-dimensional transforms it runs.
struct Direction {
  StatusCode (*real)(const float*, float*, const FftSpec*, uint8_t*);
  StatusCode (*complex)(const complex32f*, complex32f*, const FftSpec*, uint8_t*);
};
constexpr Direction kForward = {&vyxsFFTFwd_RToPack_32f, &vyxsFFTFwd_CToC_32fc};
constexpr Direction kInverse = {&vyxsFFTInv_PackToR_32f, &vyxsFFTInv_CToC_32fc};

const FftSpec* RealColumnSpec(const Fft2dRealSpec* spec) {
  return spec->colSpecR ? spec->colSpecR : spec->rowSpecR;
}

#if TORVEL_THREADED
// Whether the passes of this record and size fork: only a record sized for several slices, and
// only sides above 290 (512 and up), where a pass is long enough to repay the fork.
bool PassesFork(const Fft2dRealSpec* spec, int64_t w, int64_t h) {
  return spec->numThreads > 1 && w > 290 && h > 290;
}
#endif

// ---- Columns through a slice ------------------------------------------------------------------

// Column c of rows 0 .. h - 1 to and from h contiguous floats.
void GatherColumn(const float* image, int step, int64_t c, int64_t h, float* out) {
  for (int64_t y = 0; y < h; ++y) out[y] = FloatRow(image, y, step)[c];
}
void ScatterColumn(const float* in, float* image, int step, int64_t c, int64_t h) {
  for (int64_t y = 0; y < h; ++y) FloatRow(image, y, step)[c] = in[y];
}

// `pairs` column pairs from column c to and from `pairs` complex vectors of h elements, vector k
// at float 2 * k * h; each element moves as one 8-byte piece.
void GatherPairs(const float* image, int step, int64_t c, int64_t h, int pairs, float* out) {
  for (int64_t y = 0; y < h; ++y) {
    const float* row = FloatRow(image, y, step) + c;
    for (int k = 0; k < pairs; ++k) Move<8>(out + 2 * (k * h + y), row + 2 * k);
  }
}
void ScatterPairs(const float* in, float* image, int step, int64_t c, int64_t h, int pairs) {
  for (int64_t y = 0; y < h; ++y) {
    float* row = FloatRow(image, y, step) + c;
    for (int k = 0; k < pairs; ++k) Move<8>(row + 2 * k, in + 2 * (k * h + y));
  }
}

// One real column: gathered from `in` into the slice, transformed in place with the buffer
// behind it, scattered into `out`; nothing is scattered when the transform fails.
StatusCode RealColumn(const float* in, int inStep, float* out, int outStep, int64_t c, int64_t h,
                      const FftSpec* spec, const Direction& dir, float* slice) {
  GatherColumn(in, inStep, c, h, slice);
  const StatusCode st = dir.real(slice, slice, spec, Bytes(slice + h));
  if (st != vyxStsNoErr) return st;
  ScatterColumn(slice, out, outStep, c, h);
  return vyxStsNoErr;
}

// `pairs` complex columns from column c (8-column blocks and single pairs).
StatusCode PairColumns(const float* in, int inStep, float* out, int outStep, int64_t c, int64_t h,
                       int pairs, const FftSpec* spec, const Direction& dir, float* slice) {
  GatherPairs(in, inStep, c, h, pairs, slice);
  float* buffer = slice + 2 * pairs * h;
  for (int k = 0; k < pairs; ++k) {
    complex32f* v = Complex(slice + 2 * k * h);
    if (const StatusCode st = dir.complex(v, v, spec, Bytes(buffer)); st != vyxStsNoErr) return st;
  }
  ScatterPairs(slice, out, outStep, c, h, pairs);
  return vyxStsNoErr;
}

// A 16-column block from column c, each transform's status recorded in `status`; true when the
// run stops there: the calling thread alone stops at a failed transform, before the split; a
// team's thread runs every transform and the split.
bool Block16(const float* in, int inStep, float* out, int outStep, int64_t c, int64_t h,
             const FftSpec* spec, const Direction& dir, float* slice, StepStatus& status) {
  vyxi_cDftMerge_32fc(in + c, inStep, slice, int(h));
  float* buffer = slice + 16 * h;
  for (int k = 0; k < 8; ++k) {
    complex32f* v = Complex(slice + 2 * k * h);
    if (status.Stop(dir.complex(v, v, spec, Bytes(buffer)))) return true;
  }
  vyxi_cDftSplit_32fc(out + c, outStep, slice, int(h));
  return false;
}

// ---- Threaded passes --------------------------------------------------------------------------

#if TORVEL_THREADED
// Shares `items` among the team as contiguous runs (the last thread also takes the remainder)
// and runs item(slice, i, status) for each; thread t works in slice t and records its steps in
// slot t. The team is at most numThreads, the slices the work area holds, whatever the runtime
// grants. Reports as every team does (LeastStatus): the smallest of the slots and vyxStsNoErr.
template <typename Item>
StatusCode RunShares(const Fft2dRealSpec* spec, uint8_t* work, int64_t items, const Item& item) {
  const int slices = spec->numThreads;
  int32_t* slots = reinterpret_cast<int32_t*>(work + int64_t(spec->workBytes) * slices);
  for (int t = 0; t < slices; ++t) slots[t] = vyxStsNoErr;
  TeamShares shares{};
  RunTeam(
      ReadThreadCount(), [&](int team) { shares = ShareOut(items, std::min(team, slices), 1); },
      [&](int t, int) {
        if (t >= shares.n) return;
        float* slice = reinterpret_cast<float*>(work + int64_t(t) * spec->workBytes);
        StepStatus status{&slots[t]};
        const int64_t first = shares.First(t), end = first + shares.Count(t);
        for (int64_t i = first; i < end; ++i) item(slice, i, status);
      });
  return LeastStatus(slots, slices);
}
#endif

// ---- Passes -----------------------------------------------------------------------------------

// Every row from `in` to `out` with the row record, one step a row.
StatusCode RowPass(const float* in, int inStep, float* out, int outStep, int64_t w, int64_t h,
                   const Fft2dRealSpec* spec, const Direction& dir, uint8_t* work) {
  auto row = [&](float* slice, int64_t r, StepStatus& status) {
    return status.Stop(
        dir.real(FloatRow(in, r, inStep), FloatRow(out, r, outStep), spec->rowSpecR, Bytes(slice)));
  };
#if TORVEL_THREADED
  if (PassesFork(spec, w, h)) return RunShares(spec, work, h, row);
#endif
  (void)w;
  float* slice = reinterpret_cast<float*>(work);
  StepStatus status;
  for (int64_t r = 0; r < h; ++r)
    if (row(slice, r, status)) break;
  return status.last;
}

// Column 0, the complex column pairs (16-column blocks, 8-column blocks, single pairs) and, for
// even W, column W - 1, read from `in` and written to `out` (W > 1).
StatusCode ColumnPass(const float* in, int inStep, float* out, int outStep, int64_t w, int64_t h,
                      const Fft2dRealSpec* spec, const Direction& dir, uint8_t* work) {
  float* slice = reinterpret_cast<float*>(work);
  const FftSpec* realSpec = RealColumnSpec(spec);
  StepStatus status;  // the steps the calling thread runs alone
  if (status.Stop(RealColumn(in, inStep, out, outStep, 0, h, realSpec, dir, slice)))
    return status.last;

  const int64_t last16 = (w - 1) & ~int64_t(15), last8 = (w - 1) & ~int64_t(7);
  int64_t c = 1;
#if TORVEL_THREADED
  if (PassesFork(spec, w, h)) {
    const StatusCode st =
        RunShares(spec, work, (w - 1) / 16, [&](float* s, int64_t b, StepStatus& steps) {
          return Block16(in, inStep, out, outStep, 1 + 16 * b, h, spec->colSpecC, dir, s, steps);
        });
    if (st != vyxStsNoErr) return st;
    c = last16 + 1;
  }
#endif
  if (c == 1 && w > 450 && h > 450) {
    for (; c <= last16; c += 16)
      if (Block16(in, inStep, out, outStep, c, h, spec->colSpecC, dir, slice, status))
        return status.last;
  }
  for (; c <= last8; c += 8)
    if (status.Stop(PairColumns(in, inStep, out, outStep, c, h, 4, spec->colSpecC, dir, slice)))
      return status.last;
  for (c = last8 + 1; c < w - 1; c += 2)
    if (status.Stop(PairColumns(in, inStep, out, outStep, c, h, 1, spec->colSpecC, dir, slice)))
      return status.last;
  if (w % 2 == 0) status.Stop(RealColumn(in, inStep, out, outStep, w - 1, h, realSpec, dir, slice));
  return status.last;
}

// The checks, the work area, the one-row and one-column cases, then the two passes in the
// direction's order: forward rows then columns, inverse columns then rows.
StatusCode Transform2d(const float* pSrc, int srcStep, float* pDst, int dstStep,
                       const Fft2dRealSpec* pSpec, uint8_t* pBuffer, bool forward) {
  if (!pSpec) return vyxStsNullPtrErr;
  if (pSpec->contextId != kFft2dRealContext) return vyxStsContextMatchErr;
  if (!pSrc || !pDst) return vyxStsNullPtrErr;
  if (srcStep <= 0 || dstStep <= 0) return vyxStsStepErr;

  uint8_t* own = nullptr;
  uint8_t* work = pBuffer;
  if (pBuffer) {
    work = pBuffer + BytesTo16(pBuffer);
  } else {
#if TORVEL_THREADED
    const int64_t bytes = int64_t(pSpec->workBytes) * pSpec->numThreads + 4 * pSpec->numThreads;
#else
    const int64_t bytes = pSpec->workBytes;
#endif
    work = own = vyxsMalloc_8u(int(bytes));
    if (!own) return vyxStsMemAllocErr;
  }

  const Direction& dir = forward ? kForward : kInverse;
  const int64_t w = int64_t(1) << pSpec->orderX, h = int64_t(1) << pSpec->orderY;
  float* slice = reinterpret_cast<float*>(work);
  StatusCode st;
  if (h == 1) {
    st = dir.real(pSrc, pDst, pSpec->rowSpecR, work);
  } else if (w == 1) {
    if (srcStep == 4 && dstStep == 4)
      st = dir.real(pSrc, pDst, RealColumnSpec(pSpec), work);
    else
      st = RealColumn(pSrc, srcStep, pDst, dstStep, 0, h, RealColumnSpec(pSpec), dir, slice);
  } else if (forward) {
    st = RowPass(pSrc, srcStep, pDst, dstStep, w, h, pSpec, dir, work);
    if (st == vyxStsNoErr) st = ColumnPass(pDst, dstStep, pDst, dstStep, w, h, pSpec, dir, work);
  } else {
    st = ColumnPass(pSrc, srcStep, pDst, dstStep, w, h, pSpec, dir, work);
    if (st == vyxStsNoErr) st = RowPass(pDst, dstStep, pDst, dstStep, w, h, pSpec, dir, work);
  }
  vyxsFree(own);
  return st;
}

}  // namespace

// Two rows per step: with the block, the vectors and the step on 16-byte boundaries and n even,
// a 16-byte load of each row holds one element of two neighbouring vectors, and the low and high
// halves of the two rows' loads make each vector's two elements in one aligned store.
void vyxi_cDftMerge_32fc(const float* pSrc, int srcStep, float* pVec, int n) {
  const int64_t stride = 2 * int64_t(n);
  if (IsAligned(pSrc, pVec) && srcStep % 16 == 0 && n % 2 == 0) {
    for (int64_t j = 0; j < n; j += 2) {
      const float* r0 = FloatRow(pSrc, j, srcStep);
      const float* r1 = FloatRow(pSrc, j + 1, srcStep);
      for (int q = 0; q < 4; ++q) {
        const __m128 a = LoadA(r0 + 4 * q), b = LoadA(r1 + 4 * q);
        StoreA(pVec + 2 * q * stride + 2 * j, _mm_movelh_ps(a, b));
        StoreA(pVec + (2 * q + 1) * stride + 2 * j, _mm_movehl_ps(b, a));
      }
    }
    return;
  }
  GatherPairs(pSrc, srcStep, 0, n, 8, pVec);
}

void vyxi_cDftSplit_32fc(float* pDst, int dstStep, const float* pVec, int n) {
  const int64_t stride = 2 * int64_t(n);
  if (IsAligned(pDst, pVec) && dstStep % 16 == 0 && n % 2 == 0) {
    for (int64_t j = 0; j < n; j += 2) {
      float* r0 = FloatRow(pDst, j, dstStep);
      float* r1 = FloatRow(pDst, j + 1, dstStep);
      for (int q = 0; q < 4; ++q) {
        const __m128 a = LoadA(pVec + 2 * q * stride + 2 * j);
        const __m128 b = LoadA(pVec + (2 * q + 1) * stride + 2 * j);
        StoreA(r0 + 4 * q, _mm_movelh_ps(a, b));
        StoreA(r1 + 4 * q, _mm_movehl_ps(b, a));
      }
    }
    return;
  }
  ScatterPairs(pVec, pDst, dstStep, 0, n, 8);
}

StatusCode vyxiFFTFwd_RToPack_32f_C1R(const float* pSrc, int srcStep, float* pDst, int dstStep,
                                      const Fft2dRealSpec* pSpec, uint8_t* pBuffer) {
  return Transform2d(pSrc, srcStep, pDst, dstStep, pSpec, pBuffer, true);
}

StatusCode vyxiFFTInv_PackToR_32f_C1R(const float* pSrc, int srcStep, float* pDst, int dstStep,
                                      const Fft2dRealSpec* pSpec, uint8_t* pBuffer) {
  return Transform2d(pSrc, srcStep, pDst, dstStep, pSpec, pBuffer, false);
}

}  // namespace torvel::TORVEL_PATH
