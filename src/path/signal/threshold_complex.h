// Thresholds of complex vectors by squared magnitude: value thresholds and magnitude clamps.
// Declarations only, no include guard: included once per path namespace. No checks: len >= 1.
//
// Relation codes of the clamps: for 16sc and 64fc non-zero clamps from above and 0 from below;
// for 32fc 1 clamps from above and every other value from below.
#include <cstdint>

#include "path/complex.h"
#include "torvel_types.h"

namespace torvel::TORVEL_PATH {

void ownvyxsThreshLTValue_16sc(const complex16s* src, complex16s* dst, int len, int16_t level,
                               const complex16s* value);
void ownvyxsThreshGTValue_16sc(const complex16s* src, complex16s* dst, int len, int16_t level,
                               const complex16s* value);
void ownvyxsThreshLTValue_32fc(const complex32f* src, complex32f* dst, int len, const float* level,
                               const complex32f* value);
void ownvyxsThreshGTValue_32fc(const complex32f* src, complex32f* dst, int len, const float* level,
                               const complex32f* value);
void ownvyxsThreshLTValue_64fc(const complex64f* src, complex64f* dst, int len, const double* level,
                               const complex64f* value);
void ownvyxsThreshGTValue_64fc(const complex64f* src, complex64f* dst, int len, const double* level,
                               const complex64f* value);
void ownvyxsThreshLTValue_64fc_I(complex64f* srcDst, int len, const double* level,
                                 const complex64f* value);
void ownvyxsThreshGTValue_64fc_I(complex64f* srcDst, int len, const double* level,
                                 const complex64f* value);

void ownvyxsThresh_16sc_ASM(int16_t level, const complex16s* src, complex16s* dst, int len,
                            int relation);
void ownvyxsThresh_64fc_ASM(const double* level, const complex64f* src, complex64f* dst, int len,
                            int relation);
void ownvyxsThresh_32fcA6(const float* level, const complex32f* src, complex32f* dst, int len,
                          int relation);
void ownvyxsThresh_32fc_IA6(const float* level, complex32f* srcDst, int len, int relation);

}  // namespace torvel::TORVEL_PATH
