// Base sine, bit-reversal, stage twiddle and recombination tables of the transforms: the fixed
// 257-entry sine tables, the builders, the pass plans and the bit-reversal permutations.
// Declarations only (included once per path).
#include "path/complex.h"
#include "path/transform/fft_types.h"

namespace torvel::TORVEL_PATH {

// sin(2*pi*k/1024), k = 0 .. 256: the base sine table of order 10 of every transform up to that
// order. Entries are fixed bit patterns (the 64-bit table deliberately moves 102 of them off the
// nearest double), so transforms of those orders do not depend on the platform's sine.
extern const float fft_fix_twiddle_table_32f[257];
extern const double fft_fix_twiddle_table_64f[257];

// Base sine table of order n (N/4 + 1 entries, T[m] = sin(2*pi*m/N)); returns the first 32-byte
// boundary after T[N/4].
float* vyxs_initTabTwdBase_32f(int order, float* out);
double* vyxs_initTabTwdBase_64f(int order, double* out);

// Bit-reversal index table and swap list of order n >= 2 (2^(n-2) + 1 entries); below order 2
// they write nothing and return out, else the first 32-byte boundary after the last entry.
int* vyxs_initTabBitRevNorm(int order, int* out);
int* vyxs_initTabBitRev(int order, int* out);

// Bit-reversal permutations of count = 2^n elements (at least 16) driven by the index table of
// order n: in place (1) or from src into a distinct dst (2).
void vyxs_BitRev1_C(complex32f* data, int count, const int* bitRevIndex);
void vyxs_BitRev2_C(const complex32f* src, complex32f* dst, int count, const int* bitRevIndex);
void vyxs_BitRev1_Z(complex64f* data, int count, const int* bitRevIndex);
void vyxs_BitRev2_Z(const complex64f* src, complex64f* dst, int count, const int* bitRevIndex);
void vyxs_BitRev1_S(float* data, int count, const int* bitRevIndex);
void vyxs_BitRev2_S(const float* src, float* dst, int count, const int* bitRevIndex);
void vyxs_BitRev1_D(double* data, int count, const int* bitRevIndex);
void vyxs_BitRev2_D(const double* src, double* dst, int count, const int* bitRevIndex);

// The same permutation of count = 2^n four-, eight- or sixteen-byte values driven by the swap
// list of order n (2 x 2 cells); count below 4 is the identity.
void vyxs_BitRev1_4(uint32_t* data, int count, const int* swapList);
void vyxs_BitRev2_4(const uint32_t* src, uint32_t* dst, int count, const int* swapList);
void vyxs_BitRev1_8(uint64_t* data, int count, const int* swapList);
void vyxs_BitRev2_8(const uint64_t* src, uint64_t* dst, int count, const int* swapList);
void vyxs_BitRev1_16(complex64f* data, int count, const int* swapList);

// This path's pass plans of the complex radix-4 transforms of 2^order points, 32-bit and 64-bit;
// the stage twiddle tables and the kernels both follow them.
PassPlan StagePassPlan_32f(int order);
PassPlan StagePassPlan_64f(int order);

// Stage twiddle tables of order k from a base sine table of order baseOrder >= k: for 2^k > 8
// they return out + 8*2^k bytes (32-bit) or out + 16*2^k bytes (64-bit) rounded up to 32; for
// 2^k <= 8 they write nothing and return out.
float* vyxs_initTabTwd_L1_32f(int order, const float* base, int baseOrder, float* out);
double* vyxs_initTabTwd_L1_64f(int order, const double* base, int baseOrder, double* out);

// Recombination tables of a real transform of 2^order values (forward: RealRec, inverse: CcsRec),
// one- or two-level by this path's threshold; they return the first 32-byte boundary after the
// table.
void* vyxs_initTabTwdRealRec_32f(int order, const float* base, int baseOrder, void* out);
void* vyxs_initTabTwdCcsRec_32f(int order, const float* base, int baseOrder, void* out);
void* vyxs_initTabTwdRealRec_64f(int order, const double* base, int baseOrder, void* out);
void* vyxs_initTabTwdCcsRec_64f(int order, const double* base, int baseOrder, void* out);

// Whether this path's recombination of a real transform of 2^order values uses the two-level
// table.
bool RecombineTwoLevel_32f(int order);
bool RecombineTwoLevel_64f(int order);

}  // namespace torvel::TORVEL_PATH
