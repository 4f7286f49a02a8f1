// Wave files written by the recorder: the 44-byte header, appending while recording, and the
// interleaving of given streams.
#include <sstream>

#include "audio/wave_file.h"
#include "audio_fixture.h"
#include "files/wave_reader.h"

namespace audio_test {
namespace {

// Checks the wave files the recorder writes, both from live buffers and from given streams.
// RecordToFile without streams opens a file that later buffers are added to until Stop completes
// it; with streams it writes the whole file before returning. The tests read the file back and
// compare header sizes and samples, using this helper to spell a number lowest byte first, so 1000
// in two bytes is E8 03.
std::string le(std::uint32_t v, int bytes) {
  std::string s;
  for (int i = 0; i < bytes; ++i) s += static_cast<char>(v >> (8 * i) & 0xFF);
  return s;
}

TEST(WaveHeader, HoldsTheFormatAndSizesAtTheirOffsets) {
  // A frame is 2 channels of 2 bytes, so 6000 frames a second make 24000 bytes. The first size is
  // the data plus the 36 header bytes after it: 1000 + 36 = 1036.
  const WAVEFORMATEX f = pcm_format(2, 16, 6000);
  const auto h = wave_header_bytes(f, 1036, 1000);
  const std::string expected = "RIFF" + le(1036, 4) + "WAVE" + "fmt " + le(16, 4) + le(1, 2) + le(2, 2) + le(6000, 2) +
                               le(0, 2) + le(24000, 4) + le(4, 2) + le(16, 2) + "data" + le(1000, 4);
  EXPECT_EQ(std::string(h.begin(), h.end()), expected);
}

TEST_F(AudioTest, RecordingToFileAppendsEveryDeliveredBufferUntilStop) {
  correlator_format();
  audio.Recorder().SetNoSamples(100);
  // Channel A counts up and B down with the frame number, so a lost or repeated buffer, or swapped
  // channels, fails at the first wrong frame.
  sim.set_scene_factory(scene_of([](std::int64_t t) { return float(t); }, [](std::int64_t t) { return float(-t); }));
  const auto path = folder() / "rec.wav";
  audio.Recorder().RecordToFile(path.string(), nullptr, nullptr);
  EXPECT_TRUE(audio.Recorder().recording_to_file());
  ASSERT_TRUE(audio.Recorder().Start());
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(step());
  ASSERT_TRUE(audio.Recorder().Stop());
  EXPECT_FALSE(audio.Recorder().recording_to_file());

  const std::string bytes = read_file(path);
  // Three buffers of 100 frames at 4 bytes each give 1200 data bytes after the header.
  ASSERT_EQ(bytes.size(), 44u + 300 * 4);
  EXPECT_EQ(bytes.substr(4, 4), le(static_cast<std::uint32_t>(bytes.size() - 8), 4));
  EXPECT_EQ(bytes.substr(40, 4), le(300 * 4, 4));
  // The file holds the frames interleaved, as recorded, although OnRecord got them split.
  const WaveFile w = parse_wave(bytes);
  EXPECT_EQ(w.channels, 2);
  EXPECT_EQ(w.sample_rate, 6000);
  const auto a = w.channel(0), b = w.channel(1);
  for (int t = 0; t < 300; ++t) {
    ASSERT_EQ(a[t], t);
    ASSERT_EQ(b[t], -t);
  }
}

TEST_F(AudioTest, EmptyFileNameEndsAppendingAndStopStillFinishesTheFile) {
  correlator_format();
  audio.Recorder().SetNoSamples(100);
  const auto path = folder() / "rec.wav";
  audio.Recorder().RecordToFile(path.string(), nullptr, nullptr);
  ASSERT_TRUE(audio.Recorder().Start());
  ASSERT_TRUE(step());
  // Recording goes on after this call, but the second buffer stays out of the file. Stop must
  // still write sizes that match the 100 frames kept.
  audio.Recorder().RecordToFile("", nullptr, nullptr);
  ASSERT_TRUE(step());
  ASSERT_TRUE(audio.Recorder().Stop());
  const WaveFile w = parse_wave(read_file(path));
  EXPECT_EQ(w.frames, 100u);
  EXPECT_FALSE(w.truncated);
}

std::string pattern(std::size_t bytes, int seed) {
  std::string s(bytes, '\0');
  for (std::size_t i = 0; i < bytes; ++i) s[i] = static_cast<char>((i * 7 + static_cast<std::size_t>(seed)) & 0xFF);
  return s;
}

// Frame counts that end exactly on, and between, the 250/500-frame chunks of the staging buffer.
TEST_F(AudioTest, RecordToFileInterleavesStreamsOfEqualSizeAndWritesLeftAloneOtherwise) {
  // The 16-bit cases give 600 and 500 frames, the second exactly two chunks of 250; the 8-bit ones
  // give 1100 and 500, the second exactly one chunk. In the last two the sides differ in size, by
  // as little as one sample.
  const struct {
    TBPS bps;
    std::size_t left_bytes, right_bytes;
  } cases[] = {{TBPS::_16, 1200, 1200}, {TBPS::_16, 1000, 1000}, {TBPS::_8, 1100, 1100},
               {TBPS::_8, 500, 500},    {TBPS::_16, 1200, 1198}, {TBPS::_8, 10, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.left_bytes) + "/" + std::to_string(c.right_bytes));
    audio.Recorder().SetChannels(TChannels::Stereo);
    audio.Recorder().SetBitsPerSample(c.bps);
    const std::string left = pattern(c.left_bytes, 1), right = pattern(c.right_bytes, 100);
    std::istringstream lp(left), rp(right);
    lp.seekg(7);  // the streams are rewound first
    const auto path = folder() / "streams.wav";
    audio.Recorder().RecordToFile(path.string(), &lp, &rp);
    // No Stop is needed with given streams: the file is already complete.
    EXPECT_FALSE(audio.Recorder().recording_to_file());
    const std::string bytes = read_file(path);
    ASSERT_GE(bytes.size(), 44u);
    const std::string data = bytes.substr(44);
    EXPECT_EQ(bytes.substr(40, 4), le(static_cast<std::uint32_t>(data.size()), 4));
    // With unequal sides the right stream is left out entirely rather than cut or padded.
    if (c.left_bytes != c.right_bytes) {
      EXPECT_EQ(data, left);
      continue;
    }
    const std::size_t s = c.bps == TBPS::_16 ? 2 : 1;
    std::string expected;
    for (std::size_t f = 0; f < left.size() / s; ++f) expected += left.substr(f * s, s) + right.substr(f * s, s);
    EXPECT_EQ(data, expected);
  }
}

}  // namespace
}  // namespace audio_test
