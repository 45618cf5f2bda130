// Stand-in for the per-family declaration include of the shared harness until it lands: declares
// the header named by TORVEL_PATH_DECLS in torvel::m7, torvel::u8 and torvel::y8. No guard.
#ifndef TORVEL_PATH_DECLS
#error "define TORVEL_PATH_DECLS to the family header before including this"
#endif
#include "core/core.h"

#define TORVEL_PATH m7
#include TORVEL_PATH_DECLS
#undef TORVEL_PATH
#define TORVEL_PATH u8
#include TORVEL_PATH_DECLS
#undef TORVEL_PATH
#define TORVEL_PATH y8
#include TORVEL_PATH_DECLS
#undef TORVEL_PATH
#undef TORVEL_PATH_DECLS
