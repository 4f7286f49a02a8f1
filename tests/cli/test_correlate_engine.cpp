// The command and the live measurement engine on the same samples: the engine's recorder
// streams get, cycle after cycle, exactly the bytes the command reads for each block, and both
// must end with the same mean cross-spectrum, curve, peak and delay statistics.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

#include "audio/post_to_main.h"
#include "audio/sim/sim_platform.h"
#include "cli/correlate_input.h"
#include "cli/correlate_run.h"
#include "cli_fixture.h"
#include "engine/measurement.h"

namespace tessaran::test {
namespace {

class SameAsLive : public CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    engine_ = std::make_unique<MeasurementEngine>(MeasurementSetup{
        sim_, main_, display_, timer_, lang_, dir_, [] { return 45000.5; }});
    engine_->reset_all();
  }
  void TearDown() override {
    engine_.reset();
    CliTest::TearDown();
  }

  // One cycle of the engine on block k of the recording, as the recorder would deliver it.
  void live_cycle(const Recording& rec, int k) {
    const auto a = block_stream(rec.stream_a, k, kBlockLen);
    const auto b = block_stream(rec.stream_b, k, kBlockLen);
    std::vector<std::uint8_t> left(a.begin(), a.end());
    std::vector<std::uint8_t> right(b.begin(), b.end());
    engine_->Audio1Record(engine_->Audio1().Recorder(), left.data(), right.data(),
                          static_cast<std::uint16_t>(left.size()));
    engine_->Timer1Timer();
  }

  SimPlatform sim_{SimConfig{}, SimMode::stepped};  // stepped: no samples of its own arrive
  ManualQueue main_;
  NullDisplay display_;
  std::chrono::steady_clock::time_point clock_now_{};
  IntervalTimer timer_{kTimer1Interval, [this] { return clock_now_; }};
  LanguageTable lang_;
  std::unique_ptr<MeasurementEngine> engine_;
};

TEST_F(SameAsLive, SameSamplesGiveTheSameCurveAndPeak) {
  // A weak B in the middle block gives a level message too, so the status path is compared.
  SensorPair p = leak_noise(frames_for_blocks(3) + 777, 415);
  for (int i = kSkipped + kBlockLen; i < kSkipped + 2 * kBlockLen; ++i) {
    p.b[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(p.b[static_cast<std::size_t>(i)] / 100);
  }
  const Recording rec = load_recording({write_stereo("rec.wav", p)}, kBlockLen);
  CorrelateSetup setup;
  setup.band = BandArg{40, 2200};
  CorrelateState cmd;
  const CorrelateResult result = run_correlation(cmd, rec, setup, lang_);
  ASSERT_EQ(result.blocks, 3);
  ASSERT_EQ(result.messages.size(), 1u);

  engine_->correlation_button();
  engine_->corr().filter_li = 40;
  engine_->corr().filter_re = 2200;
  for (int k = 0; k < result.blocks; ++k) live_cycle(rec, k);

  const SignalData& live = engine_->signal();
  const SignalData& offline = *cmd.signal;
  EXPECT_EQ(live.block_count, offline.block_count);
  EXPECT_EQ(engine_->corr().peak_index, cmd.corr.peak_index);
  EXPECT_EQ(cmd.corr.peak_index, kCentreIndex - 415);
  EXPECT_EQ(live.corr_norm, offline.corr_norm);
  EXPECT_EQ(live.mag_a, offline.mag_a);
  EXPECT_EQ(live.cross_mag, offline.cross_mag);
  EXPECT_EQ(engine_->stats().stat_entries, cmd.stats.stat_entries);
  EXPECT_EQ(engine_->stats().stat_table[0].count, cmd.stats.stat_table[0].count);
}

}  // namespace
}  // namespace tessaran::test
