// Float-to-integer image conversions with a round mode, and their half-away finishers.
// Declarations only, no include guard: included once per path namespace.
//
// The front ends check pSrc and pDst (vyxStsNullPtrErr), the region (vyxStsSizeErr) and the
// steps, which must be positive (vyxStsStepErr; they are not compared with the row length).
// RoundTowardZero truncates, RoundNearestEven rounds to nearest even, every other value rounds
// half away from zero; each value saturates to the destination's range, NaN giving the upper
// bound. The AC4 forms convert channels 0 to 2 and leave channel 3 of the destination as it was.
// The rounding field is set for the call and the caller's MXCSR written back whole afterwards
// where the field had to change.
#include <cstddef>
#include <cstdint>

#include "path/image/image_types.h"
#include "torvel_types.h"

namespace torvel::TORVEL_PATH {

StatusCode vyxiConvert_32f8u_C1R(const float* pSrc, int srcStep, uint8_t* pDst, int dstStep,
                                 ImageSize roiSize, RoundMode roundMode);
StatusCode vyxiConvert_32f8u_AC4R(const float* pSrc, int srcStep, uint8_t* pDst, int dstStep,
                                  ImageSize roiSize, RoundMode roundMode);
StatusCode vyxiConvert_32f16s_AC4R(const float* pSrc, int srcStep, int16_t* pDst, int dstStep,
                                   ImageSize roiSize, RoundMode roundMode);
StatusCode vyxiConvert_32f16u_AC4R(const float* pSrc, int srcStep, uint16_t* pDst, int dstStep,
                                   ImageSize roiSize, RoundMode roundMode);

// Half-away finishers: count elements (a positive multiple of 4) of four-channel pixels, with the
// MXCSR rounding field toward zero on entry, so that x + 0.5 (|x| + 0.5 for the signed results)
// truncates to floor of the exact sum. The 16s and 8s finishers give the caller its MXCSR back
// whole when the invalid-operation flag changed; the 8u and 16u finishers leave it alone. Nothing
// calls the 8s finisher.
void owniConvertFin_32f8u_AC4(const float* pSrc, uint8_t* pDst, size_t count);
void owniConvertFin_32f16s_AC4(const float* pSrc, int16_t* pDst, size_t count);
void owniConvertFin_32f8s_AC4(const float* pSrc, int8_t* pDst, size_t count);
void owniConvertFin_32f16u_AC4(const float* pSrc, uint16_t* pDst, size_t count);

}  // namespace torvel::TORVEL_PATH
