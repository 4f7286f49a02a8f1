#pragma once
// Forward discrete Fourier transform of any length: a mixed-radix transform with special
// butterflies for the radices 2, 3, 4, 5, 8 and 10 and a generic one for other odd factors.
#include <array>

#include "dsp/Complexs.h"

namespace tessaran {

// Largest factor of the length that the generic butterfly accepts.
inline constexpr int cMaxPrimeFactor = 1021;
// 20 entries suffice for every length below 2^31.
inline constexpr int cMaxFactorCount = 20;

// Factor list of a length in the order the stages run: the largest factor outside the radix
// table first, the table radices last in ascending order (16384 → 4, 8, 8, 8, 8).
struct FftFactors {
  int count = 0;
  std::array<int, cMaxFactorCount> fact{};
};

FftFactors Factorize(int n);

// Output[k] = sum_t Input[t] * exp(-2*pi*i*k*t/n), no scaling. Input and Output may be the same
// array. n <= 0 leaves Output untouched. Throws EMathError (base/errors.h) before touching
// Output when a prime factor of n exceeds cMaxPrimeFactor.
void FFT(const TComplex* Input, TComplex* Output, int n);

}  // namespace tessaran
