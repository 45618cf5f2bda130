// Normally distributed pseudo-random doubles. Declarations only (included once per path).
namespace torvel::TORVEL_PATH {

StatusCode vyxsRandGauss_Direct_64f(double* pDst, int len, double mean, double stdDev,
                                    unsigned int* pSeed);

}  // namespace torvel::TORVEL_PATH
