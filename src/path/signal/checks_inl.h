// Argument checks shared by the vector front ends: every pointer first (NULL gives
// vyxStsNullPtrErr), then the length (below 1 gives vyxStsSizeErr); a failed check writes nothing.
#pragma once

#include "path/path.h"

namespace torvel::TORVEL_PATH {

template <typename... Pointers>
inline StatusCode CheckVectorArgs(int len, const Pointers*... pointers) {
  if (((pointers == nullptr) || ...)) return vyxStsNullPtrErr;
  return len < 1 ? vyxStsSizeErr : vyxStsNoErr;
}

}  // namespace torvel::TORVEL_PATH
