#pragma once
// One block of both sensors up to the averaged cross-spectrum.
#include <cstdint>
#include <span>

#include "lang/Usprache.h"
#include "dsp/display.h"
#include "dsp/signal_data.h"

namespace tessaran {

// The recorder's streams start with 25 samples (50 bytes) that are skipped.
inline constexpr int kStreamSkipBytes = 50;

struct Levels {
  int a = 0;  // 0 … 100
  int b = 0;
};

// Block input: block_buf[i] = (sample A / 4, sample B / 4) from two streams of 16-bit
// little-endian signed samples, starting at byte 50. Past the end of a short stream the bytes
// last read are used again, so the last sample repeats.
void read_block(SignalData& s, std::span<const std::uint8_t> stream_a,
                std::span<const std::uint8_t> stream_b);

// Level meter of both sensors (texts 89, 90, 345 into status_message), shown on the bars.
Levels pegel_zeigen(SignalData& s, const LanguageTable& lang, Display& display);

// out[k] = ComplexAbs(in[k]) for k = 0 … n−1, vectorised.
void magnitudes(const TComplex* in, float* out, int n);
// The same, and in[k] copied to copy[k], in one pass (copy must not overlap in).
void magnitudes_and_copy(const TComplex* in, float* out, TComplex* copy, int n);

void spec_trennen(SignalData& s);    // fft_buf → spec_a = conj(A), spec_b = B
void single_betrag(SignalData& s);   // mag_a, mag_b
void kreuzspektrum2(SignalData& s);  // block_buf = spec_a · spec_b
// block_count += 1, then the running mean into cross_avg (3D: the block replaces it), and in
// the same way the auto-spectra |spec_a|², |spec_b|² into auto_a and auto_b.
void average_cross_spectrum(SignalData& s);
// auto_a, auto_b zero and auto_blocks 0: wherever cross_avg starts afresh.
void clear_auto_spectra(SignalData& s);
void kreuz_betrag(SignalData& s);  // cross_mag = |cross_avg|

// The block step of a measurement cycle: input, empty status_message, levels, time-signal view,
// the window of s.block_window (dsp/welch.h; none for the program's own blocks), transform,
// separation, magnitudes, cross-spectrum and averaging (s.block_hop says how far this block
// starts after the previous one). Setting data_valid and no_result and showing status_message
// stay with the cycle.
void process_block(SignalData& s, std::span<const std::uint8_t> stream_a,
                   std::span<const std::uint8_t> stream_b, const LanguageTable& lang,
                   Display& display);

}  // namespace tessaran
