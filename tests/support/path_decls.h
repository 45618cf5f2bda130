// The functions of all three processor paths, declared in torvel::m7, torvel::u8 and torvel::y8.
#pragma once

#include "core/core.h"

#define TORVEL_PATH m7
#include "path/decls.h"
#undef TORVEL_PATH
#define TORVEL_PATH u8
#include "path/decls.h"
#undef TORVEL_PATH
#define TORVEL_PATH y8
#include "path/decls.h"
#undef TORVEL_PATH
