#pragma once
// Butterflies of the transform, written once for any complex-like type C: TComplex for the
// scalar stages and a vector of four interleaved complexes for the vectorised ones. C needs +,
// -, scaling by a float (c * x) and mul_mi(c), the product with −i: (re, im) → (im, −re).
// All are forward butterflies (negative exponent).
#include "dsp/Complexs.h"

// Always inlined, so that the vectorised stages compile them for their own target.
#define TESSARAN_BFLY inline __attribute__((always_inline))

namespace tessaran::fft_detail {

inline constexpr float c3_1 = -1.5f;         // cos(2π/3) − 1
inline constexpr float c3_2 = 0.8660254f;    // sin(2π/3)
inline constexpr float c5_1 = -1.25f;        // (cos u + cos 2u)/2 − 1, u = 2π/5
inline constexpr float c5_2 = 0.559017f;     // (cos u − cos 2u)/2
inline constexpr float c5_3 = -0.95105654f;  // −sin u
inline constexpr float c5_4 = -1.5388417f;   // −(sin u + sin 2u)
inline constexpr float c5_5 = 0.36327127f;   // sin u − sin 2u
inline constexpr float c8 = 0.70710677f;     // 1/√2

TESSARAN_BFLY TComplex operator+(TComplex a, TComplex b) { return ComplexAdd(a, b); }
TESSARAN_BFLY TComplex operator-(TComplex a, TComplex b) { return ComplexSub(a, b); }
TESSARAN_BFLY TComplex operator*(TComplex a, float x) { return ComplexScale(a, x); }
TESSARAN_BFLY TComplex mul_mi(TComplex a) { return TComplex{a.im, -a.re}; }

template <class C>
TESSARAN_BFLY void bfly2(C& z0, C& z1) {
  const C t = z0;
  z0 = t + z1;
  z1 = t - z1;
}

template <class C>
TESSARAN_BFLY void bfly3(C& z0, C& z1, C& z2) {
  const C t1 = z1 + z2;
  z0 = z0 + t1;
  const C m1 = t1 * c3_1;
  const C m2 = mul_mi(z1 - z2) * c3_2;
  const C s1 = z0 + m1;
  z1 = s1 + m2;
  z2 = s1 - m2;
}

template <class C>
TESSARAN_BFLY void bfly4(C& z0, C& z1, C& z2, C& z3) {
  const C t1 = z0 + z2;
  const C t2 = z1 + z3;
  const C m2 = z0 - z2;
  const C m3 = mul_mi(z1 - z3);
  z0 = t1 + t2;
  z2 = t1 - t2;
  z1 = m2 + m3;
  z3 = m2 - m3;
}

template <class C>
TESSARAN_BFLY void bfly5(C& z0, C& z1, C& z2, C& z3, C& z4) {
  const C t1 = z1 + z4;
  const C t2 = z2 + z3;
  const C t3 = z1 - z4;
  const C t4 = z3 - z2;
  const C t5 = t1 + t2;
  z0 = z0 + t5;
  const C m1 = t5 * c5_1;
  const C m2 = (t1 - t2) * c5_2;
  const C m3 = mul_mi(t3 + t4) * -c5_3;
  const C m4 = mul_mi(t4) * -c5_4;
  const C m5 = mul_mi(t3) * -c5_5;
  const C s3 = m3 - m4;
  const C s5 = m3 + m5;
  const C s1 = z0 + m1;
  const C s2 = s1 + m2;
  const C s4 = s1 - m2;
  z1 = s2 + s3;
  z2 = s4 + s5;
  z3 = s4 - s5;
  z4 = s2 - s3;
}

// Two radix-4 butterflies over the even and odd inputs, joined with the eighth roots of unity.
template <class C>
TESSARAN_BFLY void bfly8(C* z) {
  C a0 = z[0], a1 = z[2], a2 = z[4], a3 = z[6];
  C b0 = z[1], b1 = z[3], b2 = z[5], b3 = z[7];
  bfly4(a0, a1, a2, a3);
  bfly4(b0, b1, b2, b3);
  b1 = (b1 + mul_mi(b1)) * c8;
  b2 = mul_mi(b2);
  b3 = (mul_mi(b3) - b3) * c8;
  z[0] = a0 + b0;
  z[4] = a0 - b0;
  z[1] = a1 + b1;
  z[5] = a1 - b1;
  z[2] = a2 + b2;
  z[6] = a2 - b2;
  z[3] = a3 + b3;
  z[7] = a3 - b3;
}

// Prime-factor split 2 × 5: no twiddles between the two radix-5 butterflies.
template <class C>
TESSARAN_BFLY void bfly10(C* z) {
  C a0 = z[0], a1 = z[2], a2 = z[4], a3 = z[6], a4 = z[8];
  C b0 = z[5], b1 = z[7], b2 = z[9], b3 = z[1], b4 = z[3];
  bfly5(a0, a1, a2, a3, a4);
  bfly5(b0, b1, b2, b3, b4);
  z[0] = a0 + b0;
  z[5] = a0 - b0;
  z[6] = a1 + b1;
  z[1] = a1 - b1;
  z[2] = a2 + b2;
  z[7] = a2 - b2;
  z[8] = a3 + b3;
  z[3] = a3 - b3;
  z[4] = a4 + b4;
  z[9] = a4 - b4;
}

// The butterfly of one of the special radices on z[0 … radix−1].
template <class C>
TESSARAN_BFLY void bfly_special(int radix, C* z) {
  switch (radix) {
    case 2:
      bfly2(z[0], z[1]);
      break;
    case 3:
      bfly3(z[0], z[1], z[2]);
      break;
    case 4:
      bfly4(z[0], z[1], z[2], z[3]);
      break;
    case 5:
      bfly5(z[0], z[1], z[2], z[3], z[4]);
      break;
    case 8:
      bfly8(z);
      break;
    case 10:
      bfly10(z);
      break;
    default:
      break;
  }
}

// The same with the radix known at compile time (the vectorised stages).
template <int R, class C>
TESSARAN_BFLY void bfly_fixed(C* z) {
  if constexpr (R == 2) bfly2(z[0], z[1]);
  if constexpr (R == 3) bfly3(z[0], z[1], z[2]);
  if constexpr (R == 4) bfly4(z[0], z[1], z[2], z[3]);
  if constexpr (R == 5) bfly5(z[0], z[1], z[2], z[3], z[4]);
  if constexpr (R == 8) bfly8(z);
  if constexpr (R == 10) bfly10(z);
}

TESSARAN_BFLY bool is_special_radix(int radix) {
  return radix == 2 || radix == 3 || radix == 4 || radix == 5 || radix == 8 || radix == 10;
}

}  // namespace tessaran::fft_detail
