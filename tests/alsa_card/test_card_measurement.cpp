// Measurements over the test sound card inside ALSA, opened by the ALSA backend by name as a
// real card is: the rates and sample formats a USB card may offer, the card's side of the
// capture (what ALSA set up), the alias rejection of the decimation, and a mono card refused.
#include <algorithm>
#include <numbers>

#include "card_fixture.h"

namespace tessaran::testing {
namespace {

constexpr int kLeakLag = 45;  // 7.5 ms at 6000 Hz

struct CardCase {
  const char* name;
  const char* rates;
  const char* formats;
  const char* expected;  // the card's side as ALSA set it up
  bool continuous;
};

void PrintTo(const CardCase& c, std::ostream* os) { *os << c.name; }

// The lag (in frames, B after A) at which the two channels of a 16-bit stereo wave file agree
// best, searched within ±max_lag.
int wave_channel_lag(const std::filesystem::path& p, int max_lag) {
  std::ifstream in(p, std::ios::binary);
  in.seekg(44);
  std::vector<std::int16_t> s((std::filesystem::file_size(p) - 44) / 2);
  in.read(reinterpret_cast<char*>(s.data()), static_cast<std::streamsize>(s.size() * 2));
  const std::size_t frames = s.size() / 2;
  int best = 0;
  double best_sum = -1e300;
  for (int lag = -max_lag; lag <= max_lag; ++lag) {
    double sum = 0;
    for (std::size_t n = static_cast<std::size_t>(max_lag); n + static_cast<std::size_t>(max_lag) < frames; ++n)
      sum += double(s[2 * n]) * s[2 * static_cast<std::size_t>(static_cast<long>(n) + lag) + 1];
    if (sum > best_sum) {
      best_sum = sum;
      best = lag;
    }
  }
  return best;
}

class CardsThatMeasure : public CardTest, public ::testing::WithParamInterface<CardCase> {};

// Each card records both sensors; the blocks come at 6000 Hz with the leak's delay between the
// channels, the card ran at a rate of its own (no ALSA rate conversion), and temp.wav holds the
// same measurement at 8000 Hz beside it.
TEST_P(CardsThatMeasure, BlocksAt6000HzWithTheDelayBetweenTheChannels) {
  const CardCase& c = GetParam();
  open_card(std::string("rates \"") + c.rates + "\" formats \"" + c.formats +
                "\" channels 2 signal \"sensors\" level 0.3 speed 2 delay_us " + std::to_string(kLeakDelayUs),
            c.continuous);
  engine->correlation_button();
  ASSERT_TRUE(run_until([&] { return engine->signal().block_count >= 1; }, 6s))
      << ::testing::PrintToString(display.statuses);
  EXPECT_EQ(engine->signal().sample_rate, 6000);
  EXPECT_EQ(peak_lag(), kLeakLag);
  EXPECT_TRUE(display.statuses.empty()) << display.statuses.front();
  const std::vector<std::string> report = card_report();
  ASSERT_FALSE(report.empty());
  EXPECT_EQ(report.front(), c.expected);
  engine->stop_corr();

  const WaveCheck wav = check_wave(engine->temp_wave());
  EXPECT_TRUE(wav.sizes_right);
  EXPECT_EQ(wav.channels, 2);
  EXPECT_EQ(wav.rate, 8000);
  EXPECT_GT(wav.data_bytes, 4u * 8000) << "more than a second of the measurement";
  EXPECT_EQ(wave_channel_lag(engine->temp_wave(), 100), 60) << "7.5 ms at 8000 Hz, as the analysis found";
}

INSTANTIATE_TEST_SUITE_P(
    Cards, CardsThatMeasure,
    ::testing::Values(CardCase{"s16_48k", "48000", "S16_LE", "rate 48000 channels 2 format S16_LE", true},
                      CardCase{"s16_48k_restarting", "48000", "S16_LE", "rate 48000 channels 2 format S16_LE", false},
                      CardCase{"s16_44k1", "44100", "S16_LE", "rate 44100 channels 2 format S16_LE", true},
                      CardCase{"prefers_48k", "44100 48000 96000", "S16_LE", "rate 48000 channels 2 format S16_LE", true},
                      CardCase{"s24_3", "48000", "S24_3LE", "rate 48000 channels 2 format S24_3LE", true},
                      CardCase{"s32", "48000", "S32_LE", "rate 48000 channels 2 format S32_LE", true},
                      CardCase{"float", "48000", "FLOAT_LE", "rate 48000 channels 2 format FLOAT_LE", true},
                      CardCase{"u8", "48000", "U8", "rate 48000 channels 2 format U8", true}),
    [](const ::testing::TestParamInfo<CardCase>& info) { return std::string(info.param.name); });

// Amplitude of `f` Hz in one channel of a block, Hann-windowed so that the strong tone of the
// other channel cannot leak into the bin.
double amplitude(const std::vector<TComplex>& block, bool b_channel, double f) {
  double s = 0, c = 0, w_sum = 0;
  const auto n = static_cast<double>(block.size());
  for (std::size_t k = 0; k < block.size(); ++k) {
    const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(k) / n);
    const double x = b_channel ? block[k].im : block[k].re;
    const double ph = 2 * std::numbers::pi * f * static_cast<double>(k) / 6000.0;
    s += w * x * std::sin(ph);
    c += w * x * std::cos(ph);
    w_sum += w;
  }
  return 2 * std::hypot(s, c) / w_sum;
}

// A 5.3 kHz tone on sensor A folds onto 700 Hz at 6000 Hz unless the decimation removes it
// first; sensor B carries a 700 Hz tone of the same level for reference.
TEST_F(CardTest, A5300HzToneIsFar80DbBelowA700HzToneAfterDecimation) {
  open_card("rates \"48000\" formats \"S16_LE\" channels 2 signal \"tones\" tone_a 5300 tone_b 700 level 0.5 speed 2");
  engine->correlation_button();
  ASSERT_TRUE(run_until([&] { return !blocks.empty(); }, 6s)) << display.status;
  const double alias = amplitude(blocks.back(), false, 700);
  const double tone = amplitude(blocks.back(), true, 700);
  ASSERT_GT(tone, 1000.0) << "B's tone is there";
  EXPECT_GT(20 * std::log10(tone / std::max(alias, 1e-9)), 80.0) << "alias " << alias << ", tone " << tone;
}

// A card with one input channel would give sensor B a copy of A; it is refused with text 630
// before anything records: no block, no hardware set up, no temp.wav data.
TEST_F(CardTest, AMonoCardIsRefusedBeforeAnythingRecords) {
  open_card("rates \"48000\" formats \"S16_LE\" channels 1 signal \"tones\"");
  engine->correlation_button();
  run_for(500ms);
  ASSERT_FALSE(display.statuses.empty());
  EXPECT_EQ(display.statuses.front().rfind("Only one input channel", 0), 0u) << display.statuses.front();
  EXPECT_FALSE(engine->Audio1().Recorder().device_open());
  EXPECT_TRUE(card_report().empty()) << "the card was never set up for recording";
  EXPECT_EQ(engine->signal().block_count, 0);
  engine->stop_corr();
  EXPECT_EQ(check_wave(engine->temp_wave()).data_bytes, 0u);
}

// The item a card's selector control holds, read through a handle of its own on the card's
// controls, as `amixer cget` would.
std::string selector_on_card(const std::string& ctl_name, const std::string& control) {
  snd_ctl_t* ctl = nullptr;
  if (snd_ctl_open(&ctl, ctl_name.c_str(), 0) < 0) return {};
  snd_ctl_elem_id_t* id;
  snd_ctl_elem_info_t* info;
  snd_ctl_elem_value_t* value;
  snd_ctl_elem_id_alloca(&id);
  snd_ctl_elem_info_alloca(&info);
  snd_ctl_elem_value_alloca(&value);
  snd_ctl_elem_id_set_interface(id, SND_CTL_ELEM_IFACE_MIXER);
  snd_ctl_elem_id_set_name(id, control.c_str());
  snd_ctl_elem_value_set_id(value, id);
  snd_ctl_elem_info_set_id(info, id);
  std::string item;
  if (snd_ctl_elem_read(ctl, value) == 0) {
    snd_ctl_elem_info_set_item(info, snd_ctl_elem_value_get_enumerated(value, 0));
    if (snd_ctl_elem_info(ctl, info) == 0) item = snd_ctl_elem_info_get_item_name(info);
  }
  snd_ctl_close(ctl);
  return item;
}

class CaptureSourceSelectors : public CardTest, public ::testing::WithParamInterface<const char*> {};

// The input the sensors are plugged into is chosen on the card through its mixer while a
// measurement runs, whatever shape the card's selector has in ALSA; a name the card does not
// offer changes nothing; the measurement goes on.
TEST_P(CaptureSourceSelectors, TheSourceIsChosenOnTheCardDuringAMeasurement) {
  const std::string control = GetParam();
  open_card("rates \"48000\" formats \"S16_LE\" channels 2 signal \"sensors\" level 0.3 speed 2", true, control);
  TMixerSettings& mixer = engine->Audio1().Mixer;
  ASSERT_TRUE(mixer.ready());
  std::vector<std::string> sources = mixer.CaptureSources();
  std::sort(sources.begin(), sources.end());
  EXPECT_EQ(sources, (std::vector<std::string>{"CD", "Line", "Mic"}));
  EXPECT_EQ(mixer.CaptureSource(), "Mic");
  engine->correlation_button();
  EXPECT_TRUE(mixer.SelectCaptureSource("line"));
  EXPECT_EQ(selector_on_card(name_, control), "Line");
  EXPECT_EQ(mixer.CaptureSource(), "Line");
  EXPECT_FALSE(mixer.SelectCaptureSource("Phono"));
  EXPECT_EQ(selector_on_card(name_, control), "Line");
  EXPECT_TRUE(run_until([&] { return engine->signal().block_count >= 1; }, 6s)) << ::testing::PrintToString(display.statuses);
}

// "Capture Source": libasound gives one element per input with an exclusive capture switch;
// "PCM Capture Source", a USB card's selector unit: a global enum; "Input Source": a capture enum.
INSTANTIATE_TEST_SUITE_P(Mixer, CaptureSourceSelectors,
                         ::testing::Values("Capture Source", "PCM Capture Source", "Input Source"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string n = info.param;
                           std::erase(n, ' ');
                           return n;
                         });

}  // namespace
}  // namespace tessaran::testing
