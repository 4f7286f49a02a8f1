#include "dsp/spectra.h"

#include <cmath>
#include <cstddef>

#include "dsp/FFTs.h"

namespace tessaran {

namespace {

// Reads 16-bit little-endian samples byte by byte. A read past the end delivers nothing and the
// byte keeps its previous value, so a short stream repeats its last sample (or combines a new
// low byte with the previous high byte when one byte is left).
class SampleReader {
 public:
  explicit SampleReader(std::span<const std::uint8_t> stream) : stream_(stream) {}

  float next_quarter() {
    read(low_);
    read(high_);
    const auto raw = static_cast<std::int16_t>(static_cast<std::uint16_t>(high_ << 8 | low_));
    return static_cast<float>(raw) / 4.0f;
  }

 private:
  void read(std::uint8_t& byte) {
    if (pos_ < stream_.size()) byte = stream_[pos_++];
  }

  std::span<const std::uint8_t> stream_;
  std::size_t pos_ = kStreamSkipBytes;
  std::uint8_t low_ = 0;
  std::uint8_t high_ = 0;
};

// level = floor(mean(|x|) / 20) with x = raw / 4; the sum is a 32-bit float on purpose, as the
// limits 800/799 and 8080/8079 of raw values are defined with it.
int channel_level(const std::vector<TComplex>& buf, int n, bool channel_b) {
  float sum = 0.0f;
  for (int i = 0; i < n; ++i) sum += std::fabs(channel_b ? buf[i].im : buf[i].re) / 20.0f;
  return static_cast<int>(sum / static_cast<float>(n));
}

}  // namespace

void read_block(SignalData& s, std::span<const std::uint8_t> stream_a,
                std::span<const std::uint8_t> stream_b) {
  SampleReader a(stream_a);
  SampleReader b(stream_b);
  for (int i = 0; i < s.block_len; ++i) {
    s.block_buf[i].re = a.next_quarter();
    s.block_buf[i].im = b.next_quarter();
  }
}

Levels pegel_zeigen(SignalData& s, const LanguageTable& lang, Display& display) {
  Levels lv{channel_level(s.block_buf, s.block_len, false),
            channel_level(s.block_buf, s.block_len, true)};
  // Later findings replace earlier ones: only the last message that applies remains.
  if (lv.a > 100) {
    lv.a = 100;
    s.status_message = lang.lang_str(345);
  }
  if (lv.b > 100) {
    lv.b = 100;
    s.status_message = lang.lang_str(345);
  }
  if (lv.a < 10) s.status_message = lang.lang_str(89) + " A. " + lang.lang_str(90);
  if (lv.b < 10) s.status_message = lang.lang_str(89) + " B. " + lang.lang_str(90);
  display.show_levels(lv.a, lv.b);
  return lv;
}

// A is the real and B the imaginary part of the transformed block; the symmetry of the
// transforms of real signals separates them: Z[k] = A[k] + i·B[k], Z[N−k]* = A[k] − i·B[k].
void spec_trennen(SignalData& s) {
  const std::vector<TComplex>& z = s.fft_buf;
  const int n = s.block_len;
  for (int k = 0; k < n; ++k) {
    const int m = (n - k) % n;
    s.spec_a[k] = TComplex{(z[k].re + z[m].re) / 2.0f, (z[m].im - z[k].im) / 2.0f};
    s.spec_b[k] = TComplex{(z[k].im + z[m].im) / 2.0f, (z[m].re - z[k].re) / 2.0f};
  }
}

void single_betrag(SignalData& s) {
  for (int k = 0; k < s.block_len; ++k) {
    s.mag_a[k] = ComplexAbs(s.spec_a[k]);
    s.mag_b[k] = ComplexAbs(s.spec_b[k]);
  }
}

void kreuzspektrum2(SignalData& s) {
  for (int k = 0; k < s.block_len; ++k) s.block_buf[k] = ComplexMul(s.spec_a[k], s.spec_b[k]);
}

void average_cross_spectrum(SignalData& s) {
  ++s.block_count;
  if (s.mode_3d) {
    for (int k = 0; k < s.block_len; ++k) s.cross_avg[k] = s.block_buf[k];
    return;
  }
  // Incremental arithmetic mean: the first block simply becomes the mean.
  const auto count = static_cast<float>(s.block_count);
  for (int k = 0; k < s.block_len; ++k) {
    s.cross_avg[k].re += (s.block_buf[k].re - s.cross_avg[k].re) / count;
    s.cross_avg[k].im += (s.block_buf[k].im - s.cross_avg[k].im) / count;
  }
}

void kreuz_betrag(SignalData& s) {
  for (int k = 0; k < s.block_len; ++k) s.cross_mag[k] = ComplexAbs(s.cross_avg[k]);
}

void process_block(SignalData& s, std::span<const std::uint8_t> stream_a,
                   std::span<const std::uint8_t> stream_b, const LanguageTable& lang,
                   Display& display) {
  read_block(s, stream_a, stream_b);
  s.status_message.clear();
  pegel_zeigen(s, lang, display);
  display.draw_time_signals();
  FFT(s.block_buf.data(), s.fft_buf.data(), s.block_len);
  spec_trennen(s);
  single_betrag(s);
  kreuzspektrum2(s);
  average_cross_spectrum(s);
}

}  // namespace tessaran
