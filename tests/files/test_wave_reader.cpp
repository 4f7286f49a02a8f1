#include "files/wave_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using tessaran::parse_wave;
using tessaran::WaveFormatError;

namespace {

std::string u16(unsigned v) { return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8 & 0xFF)}; }
std::string u32(std::uint32_t v) { return u16(v & 0xFFFF) + u16(v >> 16); }

std::string chunk(const std::string& id, const std::string& body, std::uint32_t claimed = UINT32_MAX) {
  std::string c = id + u32(claimed == UINT32_MAX ? static_cast<std::uint32_t>(body.size()) : claimed) + body;
  if (body.size() % 2 && claimed == UINT32_MAX) c += '\0';
  return c;
}

std::string fmt(unsigned tag, unsigned channels, unsigned rate, unsigned bits) {
  const unsigned align = channels * bits / 8;
  return chunk("fmt ", u16(tag) + u16(channels) + u32(rate) + u32(rate * align) + u16(align) + u16(bits));
}

std::string riff(const std::string& chunks) { return "RIFF" + u32(static_cast<std::uint32_t>(chunks.size() + 4)) + "WAVE" + chunks; }

// Two stereo 16-bit frames: (1, -2), (300, -32768).
const std::string kFrames = u16(1) + u16(0xFFFE) + u16(300) + u16(0x8000);

}  // namespace

TEST(WaveReader, StereoSixteenBitWithAnOddChunkBeforeTheSamples) {
  const auto w = parse_wave(riff(fmt(1, 2, 6000, 16) + chunk("LIST", "abc") + chunk("data", kFrames)));
  EXPECT_EQ(w.channels, 2);
  EXPECT_EQ(w.sample_rate, 6000);
  EXPECT_EQ(w.frames, 2u);
  EXPECT_FALSE(w.truncated);
  EXPECT_EQ(w.channel(0), (std::vector<std::int16_t>{1, 300}));
  EXPECT_EQ(w.channel(1), (std::vector<std::int16_t>{-2, -32768}));
  EXPECT_TRUE(w.channel(2).empty());
}

TEST(WaveReader, EightBitSamplesAreCentredAndExtensiblePcmIsAccepted) {
  std::string ext = u16(0xFFFE) + u16(1) + u32(8000) + u32(8000) + u16(1) + u16(8) + u16(22) + u16(8) +
                    u32(0) + u16(1) + std::string(14, '\0');
  const auto w = parse_wave(riff(chunk("fmt ", ext) + chunk("data", std::string("\x80\xFF\x00", 3))));
  EXPECT_EQ(w.channel(0), (std::vector<std::int16_t>{0, 127 * 256, -128 * 256}));
}

TEST(WaveReader, DataChunkLongerThanTheFileIsReadAsFarAsWholeFramesGo) {
  const auto w = parse_wave(riff(fmt(1, 2, 6000, 16) + chunk("data", kFrames + "\x01\x02", 1000)));
  EXPECT_TRUE(w.truncated);
  EXPECT_EQ(w.frames, 2u);
}

TEST(WaveReader, DamagedOrUnsupportedFilesAreRefusedWithAReason) {
  struct Case {
    std::string bytes;
    const char* reason;
  } cases[] = {
      {"", "no RIFF/WAVE"},
      {"RIFF\x04\0\0\0WAVX", "no RIFF/WAVE"},
      {riff(fmt(3, 2, 6000, 32) + chunk("data", kFrames)), "not a PCM"},
      {riff(fmt(1, 2, 6000, 24) + chunk("data", kFrames)), "24 bits"},
      {riff(fmt(1, 0, 6000, 16) + chunk("data", "")), "no channels"},
      {riff(fmt(1, 2, 0, 16) + chunk("data", kFrames)), "sample rate"},
      {riff(chunk("data", kFrames)), "no format chunk"},
      {riff(fmt(1, 2, 6000, 16)), "no \"data\""},
      {riff(fmt(1, 2, 6000, 16) + chunk("LIST", "ab", 0x7FFFFFF0) + chunk("data", kFrames)), "runs past"},
      {riff(chunk("fmt ", "short")), "too short"},
  };
  for (const auto& c : cases) {
    try {
      parse_wave(c.bytes);
      ADD_FAILURE() << "accepted: " << c.reason;
    } catch (const WaveFormatError& e) {
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
    }
  }
}

TEST(WaveReader, MissingFileNamesThePath) {
  try {
    tessaran::read_wave_file("/nonexistent/rec.wav");
    FAIL();
  } catch (const WaveFormatError& e) {
    EXPECT_NE(std::string(e.what()).find("/nonexistent/rec.wav"), std::string::npos);
  }
}
