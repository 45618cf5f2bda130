// Element-wise products of complex vectors, in place into the second operand or into a third.
// Declarations only, no include guard: included once per path namespace.
#include "path/complex.h"
#include "torvel_types.h"

namespace torvel::TORVEL_PATH {

void ownps_Mpy2_32fc(const complex32f* pSrc, complex32f* pSrcDst, unsigned len);
void ownps_Mpy2_64fc(const complex64f* pSrc, complex64f* pSrcDst, unsigned len);
void ownps_Mpy3_32fc(const complex32f* pSrc1, const complex32f* pSrc2, complex32f* pDst,
                     unsigned len);
void ownps_Mpy3_64fc(const complex64f* pSrc1, const complex64f* pSrc2, complex64f* pDst,
                     unsigned len);

}  // namespace torvel::TORVEL_PATH
