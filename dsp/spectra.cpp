#include "dsp/spectra.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

#include "dsp/FFTs.h"
#include "dsp/welch.h"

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

// level = floor(mean(|x|) / 20) with x = raw / 4, summed in 32-bit floats. Eight partial sums
// instead of one running sum: the same limits (800/799, 8080/8079 raw), without a chain of
// 16384 dependent additions.
Levels channel_levels(const std::vector<TComplex>& buf, int n) {
  constexpr int kLanes = 8;
  float sum_a[kLanes] = {};
  float sum_b[kLanes] = {};
  int i = 0;
  for (; i + kLanes <= n; i += kLanes) {
    for (int l = 0; l < kLanes; ++l) {
      sum_a[l] += std::fabs(buf[i + l].re) / 20.0f;
      sum_b[l] += std::fabs(buf[i + l].im) / 20.0f;
    }
  }
  for (; i < n; ++i) {
    sum_a[0] += std::fabs(buf[i].re) / 20.0f;
    sum_b[0] += std::fabs(buf[i].im) / 20.0f;
  }
  float a = 0.0f;
  float b = 0.0f;
  for (int l = 0; l < kLanes; ++l) {
    a += sum_a[l];
    b += sum_b[l];
  }
  return Levels{static_cast<int>(a / static_cast<float>(n)),
                static_cast<int>(b / static_cast<float>(n))};
}

// Little-endian signed 16-bit sample at p, divided by 4.
float quarter_sample(const std::uint8_t* p) {
  return static_cast<float>(
             static_cast<std::int16_t>(static_cast<std::uint16_t>(p[1] << 8 | p[0]))) /
         4.0f;
}

}  // namespace

void magnitudes(const TComplex* in, float* out, int n) {
  // Squares in float: spectra of 16-bit blocks stay far below the float range, so this is
  // ComplexAbs for every value the program makes. Values from elsewhere that overflow the
  // squares are redone in double.
  int overflow = 0;
  for (int k = 0; k < n; ++k) {
    const float m = std::sqrt(in[k].re * in[k].re + in[k].im * in[k].im);
    out[k] = m;
    overflow |= m > std::numeric_limits<float>::max();
  }
  if (overflow == 0) return;
  for (int k = 0; k < n; ++k) {
    if (out[k] == HUGE_VALF) out[k] = ComplexAbs(in[k]);
  }
}

void read_block(SignalData& s, std::span<const std::uint8_t> stream_a,
                std::span<const std::uint8_t> stream_b) {
  const std::size_t need = kStreamSkipBytes + 2 * static_cast<std::size_t>(s.block_len);
  if (stream_a.size() >= need && stream_b.size() >= need) {
    const std::uint8_t* pa = stream_a.data() + kStreamSkipBytes;
    const std::uint8_t* pb = stream_b.data() + kStreamSkipBytes;
    for (int i = 0; i < s.block_len; ++i) {
      s.block_buf[i] = TComplex{quarter_sample(pa + 2 * i), quarter_sample(pb + 2 * i)};
    }
    return;
  }
  SampleReader a(stream_a);
  SampleReader b(stream_b);
  for (int i = 0; i < s.block_len; ++i) {
    s.block_buf[i].re = a.next_quarter();
    s.block_buf[i].im = b.next_quarter();
  }
}

Levels pegel_zeigen(SignalData& s, const LanguageTable& lang, Display& display) {
  Levels lv = channel_levels(s.block_buf, s.block_len);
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
  const TComplex* z = s.fft_buf.data();
  const int n = s.block_len;
  const auto separate = [&](int k, int m) {
    s.spec_a[k] = TComplex{(z[k].re + z[m].re) / 2.0f, (z[m].im - z[k].im) / 2.0f};
    s.spec_b[k] = TComplex{(z[k].im + z[m].im) / 2.0f, (z[m].re - z[k].re) / 2.0f};
  };
  separate(0, 0);  // bin 0 pairs with itself
  for (int k = 1; k < n; ++k) separate(k, n - k);
}

void single_betrag(SignalData& s) {
  magnitudes(s.spec_a.data(), s.mag_a.data(), s.block_len);
  magnitudes(s.spec_b.data(), s.mag_b.data(), s.block_len);
}

void kreuzspektrum2(SignalData& s) {
  for (int k = 0; k < s.block_len; ++k) s.block_buf[k] = ComplexMul(s.spec_a[k], s.spec_b[k]);
}

namespace {

// Counts the block's weight and returns the divisor of the running means for it:
// weight_sum / block_weight, which is block_count itself while every weight is 1 (the means
// stay exactly as they always were). A block of weight 0 before any other replaces the means
// (divisor 1); after others it adds nothing (divisor ∞).
float count_block_weight(SignalData& s) {
  if (s.block_count <= 1) s.weight_sum = 0.0;
  const double w = std::max(0.0f, s.block_weight);
  s.weight_sum += w;
  if (!(s.weight_sum > 0.0)) return 1.0f;
  if (!(w > 0.0)) return std::numeric_limits<float>::infinity();
  return static_cast<float>(s.weight_sum / w);
}

// The auto-spectra follow cross_avg block for block, so that the coherence of a bin compares
// averages over the same blocks. A separate loop: cross_avg stays exactly as it always was.
void average_auto_spectra(SignalData& s, float count) {
  const auto power = [](const TComplex& z) { return z.re * z.re + z.im * z.im; };
  if (s.mode_3d) {
    for (int k = 0; k < s.block_len; ++k) {
      s.auto_a[k] = power(s.spec_a[k]);
      s.auto_b[k] = power(s.spec_b[k]);
    }
    s.auto_blocks = 1;
    return;
  }
  for (int k = 0; k < s.block_len; ++k) {
    s.auto_a[k] += (power(s.spec_a[k]) - s.auto_a[k]) / count;
    s.auto_b[k] += (power(s.spec_b[k]) - s.auto_b[k]) / count;
  }
  s.auto_blocks = s.block_count;
}

}  // namespace

void average_cross_spectrum(SignalData& s) {
  ++s.block_count;
  const float count = count_block_weight(s);
  note_averaged_block(s);
  average_auto_spectra(s, count);
  if (s.mode_3d) {
    for (int k = 0; k < s.block_len; ++k) s.cross_avg[k] = s.block_buf[k];
    return;
  }
  // Incremental (weighted) arithmetic mean: the first block simply becomes the mean.
  for (int k = 0; k < s.block_len; ++k) {
    s.cross_avg[k].re += (s.block_buf[k].re - s.cross_avg[k].re) / count;
    s.cross_avg[k].im += (s.block_buf[k].im - s.cross_avg[k].im) / count;
  }
}

void clear_auto_spectra(SignalData& s) {
  std::fill(s.auto_a.begin(), s.auto_a.end(), 0.0f);
  std::fill(s.auto_b.begin(), s.auto_b.end(), 0.0f);
  s.auto_blocks = 0;
}

void kreuz_betrag(SignalData& s) {
  magnitudes(s.cross_avg.data(), s.cross_mag.data(), s.block_len);
}

void process_block(SignalData& s, std::span<const std::uint8_t> stream_a,
                   std::span<const std::uint8_t> stream_b, const LanguageTable& lang,
                   Display& display) {
  read_block(s, stream_a, stream_b);
  s.status_message.clear();
  pegel_zeigen(s, lang, display);
  display.draw_time_signals();
  apply_block_window(s);  // after levels and view, which show the samples as recorded
  FFT(s.block_buf.data(), s.fft_buf.data(), s.block_len);
  spec_trennen(s);
  single_betrag(s);
  kreuzspektrum2(s);
  average_cross_spectrum(s);
}

}  // namespace tessaran
