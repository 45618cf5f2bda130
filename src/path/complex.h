// Complex elements shared by every path: real part first, stored interleaved without gaps.
#pragma once

#include <cstdint>

namespace torvel {

struct complex16s {
  int16_t re, im;
};
struct complex32s {
  int32_t re, im;
};
struct complex32f {
  float re, im;
};
struct complex64f {
  double re, im;
};
// The exact result of the 16-bit complex dot products.
struct complex64s {
  int64_t re, im;
};

static_assert(sizeof(complex16s) == 4 && sizeof(complex32s) == 8);
static_assert(sizeof(complex32f) == 8 && sizeof(complex64f) == 16 && sizeof(complex64s) == 16);

}  // namespace torvel
