#pragma once
// Two mono recordings made by two recorders: each recorder's clock runs at its own rate, off by
// some tens of ppm, so the delay between the sensors creeps over the recording and smears the
// averaged correlation peak (40 ppm over 30 s at 6000 Hz: 7 samples). The drift is measured
// from the recording itself (the delay's trend over time) and sensor B is resampled to A's
// clock.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "cli/correlate_input.h"

namespace tessaran {

struct ClockDrift {
  // B's clock fast against A's, in ppm: the delay of B after A grows by ppm·1e-6 samples per
  // sample. Only meaningful when found.
  double ppm = 0.0;
  // The peak of the drift-aligned correlation over the RMS of its curve away from the peak.
  double significance = 0.0;
  // Half the range of drifts whose aligned peak lies within 5 % of the best one's (ppm).
  double resolution_ppm = 0.0;
  double gain = 0.0;  // the best aligned peak over the one without alignment
  // A common sound stood out enough to follow its delay, and aligning it sharpened the peak by
  // a third or more (a drift too small, or sound too low in frequency, to matter is not found).
  bool found = false;
};

// Searches drifts of ±max_ppm: for each, the blocks' cross-spectra are turned back by the
// drift's delay at their time and summed, and the drift whose correlation peak is highest
// wins (refined between the grid's points). streams: 16-bit little-endian samples, `frames`
// of each.
ClockDrift estimate_clock_drift(std::span<const std::uint8_t> stream_a,
                                std::span<const std::uint8_t> stream_b, std::size_t frames,
                                double max_ppm = 150.0);

// Sensor B's stream resampled from a clock `ppm` fast to A's; the frames follow the shorter
// stream.
void resample_to_clock(Recording& rec, double ppm);

// Measures the drift of a recording of two files and, when found, resamples B to A's clock;
// records what it found (Recording::clock_drift_ppm, a note). Nothing is refused for it.
void compensate_clock_drift(Recording& rec);

}  // namespace tessaran
