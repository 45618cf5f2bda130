// Real spectra: the recombinations between the half-length complex transform of a real signal
// and its Perm spectrum, the product of two Perm spectra and the Perm/Pack conversions.
// Declarations only (included once per path).
#include "path/transform/fft_types.h"
#include "torvel_types.h"

namespace torvel::TORVEL_PATH {

// Forward: data holds the L-point complex transform Z of the real signal (L = N/2 >= 16, a power
// of two), complex position 0 already (X[0], X[N/2]); turns positions 1 .. L-1 into the Perm
// spectrum in place. tab is the forward recombination table of the real order.
void vyxs_cRealRecombine_32f(float* data, int L, const RecombineTable* tab);
void vyxs_cRealRecombine_64f(double* data, int L, const RecombineTable* tab);

// Inverse: writes complex positions 1 .. L-1 of the spectrum whose L-point inverse transform is
// N times the real signal, from the Perm spectrum in src (src may equal dst). tab is the inverse
// recombination table. Complex position 0 is left to the caller.
void vyxs_cCcsRecombine_32f(const float* src, float* dst, int L, const RecombineTable* tab);
void vyxs_cCcsRecombine_64f(const double* src, double* dst, int L, const RecombineTable* tab);

// pSrcDst = pSrc * pSrcDst, both Perm spectra of len values (odd len: no X[N/2] value).
StatusCode vyxsMulPerm_32f_I(const float* pSrc, float* pSrcDst, int len);
StatusCode vyxsMulPerm_64f_I(const double* pSrc, double* pSrcDst, int len);

// Perm to Pack in place, and Pack (src) to Perm (dst), src equal to dst allowed; len values.
void ownsPermToPack_32f(float* data, int len);
void ownsPackToPerm_32f(const float* src, float* dst, int len);

}  // namespace torvel::TORVEL_PATH
