// Complex radix-4 transform kernels of 8 points and more, complex float and complex double:
// natural order to natural order (Norm) and bit-reversed order in place. Declarations only
// (included once per path).
//
// No kernel scales or checks anything. twd is this path's stage twiddle table of order log2 n
// (16-byte aligned), bitRev the bit-reversal index table of the same order; buf is 16-byte
// aligned scratch of n elements, touched only when the destination cannot serve as the work area
// (the Norm kernels: dst is src or not 16-byte aligned; the in-place kernels: data not 16-byte
// aligned). Data may be aligned to 8 bytes only. The result bits depend on the path's pass plan,
// never on the work area or the alignments; they follow the caller's rounding mode.
#include <cstdint>

#include "path/complex.h"

namespace torvel::TORVEL_PATH {

// n = 8 or a power of two >= 16; dst is src or does not overlap it. n = 8 reads neither table
// nor buf.
void vyxs_cRadix4FwdNorm_32fc(const complex32f* src, complex32f* dst, int64_t n, const float* twd,
                              const int* bitRev, void* buf);
void vyxs_cRadix4InvNorm_32fc(const complex32f* src, complex32f* dst, int64_t n, const float* twd,
                              const int* bitRev, void* buf);

// data holds x in bit-reversed order (n a power of two >= 16; the callers pass 64 and more) and
// receives X in natural order: interleaved when interleave is 1, else in the quad layout (blocks
// of four elements, four real parts then four imaginary parts).
void vyxs_cRadix4Fwd_32fc(complex32f* data, int64_t n, const float* twd, void* buf, int interleave);
void vyxs_cRadix4Inv_32fc(complex32f* data, int64_t n, const float* twd, void* buf, int interleave);

// As the 32-bit kernels, on complex doubles: the Norm kernels for n = 8 or a power of two >= 16,
// the in-place kernels for a power of two >= 16 with the paired layout (blocks of two elements,
// two real parts then two imaginary parts) when interleave is not 1.
void vyxs_cRadix4FwdNorm_64fc(const complex64f* src, complex64f* dst, int64_t n, const double* twd,
                              const int* bitRev, void* buf);
void vyxs_cRadix4InvNorm_64fc(const complex64f* src, complex64f* dst, int64_t n, const double* twd,
                              const int* bitRev, void* buf);
void vyxs_cRadix4Fwd_64fc(complex64f* data, int64_t n, const double* twd, void* buf,
                          int interleave);
void vyxs_cRadix4Inv_64fc(complex64f* data, int64_t n, const double* twd, void* buf,
                          int interleave);

}  // namespace torvel::TORVEL_PATH
