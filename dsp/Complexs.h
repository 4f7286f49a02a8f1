#pragma once
// Complex numbers of the signal processing: two 32-bit floats, 8 bytes, so that arrays of them
// are the interleaved (re, im) layout the transform and the correlation file use.
#include <cmath>

namespace tessaran {

struct TComplex {
  float re;
  float im;
};
static_assert(sizeof(TComplex) == 8, "TComplex must stay two packed 32-bit floats");

inline TComplex ComplexMake(float re, float im) { return TComplex{re, im}; }

inline TComplex ComplexAdd(const TComplex& a, const TComplex& b) {
  return TComplex{a.re + b.re, a.im + b.im};
}

inline TComplex ComplexSub(const TComplex& a, const TComplex& b) {
  return TComplex{a.re - b.re, a.im - b.im};
}

// Plain product, no conjugation: the cross-spectrum relies on spec_a already being conjugated.
inline TComplex ComplexMul(const TComplex& a, const TComplex& b) {
  return TComplex{a.re * b.re - a.im * b.im, a.im * b.re + a.re * b.im};
}

inline TComplex ComplexScale(const TComplex& a, float x) { return TComplex{x * a.re, x * a.im}; }

// The squares are summed in double: cross-spectrum values reach 1e16 and their squares would
// come close to the float range.
inline float ComplexAbs(const TComplex& a) {
  const double re = a.re;
  const double im = a.im;
  return static_cast<float>(std::sqrt(re * re + im * im));
}

}  // namespace tessaran
