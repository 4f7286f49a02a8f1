/*
 * Turns raw card frames into the PCM frames one recorder asked for, in two halves joined by a
 * float buffer. push decodes the card's samples and appends them to out_, through the resampler
 * when the rates differ; pull rounds whole frames out of it and moves out_pos_ on. The free
 * functions pick a card rate and sample format by asking a predicate, first match wins. No lock is
 * taken here, so calls on one converter must not overlap.
 */
#include "audio/alsa/capture_converter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace tessaran {

namespace {

// Integer formats are scaled to -1 up to just under 1; float32 passes through as it is and may
// exceed that, so pull clamps.
float read_sample(const std::uint8_t* p, CardSampleFormat f) {
  switch (f) {
    case CardSampleFormat::s16:
      return static_cast<float>(static_cast<std::int16_t>(p[0] | p[1] << 8)) / 32768.0f;
    case CardSampleFormat::s32: {
      const auto v = static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                                               static_cast<std::uint32_t>(p[2]) << 16 |
                                               static_cast<std::uint32_t>(p[3]) << 24);
      return static_cast<float>(v / 2147483648.0);
    }
    case CardSampleFormat::s24_3: {
      // Sign-extended by placing the 24 bits at the top of a 32-bit word.
      const auto v = static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) << 8 |
                                               static_cast<std::uint32_t>(p[1]) << 16 |
                                               static_cast<std::uint32_t>(p[2]) << 24);
      // The low byte is zero, so this equals the 24-bit value over 2^23: bytes 00 00 C0 give -0.5.
      return static_cast<float>(v / 2147483648.0);
    }
    case CardSampleFormat::float32: {
      float v;
      // Packed card data need not be aligned for a float, so the bytes are copied rather than read
      // through a cast pointer.
      std::memcpy(&v, p, 4);
      return v;
    }
    case CardSampleFormat::u8: return static_cast<float>(static_cast<int>(p[0]) - 128) / 128.0f;
    case CardSampleFormat::s8: return static_cast<float>(static_cast<std::int8_t>(p[0])) / 128.0f;
  }
  return 0;
}

std::size_t sample_bytes(CardSampleFormat f) {
  switch (f) {
    case CardSampleFormat::u8:
    case CardSampleFormat::s8: return 1;
    case CardSampleFormat::s16: return 2;
    case CardSampleFormat::s24_3: return 3;
    case CardSampleFormat::s32:
    case CardSampleFormat::float32: return 4;
  }
  return 2;
}

}  // namespace

std::size_t card_frame_bytes(const CardFormat& f) { return sample_bytes(f.format) * f.channels; }

std::optional<unsigned> choose_card_rate(unsigned wanted, const std::function<bool(unsigned)>& card_has_rate) {
  static constexpr unsigned kRates[] = {48000, 44100, 192000, 176400, 96000, 88200, 64000, 32000,
                                        24000, 22050, 16000, 12000, 11025, 8000};
  // The table's order is the preference. For 46000 Hz, 48000 is asked first; if the card lacks it,
  // 44100 is too low and 192000 comes next.
  for (unsigned r : kRates)
    if (r >= wanted && card_has_rate(r)) return r;
  return std::nullopt;
}

std::optional<CardSampleFormat> choose_card_format(
    const std::function<bool(CardSampleFormat)>& card_has_format) {
  for (CardSampleFormat f : {CardSampleFormat::s16, CardSampleFormat::s32, CardSampleFormat::s24_3,
                             CardSampleFormat::float32, CardSampleFormat::u8, CardSampleFormat::s8})
    if (card_has_format(f)) return f;
  return std::nullopt;
}

CaptureConverter::CaptureConverter(const CardFormat& card, const WAVEFORMATEX& wanted)
    : card_(card), wanted_(wanted) {
  if (wanted.nChannels == 0 || wanted.nChannels > card.channels ||
      (wanted.wBitsPerSample != 8 && wanted.wBitsPerSample != 16))
    throw std::invalid_argument("capture converter: the card cannot give this format");
  restart();
}

// Builds a fresh resampler instead of clearing the old one, and leaves none when the rates match.
// in_ needs no clearing because push overwrites it.
void CaptureConverter::restart() {
  resampler_.reset();
  if (card_.rate != wanted_.nSamplesPerSec)
    resampler_ = std::make_unique<Resampler>(card_.rate, wanted_.nSamplesPerSec, wanted_.nChannels);
  out_.clear();
  out_pos_ = 0;
}

void CaptureConverter::push(const std::uint8_t* data, std::size_t frames) {
  const std::size_t step = sample_bytes(card_.format), frame = card_frame_bytes(card_);
  const unsigned channels = wanted_.nChannels;
  in_.resize(frames * channels);
  // The stride is the card's whole frame while c stops at the wanted channels: with four s24_3
  // channels, frame 2, channel 1 starts at byte 2 * 12 + 3 = 27.
  for (std::size_t i = 0; i < frames; ++i)
    for (unsigned c = 0; c < channels; ++c) in_[i * channels + c] = read_sample(data + i * frame + c * step, card_.format);
  // Drop what was pulled before appending, so that the held output does not grow.
  out_.erase(out_.begin(), out_.begin() + static_cast<std::ptrdiff_t>(out_pos_));
  out_pos_ = 0;
  if (resampler_)
    resampler_->process(in_.data(), frames, out_);
  else
    out_.insert(out_.end(), in_.begin(), in_.end());
}

std::size_t CaptureConverter::available_bytes() const {
  return (out_.size() - out_pos_) * (wanted_.wBitsPerSample / 8u);
}

std::size_t CaptureConverter::pull(std::uint8_t* dst, std::size_t bytes) {
  // Rounds down to whole frames: 10 bytes asked of 16-bit stereo give 2 frames, 8 bytes.
  // nBlockAlign must be non-zero and match channels times sample bytes, since dst is filled sample
  // by sample.
  const std::size_t frames = std::min(bytes, available_bytes()) / wanted_.nBlockAlign;
  const std::size_t samples = frames * wanted_.nChannels;
  for (std::size_t i = 0; i < samples; ++i) {
    const float v = std::clamp(out_[out_pos_ + i], -1.0f, 1.0f);
    if (wanted_.wBitsPerSample == 16) {
      // Full scale 1.0 rounds to 32768, one more than 16 bits hold, hence the second clamp.
      const auto s = static_cast<std::int16_t>(std::clamp(std::lround(v * 32768.0f), -32768L, 32767L));
      dst[2 * i] = static_cast<std::uint8_t>(s & 0xFF);
      dst[2 * i + 1] = static_cast<std::uint8_t>((s >> 8) & 0xFF);
    } else {
      // 8-bit PCM is unsigned with silence at 128; 1.0 would give 256 and is held at 255.
      dst[i] = static_cast<std::uint8_t>(std::clamp(std::lround(v * 128.0f) + 128, 0L, 255L));
    }
  }
  out_pos_ += samples;
  return frames * wanted_.nBlockAlign;
}

}  // namespace tessaran
