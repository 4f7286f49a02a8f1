// Faults of a sound card during a measurement, on the test card inside ALSA: a reader held up
// until the card's ring overruns, an overrun the card reports, a card that stops delivering
// and one that disappears. Timer1 ticks at the program's 2 s here, so that a fault must end
// the measurement by itself, not at the next tick.
#include <algorithm>

#include "audio/sound_card.h"
#include "card_fixture.h"

namespace tessaran::testing {
namespace {

struct RecoveredCase {
  const char* name;
  const char* fault;
};

void PrintTo(const RecoveredCase& c, std::ostream* os) { *os << c.name; }

class CardsThatRecover : public CardTest, public ::testing::WithParamInterface<RecoveredCase> {};

// The overrun is recovered and counted; the measurement goes on without a word to the
// operator and its blocks keep the delay between the channels.
TEST_P(CardsThatRecover, TheOverrunIsCountedAndTheMeasurementGoesOn) {
  timer = IntervalTimer{kTimer1Interval};
  open_card(std::string("rates \"48000\" formats \"S16_LE\" channels 2 signal \"sensors\" level 0.3 speed 2 delay_us ") +
            std::to_string(kLeakDelayUs) + " " + GetParam().fault);
  engine->correlation_button();
  ASSERT_TRUE(run_until([&] { return engine->signal().block_count >= 1; }, 8s)) << ::testing::PrintToString(display.statuses);
  EXPECT_GE(engine->Audio1().Recorder().Overruns(), 1u);
  EXPECT_TRUE(measuring());
  EXPECT_TRUE(engine->Audio1().Recorder().device_open());
  EXPECT_TRUE(display.statuses.empty()) << display.statuses.front();
  EXPECT_EQ(peak_lag(), 45);
  engine->stop_corr();
  EXPECT_TRUE(check_wave(engine->temp_wave()).sizes_right);
}

INSTANTIATE_TEST_SUITE_P(Faults, CardsThatRecover,
                         ::testing::Values(RecoveredCase{"held_up_1s", "stall_at_ms 500 stall_ms 1000"},
                                           RecoveredCase{"overrun", "xrun_at_ms 500"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct EndingCase {
  const char* name;
  const char* fault;
  const char* text;  // the start of what the operator reads
  bool gone;         // the card is no longer in the device list
};

void PrintTo(const EndingCase& c, std::ostream* os) { *os << c.name; }

class CardsThatEnd : public CardTest, public ::testing::WithParamInterface<EndingCase> {};

// Just after a tick the card fails: the measurement ends with the card's text within a second,
// nothing hangs, and temp.wav keeps what was recorded with its header sizes right.
TEST_P(CardsThatEnd, TheMeasurementEndsWithTheTextWithinASecond) {
  const EndingCase& c = GetParam();
  timer = IntervalTimer{kTimer1Interval};
  open_card(std::string("rates \"48000\" formats \"S16_LE\" channels 2 signal \"sensors\" level 0.3 ") + c.fault);
  const auto start = Clock::now();
  engine->correlation_button();
  ASSERT_TRUE(run_until([&] { return !measuring(); }, 2100ms + 1000ms)) << "still measuring a second after the fault";
  EXPECT_GE(Clock::now() - start, 2000ms) << "nothing ended before the fault";
  ASSERT_FALSE(display.statuses.empty());
  EXPECT_EQ(display.statuses.back().rfind(c.text, 0), 0u) << display.statuses.back();
  EXPECT_EQ(display.status, display.statuses.back()) << "the text stays in the status bar";
  EXPECT_FALSE(engine->Audio1().Recorder().device_open());
  EXPECT_FALSE(engine->StockAudioRecorder1().Recorder().device_open());

  const WaveCheck wav = check_wave(engine->temp_wave());
  EXPECT_TRUE(wav.sizes_right);
  EXPECT_GE(wav.data_bytes, 4u * 8000 * 3 / 2) << "the 2 s before the fault, but for the last buffer";

  EXPECT_EQ(capture_device_by_name(*platform, kCardTitle), c.gone ? -1 : 0);
  EXPECT_EQ(check_soundcard(*platform, 0).result != MMSYSERR_NOERROR, c.gone);
  // A new start says the same again and does not hang either.
  display.statuses.clear();
  engine->correlation_button();
  run_for(600ms);
  EXPECT_FALSE(display.statuses.empty());
  engine->stop_corr();
}

INSTANTIATE_TEST_SUITE_P(
    Faults, CardsThatEnd,
    ::testing::Values(
        EndingCase{"stops", "stop_at_ms 2100", "The sound card delivered no data for 400 ms", false},
        EndingCase{"disappears", "gone_at_ms 2100", "The sound card stopped recording: No such device", true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tessaran::testing
