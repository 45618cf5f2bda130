// Per-path variants of the library's own services: version records and typed allocation.
// Declarations only (included once per path; see decls.h).
#include <cstdint>

namespace torvel::TORVEL_PATH {

const LibVersionRecord* vyxiGetLibVersion();
const LibVersionRecord* vyxsGetLibVersion();
float* vyxsMalloc_32f(int len);
double* vyxsMalloc_64f(int len);
uint8_t* vyxsMalloc_8u(int len);
void vyxsFree(void* p);

}  // namespace torvel::TORVEL_PATH
