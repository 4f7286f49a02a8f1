#pragma once
// What a capture stream does between the card and the recorder's buffers: the card runs at a
// rate and sample format of its own (48 kHz, 24 bit, four channels …); the recorder wants
// 16-bit or 8-bit frames of its channel count at its rate (6000 Hz for a measurement). The
// first channels of the card are taken; the rate comes down through the project's resampler,
// the same filter on every channel, so the delay between the sensors is kept. No ALSA here:
// the choice of the card's format and the conversion are tested without a card.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "audio/platform/wave_types.h"
#include "resample/resampler.h"

namespace tessaran {

// Sample formats read from a card, interleaved, little-endian. An 8-bit card is decimated here
// too: ALSA's own conversion would fold everything above 3 kHz into the leak band.
enum class CardSampleFormat { s16, s32, s24_3, float32, u8, s8 };

struct CardFormat {
  unsigned rate = 48000;
  unsigned channels = 2;
  CardSampleFormat format = CardSampleFormat::s16;
};

std::size_t card_frame_bytes(const CardFormat& f);

// The card's rate for a recording at `wanted` Hz: 48000, then 44100, then the other usual
// rates the card offers (highest first), none below `wanted` (the converter only decimates).
// nullopt: the card offers none of them.
std::optional<unsigned> choose_card_rate(unsigned wanted, const std::function<bool(unsigned)>& card_has_rate);
// The card's sample format: 16 bit, then 32, 24 packed in 3 bytes, float, 8 bit.
std::optional<CardSampleFormat> choose_card_format(
    const std::function<bool(CardSampleFormat)>& card_has_format);

class CaptureConverter {
 public:
  // `wanted`: 8- or 16-bit PCM with no more channels than the card has.
  CaptureConverter(const CardFormat& card, const WAVEFORMATEX& wanted);

  // Frames as read from the card.
  void push(const std::uint8_t* data, std::size_t frames);
  // Moves up to `bytes` (whole wanted frames) of converted output to dst; returns the bytes.
  std::size_t pull(std::uint8_t* dst, std::size_t bytes);
  std::size_t available_bytes() const;
  // A new recording: the filter forgets the old signal, held output is dropped.
  void restart();

  const CardFormat& card() const { return card_; }
  bool resamples() const { return resampler_ != nullptr; }

 private:
  CardFormat card_;
  WAVEFORMATEX wanted_;
  std::unique_ptr<Resampler> resampler_;  // none when the card runs at the wanted rate
  std::vector<float> in_;   // card frames as floats, wanted channels only
  std::vector<float> out_;  // converted frames not yet pulled, from out_pos_ on
  std::size_t out_pos_ = 0;
};

}  // namespace tessaran
