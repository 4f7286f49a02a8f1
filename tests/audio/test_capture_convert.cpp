// The card's side of a capture without a card: which of its rates and formats is taken, and the
// conversion of its frames to the recorder's format.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <set>
#include <vector>

#include "audio/alsa/capture_converter.h"

namespace {

using namespace tessaran;

TEST(CardRate, Prefers48kThen44k1ThenTheHighestOtherRateNotBelowTheWantedOne) {
  struct Case {
    std::set<unsigned> card;
    unsigned wanted;
    std::optional<unsigned> taken;
  };
  const Case cases[] = {
      {{8000, 16000, 44100, 48000, 96000}, 6000, 48000},
      {{44100, 96000}, 6000, 44100},
      {{8000, 16000, 32000}, 6000, 32000},
      {{8000}, 6000, 8000},
      {{8000}, 11025, std::nullopt},  // only below the wanted rate: the plug fall-back
      {{7350}, 6000, std::nullopt},   // no usual rate at all
      {{48000}, 48000, 48000},
  };
  for (const Case& c : cases)
    EXPECT_EQ(choose_card_rate(c.wanted, [&](unsigned r) { return c.card.count(r) > 0; }), c.taken)
        << "wanted " << c.wanted;
}

TEST(CardFormat, Prefers16BitThenTheWiderOnes) {
  EXPECT_EQ(choose_card_format([](CardSampleFormat) { return true; }), CardSampleFormat::s16);
  EXPECT_EQ(choose_card_format([](CardSampleFormat f) { return f == CardSampleFormat::s24_3; }),
            CardSampleFormat::s24_3);
  EXPECT_EQ(choose_card_format([](CardSampleFormat) { return false; }), std::nullopt);
}

WAVEFORMATEX wave(unsigned channels, unsigned bits, unsigned rate) {
  return pcm_format(static_cast<std::uint16_t>(channels), static_cast<std::uint16_t>(bits), rate);
}

std::int16_t s16_at(const std::vector<std::uint8_t>& b, std::size_t i) {
  return static_cast<std::int16_t>(b[2 * i] | b[2 * i + 1] << 8);
}

// Every card format carries the same values, the first two of four channels are taken, and a
// card at the wanted rate passes its samples unfiltered.
TEST(CaptureConverter, ReadsEveryCardFormatAndTakesTheFirstChannels) {
  const float values[4] = {0.5f, -0.25f, 0.75f, -1.0f};
  struct Case {
    CardSampleFormat format;
    unsigned bytes;
  };
  for (const Case c : {Case{CardSampleFormat::s16, 2}, Case{CardSampleFormat::s32, 4},
                       Case{CardSampleFormat::s24_3, 3}, Case{CardSampleFormat::float32, 4}}) {
    std::vector<std::uint8_t> frame(4 * c.bytes);
    for (int ch = 0; ch < 4; ++ch) {
      std::uint8_t* p = frame.data() + ch * c.bytes;
      if (c.format == CardSampleFormat::float32) {
        std::memcpy(p, &values[ch], 4);
      } else {
        const auto v = static_cast<std::int64_t>(values[ch] * (1LL << (8 * c.bytes - 1)));
        for (unsigned k = 0; k < c.bytes; ++k) p[k] = static_cast<std::uint8_t>(v >> (8 * k));
      }
    }
    CaptureConverter conv({6000, 4, c.format}, wave(2, 16, 6000));
    EXPECT_FALSE(conv.resamples());
    for (int i = 0; i < 3; ++i) conv.push(frame.data(), 1);
    std::vector<std::uint8_t> out(12);
    ASSERT_EQ(conv.pull(out.data(), out.size()), 12u);
    EXPECT_EQ(s16_at(out, 4), 16384) << static_cast<int>(c.format);
    EXPECT_EQ(s16_at(out, 5), -8192) << static_cast<int>(c.format);
  }
}

TEST(CaptureConverter, Gives8BitSamplesAndRefusesMoreChannelsThanTheCardHas) {
  CaptureConverter conv({8000, 1, CardSampleFormat::s16}, wave(1, 8, 8000));
  const std::uint8_t frames[] = {0x00, 0x40, 0x00, 0x80, 0xFF, 0x7F};  // +0.5, -1, +1
  conv.push(frames, 3);
  std::uint8_t out[3];
  ASSERT_EQ(conv.pull(out, 3), 3u);
  EXPECT_EQ(out[0], 192);
  EXPECT_EQ(out[1], 0);
  EXPECT_EQ(out[2], 255);
  EXPECT_THROW(CaptureConverter({48000, 1, CardSampleFormat::s16}, wave(2, 16, 6000)), std::invalid_argument);
}

// 48 kHz stereo in periods of the card's size, pulled in the recorder's buffer sizes: about an
// eighth of the frames come out, a 5.3 kHz tone (that a plain rate change would fold onto
// 700 Hz) is gone and a restart forgets the signal before.
TEST(CaptureConverter, DecimatesTheCardRateWithoutFoldingAndRestartsClean) {
  CaptureConverter conv({48000, 2, CardSampleFormat::s16}, wave(2, 16, 6000));
  ASSERT_TRUE(conv.resamples());
  std::vector<std::uint8_t> period(4 * 1200);
  std::vector<std::uint8_t> got;
  std::size_t n = 0;
  for (int p = 0; p < 80; ++p) {  // 2 s
    for (int i = 0; i < 1200; ++i, ++n) {
      const double t = n / 48000.0;
      const auto a = static_cast<std::int16_t>(16000 * std::sin(2 * std::numbers::pi * 700 * t));
      const auto b = static_cast<std::int16_t>(16000 * std::sin(2 * std::numbers::pi * 5300 * t));
      for (int k = 0; k < 2; ++k) {
        period[4 * i + k] = static_cast<std::uint8_t>(a >> (8 * k));
        period[4 * i + 2 + k] = static_cast<std::uint8_t>(b >> (8 * k));
      }
    }
    conv.push(period.data(), 1200);
    std::vector<std::uint8_t> buffer(4 * 333);
    while (std::size_t bytes = conv.pull(buffer.data(), buffer.size())) got.insert(got.end(), buffer.begin(), buffer.begin() + bytes);
  }
  const std::size_t frames = got.size() / 4;
  // What the filter still holds (under 0.1 s) is missing from the end.
  EXPECT_GT(frames, 12000u - 600u);
  EXPECT_LE(frames, 12000u);
  double e_a = 0, e_b = 0;
  for (std::size_t k = frames / 4; k < frames - 100; ++k) {
    e_a += std::pow(s16_at(got, 2 * k), 2);
    e_b += std::pow(s16_at(got, 2 * k + 1), 2);
  }
  EXPECT_GT(e_a, 0.25 * 16000.0 * 16000.0 * static_cast<double>(frames) / 2);
  EXPECT_GT(10 * std::log10(e_a / (e_b + 1e-9)), 80.0);  // the 5.3 kHz tone, below 16-bit rounding
  conv.restart();
  EXPECT_EQ(conv.available_bytes(), 0u);
  std::vector<std::uint8_t> silence(4 * 4800, 0);
  conv.push(silence.data(), 4800);
  std::vector<std::uint8_t> after(conv.available_bytes());
  conv.pull(after.data(), after.size());
  for (std::size_t i = 0; i < after.size() / 2; ++i) ASSERT_EQ(s16_at(after, i), 0) << i;
}

}  // namespace
