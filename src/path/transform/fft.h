// One-dimensional Fourier transforms: sizing, construction, query and release of the transform
// records of the three kinds (complex 32-bit, real 32-bit, real 64-bit), and the forward and
// inverse transforms that run from them. Declarations only (included once per path).
#include <cstdint>

#include "path/complex.h"
#include "path/transform/fft_record.h"
#include "torvel_types.h"

namespace torvel::TORVEL_PATH {

// Bytes of the record block, of the init buffer Init needs (0: none) and of the work buffer the
// transforms take; each includes 32 bytes of slack, since every block is used from its next
// 32-byte boundary. hint is not used.
StatusCode vyxsFFTGetSize_C_32fc(int order, int flag, int hint, int* pSpecSize, int* pInitSize,
                                 int* pWorkSize);
StatusCode vyxsFFTGetSize_R_32f(int order, int flag, int hint, int* pSpecSize, int* pInitSize,
                                int* pWorkSize);
StatusCode vyxsFFTGetSize_R_64f(int order, int flag, int hint, int* pSpecSize, int* pInitSize,
                                int* pWorkSize);

// Builds the record in pSpecMem (used from its next 32-byte boundary) with the init buffer's
// temporary sine table (orders above 10 only; it may be released once Init returns).
StatusCode vyxsFFTInit_C_32fc(FftSpec** ppSpec, int order, int flag, int hint, uint8_t* pSpecMem,
                              uint8_t* pInitBuf);
StatusCode vyxsFFTInit_R_32f(FftSpec** ppSpec, int order, int flag, int hint, uint8_t* pSpecMem,
                             uint8_t* pInitBuf);
StatusCode vyxsFFTInit_R_64f(FftSpec** ppSpec, int order, int flag, int hint, uint8_t* pSpecMem,
                             uint8_t* pInitBuf);

// Sizes, allocates and builds a record in a block of its own, which Free releases.
StatusCode vyxsFFTInitAlloc_C_32fc(FftSpec** ppSpec, int order, int flag, int hint);
StatusCode vyxsFFTInitAlloc_R_32f(FftSpec** ppSpec, int order, int flag, int hint);
StatusCode vyxsFFTInitAlloc_R_64f(FftSpec** ppSpec, int order, int flag, int hint);

// Ends a record: clears its kind, and releases the block of an InitAlloc record.
StatusCode vyxsFFTFree_C_32fc(FftSpec* pSpec);
StatusCode vyxsFFTFree_R_32f(FftSpec* pSpec);
StatusCode vyxsFFTFree_R_64f(FftSpec* pSpec);

// Bytes of work buffer to pass to the transforms of the record (0: none needed).
StatusCode vyxsFFTGetBufSize_C_32fc(const FftSpec* pSpec, int* pSize);
StatusCode vyxsFFTGetBufSize_R_32f(const FftSpec* pSpec, int* pSize);
StatusCode vyxsFFTGetBufSize_R_64f(const FftSpec* pSpec, int* pSize);

// The transforms: pSrc may equal pDst; pBuffer is the work buffer (used from its next 32-byte
// boundary) or null, in which case a transform that needs one allocates its own for the call.
// Real spectra are in the Perm or Pack layout of N values.
StatusCode vyxsFFTFwd_CToC_32fc(const complex32f* pSrc, complex32f* pDst, const FftSpec* pSpec,
                                uint8_t* pBuffer);
StatusCode vyxsFFTInv_CToC_32fc(const complex32f* pSrc, complex32f* pDst, const FftSpec* pSpec,
                                uint8_t* pBuffer);
StatusCode vyxsFFTFwd_RToPerm_32f(const float* pSrc, float* pDst, const FftSpec* pSpec,
                                  uint8_t* pBuffer);
StatusCode vyxsFFTFwd_RToPack_32f(const float* pSrc, float* pDst, const FftSpec* pSpec,
                                  uint8_t* pBuffer);
StatusCode vyxsFFTInv_PermToR_32f(const float* pSrc, float* pDst, const FftSpec* pSpec,
                                  uint8_t* pBuffer);
StatusCode vyxsFFTInv_PackToR_32f(const float* pSrc, float* pDst, const FftSpec* pSpec,
                                  uint8_t* pBuffer);
StatusCode vyxsFFTFwd_RToPerm_64f(const double* pSrc, double* pDst, const FftSpec* pSpec,
                                  uint8_t* pBuffer);
StatusCode vyxsFFTInv_PermToR_64f(const double* pSrc, double* pDst, const FftSpec* pSpec,
                                  uint8_t* pBuffer);

}  // namespace torvel::TORVEL_PATH
