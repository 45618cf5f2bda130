// Image add in place: the rows of one image added into another.
// Declarations only (included once per path; see decls.h).
namespace torvel::TORVEL_PATH {

StatusCode vyxiAdd_32f_C1IR(const float* pSrc, int srcStep, float* pSrcDst, int srcDstStep,
                            ImageSize roiSize);

}  // namespace torvel::TORVEL_PATH
