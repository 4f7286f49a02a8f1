// The reader of recordings on bytes in memory (the path the fuzz target takes): wave headers a
// recorder left unfinished read from their samples alone, and what cannot be read refused; the
// file underneath, read ahead in pieces.
#include "files/recording_reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tessaran {
namespace {

using ::testing::HasSubstr;

std::string u16(unsigned v) { return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8 & 0xFF)}; }
std::string u32(std::uint32_t v) { return u16(v & 0xFFFF) + u16(v >> 16); }

// A wave file of one fmt chunk and samples; data_size as the header states it.
std::string wave(unsigned tag, unsigned channels, unsigned bits, const std::string& samples,
                 std::uint32_t data_size, const char* riff = "RIFF") {
  const unsigned align = channels * bits / 8;
  const std::string fmt = "fmt " + u32(16) + u16(tag) + u16(channels) + u32(6000) + u32(6000 * align) +
                          u16(align) + u16(bits);
  return riff + u32(data_size == 0 ? 0 : 4 + static_cast<std::uint32_t>(fmt.size()) + 8 + data_size) + "WAVE" +
         fmt + "data" + u32(data_size) + samples;
}

struct Read {
  RecordingInfo info;
  std::vector<float> samples;
};

Read read_all(const std::string& bytes) {
  RecordingReader reader(memory_source(bytes), "rec.wav");
  Read r{reader.info(), {}};
  std::vector<float> chunk(64 * static_cast<std::size_t>(r.info.channels));
  while (const std::size_t n = reader.read(chunk.data(), 64))
    r.samples.insert(r.samples.end(), chunk.begin(), chunk.begin() + static_cast<long>(n * static_cast<std::size_t>(r.info.channels)));
  return r;
}

TEST(RecordingReader, UnsizedSamplesAreReadFromTheDataChunkToTheLastWholeFrame) {
  const std::string s24 = std::string("\x00\x00\x80", 3) + std::string("\x01\x00\x00", 3) +
                          std::string("\xff\xff\x7f", 3) + std::string("\xff\xff\xff", 3) + "\x12";
  const std::string f32 = u32(0x3F000000) + u32(0xBF800000);  // 0.5, −1.0
  const struct {
    const char* what;
    std::string bytes;
    std::vector<float> samples;
  } cases[] = {
      {"24-bit stereo, odd byte after the last frame", wave(1, 2, 24, s24, 0),
       {-1.0f, 1.0f / 8388608, 8388607.0f / 8388608, -1.0f / 8388608}},
      {"8-bit mono", wave(1, 1, 8, std::string("\x80\xff\x00", 3), 0), {0.0f, 127.0f / 128, -1.0f}},
      {"32-bit float", wave(3, 1, 32, f32, 0), {0.5f, -1.0f}},
      {"RF64 without ds64", wave(1, 1, 16, u16(0x4000) + u16(0xC000), 0xFFFFFFFF, "RF64"), {0.5f, -0.5f}},
  };
  for (const auto& c : cases) {
    const Read r = read_all(c.bytes);
    EXPECT_EQ(r.samples, c.samples) << c.what;
    EXPECT_EQ(r.info.frames * static_cast<std::uint64_t>(r.info.channels), c.samples.size()) << c.what;
    EXPECT_EQ(r.info.sample_rate, 6000) << c.what;
    ASSERT_EQ(r.info.notes.size(), 1u) << c.what;
    EXPECT_THAT(r.info.notes[0], HasSubstr("rec.wav: the header gives ")) << c.what;
  }
}

TEST(RecordingReader, WhatCannotBeReadIsRefusedWithAReason) {
  const struct {
    const char* what;
    std::string bytes;
    const char* reason;
  } cases[] = {
      {"nothing", "", "not a sound file this program reads"},
      {"text", "hello, this is no recording", "not a sound file this program reads"},
      {"header without samples", wave(1, 2, 16, "", 0), "rec.wav holds no samples"},
      {"half a frame", wave(1, 2, 16, "\x01\x02\x03", 0), "holds no samples"},
      {"12-bit PCM", wave(1, 1, 12, "\x01\x02\x03\x04", 0), "unsupported wave coding (format 1, 12 bits)"},
      {"A-law", wave(6, 1, 8, "\x01\x02", 0), "unsupported wave coding (format 6"},
      {"no channels", wave(1, 0, 16, "\x01\x02", 0), "inconsistent frame size"},
      {"format chunk cut", std::string("RIFF\0\0\0\0WAVEfmt \x10\0\0\0\x01\0", 22), "damaged wave file"},
  };
  for (const auto& c : cases) {
    try {
      read_all(c.bytes);
      ADD_FAILURE() << "read: " << c.what;
    } catch (const RecordingError& e) {
      EXPECT_THAT(e.what(), HasSubstr(c.reason)) << c.what;
    }
  }
}

// The file is read ahead in pieces: every range, wherever it falls against them, must give the
// file's own bytes, and no more than the file holds.
TEST(FileSource, GivesTheBytesOfAnyRangeInAnyOrder) {
  const auto path = std::filesystem::temp_directory_path() / "tessaran_file_source.bin";
  std::string bytes(700'000, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  std::ofstream(path, std::ios::binary) << bytes;
  const auto source = file_source(path);
  ASSERT_EQ(source->size(), bytes.size());
  const struct {
    std::uint64_t offset;
    std::size_t n;
  } reads[] = {
      {0, 10},            {10, 8192},       {262'140, 10},        // across the end of a piece
      {100, 300'000},     {5, 2 * 262'144 + 3}, {1000, 50},       // larger than a piece; back again
      {699'990, 100},     {700'000, 5},     {800'000, 5},          // up to the end and past it
      {262'144, 262'144}, {0, 700'000},
  };
  for (const auto& r : reads) {
    std::string got(r.n, '\x55');
    const std::size_t n = source->read_at(r.offset, got.data(), r.n);
    const std::size_t expected = r.offset >= bytes.size() ? 0 : std::min<std::size_t>(r.n, bytes.size() - r.offset);
    ASSERT_EQ(n, expected) << "at " << r.offset;
    EXPECT_EQ(got.substr(0, n), bytes.substr(std::min<std::size_t>(r.offset, bytes.size()), n)) << "at " << r.offset;
  }
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace tessaran
