// OpenCV's filter2D as the filters' and convolutions' peer, in row bands on the library's team.
//
// filter2D correlates: dst(x, y) = sum of kernel(i, j) * src(x + i - ax, y + j - ay). The library
// convolves, so the peer takes the library's kernel turned by 180 degrees with anchor (0, 0): on a
// region of interest whose right and lower neighbours are real pixels, every pixel it reads lies
// inside the source, and no border is made up. filter2D does not thread in Debian's build, so on
// more than one thread each member of an OpenMP team of the case's size filters its own band of
// rows (support/side_by_side.h, InBands), the bands' windows reading the rows below them.
// OPENCV_CPU_DISABLE=AVX512F,AVX2,FMA3,FP16,AVX,POPCNT in the environment holds OpenCV to SSE, the
// library's width; the run's context says whether it took effect.
#pragma once

#if TORVEL_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "support/side_by_side.h"

namespace torvel::bench {

// A k-tap kernel of the library turned for filter2D: rows x cols taps, dense, reversed.
inline cv::Mat TurnedKernel(const float* taps, int rows, int cols) {
  cv::Mat turned(rows, cols, CV_32F);
  for (int j = 0; j < rows; ++j)
    for (int i = 0; i < cols; ++i)
      turned.at<float>(j, i) = taps[size_t(rows - 1 - j) * size_t(cols) + size_t(cols - 1 - i)];
  return turned;
}

// filter2D of the region of interest of `src` (the whole source, whose rows and columns go on
// past the region by the kernel's size less one) that lines up with `dst`, in `threads` bands.
inline void Filter2DRegion(const cv::Mat& src, cv::Mat& dst, const cv::Mat& turned, int threads) {
  InBands(threads, dst.rows, [&](int first, int end) {
    const cv::Mat region = src(cv::Rect(0, first, dst.cols, end - first));
    cv::Mat band = dst.rowRange(first, end);
    cv::filter2D(region, band, -1, turned, cv::Point(0, 0), 0.0, cv::BORDER_REPLICATE);
  });
}

// filter2D of whole images, OpenCV's own form (on large kernels its transform road, which takes
// whole images only): each band's source rows, with the rows its windows reach below, as an image
// of its own, into an output of the same size; the outputs' first rows and columns hold the
// valid result.
struct Filter2DWhole {
  Filter2DWhole(const cv::Mat& src, int validRows, int kernelRows, int threads) : threads(threads) {
    for (int b = 0; b < threads; ++b) {
      const auto [first, end] = Band(validRows, threads, b);
      const int rows = end - first + kernelRows - 1;
      in.emplace_back(rows, src.cols, src.type(), const_cast<uchar*>(src.ptr(first)), src.step);
      out.emplace_back(rows, src.cols, src.type());
      firstRow.push_back(first);
    }
  }
  void Run(const cv::Mat& turned) {
    InBands(threads, threads, [&](int b, int) {
      cv::filter2D(in[size_t(b)], out[size_t(b)], -1, turned, cv::Point(0, 0), 0.0,
                   cv::BORDER_REPLICATE);
    });
  }
  // Valid pixel value v of row y.
  template <class T>
  T At(int y, int v) const {
    size_t b = 0;
    while (b + 1 < firstRow.size() && firstRow[b + 1] <= y) ++b;
    return out[b].ptr<T>(y - firstRow[b])[v];
  }
  int threads;
  std::vector<cv::Mat> in, out;
  std::vector<int> firstRow;
};

}  // namespace torvel::bench
#endif
