// One family's path functions, declared in torvel::m7, torvel::u8 and torvel::y8. No include
// guard: name the family header, then include this, once per family:
//   #define TORVEL_PATH_DECLS "path/signal/sum.h"
//   #include "support/path_decls.h"
#ifndef TORVEL_PATH_DECLS
#error "define TORVEL_PATH_DECLS as the family header to declare before including path_decls.h"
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
