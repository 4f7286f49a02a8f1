// The player on the stepped simulation: the play queue, repeats, appending, Stop, files.
#include <sstream>

#include "audio/wave_file.h"
#include "audio_fixture.h"

namespace audio_test {
namespace {

// Runs the player against a simulated device whose buffers come back only when a test asks, while
// the player's own requests wait in a hand-driven main queue. Tests give streams or wave files to
// Play or PlayFile, advance both sides with step, play_out or complete_next_buffer, and compare
// the bytes the device received with those given. OnPlayed and OnBufferPlayed feed the counters
// and per-playback records that the checks read. The input repeats only after 256 bytes, so a
// lost, repeated or swapped 200-byte buffer shows up in the comparison.
std::string pattern(std::size_t bytes, int seed) {
  std::string s(bytes, '\0');
  for (std::size_t i = 0; i < bytes; ++i) s[i] = static_cast<char>((i * 13 + static_cast<std::size_t>(seed)) & 0xFF);
  return s;
}

// The local copy lets both iterators come from one container, and the string form compares
// directly with pattern and read_file.
std::string played_text(const SimPlatform& sim) {
  const auto p = sim.played();
  return {p.begin(), p.end()};
}

// Sets up 16-bit mono at 8000 Hz with small buffers, so that byte counts convert easily: 1000
// bytes fill five buffers.
class PlayerTest : public AudioTest {
 protected:
  PlayerTest() {
    // The played bytes are saved at each close because the simulation's record covers one playback
    // at a time; a test with two playbacks could not see the first one afterwards.
    audio.OnPlayed = [this](TPlayer&) {
      ++played_events;
      played_per_close.push_back(played_text(sim));
    };
    audio.OnBufferPlayed = [this](TPlayer&) { ++buffers_played; };
    audio.Player().SetBitsPerSample(TBPS::_16);
    audio.Player().SetSampleRate(8000);
    audio.Recorder().SetNoSamples(100);  // 200-byte buffers for the 16-bit mono player
  }
  // Runs the clock and the main thread until the player has closed.
  void play_out() {
    // Completing a buffer only queues the player's reaction, so the main queue is drained after
    // each one to refill the ring or handle the close. The guard turns a player that never closes
    // into a failed assertion instead of an endless loop.
    for (int guard = 0; guard < 10000 && audio.Player().device_open(); ++guard) {
      if (!sim.complete_next_buffer()) main.drain();
      main.drain();
    }
    // A failed ASSERT here leaves only this helper; the calling test goes on with its own checks.
    ASSERT_FALSE(audio.Player().device_open());
  }
  int played_events = 0;
  int buffers_played = 0;
  std::vector<std::string> played_per_close;
};

// Covers an empty stream, which three repeats do not make playable, and no stream at all. Neither
// may open the device, create PLAY.TMP or leave a close request that would raise OnPlayed once the
// queue is drained.
TEST_F(PlayerTest, EmptyDataDoesNothing) {
  std::istringstream empty;
  audio.Player().Play(&empty, nullptr, 3);
  audio.Player().Play(nullptr, nullptr, 0);
  EXPECT_FALSE(audio.Player().device_open());
  EXPECT_FALSE(std::filesystem::exists(folder() / "PLAY.TMP"));
  main.drain();
  EXPECT_EQ(played_events, 0);
}

// The repeats count the extra passes, so 2 repeats of 1000 bytes play 3000 bytes in 15 buffers and
// give 14 buffer events. One repeat of 30 bytes takes two short buffers and gives one event.
// PLAY.TMP holds the data once, whatever the repeats.
TEST_F(PlayerTest, PlaysTheStreamRepeatedAndClosesWithOnPlayed) {
  const struct {
    std::uint16_t repeats;
    std::size_t bytes;
  } cases[] = {{0, 1000}, {0, 150}, {2, 1000}, {1, 30}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.repeats) + " repeats of " + std::to_string(c.bytes));
    played_events = buffers_played = 0;
    const std::string data = pattern(c.bytes, 3);
    std::istringstream lp(data);
    audio.Player().Play(&lp, nullptr, c.repeats);
    play_out();
    std::string expected;
    for (int i = 0; i <= c.repeats; ++i) expected += data;
    EXPECT_EQ(played_text(sim), expected);
    EXPECT_EQ(played_events, 1);
    // Every buffer but the last is reported while more are queued; buffers do not span a rewind.
    const int buffers = static_cast<int>((c.repeats + 1) * ((c.bytes + 199) / 200));
    EXPECT_EQ(buffers_played, buffers - 1);
    EXPECT_EQ(read_file(folder() / "PLAY.TMP"), data);  // closed, not deleted
    EXPECT_TRUE(audio.ErrorMessage.empty()) << audio.ErrorMessage;
  }
}

// Each side brings 300 two-byte samples, and the device must get left then right for every frame,
// 1200 bytes in all. The different seeds make swapped sides visible.
TEST_F(PlayerTest, StereoPlayerInterleavesLeftAndRight) {
  audio.Player().SetChannels(TChannels::Stereo);
  const std::string left = pattern(600, 1), right = pattern(600, 77);
  std::istringstream lp(left), rp(right);
  audio.Player().Play(&lp, &rp, 0);
  play_out();
  std::string expected;
  for (std::size_t i = 0; i < 600; i += 2) expected += left.substr(i, 2) + right.substr(i, 2);
  EXPECT_EQ(played_text(sim), expected);
}

// The second Play comes while the device is open, so its bytes follow the first stream's in the
// same playback and OnPlayed comes once. If its 5 repeats were taken over, more than first +
// second would be played.
TEST_F(PlayerTest, PlayWhilePlayingAppendsToTheQueue) {
  const std::string first = pattern(1000, 1), second = pattern(700, 2);
  std::istringstream a(first), b(second);
  audio.Player().Play(&a, nullptr, 0);
  ASSERT_TRUE(step());
  audio.Player().Play(&b, nullptr, 5);  // the repeats of a running playback stay
  EXPECT_LE(audio.Player().active_buffers(), 4);
  play_out();
  EXPECT_EQ(played_text(sim), first + second);
  EXPECT_EQ(played_events, 1);
  EXPECT_TRUE(audio.ErrorMessage.empty()) << audio.ErrorMessage;
}

// The 200 bytes fill exactly one buffer. Completing it without draining the main queue leaves the
// player open but with nothing left to play, and a Play at that moment must close the old playback
// before starting its own: two OnPlayed events, each with its own bytes.
TEST_F(PlayerTest, PlayAfterTheLastBufferCameBackStartsAFreshPlayback) {
  const std::string first = pattern(200, 1), second = pattern(400, 2);
  std::istringstream a(first), b(second);
  audio.Player().Play(&a, nullptr, 0);
  ASSERT_TRUE(sim.complete_next_buffer());  // last buffer back, close request not yet handled
  audio.Player().Play(&b, nullptr, 0);
  play_out();
  ASSERT_EQ(played_per_close.size(), 2u);
  EXPECT_EQ(played_per_close[0], first);
  EXPECT_EQ(played_per_close[1], second);
}

// A refill request of a draining playback may still be on its way when a new Play has filled
// the ring again: it must not read into a buffer that is still queued (its bytes would be
// lost, and the ones read over them too).
TEST_F(PlayerTest, StaleRefillAfterANewPlayOnADrainingPlayerLosesNothing) {
  // The first stream takes three of the four buffers, so the player already knows there is no more
  // to read when one comes back.
  const std::string first = pattern(600, 1), second = pattern(1000, 2);
  std::istringstream a(first), b(second);
  audio.Player().Play(&a, nullptr, 0);  // three buffers; the stream is found exhausted
  ASSERT_EQ(audio.Player().active_buffers(), 3);
  ASSERT_TRUE(sim.complete_next_buffer());  // its refill request waits on the main thread
  ASSERT_EQ(main.pending(), 1u);
  // Two buffers are still queued, so this Play fills the two free ones with 400 of its 1000 bytes.
  // The older refill request then runs against a full ring and has to leave it alone.
  audio.Player().Play(&b, nullptr, 0);  // a fresh stream fills the ring
  EXPECT_EQ(audio.Player().active_buffers(), 4);
  play_out();
  const std::string played = played_text(sim);
  EXPECT_EQ(played.size(), first.size() + second.size());
  // Comparing inside EXPECT_TRUE keeps 1600 raw bytes out of the failure output; the size check
  // before it tells lost bytes from changed ones.
  EXPECT_TRUE(played == first + second) << "the bytes played differ from those given";
  EXPECT_TRUE(audio.ErrorMessage.empty()) << audio.ErrorMessage;
}

// Two of twenty buffers are played before Stop, so 400 bytes count as played and the queued ones
// do not. Stop closes at once and raises OnPlayed itself; draining afterwards must not raise it
// again. A second Stop only sets an error text.
TEST_F(PlayerTest, StopDiscardsTheRestTakesTheQueuedBuffersBackAndRaisesOnPlayed) {
  const std::string data = pattern(20 * 200, 5);
  std::istringstream lp(data);
  audio.Player().Play(&lp, nullptr, 0);
  ASSERT_TRUE(step());
  ASSERT_TRUE(step());
  audio.Player().Stop();
  EXPECT_FALSE(audio.Player().device_open());
  EXPECT_FALSE(audio.Player().active());
  EXPECT_EQ(played_events, 1);
  EXPECT_EQ(played_text(sim), data.substr(0, 400));
  main.drain();
  EXPECT_FALSE(sim.complete_next_buffer());
  EXPECT_EQ(played_events, 1);
  audio.Player().Stop();
  EXPECT_EQ(audio.ErrorMessage, "Player already closed");
}

// Writes a wave file with the recorder and returns its bytes. With only a left stream given, the
// samples go into the file as they are, so for stereo the caller passes them already interleaved.
std::string wave_file(const std::filesystem::path& path, TChannels channels, TBPS bps, std::uint16_t rate,
                      const std::string& samples) {
  // A separate simulation and TAudio keep the test's own formats, events and played bytes
  // untouched. The writer is declared last so that it is destroyed before the platform and queue
  // it was built on.
  SimPlatform sim;
  ManualQueue main;
  TAudio writer(sim, main);
  writer.Recorder().SetChannels(channels);
  writer.Recorder().SetBitsPerSample(bps);
  writer.Recorder().SetSampleRate(rate);
  std::istringstream lp(samples);
  writer.Recorder().RecordToFile(path.string(), &lp, nullptr);
  return read_file(path);
}

// PlayFile switches to the format in the header before playing, here 8-bit stereo at 22050, and
// the close brings back the one set before.
TEST_F(PlayerTest, PlayFileUsesTheFileFormatAndRestoresTheFormerOneAtTheEnd) {
  const std::string samples = pattern(2000, 9);
  const auto path = folder() / "stereo8.wav";
  wave_file(path, TChannels::Stereo, TBPS::_8, 22050, samples);
  ASSERT_TRUE(audio.Player().PlayFile(path.string(), 0));
  EXPECT_TRUE(audio.Player().playing_file());
  EXPECT_EQ(audio.Player().Channels(), TChannels::Stereo);
  EXPECT_EQ(audio.Player().BitsPerSample(), TBPS::_8);
  EXPECT_EQ(audio.Player().SampleRate(), 22050);
  play_out();
  EXPECT_EQ(played_text(sim), samples);
  // The recorder is checked as well: the constructor sets the format through the player alone, yet
  // both parts must hold it again.
  for (TAudioSettings* part : {static_cast<TAudioSettings*>(&audio.Player()), static_cast<TAudioSettings*>(&audio.Recorder())}) {
    EXPECT_EQ(part->Channels(), TChannels::Mono);
    EXPECT_EQ(part->BitsPerSample(), TBPS::_16);
    EXPECT_EQ(part->SampleRate(), 8000);
  }
  EXPECT_FALSE(audio.Player().playing_file());
}

// The device is open with one format, so the second PlayFile cannot return before the first file
// has closed; the idle hook completes buffers during that wait. At the end the player is back at
// mono and 8000, not at b.wav's stereo and 11025.
TEST_F(PlayerTest, FileOfAnotherFormatWaitsUntilTheFilePlayingHasClosed) {
  const std::string first = pattern(1000, 1), second = pattern(600, 2);
  wave_file(folder() / "a.wav", TChannels::Mono, TBPS::_16, 8000, first);
  wave_file(folder() / "b.wav", TChannels::Stereo, TBPS::_16, 11025, second);
  main.set_idle_hook([this] { return sim.complete_next_buffer(); });  // time passes while it waits
  ASSERT_TRUE(audio.Player().PlayFile((folder() / "a.wav").string(), 0));
  ASSERT_TRUE(audio.Player().PlayFile((folder() / "b.wav").string(), 0));
  EXPECT_EQ(played_events, 1);  // the first file had to end
  play_out();
  ASSERT_EQ(played_per_close.size(), 2u);
  EXPECT_EQ(played_per_close[0], first);
  EXPECT_EQ(played_per_close[1], second);
  EXPECT_EQ(audio.Player().Channels(), TChannels::Mono);
  EXPECT_EQ(audio.Player().SampleRate(), 8000);
}

// A refused file must leave the device closed, the format unchanged and an error text. The search
// for the data tag covers only the start of the file: a tag ending at byte 270 is too late, one
// ending at byte 244 is found.
TEST_F(PlayerTest, FileWithoutADataTagInItsHeaderFailsAndChangesNothing) {
  const std::string good = wave_file(folder() / "good.wav", TChannels::Stereo, TBPS::_8, 22050, pattern(300, 4));
  std::string far_tag = good.substr(0, 36) + std::string(230, 'x') + good.substr(36);  // tag ends at byte 270
  // The bytes after LIST, where its size would stand, are letters too, so this file plays only if
  // the tag is searched for as text rather than reached by chunk sizes.
  std::string near_tag = good.substr(0, 36) + "LIST" + std::string(200, 'y') + good.substr(36);
  const struct {
    const char* name;
    std::string bytes;
    bool plays;
  } cases[] = {
      {"no tag", good.substr(0, 36) + "dat" + std::string(300, 'z'), false},
      {"header cut short", good.substr(0, 30), false},
      {"tag beyond the window", far_tag, false},
      {"tag after another chunk", near_tag, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = folder() / "case.wav";
    // The temporary stream closes at the end of this statement, so the whole file is written
    // before PlayFile reads it.
    std::ofstream(path, std::ios::binary) << c.bytes;
    audio.ErrorMessage.clear();
    EXPECT_EQ(audio.Player().PlayFile(path.string(), 0), c.plays);
    if (c.plays) {
      play_out();
      EXPECT_EQ(played_text(sim), pattern(300, 4));
      continue;
    }
    EXPECT_FALSE(audio.ErrorMessage.empty());
    EXPECT_FALSE(audio.Player().device_open());
    EXPECT_FALSE(audio.Player().playing_file());
    EXPECT_EQ(audio.Player().Channels(), TChannels::Mono);
    EXPECT_EQ(audio.Player().SampleRate(), 8000);
    std::filesystem::remove(path);  // the file was closed again
  }
  EXPECT_FALSE(audio.Player().PlayFile((folder() / "missing.wav").string(), 0));
  EXPECT_FALSE(audio.Player().PlayFile("", 0));
}

// PlayFile succeeds although there is nothing to play, and the close with its OnPlayed has already
// happened when it returns, so no play_out is needed.
TEST_F(PlayerTest, FileWithoutSamplesClosesAgainAndRestoresTheFormat) {
  wave_file(folder() / "empty.wav", TChannels::Stereo, TBPS::_8, 22050, "");
  ASSERT_TRUE(audio.Player().PlayFile((folder() / "empty.wav").string(), 0));
  EXPECT_FALSE(audio.Player().device_open());
  EXPECT_EQ(played_events, 1);
  EXPECT_EQ(audio.Player().Channels(), TChannels::Mono);
  EXPECT_FALSE(audio.Player().playing_file());
}

// The left value fills the low 16 bits and the right value the high 16, so 0x1234 and 0xABCD are
// stored as 0xABCD1234. Different values reveal swapped halves.
TEST_F(PlayerTest, VolumeHoldsLeftInTheLowAndRightInTheHighHalf) {
  audio.Player().SetVolume(0x1234, 0xABCD);
  std::uint16_t left = 0, right = 0;
  audio.Player().GetVolume(left, right);
  EXPECT_EQ(left, 0x1234);
  EXPECT_EQ(right, 0xABCD);
  std::uint32_t raw = 0;
  ASSERT_EQ(sim.wave_out_get_volume(-1, raw), MMSYSERR_NOERROR);
  EXPECT_EQ(raw, 0xABCD1234u);
}

// The header is readable and only opening the device fails, so a format already taken from the
// file has to be put back on this path too.
TEST_F(PlayerTest, FileThatTheDeviceCannotPlayLeavesTheFormerFormat) {
  wave_file(folder() / "f.wav", TChannels::Stereo, TBPS::_8, 22050, pattern(100, 1));
  sim.faults().arm(SimOp::open_out, MMSYSERR_ALLOCATED);
  EXPECT_FALSE(audio.Player().PlayFile((folder() / "f.wav").string(), 0));
  EXPECT_EQ(audio.ErrorMessage, "Could not open the output device for playing:  " + mm_error_text(MMSYSERR_ALLOCATED));
  EXPECT_FALSE(audio.Player().playing_file());
  EXPECT_EQ(audio.Player().Channels(), TChannels::Mono);
  EXPECT_EQ(audio.Player().SampleRate(), 8000);
  EXPECT_EQ(audio.Player().BitsPerSample(), TBPS::_16);
}

}  // namespace
}  // namespace audio_test
