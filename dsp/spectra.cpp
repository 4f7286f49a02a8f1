#include "dsp/spectra.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

#include "dsp/FFTs.h"
#include "dsp/welch.h"

// A block step does some hundred thousand square roots and divisions, whose throughput bounds
// its loops. With AVX2 (without FMA: no product is fused into a sum, so every value stays that
// of the plain arithmetic) twice as many go through at once.
// Not under ThreadSanitizer: the loader resolves target_clones (ifuncs) before its runtime is up,
// and such a program crashes before main; the AVX2 build gives the same values anyway.
#if defined(__x86_64__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define TESSARAN_BIN_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define TESSARAN_BIN_CLONES
#endif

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
TESSARAN_BIN_CLONES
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

// Magnitudes that overflowed the float squares (out[k] = ∞), redone in double.
void redo_overflowed(const TComplex* in, float* out, int n) {
  for (int k = 0; k < n; ++k) {
    if (out[k] == HUGE_VALF) out[k] = ComplexAbs(in[k]);
  }
}

}  // namespace

TESSARAN_BIN_CLONES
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
  if (overflow != 0) redo_overflowed(in, out, n);
}

TESSARAN_BIN_CLONES
void magnitudes_and_copy(const TComplex* in, float* out, TComplex* copy, int n) {
  int overflow = 0;
  for (int k = 0; k < n; ++k) {
    const TComplex z = in[k];
    copy[k] = z;
    const float m = std::sqrt(z.re * z.re + z.im * z.im);
    out[k] = m;
    overflow |= m > std::numeric_limits<float>::max();
  }
  if (overflow != 0) redo_overflowed(in, out, n);
}

TESSARAN_BIN_CLONES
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

namespace {

#define TESSARAN_BIN_KERNEL inline __attribute__((always_inline))

typedef float v8sf __attribute__((vector_size(32)));  // four complexes, re im re im …
typedef float v4sf __attribute__((vector_size(16)));  // four floats, one per bin

TESSARAN_BIN_KERNEL v8sf load8(const void* p) {
  v8sf v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
TESSARAN_BIN_KERNEL v4sf load4(const void* p) {
  v4sf v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
TESSARAN_BIN_KERNEL void store(void* p, v8sf v) { std::memcpy(p, &v, sizeof v); }
TESSARAN_BIN_KERNEL void store(void* p, v4sf v) { std::memcpy(p, &v, sizeof v); }
TESSARAN_BIN_KERNEL v4sf lower(v8sf v) { return __builtin_shufflevector(v, v, 0, 1, 2, 3); }
TESSARAN_BIN_KERNEL v4sf upper(v8sf v) { return __builtin_shufflevector(v, v, 4, 5, 6, 7); }
TESSARAN_BIN_KERNEL v8sf join(v4sf lo, v4sf hi) {
  return __builtin_shufflevector(lo, hi, 0, 1, 2, 3, 4, 5, 6, 7);
}

// Bins k … k+3 of the transformed block z (n points), paired with n−k … n−k−3: the steps of
// spec_trennen, magnitudes, kreuzspektrum2 and the running means, each on the same values in
// the same order as there. Returns lanes > 0 where a magnitude overflowed.
template <bool kReplace>
TESSARAN_BIN_KERNEL v8sf four_bins(SignalData& s, int k, float count) {
  const int n = s.block_len;
  const v8sf zk = load8(&s.fft_buf[k]);
  const v8sf back = load8(&s.fft_buf[n - k - 3]);
  const v8sf zm = __builtin_shufflevector(back, back, 6, 7, 4, 5, 2, 3, 0, 1);
  const v8sf sum = zk + zm;   // 2·spec_a.re, 2·spec_b.re per bin
  const v8sf diff = zm - zk;  // 2·spec_b.im, 2·spec_a.im per bin
  const v8sf a = __builtin_shufflevector(sum, diff, 0, 9, 2, 11, 4, 13, 6, 15) / 2.0f;
  const v8sf b = __builtin_shufflevector(sum, diff, 1, 8, 3, 10, 5, 12, 7, 14) / 2.0f;
  store(&s.spec_a[k], a);
  store(&s.spec_b[k], b);
  const v8sf a2 = a * a;
  const v8sf b2 = b * b;
  // Power of A in the lower half, of B in the upper: one square root and one division each
  // for both spectra.
  const v8sf p = __builtin_shufflevector(a2, b2, 0, 2, 4, 6, 8, 10, 12, 14) +
                 __builtin_shufflevector(a2, b2, 1, 3, 5, 7, 9, 11, 13, 15);
  v8sf mag{};
  for (int l = 0; l < 8; ++l) mag[l] = __builtin_sqrtf(p[l]);
  store(&s.mag_a[k], lower(mag));
  store(&s.mag_b[k], upper(mag));
  // a · b as ComplexMul: (a.re·b.re − a.im·b.im, a.im·b.re + a.re·b.im).
  const v8sf b_re = __builtin_shufflevector(b, b, 0, 0, 2, 2, 4, 4, 6, 6);
  const v8sf b_im = __builtin_shufflevector(b, b, 1, 1, 3, 3, 5, 5, 7, 7);
  const v8sf a_swapped = __builtin_shufflevector(a, a, 1, 0, 3, 2, 5, 4, 7, 6);
  const v8sf first = a * b_re;
  const v8sf second = a_swapped * b_im;
  const v8sf cross = first + __builtin_shufflevector(-second, second, 0, 9, 2, 11, 4, 13, 6, 15);
  if constexpr (kReplace) {
    store(&s.auto_a[k], lower(p));
    store(&s.auto_b[k], upper(p));
    store(&s.cross_avg[k], cross);
  } else {
    const v8sf before = join(load4(&s.auto_a[k]), load4(&s.auto_b[k]));
    const v8sf after = before + (p - before) / count;
    store(&s.auto_a[k], lower(after));
    store(&s.auto_b[k], upper(after));
    const v8sf avg = load8(&s.cross_avg[k]);
    store(&s.cross_avg[k], avg + (cross - avg) / count);
  }
  constexpr float kMax = std::numeric_limits<float>::max();
  const v8sf one{1, 1, 1, 1, 1, 1, 1, 1};
  const v8sf none{};
  return mag > kMax ? one : none;
}

// Bin k alone, paired with m, as the steps apart compute it; true when a magnitude overflowed.
template <bool kReplace>
TESSARAN_BIN_KERNEL bool one_bin(SignalData& s, int k, int m, float count) {
  const TComplex* z = s.fft_buf.data();
  const TComplex a{(z[k].re + z[m].re) / 2.0f, (z[m].im - z[k].im) / 2.0f};
  const TComplex b{(z[k].im + z[m].im) / 2.0f, (z[m].re - z[k].re) / 2.0f};
  s.spec_a[k] = a;
  s.spec_b[k] = b;
  const float pa = a.re * a.re + a.im * a.im;
  const float pb = b.re * b.re + b.im * b.im;
  s.mag_a[k] = __builtin_sqrtf(pa);
  s.mag_b[k] = __builtin_sqrtf(pb);
  const TComplex cross = ComplexMul(a, b);
  if constexpr (kReplace) {
    s.auto_a[k] = pa;
    s.auto_b[k] = pb;
    s.cross_avg[k] = cross;
  } else {
    s.auto_a[k] += (pa - s.auto_a[k]) / count;
    s.auto_b[k] += (pb - s.auto_b[k]) / count;
    s.cross_avg[k].re += (cross.re - s.cross_avg[k].re) / count;
    s.cross_avg[k].im += (cross.im - s.cross_avg[k].im) / count;
  }
  constexpr float kMax = std::numeric_limits<float>::max();
  return s.mag_a[k] > kMax || s.mag_b[k] > kMax;
}

template <bool kReplace>
TESSARAN_BIN_KERNEL bool all_bins(SignalData& s, float count) {
  const int n = s.block_len;
  bool overflow = one_bin<kReplace>(s, 0, 0, count);  // bin 0 pairs with itself
  v8sf overflows{};
  int k = 1;
  for (; k + 4 <= n; k += 4) overflows += four_bins<kReplace>(s, k, count);
  for (; k < n; ++k) overflow |= one_bin<kReplace>(s, k, n - k, count);
  for (int l = 0; l < 8; ++l) overflow |= overflows[l] > 0.0f;
  return overflow;
}

// spec_trennen, single_betrag, kreuzspektrum2 and the averaging of average_cross_spectrum in
// one pass over the bins: the same values, each bin read and written once, except that the
// block's cross-spectrum goes straight into the means and block_buf keeps the block's samples
// (a new layout of the window draws the time signals from it again). True when a magnitude
// overflowed the float squares.
TESSARAN_BIN_CLONES
bool bins_of_block(SignalData& s, float count) {
  return s.mode_3d ? all_bins<true>(s, count) : all_bins<false>(s, count);
}

}  // namespace

void process_block(SignalData& s, std::span<const std::uint8_t> stream_a,
                   std::span<const std::uint8_t> stream_b, const LanguageTable& lang,
                   Display& display) {
  read_block(s, stream_a, stream_b);
  s.status_message.clear();
  pegel_zeigen(s, lang, display);
  display.draw_time_signals();
  FFT(apply_block_window(s), s.fft_buf.data(), s.block_len);
  // What spec_trennen, single_betrag, kreuzspektrum2 and average_cross_spectrum do one after
  // the other, in one pass over the bins.
  ++s.block_count;
  const float count = count_block_weight(s);
  note_averaged_block(s);
  if (bins_of_block(s, count)) {
    redo_overflowed(s.spec_a.data(), s.mag_a.data(), s.block_len);
    redo_overflowed(s.spec_b.data(), s.mag_b.data(), s.block_len);
  }
  s.auto_blocks = s.mode_3d ? 1 : s.block_count;
}

}  // namespace tessaran
