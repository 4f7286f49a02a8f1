#include "resample/resampler.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include <soxr.h>

namespace tessaran {

namespace {

std::string rate_text(double r) { return std::to_string(r); }

}  // namespace

Resampler::Resampler(double in_rate, double out_rate, unsigned channels)
    : in_rate_(in_rate), out_rate_(out_rate), channels_(channels), positions_(channels) {
  if (!std::isfinite(in_rate) || in_rate <= 0 || !std::isfinite(out_rate) || out_rate <= 0)
    throw std::invalid_argument("resampler: sample rates must be positive, got " +
                                rate_text(in_rate) + " Hz to " + rate_text(out_rate) + " Hz");
  if (channels == 0) throw std::invalid_argument("resampler: at least one channel is needed");

  // Input channel by channel: libsoxr filters each channel apart, and takes split input with a
  // plain copy where interleaved input costs it a slow per-sample loop.
  const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_S, SOXR_FLOAT32_I);
  soxr_quality_spec_t q = soxr_quality_spec(SOXR_HQ, SOXR_LINEAR_PHASE);
  // soxr counts bandwidth in units of the lower rate's Nyquist frequency.
  q.passband_end = 2 * passband_end;
  q.stopband_begin = 2 * stopband_begin;
  const soxr_runtime_spec_t rt = soxr_runtime_spec(1);
  soxr_error_t err = nullptr;
  soxr_ = soxr_create(in_rate, out_rate, channels, &err, &io, &q, &rt);
  if (err || !soxr_) {
    if (soxr_) soxr_delete(soxr_);
    soxr_ = nullptr;
    throw std::runtime_error("resampler: cannot convert " + rate_text(in_rate) + " Hz to " +
                             rate_text(out_rate) + " Hz: " + (err ? err : "unknown error"));
  }
}

Resampler::~Resampler() {
  if (soxr_) soxr_delete(soxr_);
}

double Resampler::latency_frames() const { return soxr_delay(soxr_); }

// Feeds `frames` input frames of each channel from positions_ (end == true: end of input) and
// appends every output frame the converter gives. The output grows by what the input can
// complete (plus a margin for what the filter held back), and again only if the converter
// fills it.
void Resampler::run(std::size_t frames, bool end, std::vector<float>& out) {
  const double ratio = out_rate_ / in_rate_;
  const std::size_t chunk = static_cast<std::size_t>(std::ceil(frames * ratio)) + 64;
  std::size_t used_total = 0;
  for (;;) {
    const std::size_t base = out.size();
    out.resize(base + chunk * channels_);
    std::size_t idone = 0, odone = 0;
    soxr_error_t err = soxr_process(soxr_, end ? nullptr : positions_.data(), frames - used_total,
                                    &idone, out.data() + base, chunk, &odone);
    out.resize(base + odone * channels_);
    if (err) throw std::runtime_error(std::string("resampler: ") + err);
    used_total += idone;
    for (const float*& p : positions_) p += idone;
    if (used_total == frames && odone < chunk) return;
  }
}

void Resampler::process(const float* in, std::size_t frames, std::vector<float>& out) {
  // Taken apart a piece at a time, so a whole recording given at once needs no copy of itself.
  constexpr std::size_t kPiece = 8192;
  for (std::size_t first = 0; first < frames; first += kPiece) {
    const std::size_t n = std::min(kPiece, frames - first);
    split_.resize(n * channels_);
    const float* from = in + first * channels_;
    for (unsigned c = 0; c < channels_; ++c) {
      float* to = split_.data() + c * n;
      for (std::size_t f = 0; f < n; ++f) to[f] = from[f * channels_ + c];
      positions_[c] = to;
    }
    run(n, false, out);
  }
}

void Resampler::process_planar(const float* const* planes, std::size_t frames,
                               std::vector<float>& out) {
  if (frames == 0) return;  // soxr reads a null input as end of input
  positions_.assign(planes, planes + channels_);
  run(frames, false, out);
}

void Resampler::flush(std::vector<float>& out) { run(0, true, out); }

std::vector<float> resample_all(const float* in, std::size_t frames, double in_rate,
                                double out_rate, unsigned channels) {
  Resampler r(in_rate, out_rate, channels);
  std::vector<float> out;
  out.reserve(static_cast<std::size_t>(std::ceil(frames * out_rate / in_rate) + 16) * channels);
  r.process(in, frames, out);
  r.flush(out);
  return out;
}

}  // namespace tessaran
