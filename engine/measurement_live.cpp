// The continuous recording: the recorder runs through the whole measurement, and each tick
// processes the whole blocks recorded since the previous one, copied out of the streams while
// the service thread goes on appending.
#include "engine/measurement.h"

#include "dsp/welch.h"

namespace tessaran {

std::size_t MeasurementEngine::block_hop_bytes() const {
  // The enhanced methods estimate their weighting from averaged spectra, which gain from
  // overlapping blocks; the program's own mean keeps its blocks apart.
  const bool enhanced = automatic_method_ || corr_.weighting != weighting_plain;
  return 2 * static_cast<std::size_t>(enhanced ? kBlockLen / kWelchHopDivisor : kBlockLen);
}

// Overlapping blocks are windowed (Welch): every sample then weighs alike in the mean, and the
// effective number of averages counts the overlap.
void MeasurementEngine::set_live_block_window() {
  const bool overlap = block_hop_bytes() < 2 * static_cast<std::size_t>(kBlockLen);
  signal_.block_window = overlap ? window_hann : window_none;
  signal_.block_hop = overlap ? kBlockLen / kWelchHopDivisor : 0;
}

void MeasurementEngine::process_live_blocks() {
  live_a_.resize(kBlockStreamBytes);
  live_b_.resize(kBlockStreamBytes);
  // The block reader skips the first 50 bytes of what it is given: the copy starts that far
  // before the block (at the start of the recording, those are the 50 bytes it always skips).
  for (int n = 0; n < kMaxLiveBlocksPerTick; ++n) {
    const SampleStream* a = state_.stream_a.get();
    if (!state_.streaming_on || a == nullptr || !state_.stream_b) return;
    const std::size_t from = next_block_ - kStreamSkipBytes;
    if (!a->copy(from, live_a_) || !state_.stream_b->copy(from, live_b_)) break;
    set_live_block_window();
    process_cycle_block(live_a_, live_b_);
    // A drawing of the block may have stopped the measurement or started a new one with new
    // streams; the new start owns next_block_ then.
    if (stopped_in_cycle_ || state_.stream_a.get() != a) return;
    next_block_ += block_hop_bytes();
  }
  const std::size_t keep = next_block_ - kStreamSkipBytes;
  state_.stream_a->discard_before(keep);
  state_.stream_b->discard_before(keep);
}

}  // namespace tessaran
