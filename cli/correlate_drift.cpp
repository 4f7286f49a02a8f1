#include "cli/correlate_drift.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <numbers>
#include <vector>

#include "dsp/FFTs.h"
#include "resample/resampler.h"

namespace tessaran {

namespace {

using cplx = std::complex<double>;

// Blocks of the search: long enough for the delays of any pipe (±1.36 s at 6000 Hz), Hann
// windowed, every half block.
constexpr int kLen = 16384;
constexpr int kHop = kLen / 2;
// Bins searched, as fractions of the sample rate: above the slowest drift of a DC offset and
// below the converter's band edge.
constexpr double kLowest = 0.003;
constexpr double kHighest = 0.45;
// At most this many segments of neighbouring blocks whose cross-spectra are summed before the
// search: a long recording costs no more than a few seconds' search.
constexpr std::size_t kMaxSegments = 48;
// The aligned peak must stand this far out of its curve: the largest of pure noise over the
// 16384 lags and the drifts tried stays near 5.5.
constexpr double kFoundSignificance = 8.0;
// ... and stand this much higher than without alignment. Low-frequency noise (a plastic pipe)
// hardly smears over a recording: its peak cannot tell drifts tens of ppm apart, and a drift
// found on it is as likely wrong as right (recordings of 22 s: the drift mended gains 1.6 …
// 1.9 on metal pipes, a wrong one 1.0 … 1.1 on plastic). Such a drift is neither measured nor
// needed.
constexpr double kFoundGain = 1.3;

float sample_at(std::span<const std::uint8_t> s, std::size_t i) {
  return static_cast<float>(static_cast<std::int16_t>(static_cast<std::uint16_t>(s[2 * i] | s[2 * i + 1] << 8)));
}

struct Segment {
  double time = 0.0;        // samples from the recording's middle to the segment's
  std::vector<cplx> cross;  // Σ conj(A)·B over its blocks, bins first_bin …
};

struct Spectra {
  int first_bin = 0;
  std::vector<Segment> segments;
  std::vector<double> weight;  // 1/√(S_AA·S_BB) per bin: every bin counts by its coherence
};

Spectra block_spectra(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b, std::size_t frames) {
  Spectra out;
  out.first_bin = std::max(1, static_cast<int>(kLowest * kLen));
  const int last_bin = static_cast<int>(kHighest * kLen);
  const auto bins = static_cast<std::size_t>(last_bin - out.first_bin + 1);
  const std::size_t blocks = frames >= kLen ? (frames - kLen) / kHop + 1 : 0;
  if (blocks < 2) return out;
  const std::size_t per_segment = (blocks + kMaxSegments - 1) / kMaxSegments;
  std::vector<float> window(kLen);
  for (int i = 0; i < kLen; ++i) {
    const double s = std::sin(std::numbers::pi * i / kLen);
    window[static_cast<std::size_t>(i)] = static_cast<float>(s * s);
  }
  std::vector<double> saa(bins, 0.0), sbb(bins, 0.0);
  std::vector<TComplex> buf(kLen), spectrum(kLen);
  const double middle = static_cast<double>(frames) / 2.0;
  for (std::size_t k = 0; k < blocks; ++k) {
    const std::size_t start = k * kHop;
    for (int i = 0; i < kLen; ++i) {
      const std::size_t at = start + static_cast<std::size_t>(i);
      const float w = window[static_cast<std::size_t>(i)];
      buf[static_cast<std::size_t>(i)] = TComplex{w * sample_at(a, at), w * sample_at(b, at)};
    }
    FFT(buf.data(), spectrum.data(), kLen);
    if (k % per_segment == 0) {
      out.segments.push_back(Segment{0.0, std::vector<cplx>(bins)});
    }
    Segment& seg = out.segments.back();
    seg.time += static_cast<double>(start) + kLen / 2.0 - middle;
    for (std::size_t j = 0; j < bins; ++j) {
      const int kb = out.first_bin + static_cast<int>(j);
      const TComplex z = spectrum[static_cast<std::size_t>(kb)];
      const TComplex m = spectrum[static_cast<std::size_t>(kLen - kb)];
      const cplx fa((z.re + m.re) / 2.0, (z.im - m.im) / 2.0);  // A[k]
      const cplx fb((z.im + m.im) / 2.0, (m.re - z.re) / 2.0);  // B[k]
      seg.cross[j] += std::conj(fa) * fb;
      saa[j] += std::norm(fa);
      sbb[j] += std::norm(fb);
    }
  }
  // Each segment's time: the mean of its blocks'.
  for (std::size_t s = 0; s < out.segments.size(); ++s) {
    const std::size_t first = s * per_segment;
    const std::size_t count = std::min(per_segment, blocks - first);
    out.segments[s].time /= static_cast<double>(count);
  }
  out.weight.resize(bins);
  for (std::size_t j = 0; j < bins; ++j) {
    const double p = saa[j] * sbb[j];
    out.weight[j] = p > 0.0 ? 1.0 / std::sqrt(p) : 0.0;
  }
  return out;
}

struct Aligned {
  double peak = 0.0;  // largest |r| of the aligned correlation
  double significance = 0.0;
};

// The correlation after turning each segment's cross-spectrum back by the drift's delay at its
// time: a delay d(t) = d0 + drift·t shows in bin k as exp(−2πi·k·d/L).
Aligned align(const Spectra& sp, double drift, std::vector<TComplex>& buf) {
  const std::size_t bins = sp.weight.size();
  std::vector<cplx> sum(bins, cplx{});
  for (const Segment& seg : sp.segments) {
    const double step = 2.0 * std::numbers::pi * drift * seg.time / kLen;
    const cplx turn = std::polar(1.0, step);
    cplx phase = std::polar(1.0, step * sp.first_bin);
    for (std::size_t j = 0; j < bins; ++j) {
      sum[j] += seg.cross[j] * phase;
      phase *= turn;
    }
  }
  // r = real part of the inverse transform of the Hermitian spectrum; the forward transform
  // of its conjugate gives the same real part.
  std::fill(buf.begin(), buf.end(), TComplex{0.0f, 0.0f});
  for (std::size_t j = 0; j < bins; ++j) {
    const cplx v = sum[j] * sp.weight[j];
    const auto kb = static_cast<std::size_t>(sp.first_bin) + j;
    buf[kb] = TComplex{static_cast<float>(v.real()), static_cast<float>(-v.imag())};
    buf[kLen - kb] = TComplex{static_cast<float>(v.real()), static_cast<float>(v.imag())};
  }
  FFT(buf.data(), buf.data(), kLen);
  double peak = 0.0, energy = 0.0;
  for (const TComplex& z : buf) {
    peak = std::max(peak, static_cast<double>(std::fabs(z.re)));
    energy += static_cast<double>(z.re) * z.re;
  }
  const double rms = std::sqrt(energy / kLen);
  return Aligned{peak, rms > 0.0 ? peak / rms : 0.0};
}

}  // namespace

ClockDrift estimate_clock_drift(std::span<const std::uint8_t> stream_a, std::span<const std::uint8_t> stream_b,
                                std::size_t frames, double max_ppm) {
  frames = std::min({frames, stream_a.size() / 2, stream_b.size() / 2});
  const Spectra sp = block_spectra(stream_a, stream_b, frames);
  ClockDrift result;
  if (sp.segments.size() < 2) return result;
  const double span = sp.segments.back().time - sp.segments.front().time;
  if (!(span > 0.0)) return result;
  std::vector<TComplex> buf(kLen);
  // Grid: half a sample of creep over the segments' span between neighbouring drifts.
  const double step = 0.5 / span;
  const double reach = max_ppm * 1e-6;
  const int half = static_cast<int>(std::ceil(reach / step));
  double best_drift = 0.0;
  Aligned best;
  std::vector<double> peaks;
  int best_i = 0;
  for (int i = -half; i <= half; ++i) {
    const Aligned a = align(sp, i * step, buf);
    peaks.push_back(a.peak);
    if (a.peak > best.peak) {
      best = a;
      best_drift = i * step;
      best_i = i + half;
    }
  }
  // How sharply the drift is resolved: the drifts around the best whose peak stays within 5 %
  // of it.
  int lo = best_i, hi = best_i;
  while (lo > 0 && peaks[static_cast<std::size_t>(lo - 1)] >= 0.95 * best.peak) --lo;
  while (hi + 1 < static_cast<int>(peaks.size()) && peaks[static_cast<std::size_t>(hi + 1)] >= 0.95 * best.peak) ++hi;
  result.resolution_ppm = (hi - lo + 1) * step / 2.0 * 1e6;
  // Finer grid around the best, then the vertex of a parabola through the best three.
  const double fine = step / 8.0;
  double centre = best_drift;
  for (int i = -8; i <= 8; ++i) {
    const double d = centre + i * fine;
    const Aligned a = align(sp, d, buf);
    if (a.peak > best.peak) {
      best = a;
      best_drift = d;
    }
  }
  const double left = align(sp, best_drift - fine, buf).peak;
  const double right = align(sp, best_drift + fine, buf).peak;
  const double curvature = left - 2.0 * best.peak + right;
  if (curvature < 0.0) best_drift += fine * std::clamp(0.5 * (left - right) / curvature, -0.5, 0.5);
  result.ppm = best_drift * 1e6;
  result.gain = peaks[static_cast<std::size_t>(half)] > 0.0 ? best.peak / peaks[static_cast<std::size_t>(half)] : 0.0;
  result.significance = best.significance;
  result.found = best.significance >= kFoundSignificance && result.gain >= kFoundGain;
  return result;
}

void resample_to_clock(Recording& rec, double ppm) {
  const std::size_t n = rec.stream_b.size() / 2;
  std::vector<float> b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = sample_at(rec.stream_b, i) / 32768.0f;
  // B's n samples span n / (1 + drift) of A's: read at the rate B's clock really ran.
  const double rate = rec.sample_rate > 0 ? rec.sample_rate : 1.0;
  const std::vector<float> out = resample_all(b.data(), n, rate * (1.0 + ppm * 1e-6), rate, 1);
  std::vector<std::uint8_t> stream(2 * out.size());
  for (std::size_t i = 0; i < out.size(); ++i) {
    const long v = std::lround(std::clamp(out[i] * 32768.0f, -32768.0f, 32767.0f));
    const auto u = static_cast<std::uint16_t>(static_cast<std::int16_t>(v));
    stream[2 * i] = static_cast<std::uint8_t>(u & 0xFF);
    stream[2 * i + 1] = static_cast<std::uint8_t>(u >> 8);
  }
  rec.stream_b = std::move(stream);
  rec.frames = std::min(rec.stream_a.size(), rec.stream_b.size()) / 2;
}

void compensate_clock_drift(Recording& rec) {
  if (rec.frames < static_cast<std::size_t>(kLen + kHop)) {
    rec.notes.push_back("the recordings are too short to compare the clocks of the two recorders");
    return;
  }
  const ClockDrift drift = estimate_clock_drift(rec.stream_a, rec.stream_b, rec.frames);
  if (!drift.found) {
    rec.notes.push_back(drift.significance >= kFoundSignificance
                            ? "the clocks of the two recorders were not compared: the common sound is too low "
                              "in frequency for their drift to show, or to matter"
                            : "the clocks of the two recorders could not be compared: no common sound stands out");
    return;
  }
  rec.clock_drift_ppm = drift.ppm;
  char text[160];
  // Less than a twentieth of a sample of creep over the recording is left as it is.
  const bool resampled = std::fabs(drift.ppm) * 1e-6 * static_cast<double>(rec.frames) >= 0.05;
  std::snprintf(text, sizeof text, "the clock of B's recorder runs %+.1f ppm against A's%s", drift.ppm,
                resampled ? "; B resampled to A's clock" : "");
  rec.notes.push_back(text);
  if (resampled) resample_to_clock(rec, drift.ppm);
}

}  // namespace tessaran
