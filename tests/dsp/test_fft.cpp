// The transform against a double-precision DFT, its factor lists and its error.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>
#include <thread>
#include <vector>

#include "base/errors.h"
#include "dsp/FFTs.h"
#include "dsp_fixture.h"

namespace tessaran {
namespace {

std::vector<TComplex> random_input(int n) {
  const auto re = testing::noise(n, 1000, 3);
  const auto im = testing::noise(n, 1000, 5);
  std::vector<TComplex> in(n);
  for (int i = 0; i < n; ++i) in[i] = TComplex{re[i] / 1000.0f, im[i] / 1000.0f};
  return in;
}

std::complex<double> dft_bin(const std::vector<TComplex>& in, int k) {
  const int n = static_cast<int>(in.size());
  std::complex<double> acc = 0.0;
  for (int t = 0; t < n; ++t) {
    const long long kt = static_cast<long long>(k) * t % n;
    acc += std::complex<double>(in[t].re, in[t].im) *
           std::polar(1.0, -2.0 * std::numbers::pi * static_cast<double>(kt) / n);
  }
  return acc;
}

struct DftCase {
  int n;
  int bin_step;      // every bin_step-th bin is checked against the DFT (1: all)
  double tolerance;  // largest error relative to the RMS of the exact spectrum
};

class FftAgainstDft : public ::testing::TestWithParam<DftCase> {};

// The twiddles come from a recurrence in 32-bit floats, so the error grows with the number of
// recurrence steps: about 1e-4 of the spectrum's RMS at 16384 points.
TEST_P(FftAgainstDft, AgreesToSinglePrecision) {
  const DftCase p = GetParam();
  const std::vector<TComplex> in = random_input(p.n);
  std::vector<TComplex> out(p.n);
  FFT(in.data(), out.data(), p.n);
  // Parseval: the exact spectrum's mean power is n times the input's.
  double power = 0.0;
  for (const TComplex& c : in) power += double(c.re) * c.re + double(c.im) * c.im;
  const double rms = std::sqrt(power);
  double worst = 0.0;
  for (int k = 0; k < p.n; k += p.bin_step) {
    worst = std::max(worst, std::abs(dft_bin(in, k) - std::complex<double>(out[k].re, out[k].im)));
  }
  EXPECT_LT(worst / rms, p.tolerance) << "n = " << p.n;
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, FftAgainstDft,
    ::testing::Values(DftCase{16384, 61, 3e-4},  // 4, 8, 8, 8, 8: the program's length
                      DftCase{2054, 1, 1e-4},    // 79, 13, 2: two generic butterflies
                      DftCase{30, 1, 1e-5},      // 3, 10
                      DftCase{16, 1, 1e-5},      // 4, 4
                      DftCase{7, 1, 1e-5},       // generic butterfly alone
                      DftCase{1, 1, 1e-7},
                      DftCase{80, 1, 1e-5},    // 8, 10: radix 10 after a multiple of 4
                      DftCase{50, 1, 1e-5},    // 5, 10
                      DftCase{12, 1, 1e-5},    // 3, 4
                      DftCase{96, 1, 1e-5},    // 3, 4, 8: a vectorised stage of 12 dataNo
                      DftCase{2528, 1, 1e-4},  // 79, 4, 8: runs of 64 dataNo, a shorter last
                      DftCase{48, 1, 1e-5},    // 4, 3, 4: the fused first stage, odd middle
                      DftCase{4096, 7, 2e-4},  // 8, 8, 8, 8: two stages by blocks, one whole
                      DftCase{2, 1, 1e-7}),
    [](const auto& info) { return "n" + std::to_string(info.param.n); });

TEST(Fft, InPlaceGivesTheSameResultAsSeparateArrays) {
  for (int n : {16384, 2054, 30}) {
    std::vector<TComplex> data = random_input(n);
    std::vector<TComplex> separate(n);
    FFT(data.data(), separate.data(), n);
    FFT(data.data(), data.data(), n);
    for (int k = 0; k < n; ++k) {
      ASSERT_EQ(data[k].re, separate[k].re) << "n = " << n << ", k = " << k;
      ASSERT_EQ(data[k].im, separate[k].im) << "n = " << n << ", k = " << k;
    }
  }
}

// Each length's twiddles are made once and kept for a few lengths, shared by the threads: more
// lengths than are kept, in turn and on two threads at once, give the bits of the first run.
TEST(Fft, LengthsInTurnAndOnTwoThreadsGiveTheSameBits) {
  const std::vector<int> lengths{16384, 48, 96, 640, 2528, 32, 80, 1000, 4096, 12, 16384, 2054};
  std::vector<std::vector<TComplex>> first;
  for (int n : lengths) {
    std::vector<TComplex> out(n);
    FFT(random_input(n).data(), out.data(), n);
    first.push_back(out);
  }
  const auto again = [&](bool reverse, int& differ) {
    for (std::size_t r = 0; r < 3; ++r) {
      for (std::size_t j = 0; j < lengths.size(); ++j) {
        const std::size_t i = reverse ? lengths.size() - 1 - j : j;
        const int n = lengths[i];
        std::vector<TComplex> out(n);
        FFT(random_input(n).data(), out.data(), n);
        if (std::memcmp(out.data(), first[i].data(), sizeof(TComplex) * n) != 0) ++differ;
      }
    }
  };
  int differ_a = 0;
  int differ_b = 0;
  std::thread other([&] { again(true, differ_b); });
  again(false, differ_a);
  other.join();
  EXPECT_EQ(differ_a, 0);
  EXPECT_EQ(differ_b, 0);
}

TEST(Fft, LengthZeroLeavesOutputAndOneCopies) {
  const TComplex in[1] = {{3.5f, -2.0f}};
  TComplex out[1] = {{9.0f, 9.0f}};
  FFT(in, out, 0);
  EXPECT_EQ(out[0].re, 9.0f);
  EXPECT_EQ(out[0].im, 9.0f);
  FFT(in, out, 1);
  EXPECT_EQ(out[0].re, 3.5f);
  EXPECT_EQ(out[0].im, -2.0f);
}

TEST(Fft, PrimeFactorAbove1021IsRefusedBeforeOutputIsTouched) {
  const int n = 2 * 1031;
  std::vector<TComplex> in = random_input(n);
  std::vector<TComplex> out(n, TComplex{7.0f, 7.0f});
  try {
    FFT(in.data(), out.data(), n);
    FAIL() << "no EMathError";
  } catch (const EMathError& e) {
    EXPECT_STREQ(e.what(),
                 "Prime factor for FFT length too large. Change value for cMaxPrimeFactor in "
                 "FFTs unit");
  }
  for (const TComplex& c : out) ASSERT_TRUE(c.re == 7.0f && c.im == 7.0f);
  const std::vector<TComplex> before = in;
  EXPECT_THROW(FFT(in.data(), in.data(), n), EMathError);
  for (int i = 0; i < n; ++i) ASSERT_EQ(in[i].re, before[i].re);
  // 1021 itself is the largest accepted factor.
  std::vector<TComplex> ok(1021);
  EXPECT_NO_THROW(FFT(ok.data(), ok.data(), 1021));
}

TEST(Fft, FactorLists) {
  struct Case {
    int n;
    std::vector<int> factors;
  };
  const Case cases[] = {
      {16384, {4, 8, 8, 8, 8}},
      {16, {4, 4}},  // 2 · 8 becomes 4 · 4
      {32, {4, 8}},
      {30, {3, 10}},
      {2054, {79, 13, 2}},
      {7, {7}},
      {1, {1}},
      {2 * 1031, {1031, 2}},
      {49, {7, 7}},  // a trial divisor is taken as often as it divides
      {1000, {10, 10, 10}},
      {48, {4, 3, 4}},  // 8, 3, 2: the 2 and the 8 become 4 and 4 across the 3
  };
  for (const Case& c : cases) {
    const FftFactors f = Factorize(c.n);
    const std::vector<int> got(f.fact.begin(), f.fact.begin() + f.count);
    EXPECT_EQ(got, c.factors) << "n = " << c.n;
  }
}

}  // namespace
}  // namespace tessaran
