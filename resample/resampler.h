#pragma once
// The project's one sample-rate converter (libsoxr underneath): sound-card capture at the card's
// native rate and recordings of any recorder both come down to the measurement rate through it.
//
// Filter: linear phase, the same on every channel, passband flat (±0.01 dB) to 0.455·out_rate,
// stopband (≥ 120 dB, 20-bit precision) from 0.5·out_rate, so nothing above the output Nyquist
// frequency folds back into the band. The filter's group delay is compensated: output frame k
// belongs to input time k/out_rate, on every channel alike. The only latency is in streaming:
// the converter holds back about half a filter length of input (see latency_frames()) until more
// input or flush() arrives.
#include <cstddef>
#include <vector>

struct soxr;  // libsoxr's converter state

namespace tessaran {

class Resampler {  // same linear-phase low-pass on every channel; streaming
 public:
  // Rates in frames per second (finite, > 0); channels ≥ 1.
  Resampler(double in_rate, double out_rate, unsigned channels);
  ~Resampler();
  Resampler(const Resampler&) = delete;
  Resampler& operator=(const Resampler&) = delete;

  // Appends the interleaved output frames that `frames` interleaved input frames complete.
  void process(const float* in, std::size_t frames, std::vector<float>& out);
  // The same for input given channel by channel: planes[c] holds `frames` samples of channel c
  // (the cheaper form for long recordings: the converter works on the channels apart).
  void process_planar(const float* const* planes, std::size_t frames, std::vector<float>& out);
  // End of input: appends what the filter still holds. The stream is then finished; a further
  // process() starts nothing new (the converter must be made anew for a new signal).
  void flush(std::vector<float>& out);

  double in_rate() const { return in_rate_; }
  double out_rate() const { return out_rate_; }
  unsigned channels() const { return channels_; }
  // Output frames the converter currently holds back (input given but not yet output).
  double latency_frames() const;

  // The filter's design figures, as fractions of out_rate.
  static constexpr double passband_end = 0.455;
  static constexpr double stopband_begin = 0.5;

 private:
  void run(std::size_t frames, bool end, std::vector<float>& out);

  double in_rate_, out_rate_;
  unsigned channels_;
  ::soxr* soxr_ = nullptr;
  std::vector<float> split_;               // interleaved input taken apart, a piece at a time
  std::vector<const float*> positions_;  // where each channel's input continues
};

// Whole signal, interleaved: converts and flushes; about frames·out/in frames.
std::vector<float> resample_all(const float* in, std::size_t frames, double in_rate,
                                double out_rate, unsigned channels);

}  // namespace tessaran
