// Measurement control over the simulated sensors: cycles from the recorded bytes to the peak,
// starting, stopping, playing, the parallel recording, audio failures and Timer1.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "audio/sim/sensor_scene.h"
#include "audio/sim/sim_config.h"
#include "dsp/correlation.h"
#include "audio/wave_file.h"
#include "files/wave_reader.h"
#include "measurement_fixture.h"
#include "pipe/leak_position.h"

namespace tessaran::testing {
namespace {

using std::chrono::milliseconds;

// The pipe the simulation plays: one section of 120 m at 1250 m/s, applied to the axis.
void apply_sim_pipe(MeasurementEngine& e, const SimConfig& config) {
  // The fields are set by hand to the section the simulation plays, because the layout and the
  // distance checks work on the engine's own pipe. The total is copied from the stored float, so
  // it equals the single section's length exactly.
  PipeModel& pipe = e.pipe();
  pipe.section_count = 1;
  pipe.pipe_sections[0].length = static_cast<float>(config.sections[0].length);
  pipe.pipe_sections[0].vel = static_cast<int>(config.sections[0].velocity);
  pipe.total_length = pipe.pipe_sections[0].length;
  pipe.pipe_valid = true;
  // Comes last, after length, velocity and the valid flag are in place; the tests read pipe_span
  // only after this call.
  pipeseclist_layout(pipe, e.signal());
}

// Exact comparison without a tolerance: it shows that a spectrum was cleared, not that it is
// merely small. An empty vector also passes.
bool all_zero(const std::vector<TComplex>& v) {
  return std::all_of(v.begin(), v.end(), [](TComplex c) { return c.re == 0.0f && c.im == 0.0f; });
}

// Runs the whole chain once: the button starts the measurement, three cycles average three blocks,
// and the peak is compared with the delay worked out from the simulation's configuration, first as
// a curve index and then in metres.
TEST_F(MeasurementTest, TwoDimensionalMeasurementFindsTheSimulatedLeak) {
  const SimConfig config = sim.config();
  apply_sim_pipe(*engine, config);
  engine->correlation_button();
  EXPECT_EQ(display.start_text, "Correlation running");
  for (int i = 0; i < 3; ++i) cycle();

  const SignalData& s = engine->signal();
  const LeakDelays delays = leak_delays(config, kSampleRate);
  // The difference is cut to whole samples. A later arrival at B moves the peak below the centre:
  // for d = 178 it is expected at centre − 178. The cut and the whole-number peak index explain
  // the tolerance of one sample.
  const int d = static_cast<int>(delays.b - delays.a);  // B hears the leak d samples after A
  EXPECT_EQ(s.block_count, 3);
  EXPECT_NEAR(engine->corr().peak_index, s.centre_index - d, 1);
  EXPECT_EQ(engine->corr().cursor_index, engine->corr().peak_index);
  EXPECT_TRUE(s.data_valid);
  EXPECT_FALSE(s.no_result);
  EXPECT_EQ(s.status_message, "") << "both sensors are heard at a normal level";

  PipeModel& pipe = engine->pipe();
  const float from_a = get_distance_A(pipe, engine->corr().cursor_index, s.block_len, engine->corr().peak_index);
  // Metres of pipe covered by one curve index. The peak may be one index off, so the position may
  // be off by this much and no more.
  const double index_length = config.sections[0].length / pipe.pipe_span;
  EXPECT_EQ(pipe.position_state, 0);
  EXPECT_NEAR(from_a, config.leak_position, index_length);

  EXPECT_TRUE(engine->main_buttons().bsSkinButtonLabel6) << "stop is offered once a result exists";
  EXPECT_FALSE(engine->main_buttons().bsSkinButtonLabel7) << "a live measurement does not enable play";
  EXPECT_TRUE(engine->Audio1().Recorder().device_open()) << "restarted after each block";
}

// Feeds one hand-made buffer past the simulated devices straight into the record handler, runs one
// tick, and checks that the tick either takes a complete block or leaves streams, mean and
// recorder untouched.
TEST_F(MeasurementTest, ABlockIsTakenOnlyFromStreamsHoldingItWhole) {
  // Hand-made streams: sample k of the recording has the value k, so the last sample of the
  // block tells whether it was recorded or repeated.
  struct Case {
    std::size_t bytes;
    bool block;
  };
  // A block of 16384 samples is 32768 bytes, but the bytes skipped at the start of the stream come
  // on top: 32768 alone is too short, 32817 lacks one byte, 32818 is the smallest stream taken,
  // and 40000 has some to spare.
  for (const Case c : {Case{32768, false}, Case{32817, false}, Case{32818, true}, Case{40000, true}}) {
    SCOPED_TRACE(c.bytes);
    engine->correlation_button();
    display.calls.clear();
    std::vector<std::uint8_t> bytes(c.bytes);
    // Each sample is two bytes, low byte first: sample 300 (0x012C) puts 0x2C at byte 600 and 0x01
    // at byte 601. The longest case ends near sample 20000, so the values stay positive in 16
    // signed bits.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i % 2 == 0 ? (i / 2) & 0xFF : (i / 2) >> 8);
    // Both channels get the same bytes. The length passes through 16 bits, which holds the largest
    // case of 40000; a case above 65535 would be cut silently.
    engine->Audio1Record(engine->Audio1().Recorder(), bytes.data(), bytes.data(), static_cast<std::uint16_t>(bytes.size()));
    float last_sample = -1.0f;
    // The last sample is picked up while the tick is running, at the moment the time signals are
    // shown, so the check does not depend on what the block buffer holds after the cycle.
    display.on_time_signals = [&] { last_sample = engine->signal().block_buf[kBlockLen - 1].re; };
    // Kept only to compare addresses: an unchanged pointer means that the tick did not swap the
    // stream for a new one.
    const SampleStream* before = engine->state().stream_a.get();
    const std::vector<TComplex> mean_before = engine->signal().cross_avg;

    engine->Timer1Timer();
    if (c.block) {
      EXPECT_EQ(engine->signal().block_count, 1);
      // The skipped bytes shift the block by half as many samples, and the stored value is a
      // quarter of the recorded one. With 50 bytes skipped, the last sample is number 25 + 16383 =
      // 16408, stored as 4102. A repeated earlier sample would give a smaller value.
      EXPECT_EQ(last_sample, static_cast<float>(kStreamSkipBytes / 2 + kBlockLen - 1) / 4.0f);
    } else {
      EXPECT_EQ(engine->signal().block_count, 0);
      EXPECT_EQ(display.calls, std::vector<std::string>{"duration"}) << "only the elapsed time changes";
      EXPECT_EQ(engine->state().stream_a.get(), before) << "the streams keep growing";
      EXPECT_EQ(engine->state().stream_a->size(), c.bytes);
      EXPECT_TRUE(engine->Audio1().Recorder().device_open());
      EXPECT_TRUE(same_values(engine->signal().cross_avg, mean_before));
      EXPECT_TRUE(engine->signal().no_result);
    }
    // The callback holds a reference to a variable of this loop pass, so it has to go before the
    // pass ends.
    display.on_time_signals = nullptr;
    engine->stop_corr();
  }
}

TEST_F(MeasurementTest, StopAndStartAgainBeginsANewMeanAndKeepsTheBand) {
  engine->correlation_button();
  // The band is changed while the measurement runs, so the second press of the button has to keep
  // these values and not bring back the defaults.
  engine->corr().filter_li = 200;
  engine->corr().filter_re = 800;
  cycle();
  cycle();
  // The test clock counts in days, so this is one second. It passes without any recording and
  // still has to count in the duration.
  now_days += 1.0 / 86400.0;
  engine->stop_corr();
  EXPECT_FALSE(engine->state().streaming_on);
  EXPECT_FALSE(timer.enabled());
  EXPECT_FALSE(engine->Audio1().Recorder().device_open());
  EXPECT_DOUBLE_EQ(engine->state().measure_duration, engine->state().stop_time - engine->state().start_time);
  EXPECT_GT(engine->state().measure_duration * 86400.0, 8.0) << "two cycles of 3 buffers and the last second";

  engine->correlation_button();
  EXPECT_EQ(engine->signal().block_count, 0);
  EXPECT_TRUE(all_zero(engine->signal().cross_avg));
  EXPECT_EQ(engine->stats().stat_entries, 0);
  EXPECT_EQ(engine->corr().filter_li, 200);
  EXPECT_EQ(engine->corr().filter_re, 800);
  EXPECT_TRUE(timer.enabled());

  cycle();
  EXPECT_EQ(engine->signal().block_count, 1);
  // With the count back at zero the new block makes up the whole mean; any remainder of the first
  // measurement would show as a difference.
  EXPECT_TRUE(same_values(engine->signal().cross_avg, latest_block_cross(engine->signal()))) << "the first block is the mean";
}

// Page changes and saves stop too: an opened or finished result keeps the times it has.
TEST_F(MeasurementTest, AStopWithoutARunningMeasurementKeepsTheStopTime) {
  engine->correlation_button();
  cycle();
  engine->stop_corr();
  const double stop = engine->state().stop_time;
  const double duration = engine->state().measure_duration;
  // A whole day passes, so a second stop that wrote the time again could not go unnoticed.
  now_days += 1.0;
  engine->stop_corr();
  EXPECT_EQ(engine->state().stop_time, stop);
  EXPECT_EQ(engine->state().measure_duration, duration);
}

// In 3D mode each block replaces the cross-spectrum where the 2D mode would average it, and each
// resulting curve goes to the front of the history.
TEST_F(MeasurementTest, ThreeDimensionalMeasurementShowsEachBlockAsItsOwnCurve) {
  engine->correlation_3d_button();
  EXPECT_EQ(display.calls.front(), "begin3d");
  EXPECT_EQ(display.start_text, "3D correlation running");
  for (int i = 1; i <= 3; ++i) {
    cycle();
    const SignalData& s = engine->signal();
    EXPECT_EQ(s.block_count, i);
    EXPECT_TRUE(same_values(s.cross_avg, latest_block_cross(s))) << "the latest block's cross-spectrum, no mean";
    EXPECT_EQ(engine->state().history_rows, i);
    EXPECT_TRUE(s.corr_history[0] == s.corr_norm);
  }
  // One history drawing for each cycle, and the 2D curve is not drawn at all.
  EXPECT_EQ(std::count(display.calls.begin(), display.calls.end(), "history3d"), 3);
  EXPECT_EQ(std::count(display.calls.begin(), display.calls.end(), "corr0"), 0);

  // Pressed again without a stop in between: the restart itself has to empty the history.
  engine->correlation_3d_button();
  EXPECT_EQ(engine->state().history_rows, 0) << "a new 3D measurement starts a new history";
}

TEST_F(MeasurementTest, PlayDuringAMeasurementEndsTheCyclesAndPlaysTheRecording) {
  engine->set_play_enabled(true);  // a correlation with a recording was opened before
  engine->correlation_button();
  cycle();
  ASSERT_EQ(engine->signal().block_count, 1);
  // A copy, since the later cycles work on the same vector; the stream below is kept as an address
  // for comparison and is not read through.
  const std::vector<TComplex> mean = engine->signal().cross_avg;
  const SampleStream* stream = engine->state().stream_a.get();

  engine->play_audio_button();
  EXPECT_FALSE(engine->state().streaming_on);
  EXPECT_TRUE(engine->StockAudioPlayer1().Player().device_open());
  // Time and ticks go on after the switch to playing. They have to move the player forward but
  // must not take another block or replace the stream.
  for (int i = 0; i < 2; ++i) cycle();
  EXPECT_EQ(engine->signal().block_count, 1) << "no further block";
  EXPECT_TRUE(same_values(engine->signal().cross_avg, mean));
  EXPECT_EQ(engine->state().stream_a.get(), stream) << "the recorder is no longer restarted";
  EXPECT_FALSE(sim.played().empty()) << "temp.wav was finished and is being played";

  engine->stop_corr();
  // The same stop call ends playing as well as measuring.
  EXPECT_FALSE(engine->StockAudioPlayer1().Player().device_open());
}

TEST_F(MeasurementTest, TempWavHoldsTheWholeMeasurementIn8000HzStereo) {
  engine->correlation_button();
  cycle();
  cycle();
  // A remainder that comes after the two cycles, so that the stop meets a buffer still being
  // filled.
  feed(1000);
  engine->stop_corr();

  const std::filesystem::path path = folder() / "temp.wav";
  EXPECT_EQ(engine->state().sound_file, path);
  const WaveFile w = read_wave_file(path);
  EXPECT_EQ(w.channels, 2);
  EXPECT_EQ(w.sample_rate, 8000);
  EXPECT_EQ(w.bits_per_sample, 16);
  EXPECT_EQ(w.block_align, 4);
  EXPECT_FALSE(w.truncated);
  // In stepped mode every device moves on by the same frames, so the file holds the frames the
  // sensors delivered, in whole buffers: the cycles' restarts of Audio1 leave no gap in it, and
  // the stop drops only the buffer that was being filled.
  const std::size_t delivered = 6 * kRecorderFrames + 1000;
  EXPECT_EQ(w.frames, delivered / kFileBufferFrames * kFileBufferFrames);

  std::ifstream in(path, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  ASSERT_GE(bytes.size(), kWaveHeaderSize);
  // Copies four bytes out of the header without needing alignment. WAVE numbers are stored low
  // byte first, so the comparison relies on a host with the same byte order.
  const auto u32 = [&](std::size_t at) {
    std::uint32_t v = 0;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
  };
  // The RIFF size leaves out its own eight bytes of tag and size; the data size at offset 40
  // leaves out the whole header. Both can only be right if they were filled in after the last
  // samples were written.
  EXPECT_EQ(u32(4), bytes.size() - 8);
  EXPECT_EQ(u32(28), 8000u * 4u) << "bytes per second";
  EXPECT_EQ(u32(40), bytes.size() - kWaveHeaderSize);
}

// An injected failure of a device: its text reaches the status bar once, the cycles find no
// data, and stop and start work afterwards.
struct FaultCase {
  const char* name;
  // Either action may be left empty; the test checks before calling, because calling an empty
  // std::function throws.
  std::function<void(SimPlatform&)> before_start;
  std::function<void(SimPlatform&)> after_start;
  bool analysis_fails;  // Audio1 fails (else only the parallel recording)
};

TEST_F(MeasurementTest, AnAudioFailureIsReportedOnceAndStopAndStartStillWork) {
  const FaultCase cases[] = {
      {"input cannot be opened", [](SimPlatform& s) { s.faults().arm(SimOp::open_in, MMSYSERR_ALLOCATED); }, {}, true},
      // Unplugged while a buffer fills: it comes back part-full and cannot be queued again.
      {"device disappears", {}, [](SimPlatform& s) { s.advance_samples(500); s.vanish(); }, true},
      // Audio1 and the file recorder queue four buffers each at the start; the ninth buffer
      // is the first one the file recorder queues again.
      {"file recorder cannot queue", [](SimPlatform& s) { s.faults().arm(SimOp::add_buffer, MMSYSERR_NOMEM, 8); }, {}, false},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    display.statuses.clear();
    if (c.before_start) c.before_start(sim);
    engine->correlation_button();
    // One buffer gets through first, so the after_start action hits a device that is already
    // running.
    feed_buffers(1);
    if (c.after_start) c.after_start(sim);
    // Several ticks see the same failed device. A report made on each tick would push the count
    // below above one.
    for (int i = 0; i < 3; ++i) cycle();
    const TAudio& failed = c.analysis_fails ? engine->Audio1() : engine->StockAudioRecorder1();
    ASSERT_FALSE(failed.ErrorMessage.empty());
    EXPECT_EQ(std::count(display.statuses.begin(), display.statuses.end(), failed.ErrorMessage), 1);
    // A failure of the file recorder alone must not cost the analysis anything: all three cycles
    // still give their block.
    EXPECT_EQ(engine->signal().block_count, c.analysis_fails ? 0 : 3);

    engine->stop_corr();
    // Device and faults are put right only after the stop, so the stop itself has to cope with the
    // failed device. The next start must then work without a new message.
    sim.reappear();
    sim.faults().clear();
    display.statuses.clear();
    engine->correlation_button();
    cycle();
    EXPECT_EQ(engine->signal().block_count, 1);
    EXPECT_TRUE(display.statuses.empty());
    engine->stop_corr();
  }
}

// The counterpart to reporting only once: what suppresses the repeats must be forgotten at each
// start, or the second operator attempt would fail silently.
TEST_F(MeasurementTest, AFailureThatRecursIsReportedAgainAfterANewStart) {
  for (int start = 0; start < 2; ++start) {
    sim.faults().arm(SimOp::open_in, MMSYSERR_ALLOCATED);
    engine->correlation_button();
    cycle();
    engine->stop_corr();
  }
  ASSERT_EQ(display.statuses.size(), 2u);
  EXPECT_EQ(display.statuses[0], display.statuses[1]);
  EXPECT_NE(display.statuses[0].find("Could not open the input device"), std::string::npos);
}

TEST_F(MeasurementTest, Timer1TicksAFullIntervalAfterTheEndOfACycleAndNeverOverlaps) {
  engine->correlation_button();
  ASSERT_TRUE(timer.enabled());
  // The first tick is due a full interval after the start, not at once.
  EXPECT_EQ(timer.next_tick(), clock_now + kTimer1Interval);
  feed_buffers(3);
  clock_now = timer.next_tick();
  ASSERT_TRUE(timer.due());
  bool enabled_inside = true;
  // Runs inside the cycle. Moving the clock here stands for the time the drawing takes, and the
  // nested call is the tick that would otherwise start a second cycle on half-finished data.
  display.on_correlation = [&] {
    enabled_inside = timer.enabled();
    clock_now += milliseconds(700);  // a slow drawing
    engine->Timer1Timer();           // a tick that arrives meanwhile
  };
  engine->Timer1Timer();
  EXPECT_FALSE(enabled_inside);
  EXPECT_EQ(engine->signal().block_count, 1) << "the tick inside the cycle ran no second cycle";
  EXPECT_TRUE(timer.enabled());
  // Counted from the end of the cycle: the 700 ms of drawing are already in clock_now, so a timer
  // that counted from the tick would be due 700 ms too early.
  EXPECT_EQ(timer.next_tick(), clock_now + kTimer1Interval);

  display.on_correlation = [&] { engine->stop_corr(); };  // a page change during a cycle
  cycle();
  EXPECT_FALSE(timer.enabled()) << "a cycle does not revive a stopped measurement";
}

TEST_F(MeasurementTest, ATickDeliveredAfterAStopIsIgnored) {
  engine->correlation_button();
  cycle();
  engine->stop_corr();
  ASSERT_FALSE(timer.enabled());
  const std::string elapsed = engine->duration_text();
  // Ten seconds go by after the stop; a text still worked out from the running clock would change.
  now_days += 10.0 / 86400.0;
  display.calls.clear();

  engine->Timer1Timer();  // queued by the timer just before the stop
  EXPECT_FALSE(timer.enabled()) << "the stopped measurement stays stopped";
  EXPECT_EQ(engine->duration_text(), elapsed) << "the elapsed time stops with the measurement";
  EXPECT_TRUE(display.calls.empty());
}

TEST_F(MeasurementTest, ResetClearsTheResultAndChoosesTheBandOfTheSensors) {
  // The second pass starts from the state the first reset left, and the flag is set just before
  // the reset because the upper band limit depends on it: 250 with hydro, 3000 without.
  for (const bool hydro : {false, true}) {
    SCOPED_TRACE(hydro);
    engine->set_play_enabled(true);
    engine->correlation_button();
    cycle();
    engine->stop_corr();
    apply_sim_pipe(*engine, sim.config());
    engine->corr().hydro = hydro;
    // Set on purpose, like the play button above, so that finding it off afterwards is the work of
    // the reset and not a default.
    engine->corr().exclude_on = true;
    display.calls.clear();

    engine->reset_all();
    const SignalData& s = engine->signal();
    EXPECT_EQ(engine->corr().filter_li, 1);
    EXPECT_EQ(engine->corr().filter_re, hydro ? 250 : 3000);
    EXPECT_TRUE(s.no_result);
    EXPECT_FALSE(s.data_valid);
    EXPECT_FALSE(s.mode_3d);
    EXPECT_FALSE(engine->corr().exclude_on);
    EXPECT_EQ(engine->corr().cursor_index, 0);
    EXPECT_EQ(s.block_count, 0);
    EXPECT_EQ(engine->stats().stat_entries, 0);
    EXPECT_TRUE(all_zero(s.cross_avg));
    for (const std::vector<float>* v : {&s.corr_norm, &s.cross_mag, &s.mag_a, &s.mag_b}) {
      EXPECT_TRUE(std::all_of(v->begin(), v->end(), [](float x) { return x == 0.0f; }));
    }
    EXPECT_EQ(engine->pipe().section_count, 0);
    EXPECT_FALSE(engine->pipe().pipe_valid);
    EXPECT_EQ(engine->pipe().pipe_span, 0);
    EXPECT_EQ(engine->main_buttons(), MainButtons{}) << "every result button off, play audio too";
    EXPECT_EQ(display.level_a, 0);
    EXPECT_EQ(display.level_b, 0);
    EXPECT_NE(std::find(display.calls.begin(), display.calls.end(), "reset_view"), display.calls.end());
  }
}

// The new button state depends on two inputs only, the missing result and the state before.
// Without a result everything goes off; with one everything goes on except bsSkinButtonLabel7,
// which keeps what it had.
TEST(MainButtons, FollowTheResultAndLeavePlayAudioToTheOpenedFile) {
  MainButtons all_on;
  for (bool* b : {&all_on.bsSkinButtonLabel6, &all_on.bsSkinButtonLabel5, &all_on.bsSkinButtonLabel7,
                  &all_on.bsSkinButtonLabel8, &all_on.bsSkinButtonLabel11, &all_on.bsSkinButtonLabel10,
                  &all_on.bsSkinButtonLabel9, &all_on.bsSkinButtonLabel12, &all_on.bsSkinButtonLabel13,
                  &all_on.bsSkinButtonLabel16}) {
    *b = true;
  }
  MainButtons results_without_play = all_on;
  results_without_play.bsSkinButtonLabel7 = false;
  struct Case {
    bool no_result;
    MainButtons before, after;
  };
  // The third case shows that a result does not switch play on, the fourth that it does not switch
  // play off either.
  for (const Case& c : {Case{true, all_on, MainButtons{}}, Case{true, MainButtons{}, MainButtons{}},
                        Case{false, MainButtons{}, results_without_play}, Case{false, all_on, all_on}}) {
    EXPECT_EQ(act_main_buttons(c.no_result, c.before), c.after);
  }
}

TEST(ElapsedText, CountsWholeSecondsAndHoursFromZero) {
  struct Case {
    double seconds;
    const char* text;
  };
  // The time is handed over in days. 59.9994 s still shows 59 and 59.9996 s shows a full minute,
  // as if rounded to milliseconds before the seconds are cut, which hides the rounding error of a
  // day fraction. Hours run on past 24, and a negative time shows as zero.
  for (const Case& c : {Case{0.0, "00:00:00 [hh:mm:ss]"}, Case{59.9994, "00:00:59 [hh:mm:ss]"},
                        Case{59.9996, "00:01:00 [hh:mm:ss]"}, Case{3661.0, "01:01:01 [hh:mm:ss]"},
                        Case{25 * 3600.0, "25:00:00 [hh:mm:ss]"}, Case{-5.0, "00:00:00 [hh:mm:ss]"}}) {
    EXPECT_EQ(elapsed_text(c.seconds / 86400.0), c.text) << c.seconds;
  }
}

TEST(PushHistory, KeepsTheThirtyNewestCurvesNewestFirst) {
  auto s = std::make_unique<SignalData>();
  int rows = 0;
  // One curve more than there are rows: the first has to drop out, leaving 31 in row 0 down to 2
  // in the last row.
  for (int curve = 1; curve <= 31; ++curve) {
    std::fill(s->corr_norm.begin(), s->corr_norm.end(), static_cast<float>(curve));
    push_history(*s, rows);
  }
  // The counter stops one below the number of rows, although every row is filled, as the loop
  // below checks. It must not be read as the number of stored curves once the history is full.
  EXPECT_EQ(rows, kHistoryRows - 1);
  for (int k = 0; k < kHistoryRows; ++k) {
    // Each curve has a single value throughout, so its first and last element together show that
    // the row was moved over its full length.
    EXPECT_EQ(s->corr_history[k].front(), 31.0f - k) << "row " << k;
    EXPECT_EQ(s->corr_history[k].back(), 31.0f - k) << "row " << k;
  }
}

}  // namespace
}  // namespace tessaran::testing

namespace tessaran::testing {

// A pump 30 m beyond sensor B, twice as loud there as the leak: the program's own correlation
// finds the pump at the B end of the pipe, the automatic method the leak; the operator's band
// stays as it was for the next pass.
TEST_F(MeasurementTest, TheAutomaticMethodFindsTheLeakBesideAPumpBeyondB) {
  SimConfig pump;
  pump.outside_level = 2.0 * pump.level;
  // Set before the start, so all four blocks contain the pump.
  sim.set_config(pump);
  PipeModel& pipe = engine->pipe();
  pipe.section_count = 1;
  pipe.pipe_sections[0].length = 120.0f;
  pipe.pipe_sections[0].vel = 1250;
  pipe.total_length = 120.0f;
  pipe.pipe_valid = true;
  pipeseclist_layout(pipe, engine->signal());
  engine->correlation_button();
  for (int i = 0; i < 4; ++i) cycle();
  const SignalData& s = engine->signal();
  // The delay is negative when B hears the leak after A, hence the sign. The pipe's ends lie at
  // 120 m / 1250 m/s = 96 ms on either side of zero.
  const float leak_ms = -1000.0f * static_cast<float>(leak_lag_seconds(pump));
  const float plain_ms = index_delay(engine->corr().peak_index, s.centre_index, s.sample_rate);
  // Makes sure the plain method really misses the leak here; if it found it, the automatic
  // method's success below would prove nothing.
  EXPECT_GT(std::abs(plain_ms - leak_ms), 5.0f) << "plain: " << plain_ms;
  EXPECT_TRUE(engine->method_note().empty());

  const int band_li = engine->corr().filter_li;
  const int band_re = engine->corr().filter_re;
  // The second argument turns the automatic choice on. The weighting given beside it stays in the
  // state, as checked below, and the new method takes effect with the next cycle.
  engine->set_correlation_method(weighting_plain, true);
  cycle();
  const float auto_ms = index_delay(engine->corr().peak_index, s.centre_index, s.sample_rate);
  // At 6000 Hz half a millisecond is three samples, and at 1250 m/s it moves the position by 1250
  // / 2 · 0.0005 ≈ 0.31 m.
  EXPECT_NEAR(auto_ms, leak_ms, 0.5f);
  EXPECT_EQ(engine->corr().cursor_index, engine->corr().peak_index);
  EXPECT_FALSE(engine->method_note().empty());
  // The automatic choice may try other bands and weightings, but what it settles on must not stay
  // behind in the operator's settings.
  EXPECT_EQ(engine->corr().filter_li, band_li);
  EXPECT_EQ(engine->corr().filter_re, band_re);
  EXPECT_EQ(engine->corr().weighting, weighting_plain);

  // Back to a fixed weighting: the note goes, the weighting is used by the next pass.
  engine->set_correlation_method(weighting_phat, false);
  // Checked without another cycle: the note describes an automatic choice and has to go as soon as
  // that is switched off.
  EXPECT_TRUE(engine->method_note().empty());
  EXPECT_EQ(engine->corr().weighting, weighting_phat);
}

}  // namespace tessaran::testing
