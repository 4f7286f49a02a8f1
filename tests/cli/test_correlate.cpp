// tessaran-correlate end to end on recordings made here: delays and distances, inputs of every
// accepted kind, messages, band choice, the saved correlation file and the filter analysis.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "cli/correlate_input.h"
#include "cli/correlate_report.h"
#include "cli/correlate_run.h"
#include "cli_fixture.h"
#include "dsp/display.h"
#include "files/correlation_file.h"

namespace tessaran::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

struct DelayCase {
  const char* name;
  int rate;
  int bits;
  int lead;  // samples by which A hears the leak before B
  const char* pipe;
  bool imperial;
  int peak;
  double delay_ms;
  double dist_a;
  double dist_b;
  bool keep_rate = false;  // analysed at the file's own rate
};

class KnownDelay : public CliTest, public ::testing::WithParamInterface<DelayCase> {};

// One section of 100 m at 1000 m/s spans 100 ms each way: a leak 30 m from A arrives 40 ms
// earlier at A than at B. The same pipe in feet, at another rate, or of two sections with
// different velocities must give the same place.
TEST_P(KnownDelay, PeakDelayAndDistances) {
  const DelayCase& c = GetParam();
  const int amplitude = c.bits == 8 ? 30 * 256 : 4000;
  const std::string rec = write_stereo(
      "rec.wav", leak_noise(frames_for_blocks(2) + 100, c.lead, amplitude), c.rate, c.bits);
  std::vector<std::string> args{"--json", "--pipe", c.pipe, rec};
  if (c.imperial) args.insert(args.begin(), "--imperial");
  if (c.keep_rate) args.insert(args.begin(), "--keep-rate");
  const CommandRun r = run(args);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(json_number(r.out, "blocks"), 2);
  EXPECT_EQ(json_number(r.out, "sample_rate"), c.rate);
  EXPECT_EQ(json_number(r.out, "index"), c.peak);
  EXPECT_EQ(json_number(r.out, "delay_ms"), c.delay_ms);
  EXPECT_NEAR(json_number(r.out, "distance_a").value_or(-1), c.dist_a, 0.01);
  EXPECT_NEAR(json_number(r.out, "distance_b").value_or(-1), c.dist_b, 0.01);
  EXPECT_EQ(json_number(r.out, "position_state"), 0);
  EXPECT_EQ(json_number(r.out, "value"), 100) << "one clean peak";
  EXPECT_THAT(r.out, HasSubstr("\"lamp\": \"red\""));
}

INSTANTIATE_TEST_SUITE_P(
    Recordings, KnownDelay,
    ::testing::Values(
        DelayCase{"leak_30m_of_100m", 6000, 16, 240, "100:1000", false, 7952, -40.0, 30.0, 70.0},
        DelayCase{"B_first_in_second_section", 6000, 16, -600, "100:1000,100:500", false, 8792,
                  100.0, 150.0, 50.0},
        DelayCase{"kept_rate_8000", 8000, 16, 320, "100:1000", false, 7872, -40.0, 30.0, 70.0, true},
        DelayCase{"eight_bit", 6000, 8, 240, "100:1000", false, 7952, -40.0, 30.0, 70.0},
        DelayCase{"imperial", 6000, 16, 240, "300:3000", true, 7952, -40.0, 90.0, 210.0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CliTest, SummaryShowsThePlaceInTheProgramsNotation) {
  const std::string rec = write_stereo("rec.wav", leak_noise(frames_for_blocks(2), 240));
  const CommandRun r = run({"--pipe", "100:1000", rec});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("Blocks:     2 of 16384 samples"));
  EXPECT_THAT(r.out, HasSubstr("Band:       1 - 3000 Hz, bandpass"));
  EXPECT_THAT(r.out, HasSubstr("Peak:       -40,0 ms (index 7952): the noise reached sensor A first"));
  EXPECT_THAT(r.out, HasSubstr("Quality:    100 of 100, red lamp"));
  EXPECT_THAT(r.out, HasSubstr("Distance:   from A 30,0m, from B 70,0m"));
  EXPECT_THAT(r.out, HasSubstr("Position:   inside the pipe"));
}

// A peak within the end margin (10 % of the pipe window) is located but flagged, with the
// program's message; a peak beyond the pipe has no distances.
TEST_F(CliTest, PeakNearOrBeyondAPipeEnd) {
  const std::string near_a = write_stereo("near.wav", leak_noise(frames_for_blocks(1), 590));
  const CommandRun n = run({"--pipe", "100:1000", near_a});
  ASSERT_EQ(n.code, 0) << n.err;
  EXPECT_THAT(n.out, HasSubstr("from A 0,8m, from B 99,2m"));
  EXPECT_THAT(n.out, HasSubstr("Position:   peak at an end of the pipe"));
  EXPECT_THAT(n.out, HasSubstr("Message:    The leak lies close to a sensor"));

  const std::string beyond = write_stereo("beyond.wav", leak_noise(frames_for_blocks(1), 900));
  const CommandRun b = run({"--json", "--pipe", "100:1000", beyond});
  ASSERT_EQ(b.code, 0) << b.err;
  EXPECT_THAT(b.out, HasSubstr("\"distance_a\": null"));
  EXPECT_THAT(b.out, HasSubstr("\"position\": \"outside the pipe\""));
  EXPECT_THAT(b.out, HasSubstr("The leak lies outside the pipe between the sensors."));
}

TEST_F(CliTest, TwoMonoFilesEqualTheStereoFile) {
  const SensorPair p = leak_noise(frames_for_blocks(3), 123);
  const std::string stereo = write_stereo("ab.wav", p);
  const std::string a = write("a.wav", wave_bytes({p.a}, kSampleRate));
  const std::string b = write("b.wav", wave_bytes({p.b}, kSampleRate));
  CorrelateSetup setup;
  CorrelateState one;
  CorrelateState two;
  const LanguageTable lang;
  const CorrelateResult r1 = run_correlation(one, load_recording({stereo}, kBlockLen), setup, lang);
  const CorrelateResult r2 = run_correlation(two, load_recording({a, b}, kBlockLen), setup, lang);
  EXPECT_EQ(r1.blocks, 3);
  EXPECT_EQ(r2.peak_index, r1.peak_index);
  EXPECT_EQ(r1.peak_index, kCentreIndex - 123);
  EXPECT_EQ(two.signal->corr_norm, one.signal->corr_norm);
}

// The block input skips the first 25 samples, then takes whole blocks back to back.
TEST_F(CliTest, WholeBlocksAfterTheSkippedSamples) {
  const struct {
    int frames;
    int blocks;
  } cases[] = {{kSkipped + kBlockLen, 1},
               {kSkipped + 2 * kBlockLen - 1, 1},
               {kSkipped + 2 * kBlockLen, 2},
               {kSkipped + 3 * kBlockLen + 5000, 3}};
  for (const auto& c : cases) {
    const std::string rec = write_stereo("rec.wav", leak_noise(c.frames, 60));
    const CommandRun r = run({"--json", rec});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(json_number(r.out, "blocks"), c.blocks) << c.frames << " frames";
  }
}

TEST_F(CliTest, LevelMessagesAreCountedPerBlock) {
  SensorPair p = leak_noise(frames_for_blocks(3), 240);
  // Block 2 silent at B, block 3 overdriven at A.
  for (int i = kSkipped + kBlockLen; i < kSkipped + 2 * kBlockLen; ++i) p.b[static_cast<std::size_t>(i)] = 0;
  for (int i = kSkipped + 2 * kBlockLen; i < kSkipped + 3 * kBlockLen; ++i)
    p.a[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(i % 2 ? 30000 : -30000);
  const CommandRun r = run({write_stereo("rec.wav", p)});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("Message:    Signal too weak at sensor B. Check the sensor and its "
                               "cable. (1 of 3 blocks)"));
  EXPECT_THAT(r.out, HasSubstr("Message:    Overload (1 of 3 blocks)"));
  EXPECT_THAT(r.out, HasSubstr("Levels:     A 100, B 25 (last block, 0-100)"));
}

// Silent sensors give a correlation of zeros: no peak, no delay, no distance, rather than the
// stale index 0 read as a delay of −1365 ms.
TEST_F(CliTest, SilentSensorsGiveNoPeak) {
  const std::vector<std::int16_t> silence(static_cast<std::size_t>(frames_for_blocks(2)), 0);
  const CommandRun r = run({"--json", "--pipe", "100:1000", write_stereo("rec.wav", {silence, silence})});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("\"peak\": null"));
  EXPECT_EQ(json_number(r.out, "value"), 0);
  EXPECT_THAT(r.out, HasSubstr("\"lamp\": \"green\""));
  EXPECT_THAT(r.out, HasSubstr("\"distance_a\": null"));
  EXPECT_THAT(r.out, HasSubstr("\"text\": \"Signal too weak at sensor B. Check the sensor and its cable.\",\n"
                               "      \"blocks\": 2"));
}

// Leak noise 241 samples apart plus a strong 1000 Hz tone in phase on both sensors: the tone
// wins the whole band; a notch over it, or a band beside it, finds the leak again.
TEST_F(CliTest, BandAndNotchChooseWhatIsCorrelated) {
  SensorPair p = leak_noise(frames_for_blocks(2), 241);
  for (std::size_t i = 0; i < p.a.size(); ++i) {
    const auto tone = static_cast<int>(8000.0 * std::sin(2.0 * M_PI * 1000.0 * static_cast<double>(i) / 6000.0));
    p.a[i] = static_cast<std::int16_t>(p.a[i] + tone);
    p.b[i] = static_cast<std::int16_t>(p.b[i] + tone);
  }
  const std::string rec = write_stereo("rec.wav", p);
  const int leak_peak = kCentreIndex - 241;
  const struct {
    std::vector<std::string> args;
    bool leak_found;
  } cases[] = {{{}, false},
               {{"--band", "900-1100", "--notch"}, true},
               {{"--band", "1200-3000"}, true},
               {{"--band", "900-1100"}, false}};
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--json", rec});
    const CommandRun r = run(args);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(json_number(r.out, "index") == leak_peak, c.leak_found) << ::testing::PrintToString(c.args);
    EXPECT_THAT(r.out, HasSubstr(c.args.size() == 3 ? "\"type\": \"notch\"" : "\"type\": \"bandpass\""));
  }
}

// Without the shipped language file the messages are the built-in English ones, and --help
// says so.
TEST_F(CliTest, MessagesFallBackToBuiltInEnglish) {
  const std::vector<std::int16_t> silence(static_cast<std::size_t>(frames_for_blocks(1)), 0);
  const std::string rec = write_stereo("rec.wav", {silence, silence});
  std::ostringstream out;
  std::ostringstream err;
  ASSERT_EQ(correlate_main({rec}, out, err, CorrelateEnv{{dir_ / "no_config"}}), 0) << err.str();
  EXPECT_THAT(out.str(), HasSubstr("Signal too weak at sensor B. Check the sensor and its cable."));
  std::ostringstream help;
  correlate_main({"--help"}, help, err, CorrelateEnv{});
  EXPECT_THAT(help.str(), HasSubstr("Level messages: built-in English"));
}

// Names of files and texts of language files reach the JSON output as they are.
TEST(JsonText, QuotesEscapesAndPassesUtf8) {
  const struct {
    const char* text;
    const char* json;
  } cases[] = {{"plain", "\"plain\""},
               {"a\"b\\c", "\"a\\\"b\\\\c\""},
               {"tab\tline\nend\r", "\"tab\\tline\\nend\\r\""},
               {"\x01\x1f\x7f", "\"\\u0001\\u001f\\u007f\""},
               {"\xc3\x9c" "berlast", "\"\xc3\x9c" "berlast\""}};
  for (const auto& c : cases) EXPECT_EQ(json_string(c.text), c.json) << c.text;
}

class SavedCorrelation : public CliTest {
 protected:
  // Opens a .cor file as the program does and returns the recomputed state.
  struct Opened {
    CorrelateState state;
    TDateTime start = 0.0;
    TDateTime stop = 0.0;
    OpenResult result;
  };
  void open(const std::string& cor, Opened& o) {
    GpsPosition gps;
    CorrelationFiles files;
    NullDisplay display;
    OpenRequest request;
    request.chosen = cor;
    request.docs_dir = dir_;
    const CorrelationTargets targets{*o.state.signal, o.state.corr, o.state.stats, o.state.pipe,
                                     gps, o.start, o.stop};
    o.result = open_correlation(request, targets, files, display);
  }
};

TEST_F(SavedCorrelation, ReopensWithTheSamePeakPipeBandAndDuration) {
  const int frames = frames_for_blocks(2) + 1000;
  const std::string rec = write_stereo("rec.wav", leak_noise(frames, 240));
  const CommandRun r =
      run({"--json", "--pipe", "60:1000,40.5:800", "--band", "50-2500", "--save", path("site.cor"), rec});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("\"saved\": \"" + path("site.cor") + "\""));
  const auto peak = json_number(r.out, "index");
  ASSERT_TRUE(peak);

  Opened o;
  open(path("site.cor"), o);
  ASSERT_EQ(o.result.read.error, CorReadError::none) << o.result.read.detail;
  EXPECT_EQ(o.state.corr.peak_index, *peak);
  EXPECT_EQ(o.state.corr.filter_li, 50);
  EXPECT_EQ(o.state.corr.filter_re, 2500);
  ASSERT_EQ(o.state.pipe.section_count, 2);
  EXPECT_FLOAT_EQ(o.state.pipe.pipe_sections[1].length, 40.5f);
  EXPECT_EQ(o.state.pipe.pipe_sections[1].vel, 800);
  EXPECT_TRUE(o.state.pipe.pipe_sections[1].man);
  EXPECT_FLOAT_EQ(o.state.pipe.total_length, 100.5f);
  EXPECT_NEAR((o.stop - o.start) * 86400.0, frames / 6000.0, 1e-3);
  EXPECT_GT(o.start, 40000.0) << "a real date, not the epoch";

  // The saved pipe and band drive a new analysis of the same recording to the same result.
  const CommandRun again = run({"--json", "--pipe-from", path("site.cor"), rec});
  ASSERT_EQ(again.code, 0) << again.err;
  EXPECT_EQ(json_number(again.out, "index"), peak);
  EXPECT_EQ(json_number(again.out, "lo_hz"), 50);
  EXPECT_EQ(json_number(again.out, "distance_a"), json_number(r.out, "distance_a"));
}

// The filter analysis tries other bands; the band of the result and of the saved file stays
// the one asked for.
TEST_F(SavedCorrelation, AnalysisListsTenBandsAndKeepsTheChosenBand) {
  const std::string rec = write_stereo("rec.wav", leak_noise(frames_for_blocks(2), 240));
  const CommandRun r = run({"--analysis", "--pipe", "100:1000", "--band", "20-2000", "--save",
                            path("a.cor"), rec});
  ASSERT_EQ(r.code, 0) << r.err;
  const char* bands[] = {"   1 -   93 Hz", "   1 -  187 Hz", "   1 -  750 Hz", "   1 - 3000 Hz",
                         "  93 -  187 Hz", "  93 -  750 Hz", " 187 -  750 Hz", " 187 - 3000 Hz",
                         " 750 - 3000 Hz", " 100 - 1000 Hz"};
  for (const char* band : bands) EXPECT_THAT(r.out, HasSubstr(band));
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '*'), 2) << "the legend and one band";
  EXPECT_THAT(r.out, HasSubstr("score 100  delay -40,0 ms"));
  EXPECT_THAT(r.out, HasSubstr("Band:       20 - 2000 Hz"));
  Opened o;
  open(path("a.cor"), o);
  EXPECT_EQ(o.state.corr.filter_li, 20);
  EXPECT_EQ(o.state.corr.filter_re, 2000);
}

// Resampled to 6000 Hz, a recording of another rate saves a file the program reads rightly;
// kept at its own rate, the file says that the program will take it for 6000 Hz.
TEST_F(SavedCorrelation, FileOfAnotherRateCarriesANoteOnlyAtItsOwnRate) {
  const std::string rec = write_stereo("rec.wav", leak_noise(frames_for_blocks(2), 240), 8000);
  const CommandRun kept = run({"--keep-rate", "--save", path("x"), rec});
  ASSERT_EQ(kept.code, 0) << kept.err;
  EXPECT_TRUE(std::filesystem::exists(path("x.cor"))) << "the extension is added";
  EXPECT_THAT(kept.out, HasSubstr("Note:       the correlation file does not store the sample rate"));
  const CommandRun resampled = run({"--save", path("y"), rec});
  ASSERT_EQ(resampled.code, 0) << resampled.err;
  EXPECT_THAT(resampled.out, Not(HasSubstr("does not store the sample rate")));
  EXPECT_THAT(resampled.out, HasSubstr("Note:       resampled from 8000 Hz to the program's 6000 Hz"));
}

// The blocks analysed while a recording loads (BlockRun::feed on the streams as far as they
// go) and those left for the end give the result of one run over the whole recording, for
// back-to-back and for overlapping blocks, whatever the parts the loading hands over. Blocks
// weighed by their loudness wait for the whole recording (their weights stand on every block).
TEST_F(CliTest, BlocksFedWhileLoadingGiveTheResultOfOneRun) {
  const LanguageTable lang;
  // The last overlapping block ends with the recording, or a tail block follows it.
  for (const int frames : {frames_for_blocks(4), frames_for_blocks(4) + 5000}) {
    const SensorPair p = leak_noise(frames, 240);
    const Recording rec = load_recording({write("r.wav", wave_bytes({p.a, p.b}, kSampleRate))}, kBlockLen);
    const std::pair<const char*, BlockWeighting> runs[] = {{"plain", BlockWeighting::inverse_power},
                                                           {"phat", BlockWeighting::alike},
                                                           {"auto", BlockWeighting::alike},
                                                           {"phat", BlockWeighting::inverse_power}};
    for (const auto& [method, weighting] : runs) {
      const bool fed_while_loading = weighting == BlockWeighting::alike || std::string(method) == "plain";
      for (const std::size_t part : {std::size_t{7777}, std::size_t{2 * kBlockLen}}) {  // bytes
        CorrelateSetup setup;
        setup.method = method;
        setup.block_weighting = weighting;
        CorrelateState whole_state;
        const CorrelateResult whole = run_correlation(whole_state, rec, setup, lang);
        CorrelateState fed_state;
        BlockRun run(fed_state, setup, lang);
        std::vector<std::uint8_t> a, b;
        for (std::size_t at = 0; at < rec.stream_a.size(); at += part) {
          const std::size_t to = std::min(at + part, rec.stream_a.size());
          a.insert(a.end(), rec.stream_a.begin() + at, rec.stream_a.begin() + to);
          b.insert(b.end(), rec.stream_b.begin() + at, rec.stream_b.begin() + to);
          run.feed(a, b);
        }
        int left = 0;  // blocks analysed at the end
        const CorrelateResult fed = run.finish(rec, [&](double f) { left += f > 0.0 ? 1 : 0; });
        SCOPED_TRACE(::testing::Message() << frames << " frames, " << method << ", parts of " << part << " bytes");
        if (fed_while_loading) {
          EXPECT_LT(left, whole.blocks) << "blocks were analysed while loading";
        } else {
          EXPECT_EQ(left, whole.blocks) << "weighed blocks wait for the whole recording";
        }
        expect_same_analysis(fed, fed_state, whole, whole_state);
        EXPECT_EQ(0, std::memcmp(fed_state.signal->corr_norm.data(), whole_state.signal->corr_norm.data(),
                                 sizeof(float) * whole_state.signal->corr_norm.size()));
      }
    }
  }
}

}  // namespace
}  // namespace tessaran::test
