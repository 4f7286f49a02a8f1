// One block of both sensors: block input from the recorder streams, levels, separation of the
// two spectra, cross-spectrum and averaging.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>

#include "dsp/FFTs.h"
#include "dsp/spectra.h"
#include "dsp_fixture.h"

namespace tessaran {
namespace {

using testing::DspState;
using testing::noise;
using testing::stream_of;

// Periodic Hann window of n samples scaled to a mean power of 1, in double, as floats.
std::vector<float> hann_window(int n) {
  std::vector<float> w(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const double s = std::sin(std::numbers::pi * i / n);
    w[static_cast<std::size_t>(i)] = static_cast<float>(std::sqrt(8.0 / 3.0) * s * s);
  }
  return w;
}

class BlockInput : public ::testing::Test {
 protected:
  DspState d;
  SignalData& s = *d.s;
};

TEST_F(BlockInput, SkipsFiftyBytesAndQuartersSignedSamples) {
  std::vector<std::int16_t> a = noise(kBlockLen, 30000, 1);
  std::vector<std::int16_t> b = noise(kBlockLen, 30000, 2);
  a[0] = -32768;
  b[0] = -1;
  a[kBlockLen - 1] = 32767;
  read_block(s, stream_of(a), stream_of(b));
  EXPECT_EQ(s.block_buf[0].re, -8192.0f);
  EXPECT_EQ(s.block_buf[0].im, -0.25f);
  EXPECT_EQ(s.block_buf[kBlockLen - 1].re, 32767 / 4.0f);
  for (int i : {1, 2, 777, kBlockLen - 2}) {
    EXPECT_EQ(s.block_buf[i].re, a[i] / 4.0f) << i;
    EXPECT_EQ(s.block_buf[i].im, b[i] / 4.0f) << i;
  }
}

TEST_F(BlockInput, ShortStreamRepeatsItsLastBytes) {
  std::vector<std::int16_t> a = noise(kBlockLen, 30000, 1);
  a[kBlockLen - 1] = 0x1234;
  a[kBlockLen - 2] = 0x5678;
  std::vector<std::uint8_t> one_short = stream_of(a);
  one_short.pop_back();  // the high byte of the last sample is missing
  std::vector<std::int16_t> b(100, 0);
  b[99] = -300;  // the last sample of a stream of 100 samples
  read_block(s, one_short, stream_of(b));
  // New low byte 0x34 with the previous sample's high byte 0x56.
  EXPECT_EQ(s.block_buf[kBlockLen - 1].re, 0x5634 / 4.0f);
  EXPECT_EQ(s.block_buf[kBlockLen - 2].re, 0x5678 / 4.0f);
  for (int i : {99, 100, 5000, kBlockLen - 1}) EXPECT_EQ(s.block_buf[i].im, -75.0f) << i;
}

TEST_F(BlockInput, StreamWithoutSamplesGivesSilence) {
  const std::vector<std::uint8_t> header_only(50, 0x7F);
  const std::vector<std::uint8_t> empty;
  s.block_buf[3] = TComplex{5.0f, 5.0f};
  read_block(s, header_only, empty);
  EXPECT_EQ(s.block_buf[3].re, 0.0f);
  EXPECT_EQ(s.block_buf[3].im, 0.0f);
}

TEST(Levels, LimitsAndMessages) {
  struct Case {
    int raw_a, raw_b;
    int level_a, level_b;
    std::string message;
  };
  const Case cases[] = {
      {800, 800, 10, 10, ""},
      {799, 800, 9, 10, "weak A. check"},
      {800, -799, 10, 9, "weak B. check"},
      {8080, 800, 100, 10, "overload"},
      {800, -8080, 10, 100, "overload"},
      {8079, 8079, 100, 100, ""},
      {0, 0, 0, 0, "weak B. check"},       // the last message that applies remains
      {8080, 0, 100, 0, "weak B. check"},  // low B replaces overload A
  };
  for (const Case& c : cases) {
    DspState d;
    d.lang.set(89, "weak");
    d.lang.set(90, "check");
    d.lang.set(345, "overload");
    const std::vector<std::int16_t> a(kBlockLen, static_cast<std::int16_t>(c.raw_a));
    const std::vector<std::int16_t> b(kBlockLen, static_cast<std::int16_t>(c.raw_b));
    read_block(*d.s, stream_of(a), stream_of(b));
    const Levels lv = pegel_zeigen(*d.s, d.lang, d.display);
    EXPECT_EQ(lv.a, c.level_a) << c.raw_a << "/" << c.raw_b;
    EXPECT_EQ(lv.b, c.level_b) << c.raw_a << "/" << c.raw_b;
    EXPECT_EQ(d.display.level_a, c.level_a);
    EXPECT_EQ(d.display.level_b, c.level_b);
    EXPECT_EQ(d.s->status_message, c.message) << c.raw_a << "/" << c.raw_b;
  }
}

std::complex<double> dft_of_channel(const SignalData& s, bool channel_b, int k) {
  std::complex<double> acc = 0.0;
  for (int t = 0; t < s.block_len; ++t) {
    const double x = channel_b ? s.block_buf[t].im : s.block_buf[t].re;
    const long long kt = static_cast<long long>(k) * t % s.block_len;
    acc += x * std::polar(1.0, -2.0 * std::numbers::pi * static_cast<double>(kt) / s.block_len);
  }
  return acc;
}

TEST(Separation, GivesConjugateOfAAndSpectrumOfB) {
  DspState d;
  SignalData& s = *d.s;
  read_block(s, stream_of(noise(kBlockLen, 4000, 11)), stream_of(noise(kBlockLen, 4000, 12)));
  const SignalData samples = s;
  FFT(s.block_buf.data(), s.fft_buf.data(), s.block_len);
  spec_trennen(s);
  single_betrag(s);
  const double rms = 1000.0 * std::sqrt(double(kBlockLen));  // noise of ±1000 after / 4
  for (int k : {0, 1, 100, 8191, 8192, 8193, kBlockLen - 1}) {
    const std::complex<double> a = std::conj(dft_of_channel(samples, false, k));
    const std::complex<double> b = dft_of_channel(samples, true, k);
    EXPECT_LT(std::abs(a - std::complex<double>(s.spec_a[k].re, s.spec_a[k].im)), 1e-3 * rms) << k;
    EXPECT_LT(std::abs(b - std::complex<double>(s.spec_b[k].re, s.spec_b[k].im)), 1e-3 * rms) << k;
    EXPECT_NEAR(s.mag_a[k], std::abs(a), 1e-3 * rms) << k;
    EXPECT_NEAR(s.mag_b[k], std::abs(b), 1e-3 * rms) << k;
  }
}

TEST(CrossSpectrum, IdenticalSensorsGiveThePowerSpectrum) {
  DspState d;
  SignalData& s = *d.s;
  const auto stream = stream_of(noise(kBlockLen, 4000, 21));
  process_block(s, stream, stream, d.lang, d.display);  // the first block becomes the mean
  float peak = 0.0f;
  for (int k = 0; k < kBlockLen; ++k) peak = std::max(peak, s.cross_avg[k].re);
  // The two spectra come out of one transform along different rounding paths: up to about 1e-4
  // of the largest bin.
  const float tol = 2e-4f * peak;
  for (int k = 0; k < kBlockLen; ++k) {
    ASSERT_GT(s.cross_avg[k].re, -tol) << k;
    ASSERT_LT(std::fabs(s.cross_avg[k].im), tol) << k;
    ASSERT_NEAR(s.cross_avg[k].re, s.mag_a[k] * s.mag_a[k], tol) << k;
  }
  EXPECT_EQ(s.block_count, 1);
  EXPECT_EQ(d.display.calls, std::vector<std::string>{"time"});
}

TEST(Averaging, MeanIn2dAndLatestBlockIn3d) {
  const TComplex x1{4.0f, -2.0f};
  const TComplex x2{8.0f, 6.0f};
  const TComplex x3{-3.0f, 2.0f};
  for (bool mode_3d : {false, true}) {
    DspState d;
    SignalData& s = *d.s;
    s.mode_3d = mode_3d;
    for (const TComplex& x : {x1, x2}) {
      std::fill(s.block_buf.begin(), s.block_buf.end(), x);
      average_cross_spectrum(s);
    }
    EXPECT_EQ(s.block_count, 2);
    const TComplex want = mode_3d ? x2 : TComplex{6.0f, 2.0f};
    EXPECT_EQ(s.cross_avg[0].re, want.re) << mode_3d;
    EXPECT_EQ(s.cross_avg[kBlockLen - 1].im, want.im) << mode_3d;
    std::fill(s.block_buf.begin(), s.block_buf.end(), x3);
    average_cross_spectrum(s);
    EXPECT_FLOAT_EQ(s.cross_avg[100].re, mode_3d ? x3.re : 3.0f);
    EXPECT_FLOAT_EQ(s.cross_avg[100].im, mode_3d ? x3.im : 2.0f);
    kreuz_betrag(s);
    EXPECT_FLOAT_EQ(s.cross_mag[100], std::hypot(s.cross_avg[100].re, s.cross_avg[100].im));
  }
}

// process_block separates, takes magnitudes, forms the cross-spectrum and averages in one pass
// over the bins: every array must be what the steps one after the other give, to the bit, for
// a running mean over several blocks (2D) and for the latest block alone (3D).
// The one-pass step against the steps one after the other, with and without the Hann window
// of the enhanced methods. block_buf must still hold the block's samples as recorded
// afterwards: a new layout of the window draws the time signals from it again.
TEST(BlockStep, OnePassGivesTheStepsApartToTheBitAndKeepsTheSamples) {
  const auto same_bits = [](const auto& x, const auto& y) {
    return x.size() == y.size() && std::memcmp(x.data(), y.data(), x.size() * sizeof x[0]) == 0;
  };
  for (int window : {window_none, window_hann}) {
    for (bool mode_3d : {false, true}) {
      DspState fused;
      DspState apart;
      for (DspState* d : {&fused, &apart}) {
        d->s->mode_3d = mode_3d;
        d->s->block_window = window;
      }
      for (std::uint32_t block = 0; block < 3; ++block) {
        const auto a = stream_of(noise(kBlockLen, 30000, 30 + block));
        const auto b = stream_of(noise(kBlockLen, 2000, 40 + block));
        process_block(*fused.s, a, b, fused.lang, fused.display);
        SignalData& s = *apart.s;
        read_block(s, a, b);
        const std::vector<TComplex> samples = s.block_buf;
        if (window == window_hann) {
          const std::vector<float> w = hann_window(kBlockLen);
          for (int i = 0; i < kBlockLen; ++i) {
            s.block_buf[i].re *= w[i];
            s.block_buf[i].im *= w[i];
          }
        }
        FFT(s.block_buf.data(), s.fft_buf.data(), s.block_len);
        spec_trennen(s);
        single_betrag(s);
        kreuzspektrum2(s);
        average_cross_spectrum(s);
        const SignalData& f = *fused.s;
        SCOPED_TRACE(::testing::Message() << "window " << window << ", 3D " << mode_3d << ", block " << block);
        EXPECT_TRUE(same_bits(f.spec_a, s.spec_a));
        EXPECT_TRUE(same_bits(f.spec_b, s.spec_b));
        EXPECT_TRUE(same_bits(f.mag_a, s.mag_a));
        EXPECT_TRUE(same_bits(f.mag_b, s.mag_b));
        EXPECT_TRUE(same_bits(f.block_buf, samples));
        EXPECT_TRUE(same_bits(f.cross_avg, s.cross_avg));
        EXPECT_TRUE(same_bits(f.auto_a, s.auto_a));
        EXPECT_TRUE(same_bits(f.auto_b, s.auto_b));
        EXPECT_EQ(f.block_count, s.block_count);
        EXPECT_EQ(f.auto_blocks, s.auto_blocks);
      }
    }
  }
}

}  // namespace
}  // namespace tessaran
