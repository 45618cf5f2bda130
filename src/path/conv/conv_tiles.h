// The tile geometry of the valid convolution's transform road, shared by every path and the tests.
#pragma once

#include <cstdint>

namespace torvel {

// Tiles of nx x ny floats (2^orderX x 2^orderY), each giving sx x sy result values; tx x ty of
// them cover the result, numbered row-major. When an order passes 30 no transform of that size
// exists and the sizes and counts are 0.
struct ConvTiles {
  int orderX, orderY;
  int nx, ny;
  int sx, sy;
  int tx, ty;
};

}  // namespace torvel
