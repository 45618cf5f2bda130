// Complex element records shared by every path: interleaved {re, im}, real part first.
#pragma once

#include <cstdint>

namespace torvel {

struct complex32f {
  float re, im;
};
struct complex64f {
  double re, im;
};
struct complex16s {
  int16_t re, im;
};
struct complex32s {
  int32_t re, im;
};

static_assert(sizeof(complex32f) == 8 && sizeof(complex64f) == 16);
static_assert(sizeof(complex16s) == 4 && sizeof(complex32s) == 8);

}  // namespace torvel
