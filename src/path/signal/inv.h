// Reciprocal of double vectors. Declarations only (included once per path; see decls.h).
namespace torvel::TORVEL_PATH {

StatusCode vyxsInv_64f_A26(const double* pSrc, double* pDst, int len);

}  // namespace torvel::TORVEL_PATH
