// Thresholds of real vectors.
// Declarations only, no include guard: included once per path namespace.
#include <cstdint>

#include "torvel_types.h"

namespace torvel::TORVEL_PATH {

// The only function declared here that returns a StatusCode; every own-prefixed kernel below
// returns void.
StatusCode vyxsThreshold_LTValGTVal_64f(const double* pSrc, double* pDst, int len, double levelLT,
                                        double valueLT, double levelGT, double valueGT);

// Clamping: the level replaces every element beyond it.
void ownvyxsThresh_32f(const float* level, const float* src, float* dst, int len, int relation);
// The _I variants read and write one buffer, srcDst, in place; the others read src and write dst.
void ownvyxsThresh_32f_I(const float* level, float* srcDst, int len, int relation);
void ownvyxsThresh_64f(const double* level, const double* src, double* dst, int len, int relation);
void ownvyxsThresh_64f_I(const double* level, double* srcDst, int len, int relation);
// Unlike the float kernels, the int16 level is passed by value. A non-zero relation takes the
// minimum with the level, which clamps from above; 0 takes the maximum, which clamps from below.
void ownvyxsThresh_16s(int16_t level, const int16_t* src, int16_t* dst, int len, int relation);
// LT raises every element below the level up to it, and GT lowers every element above it down to
// it. The _I forms write back only the blocks whose elements changed.
void ownvyxsThreshold_LT_32s(const int32_t* src, int32_t* dst, int len, int32_t level);
void ownvyxsThreshold_LT_32s_I(int32_t* srcDst, int len, int32_t level);
void ownvyxsThreshold_GT_32s(const int32_t* src, int32_t* dst, int len, int32_t level);
void ownvyxsThreshold_GT_32s_I(int32_t* srcDst, int len, int32_t level);

// A value replaces every element below (LTValue) or above (GTValue) the level.
void ownvyxsThreshLTValue_32f(const float* src, float* dst, int len, const float* level,
                              const float* value);
void ownvyxsThreshGTValue_32f(const float* src, float* dst, int len, const float* level,
                              const float* value);
void ownvyxsThreshLTValue_64f(const double* src, double* dst, int len, const double* level,
                              const double* value);
void ownvyxsThreshGTValue_64f(const double* src, double* dst, int len, const double* level,
                              const double* value);
void ownvyxsThreshLTValue_64f_I(double* srcDst, int len, const double* level, const double* value);
void ownvyxsThreshGTValue_64f_I(double* srcDst, int len, const double* level, const double* value);
// For int16 the comparisons are strict, so an element equal to the level is kept. For example,
// with level 5 and value 0, LTValue turns 4 into 0 but leaves 5.
void ownvyxsThreshLTValue_16s(const int16_t* src, int16_t* dst, int len, int16_t level,
                              int16_t value);
void ownvyxsThreshGTValue_16s(const int16_t* src, int16_t* dst, int len, int16_t level,
                              int16_t value);

// Two-sided: valueLT below levelLT, valueGT above levelGT.
void ownvyxsThreshGTValLTVal_64f(const double* src, double* dst, int len, const double* levelLT,
                                 const double* valueLT, const double* levelGT,
                                 const double* valueGT);
void ownvyxsThreshGTValLTVal_64f_I(double* srcDst, int len, const double* levelLT,
                                   const double* valueLT, const double* levelGT,
                                   const double* valueGT);
void ownvyxsThreshGTValLTVal_32f(const float* src, float* dst, int len, const float* levelLT,
                                 const float* valueLT, const float* levelGT, const float* valueGT);
void ownvyxsThreshGTValLTVal_32f_I(float* srcDst, int len, const float* levelLT,
                                   const float* valueLT, const float* levelGT,
                                   const float* valueGT);
// The int16 and int32 kernels test both sides against the original element, and valueGT wins when
// both hold. With levelLT 10 and levelGT 0, the element 5 becomes valueGT.
void ownvyxsThreshGTValLTVal_16s(const int16_t* src, int16_t* dst, int len, int16_t levelLT,
                                 int16_t valueLT, int16_t levelGT, int16_t valueGT);
void ownvyxsThreshGTValLTVal_16s_I(int16_t* srcDst, int len, int16_t levelLT, int16_t valueLT,
                                   int16_t levelGT, int16_t valueGT);
// The int32 pair is named LTValGTVal rather than GTValLTVal, but it takes its arguments in the
// same order.
void ownvyxsThreshLTValGTVal_32s(const int32_t* src, int32_t* dst, int len, int32_t levelLT,
                                 int32_t valueLT, int32_t levelGT, int32_t valueGT);
// Unlike the int16 in-place form, this writes back only the four-element vectors that changed.
void ownvyxsThreshLTValGTVal_32s_I(int32_t* srcDst, int len, int32_t levelLT, int32_t valueLT,
                                   int32_t levelGT, int32_t valueGT);

// Absolute value: the magnitude is compared with the level and the sign survives.
void ownvyxsThreshold_GTAbs_32f(const float* src, float* dst, int len, const float* level);
void ownvyxsThreshold_GTAbs_64f(const double* src, double* dst, int len, const double* level);
// The integer forms take the minimum with level, then the maximum with the wrapped negation of
// level. With level 100, the element -250 becomes -100.
void ownvyxsThreshold_GTAbs_16s(const int16_t* src, int16_t* dst, int len, int16_t level);
void ownvyxsThreshold_GTAbs_32s(const int32_t* src, int32_t* dst, int len, int32_t level);
void ownvyxsThreshold_LTAbs_32f(const float* src, float* dst, int len, const float* level);
void ownvyxsThreshold_LTAbs_64f(const double* src, double* dst, int len, const double* level);
// Integer LTAbs pushes non-negative elements up to level and negative ones down to -level. With
// level 10, 0 becomes 10 and -3 becomes -10, while the most negative value is unchanged.
void ownvyxsThreshold_LTAbs_16s(const int16_t* src, int16_t* dst, int len, int16_t level);
void ownvyxsThreshold_LTAbs_32s(const int32_t* src, int32_t* dst, int len, int32_t level);

}  // namespace torvel::TORVEL_PATH
