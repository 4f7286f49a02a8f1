// The reader of recordings on bytes in memory (the path the fuzz target takes): wave headers a
// recorder left unfinished read from their samples alone, and what cannot be read refused; the
// file underneath, read ahead in pieces; channels read apart, 24-bit wave samples from their
// own bytes, the same as libsndfile's.
#include "files/recording_reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/common/sound_file_writer.h"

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

// Samples on the 24-bit grid, the ends of its range among them: −2^23 and 2^23 − 1 steps.
std::vector<float> grid_24bit(std::size_t n, std::uint32_t seed) {
  std::vector<float> out(n);
  std::uint32_t x = seed;
  for (std::size_t i = 0; i < n; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    const auto step = static_cast<std::int32_t>(x >> 8) - (1 << 23);  // −2^23 … 2^23 − 1
    const std::int32_t ends[] = {-(1 << 23), (1 << 23) - 1, -1, 1, 0};
    out[i] = static_cast<float>(i % 7 < 5 && i % 3 == 0 ? ends[i % 5] : step) / 8388608.0f;
  }
  return out;
}

// All frames of a file through libsndfile alone, interleaved.
std::vector<float> libsndfile_samples(const std::filesystem::path& path) {
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (!f) return {};
  std::vector<float> out(static_cast<std::size_t>(info.frames * info.channels));
  out.resize(static_cast<std::size_t>(sf_readf_float(f, out.data(), info.frames) * info.channels));
  sf_close(f);
  return out;
}

// A wave file's header as a recorder leaves it when it never finishes the file: no sizes.
void unsize_wave(const std::filesystem::path& path) {
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  const std::size_t data = bytes.find("data");
  const char zero[4] = {};
  f.seekp(4);
  f.write(zero, 4);
  f.seekp(static_cast<std::streamoff>(data + 4));
  f.write(zero, 4);
}

// The channels asked for, in their order, are libsndfile's samples to the bit, in every layout
// and coding; the 24-bit wave samples (read from their bytes four frames at a time, the last
// frames one by one) included. 4099 frames, read 1000 at a time: chunks and a tail of odd sizes.
TEST(RecordingReader, ChannelsReadApartAreLibsndfilesSamples) {
  const struct {
    const char* what;
    int format;
    int channels;
    std::vector<int> wanted;
    bool unsized = false;
  } cases[] = {
      {"24-bit stereo", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, {0, 1}},
      {"24-bit stereo, right first", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, {1, 0}},
      {"24-bit stereo, right alone", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, {1}},
      {"24-bit mono", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 1, {0}},
      {"24-bit, three channels", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 3, {2, 0}},
      {"24-bit extensible", SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, 2, {0, 1}},
      {"24-bit RF64", SF_FORMAT_RF64 | SF_FORMAT_PCM_24, 2, {0, 1}},
      {"24-bit, sizes never written", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, {0, 1}, true},
      {"24-bit AIFF, big-endian", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 2, {1, 0}},
      {"16-bit stereo", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, {1, 0}},
      {"float, three channels", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 3, {1, 2}},
  };
  constexpr std::size_t kFrames = 4099, kChunk = 1000;
  const auto path = std::filesystem::temp_directory_path() / "tessaran_channels_apart.wav";
  for (const auto& c : cases) {
    std::vector<std::vector<float>> written;
    for (int ch = 0; ch < c.channels; ++ch) written.push_back(grid_24bit(kFrames, 101u + static_cast<std::uint32_t>(ch)));
    testing::write_sound_file(path, written, 48000, c.format);
    const std::vector<float> theirs = libsndfile_samples(path);
    ASSERT_EQ(theirs.size(), kFrames * static_cast<std::size_t>(c.channels)) << c.what;
    if (c.unsized) unsize_wave(path);

    RecordingReader reader(file_source(path), "rec.wav");
    ASSERT_EQ(reader.info().frames, kFrames) << c.what;
    std::vector<std::vector<float>> ours(c.wanted.size());
    std::vector<std::vector<float>> chunk(c.wanted.size(), std::vector<float>(kChunk));
    std::vector<float*> planes;
    for (auto& p : chunk) planes.push_back(p.data());
    while (const std::size_t n = reader.read_channels(c.wanted, planes, kChunk)) {
      for (std::size_t i = 0; i < ours.size(); ++i) ours[i].insert(ours[i].end(), chunk[i].begin(), chunk[i].begin() + static_cast<long>(n));
    }
    for (std::size_t i = 0; i < c.wanted.size(); ++i) {
      std::vector<float> expected;
      for (std::size_t f = 0; f < kFrames; ++f) expected.push_back(theirs[f * static_cast<std::size_t>(c.channels) + static_cast<std::size_t>(c.wanted[i])]);
      EXPECT_EQ(ours[i], expected) << c.what << ", channel " << c.wanted[i];
    }
    // Interleaved reading of the same bytes gives the same.
    RecordingReader again(file_source(path), "rec.wav");
    std::vector<float> interleaved(kFrames * static_cast<std::size_t>(c.channels));
    EXPECT_EQ(again.read(interleaved.data(), kFrames), kFrames) << c.what;
    EXPECT_EQ(interleaved, theirs) << c.what;
    EXPECT_EQ(again.read(interleaved.data(), kFrames), 0u) << c.what;
  }
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace tessaran
