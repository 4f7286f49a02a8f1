// The continuous recording over the simulated sensors: the recorder runs through the
// measurement, every whole block is processed once, in order, overlapping by half a block with
// an enhanced method, and the streams keep only what is still to be processed.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

#include "audio/sim/sensor_scene.h"
#include "audio/wave_file.h"
#include "dsp/welch.h"
#include "files/wave_reader.h"
#include "measurement_fixture.h"

namespace tessaran::testing {
namespace {

// Keeps a copy of everything the record handler receives, so that each processed block can be
// checked against the recording.
class LiveTest : public MeasurementTest {
 protected:
  LiveTest() {
    engine->Audio1().OnRecord = [this](TRecorder& r, std::uint8_t* lp, std::uint8_t* rp, std::uint16_t n) {
      recorded_a.insert(recorded_a.end(), lp, lp + n);
      recorded_b.insert(recorded_b.end(), rp, rp + n);
      engine->Audio1Record(r, lp, rp, n);
    };
    display.on_time_signals = [this] { blocks.push_back(engine->signal().block_buf); };
    engine->set_continuous_recording(true);
  }

  // What the block reader makes of the recording's block that starts at byte `offset`.
  std::vector<TComplex> expected_block(std::size_t offset) {
    auto s = std::make_unique<SignalData>();
    const auto span_of = [&](const std::vector<std::uint8_t>& v) {
      return std::span<const std::uint8_t>(v).subspan(offset - kStreamSkipBytes, kBlockStreamBytes);
    };
    read_block(*s, span_of(recorded_a), span_of(recorded_b));
    return s->block_buf;
  }

  // Ticks until no whole block is left over (several ticks when more than a tick's share waits).
  int tick_until_done() {
    int ticks = 0;
    do {
      engine->Timer1Timer();
      ++ticks;
    } while (engine->state().stream_a->size() >= engine->next_block_offset() + 2 * kBlockLen);
    return ticks;
  }

  std::vector<std::uint8_t> recorded_a, recorded_b;
  std::vector<std::vector<TComplex>> blocks;  // block_buf of every processed block, in order
};

struct HopCase {
  const char* name;
  int weighting;
  bool automatic;
  bool three_d;
  std::size_t hop;  // samples
};

TEST_F(LiveTest, EveryWholeBlockIsProcessedOnceInOrder) {
  const HopCase cases[] = {
      {"plain 2D", weighting_plain, false, false, kBlockLen},
      {"plain 3D", weighting_plain, false, true, kBlockLen},
      {"SCOT 2D", weighting_scot, false, false, kBlockLen / 2},
      {"automatic 3D", weighting_plain, true, true, kBlockLen / 2},
  };
  const LeakDelays delays = leak_delays(sim.config(), kSampleRate);
  const int d = static_cast<int>(delays.b - delays.a);
  for (const HopCase& c : cases) {
    SCOPED_TRACE(c.name);
    engine->set_correlation_method(c.weighting, c.automatic);
    c.three_d ? engine->correlation_3d_button() : engine->correlation_button();
    recorded_a.clear();
    recorded_b.clear();
    blocks.clear();
    const SampleStream* stream = engine->state().stream_a.get();

    // Nine buffers wait at the first tick: more whole blocks than one tick takes.
    feed_buffers(9);
    const std::size_t whole = (recorded_a.size() - kBlockStreamBytes) / (2 * c.hop) + 1;
    engine->Timer1Timer();
    EXPECT_EQ(blocks.size(), std::min<std::size_t>(whole, kMaxLiveBlocksPerTick));
    tick_until_done();
    EXPECT_EQ(blocks.size(), whole) << "the rest at the next ticks, none dropped";
    for (int tick = 0; tick < 6; ++tick) {
      feed(12000);  // a tick's worth of sound: 2 s
      engine->Timer1Timer();
      EXPECT_LT(engine->state().stream_a->held(), kBlockStreamBytes) << "only the unprocessed rest is kept";
    }

    EXPECT_EQ(engine->state().stream_a.get(), stream) << "the recorder was never restarted";
    EXPECT_TRUE(engine->Audio1().Recorder().device_open());
    EXPECT_EQ(engine->block_hop_bytes(), 2 * c.hop);
    ASSERT_GT(blocks.size(), whole);
    for (std::size_t k = 0; k < blocks.size(); ++k) {
      EXPECT_TRUE(same_values(blocks[k], expected_block(kStreamSkipBytes + 2 * c.hop * k))) << "block " << k;
    }
    const SignalData& s = engine->signal();
    EXPECT_EQ(s.block_count, static_cast<int>(blocks.size()));
    EXPECT_EQ(engine->state().stream_a->freed(), engine->next_block_offset() - kStreamSkipBytes);
    if (c.three_d) {
      EXPECT_EQ(engine->state().history_rows, std::min<int>(static_cast<int>(blocks.size()), kHistoryRows - 1))
          << "a history row per block";
    }
    EXPECT_NEAR(engine->corr().peak_index, s.centre_index - d, 1);
    // Overlapping blocks are Hann-windowed and count as fewer independent averages.
    const bool overlap = c.hop < kBlockLen;
    EXPECT_EQ(s.block_window, overlap ? window_hann : window_none);
    if (!c.three_d) {
      if (overlap) {
        EXPECT_LT(effective_blocks(s), 0.97 * s.block_count);
      } else {
        EXPECT_DOUBLE_EQ(effective_blocks(s), s.block_count);
      }
    }
    engine->stop_corr();
    EXPECT_FALSE(engine->Audio1().Recorder().device_open());
  }
}

TEST_F(LiveTest, TheSettingIsTakenOverByTheNextStart) {
  engine->set_continuous_recording(false);
  engine->correlation_button();
  engine->set_continuous_recording(true);  // during a measurement of the restarting kind
  cycle();
  EXPECT_EQ(engine->state().stream_a->size(), 0u) << "still restarted around the block";
  EXPECT_FALSE(engine->continuous_run());

  engine->correlation_button();
  EXPECT_TRUE(engine->continuous_run());
  engine->set_continuous_recording(false);
  const SampleStream* live = engine->state().stream_a.get();
  cycle();
  cycle();
  EXPECT_EQ(engine->state().stream_a.get(), live);
  EXPECT_EQ(engine->state().stream_a->freed(), 2 * 2 * static_cast<std::size_t>(kBlockLen));
  EXPECT_EQ(engine->signal().block_count, 2);
}

TEST_F(LiveTest, AStopDuringATickLeavesTheWaitingBlocks) {
  engine->correlation_button();
  feed_buffers(9);
  display.on_correlation = [this] { engine->stop_corr(); };  // a page change while drawing
  engine->Timer1Timer();
  EXPECT_EQ(engine->signal().block_count, 1);
  EXPECT_FALSE(timer.enabled());
  EXPECT_FALSE(engine->Audio1().Recorder().device_open());
  display.on_correlation = nullptr;

  engine->correlation_button();  // a new measurement starts on new streams
  EXPECT_EQ(engine->next_block_offset(), static_cast<std::size_t>(kStreamSkipBytes));
  blocks.clear();
  recorded_a.clear();
  recorded_b.clear();
  cycle();
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_TRUE(same_values(blocks[0], expected_block(kStreamSkipBytes)));
}

TEST_F(LiveTest, TempWavKeepsTheWholeMeasurementAndPlayEndsTheRecording) {
  engine->set_play_enabled(true);
  engine->correlation_button();
  for (int i = 0; i < 3; ++i) cycle();
  feed(1000);
  const int processed = engine->signal().block_count;
  EXPECT_EQ(processed, 4) << "nine buffers hold four whole blocks";
  const SampleStream* stream = engine->state().stream_a.get();
  engine->play_audio_button();
  EXPECT_FALSE(engine->Audio1().Recorder().device_open()) << "nothing reads the recording any more";
  cycle();
  EXPECT_EQ(engine->signal().block_count, processed);
  EXPECT_EQ(engine->state().stream_a.get(), stream);

  const WaveFile w = read_wave_file(folder() / "temp.wav");
  const std::size_t delivered = 9 * kRecorderFrames + 1000;
  EXPECT_EQ(w.frames, delivered / kFileBufferFrames * kFileBufferFrames);
  EXPECT_FALSE(sim.played().empty());
  engine->stop_corr();
}

// A buffer that only one channel's stream could take (no memory left for the other) would put
// the channels a buffer apart for the rest of the continuous run. The block is started again
// instead: every curve still shows the leak's delay.
TEST_F(LiveTest, ABufferLostOnOneChannelRestartsTheBlock) {
  const LeakDelays delays = leak_delays(sim.config(), kSampleRate);
  const int d = static_cast<int>(delays.b - delays.a);
  std::vector<int> peaks;
  display.on_correlation = [&] { peaks.push_back(engine->corr().peak_index); };
  engine->correlation_3d_button();
  feed_buffers(1);
  // Sensor A's stream takes a buffer that sensor B's lost.
  std::vector<std::uint8_t> lost(2 * kRecorderFrames);
  engine->Audio1Record(engine->Audio1().Recorder(), lost.data(), nullptr, static_cast<std::uint16_t>(lost.size()));
  for (int tick = 0; tick < 6; ++tick) cycle();
  ASSERT_GE(peaks.size(), 4u);
  for (std::size_t k = 0; k < peaks.size(); ++k)
    EXPECT_NEAR(peaks[k], engine->signal().centre_index - d, 1) << "curve " << k;
  EXPECT_TRUE(engine->continuous_run());
}

// The record handler's side of the rule: a service thread appends buffers while the main
// thread copies blocks out in order and frees them; every copy holds the bytes appended there.
TEST(SampleStream, BlocksCopiedWhileAnotherThreadAppendsAreWhole) {
  constexpr std::size_t kBuffer = 16384;
  constexpr std::size_t kBuffers = 200;
  SampleStream stream(4 * kBuffer);
  const auto byte_at = [](std::size_t i) { return static_cast<std::uint8_t>(i * 7 + i / 251); };
  std::thread writer([&] {
    std::vector<std::uint8_t> buf(kBuffer);
    for (std::size_t n = 0; n < kBuffers; ++n) {
      for (std::size_t i = 0; i < kBuffer; ++i) buf[i] = byte_at(n * kBuffer + i);
      stream.append(buf.data(), buf.size());
    }
  });
  std::vector<std::uint8_t> block(kBlockStreamBytes);
  std::size_t next = 0;
  bool intact = true;
  while (next + block.size() <= kBuffers * kBuffer) {
    if (!stream.copy(next, block)) {
      std::this_thread::yield();
      continue;
    }
    for (std::size_t i = 0; i < block.size(); ++i) intact = intact && block[i] == byte_at(next + i);
    next += kBlockStreamBytes / 2;
    stream.discard_before(next);
  }
  writer.join();
  EXPECT_TRUE(intact);
  EXPECT_EQ(stream.size(), kBuffers * kBuffer);
  EXPECT_EQ(stream.freed(), next);
  EXPECT_EQ(stream.held(), kBuffers * kBuffer - next) << "freed bytes do not stay in memory";
}

TEST(SampleStream, CopiesOnlyBytesItHolds) {
  SampleStream stream(0);
  std::vector<std::uint8_t> bytes(100);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i);
  stream.append(bytes.data(), bytes.size());
  stream.discard_before(40);
  std::vector<std::uint8_t> out(10, 0xEE);
  struct Case {
    std::size_t from;
    bool ok;
  };
  for (const Case c : {Case{39, false}, Case{40, true}, Case{90, true}, Case{91, false}, Case{500, false}}) {
    SCOPED_TRACE(c.from);
    std::fill(out.begin(), out.end(), 0xEE);
    EXPECT_EQ(stream.copy(c.from, out), c.ok);
    EXPECT_EQ(out[0], c.ok ? static_cast<std::uint8_t>(c.from) : 0xEE);
  }
  EXPECT_EQ(stream.held(), 60u);
  EXPECT_EQ(stream.bytes().front(), 40);
  stream.discard_before(1000);  // beyond the end: everything held goes, the offsets stay
  stream.append(bytes.data(), 5);
  EXPECT_EQ(stream.size(), 105u);
  EXPECT_EQ(stream.freed(), 100u);
  EXPECT_TRUE(stream.copy(100, std::span<std::uint8_t>(out).first(5)));
}

}  // namespace
}  // namespace tessaran::testing
