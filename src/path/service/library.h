// Per-path variants of the library's own services: version records and typed allocation.
// Declarations only, no include guard: included once per path namespace.
#include <cstdint>

#include "torvel_types.h"

namespace torvel::TORVEL_PATH {

const LibVersionRecord* vyxiGetLibVersion();
const LibVersionRecord* vyxsGetLibVersion();
float* vyxsMalloc_32f(int len);
double* vyxsMalloc_64f(int len);
uint8_t* vyxsMalloc_8u(int len);
void vyxsFree(void* p);

}  // namespace torvel::TORVEL_PATH
