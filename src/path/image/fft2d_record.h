// The two-dimensional real transform record (Fft2dRealSpec) that every path builds and reads: the
// one-dimensional records of its rows and columns and the work each slice of a transform needs.
#pragma once

#include <cstdint>

#include "path/transform/fft_record.h"

namespace torvel {

// The kind word of a live two-dimensional record; 0 once released.
constexpr int32_t kFft2dRealContext = 26;

// A plan for transforms of W = 2^orderX columns by H = 2^orderY rows of 32-bit floats. Built once
// in a block of its own (vyxiFFTInitAlloc_R_32f) and only read until it is released, so several
// threads may transform with one record at once, each with its own work buffer.
//
// A transform's work area (the caller's buffer from its next 16-byte boundary) holds numThreads
// slices of workBytes bytes, slice t at t * workBytes, followed by numThreads int32 status slots;
// the single-threaded library uses one slice and no slots. One slice holds what one thread's
// largest pass needs: a row transform's buffer, a real column (H floats) and its transform's
// buffer, or a block of eight complex columns (16 * H floats) and its transform's buffer.
struct Fft2dRealSpec {
  int32_t contextId;    // kFft2dRealContext, or 0
  int32_t orderX;       // log2 W, the row length
  int32_t orderY;       // log2 H, the column length
  int32_t hint;         // kept, never read
  int32_t workBytes;    // bytes of one slice
  int32_t numThreads;   // threaded library: slices of the work area, 1 or the thread count at
                        // construction; single-threaded library: 0, never read
  FftSpec* spareSpecC;  // a complex slot nothing fills; stays null
  FftSpec* colSpecC;    // complex, order orderY: the column pairs
  FftSpec* rowSpecR;    // real, order orderX: the rows (and the real columns when W == H)
  FftSpec* colSpecR;    // real, order orderY: columns 0 and W - 1; null when W == H
};

}  // namespace torvel
