// After a crash or a power cut the parallel recording temp.wav still has the sizes 0 that the
// recorder writes first; at the next start it is repaired to whole frames and offered again.
#include "engine/recording_recovery.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "audio/wave_file.h"
#include "measurement_fixture.h"
#include "tests/common/file_helpers.h"

namespace tessaran::testing {
namespace {

constexpr std::size_t kFrames = 4000;  // half a second of the recorder's 8000 Hz stereo

std::uint32_t u32_at(const std::string& b, std::size_t at) {
  std::uint32_t v = 0;
  std::memcpy(&v, b.data() + at, 4);  // little-endian host, as the file
  return v;
}

// The recorder's file as a crash leaves it: the header it wrote first, `frames` stereo frames
// of a ramp, and `tail` bytes of a frame that was being written.
std::string crashed_recording(std::uint32_t claimed_data, std::size_t frames, std::size_t tail) {
  const WAVEFORMATEX f = pcm_format(2, 16, 8000);
  const auto header = wave_header_bytes(f, claimed_data == 0 ? 0 : claimed_data + 36, claimed_data);
  std::string b(header.begin(), header.end());
  for (std::size_t i = 0; i < frames * 2 + (tail + 1) / 2; ++i) {
    const auto s = static_cast<std::uint16_t>(i * 7);
    b += static_cast<char>(s & 0xFF);
    b += static_cast<char>(s >> 8);
  }
  b.resize(kWaveHeaderSize + frames * 4 + tail);
  return b;
}

TEST(RecordingRecovery, RepairsWhatACrashLeftAndNothingElse) {
  const auto dir = fresh_test_dir("recover_");
  struct Case {
    const char* name;
    std::string bytes;
    bool repaired;
    std::uint64_t dropped;
  };
  const std::string whole = crashed_recording(0, kFrames, 0);
  std::string closed = whole;  // as the recorder leaves it when it closes the file
  const std::uint32_t sizes[2] = {kFrames * 4 + 36, kFrames * 4};
  std::memcpy(closed.data() + 4, &sizes[0], 4);
  std::memcpy(closed.data() + 40, &sizes[1], 4);
  const Case cases[] = {
      {"cut at an odd byte", crashed_recording(0, kFrames, 3), true, 3},
      {"cut after a whole frame", whole, true, 0},
      {"sizes of a longer recording", crashed_recording(999996, kFrames, 1), true, 1},
      {"closed normally", closed, false, 0},
      {"too short for a header", "RIFF", false, 0},
      {"another layout", "RIFF\x24\x00\x00\x00WAVELIST" + std::string(28, '\0') + "abcd", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto file = dir / "temp.wav";
    write_file(file, c.bytes);
    const auto r = repair_wave_sizes(file);
    const std::string after = read_file(file);
    ASSERT_EQ(r.has_value(), c.repaired);
    if (!c.repaired) {
      EXPECT_TRUE(after == c.bytes) << "left as it was";
      continue;
    }
    EXPECT_EQ(r->frames, kFrames);
    EXPECT_DOUBLE_EQ(r->seconds, 0.5);
    EXPECT_EQ(r->dropped_bytes, c.dropped);
    ASSERT_EQ(after.size(), kWaveHeaderSize + kFrames * 4);
    EXPECT_EQ(u32_at(after, 4), kFrames * 4 + 36);
    EXPECT_EQ(u32_at(after, 40), kFrames * 4);
    EXPECT_TRUE(after == closed) << "the samples stay, the header is as after a normal close";
    EXPECT_FALSE(repair_wave_sizes(file)) << "a repaired file needs nothing more";
  }
  EXPECT_FALSE(repair_wave_sizes(dir / "missing.wav"));
  std::filesystem::remove_all(dir);
}

TEST_F(MeasurementTest, ARecordingACrashLeftIsOfferedForPlayingAtTheNextStart) {
  EXPECT_FALSE(engine->recover_recording()) << "no temp.wav, nothing to offer";
  EXPECT_FALSE(engine->main_buttons().bsSkinButtonLabel7);

  write_file(engine->temp_wave(), crashed_recording(0, kFrames, 3));
  const auto r = engine->recover_recording();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->path, engine->temp_wave());
  EXPECT_EQ(engine->state().sound_file, engine->temp_wave());
  EXPECT_TRUE(engine->main_buttons().bsSkinButtonLabel7) << "the play button is on";
  // The start window's OK lays the page out again without a result: the offer stays.
  engine->signal().no_result = true;
  engine->act_main_buttons();
  EXPECT_TRUE(engine->main_buttons().bsSkinButtonLabel7) << "play stays on after a new layout";
  EXPECT_TRUE(engine->main_buttons().bsSkinButtonLabel13) << "save stays on after a new layout";

  engine->play_audio_button();
  EXPECT_TRUE(engine->StockAudioPlayer1().Player().device_open());
  EXPECT_TRUE(engine->signal().status_message.empty()) << engine->signal().status_message;
  engine->stop_corr();

  // A new measurement writes temp.wav anew: the recovered recording is no longer on offer.
  engine->correlation_button();
  engine->stop_corr();
  engine->signal().no_result = true;
  engine->act_main_buttons();
  EXPECT_FALSE(engine->main_buttons().bsSkinButtonLabel7);
  EXPECT_FALSE(engine->main_buttons().bsSkinButtonLabel13);
}

}  // namespace
}  // namespace tessaran::testing
