// Argument checks of the front ends: every pointer first (NULL gives vyxStsNullPtrErr), then the
// sizes (below 1 gives vyxStsSizeErr); a failed check writes nothing.
#pragma once

#include "path/path.h"

namespace torvel::TORVEL_PATH {

template <typename... Pointers>
inline StatusCode CheckPointers(const Pointers*... pointers) {
  return ((pointers == nullptr) || ...) ? vyxStsNullPtrErr : vyxStsNoErr;
}

// A vector of len elements.
template <typename... Pointers>
inline StatusCode CheckVectorArgs(int len, const Pointers*... pointers) {
  if (const StatusCode st = CheckPointers(pointers...); st != vyxStsNoErr) return st;
  return len < 1 ? vyxStsSizeErr : vyxStsNoErr;
}

// An image region (the steps are the caller's to check where the operation restricts them).
template <typename... Pointers>
inline StatusCode CheckImageArgs(ImageSize roi, const Pointers*... pointers) {
  if (const StatusCode st = CheckPointers(pointers...); st != vyxStsNoErr) return st;
  return roi.width < 1 || roi.height < 1 ? vyxStsSizeErr : vyxStsNoErr;
}

}  // namespace torvel::TORVEL_PATH
