// Valid two-dimensional convolution of single-channel float images: the exported front end, its
// three roads (direct filter, row filters, tiled transforms) and the pieces of the tiled road.
// Declarations only, no include guard: included once per path namespace.
#include "path/conv/conv_tiles.h"
#include "torvel_types.h"

namespace torvel::TORVEL_PATH {

// dst(x, y) = sum over j < kh, i < kw of K(i, j) * S(x + kw - 1 - i, y + kh - 1 - j), where S is
// the image at least as large as the other in both directions (the first when the sizes are
// equal) and K the other. Returns 0, -6, -8, -9, -14 or a transform status.
StatusCode vyxiConvValid_32f_C1R(const float* pSrc1, int src1Step, ImageSize src1Size,
                                 const float* pSrc2, int src2Step, ImageSize src2Size, float* pDst,
                                 int dstStep);

// The roads, after every check: non-null pointers, positive sizes and steps, a kernel that fits
// the source. Each computes the result size itself.
// Kernel area below 225: the 2D filter, with a dense copy of the kernel when its rows are not.
StatusCode owniFirstValid_32f_C1R(const float* pSrc, int srcStep, ImageSize srcSize,
                                  const float* pKernel, int kernelStep, ImageSize kernelSize,
                                  float* pDst, int dstStep);
// Result area below 144: the kernel rows' row filters summed into a zeroed result.
StatusCode owniLastValid_32f_C1R(const float* pSrc, int srcStep, ImageSize srcSize,
                                 const float* pKernel, int kernelStep, ImageSize kernelSize,
                                 float* pDst, int dstStep);
// Everything else: overlap-save tiles through two-dimensional real transforms.
StatusCode owniFftValid_32f_C1R(const float* pSrc, int srcStep, ImageSize srcSize,
                                const float* pKernel, int kernelStep, ImageSize kernelSize,
                                float* pDst, int dstStep);

// The tiles of the transform road for this kernel and result size.
ConvTiles owniConvTileGeometry(ImageSize kernelSize, ImageSize dstSize);

// Copies the srcSize rectangle into the top-left corner of the dense dstSize array (row step
// 4 * dstSize.width) and zeroes the rest of it; needs srcSize within dstSize.
void owniClipRectZeroTail_32f_C1R(const float* pSrc, int srcStep, ImageSize srcSize, float* pDst,
                                  ImageSize dstSize);

}  // namespace torvel::TORVEL_PATH
