// Real spectra in the Perm and Pack layouts of N real values, unpacked to the full N-bin complex
// spectrum (X[N - k] = conj X[k]) and packed from the bins X[0 .. N/2] of a real signal.
//
// Perm: X[0], X[N/2], then Re X[k], Im X[k] for k = 1 .. N/2 - 1.
// Pack: X[0], then Re X[k], Im X[k] for k = 1 .. N/2 - 1, then X[N/2].
// N = 1 holds X[0] alone; for N = 2 both are X[0], X[1]. C is any {re, im} aggregate (such as the
// reference toolkit's ComplexL), T the real element type.
#pragma once

#include <cstdint>
#include <vector>

namespace torvel::test {

namespace layouts_detail {

// Position of Re X[k] for 1 <= k < N/2 (Im X[k] follows), and of X[N/2] (N >= 2).
inline int64_t PermRe(int64_t k) { return 2 * k; }
inline int64_t PackRe(int64_t k) { return 2 * k - 1; }
inline int64_t PermNyquist(int64_t) { return 1; }
inline int64_t PackNyquist(int64_t n) { return n - 1; }

template <typename C, typename T, typename ReAt, typename NyquistAt>
std::vector<C> Unpack(const T* p, int64_t n, ReAt reAt, NyquistAt nyquistAt) {
  std::vector<C> x(n);
  if (n < 1) return x;
  x[0] = C{p[0], 0};
  if (n == 1) return x;
  x[n / 2] = C{p[nyquistAt(n)], 0};
  for (int64_t k = 1; k < n / 2; ++k) {
    x[k] = C{p[reAt(k)], p[reAt(k) + 1]};
    x[n - k] = C{p[reAt(k)], -p[reAt(k) + 1]};
  }
  return x;
}

template <typename T, typename C, typename ReAt, typename NyquistAt>
std::vector<T> Pack(const std::vector<C>& half, int64_t n, ReAt reAt, NyquistAt nyquistAt) {
  std::vector<T> p(n);
  if (n < 1) return p;
  p[0] = T(half[0].re);
  if (n == 1) return p;
  p[nyquistAt(n)] = T(half[n / 2].re);
  for (int64_t k = 1; k < n / 2; ++k) {
    p[reAt(k)] = T(half[k].re);
    p[reAt(k) + 1] = T(half[k].im);
  }
  return p;
}

}  // namespace layouts_detail

template <typename C, typename T>
std::vector<C> UnpackPerm(const T* perm, int64_t n) {
  return layouts_detail::Unpack<C>(perm, n, layouts_detail::PermRe, layouts_detail::PermNyquist);
}
template <typename C, typename T>
std::vector<C> UnpackPack(const T* pack, int64_t n) {
  return layouts_detail::Unpack<C>(pack, n, layouts_detail::PackRe, layouts_detail::PackNyquist);
}

// From the bins X[0 .. N/2] (half.size() >= N/2 + 1), each value rounded once to T; the imaginary
// parts of X[0] and X[N/2], zero for a real signal, have no place.
template <typename T, typename C>
std::vector<T> PermFromHalf(const std::vector<C>& half, int64_t n) {
  return layouts_detail::Pack<T>(half, n, layouts_detail::PermRe, layouts_detail::PermNyquist);
}
template <typename T, typename C>
std::vector<T> PackFromHalf(const std::vector<C>& half, int64_t n) {
  return layouts_detail::Pack<T>(half, n, layouts_detail::PackRe, layouts_detail::PackNyquist);
}

}  // namespace torvel::test
