// Every refused input ends with exit code 2, one line on stderr naming the fault, and nothing
// on stdout; the command line parser's own rules for pipe and band values.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/correlate_options.h"
#include "cli_fixture.h"

namespace tessaran::test {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

struct ErrorCase {
  const char* what;
  std::vector<std::string> args;  // "@name" stands for the file name in the test's folder
  const char* message;
};

class RefusedInput : public CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    const SensorPair p = leak_noise(frames_for_blocks(1), 100);
    write("stereo.wav", wave_bytes({p.a, p.b}, 6000));
    write("mono.wav", wave_bytes({p.a}, 6000));
    write("mono8000.wav", wave_bytes({p.b}, 8000));
    write("three.wav", wave_bytes({p.a, p.b, p.a}, 6000));
    write("float.wav", wave_bytes({p.a, p.b}, 6000, 16, 3));
    write("text.wav", "these are not the samples you are looking for");
    write("chunk.wav", wave_bytes({p.a, p.b}, 6000).substr(0, 30));
    write("empty.wav", wave_bytes({{}, {}}, 6000));
    const SensorPair shorter = leak_noise(kSkipped + kBlockLen - 1, 100);
    write("short.wav", wave_bytes({shorter.a, shorter.b}, 6000));
    write("damaged.cor", "[general]\r\nfilter_left=1\r\n");
    std::filesystem::create_directories(path("folder.wav"));
  }

  std::vector<std::string> expand(const std::vector<std::string>& args) const {
    std::vector<std::string> out;
    for (const std::string& a : args) out.push_back(a.rfind('@', 0) == 0 ? path(a.substr(1)) : a);
    return out;
  }
};

TEST_F(RefusedInput, ExitTwoWithOneLineNamingTheFault) {
  const ErrorCase cases[] = {
      {"missing file", {"@nothing.wav"}, "cannot open"},
      {"folder", {"@folder.wav"}, "not a file"},
      {"not a sound file", {"@text.wav"}, "not a sound file this program reads"},
      {"chunk past the end", {"@chunk.wav"}, "damaged wave file: chunk 'fmt ' runs past the end"},
      {"16-bit float", {"@float.wav"}, "unsupported wave coding (format 3, 16 bits)"},
      {"header without samples", {"@empty.wav"}, "holds no samples"},
      {"mono alone", {"@mono.wav"}, "has 1 channel: give a recording of both sensors"},
      {"channel the file lacks", {"--channels", "1,4", "@three.wav"}, "three.wav has only 3 channels"},
      {"same channel twice", {"--channels", "2,2", "@three.wav"}, "bad --channels value \"2,2\""},
      {"channel 0", {"--channels", "0,1", "@three.wav"}, "bad --channels value"},
      {"batch saving", {"--batch", "--save", "@x.cor", "@stereo.wav"}, "not with --batch"},
      {"jobs without batch", {"--jobs", "2", "@stereo.wav"}, "--jobs is for --batch"},
      {"no jobs", {"--batch", "--jobs", "0", "@stereo.wav"}, "bad --jobs value \"0\""},
      {"jobs not a number", {"--batch", "--jobs=two", "@stereo.wav"}, "bad --jobs value"},
      {"stereo as one of two", {"@stereo.wav", "@mono.wav"}, "each must be mono"},
      {"rates differ", {"@mono.wav", "@mono8000.wav"}, "different sample rates (6000 and 8000 Hz)"},
      {"shorter than one block", {"@short.wav"}, "too short: 16408 samples per channel, at least 16409"},
      {"bad pipe", {"--pipe", "100", "@stereo.wav"}, "is not LENGTH:VELOCITY"},
      {"bad band", {"--band", "300", "@stereo.wav"}, "expected LO-HI"},
      {"band above half the rate", {"--band", "100-3001", "@stereo.wav"}, "above half the sample rate (3000 Hz)"},
      {"pipe from a missing file", {"--pipe-from", "@none.cor", "@stereo.wav"}, "cannot take the pipe from"},
      {"pipe from a damaged file", {"--pipe-from", "@damaged.cor", "@stereo.wav"}, "cannot take the pipe from"},
      {"save into a missing folder", {"--save", "@no/such/x.cor", "@stereo.wav"}, "cannot write"},
      {"unknown option", {"--fast", "@stereo.wav"}, "unknown option --fast"},
      {"option without value", {"@stereo.wav", "--band"}, "--band needs a value"},
      {"pipe twice", {"--pipe", "1:1000", "--pipe-from", "@x.cor", "@stereo.wav"}, "either --pipe or --pipe-from"},
      {"no recording", {"--json"}, "no recording given"},
      {"three recordings", {"@mono.wav", "@mono.wav", "@mono.wav"}, "too many recordings"},
  };
  for (const ErrorCase& c : cases) {
    const CommandRun r = run(expand(c.args));
    EXPECT_EQ(r.code, 2) << c.what;
    EXPECT_EQ(r.out, "") << c.what;
    EXPECT_THAT(r.err, StartsWith("tessaran-correlate: ")) << c.what;
    EXPECT_THAT(r.err, HasSubstr(c.message)) << c.what;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.what << ": " << r.err;
    EXPECT_EQ(r.err.back(), '\n') << c.what;
  }
}

TEST_F(RefusedInput, HelpNeedsNoRecording) {
  const CommandRun r = run({"--help"});
  EXPECT_EQ(r.code, 0);
  EXPECT_THAT(r.out, HasSubstr("Example:\n  tessaran-correlate --pipe"));
  EXPECT_THAT(r.out, HasSubstr("Level messages: english.csv in "));
}

TEST(PipeArgument, SectionsInOrderFromA) {
  const auto metric = parse_pipe_arg("120:1250,35.5:480", false);
  ASSERT_EQ(metric.size(), 2u);
  EXPECT_EQ(metric[0].length, 120.0);
  EXPECT_EQ(metric[0].velocity, 1250);
  EXPECT_EQ(metric[1].length, 35.5);
  EXPECT_EQ(metric[1].velocity, 480);
  // The longest pipe the program accepts, in ten sections of feet.
  EXPECT_EQ(parse_pipe_arg("600:4000,600:4000,600:4000,600:4000,600:4000,600:4000,600:4000,"
                           "600:4000,600:4000,600:4000",
                           true)
                .size(),
            10u);
}

TEST(PipeArgument, RefusedValues) {
  const struct {
    const char* text;
    bool imperial;
    const char* message;
  } cases[] = {
      {"", false, "not LENGTH:VELOCITY"},
      {"100:1000,", false, "section 2 \"\" is not LENGTH:VELOCITY"},
      {"100;1000", false, "not LENGTH:VELOCITY"},
      {"100,5:1000", false, "not LENGTH:VELOCITY"},  // a decimal comma would split sections
      {"0:1000", false, "positive length"},
      {"-5:1000", false, "positive length"},
      {"nan:1000", false, "positive length"},
      {"inf:1000", false, "positive length"},
      {"1e3x:1000", false, "positive length"},
      {"100:0", false, "whole positive velocity"},
      {"100:-1000", false, "whole positive velocity"},
      {"100:1000.5", false, "whole positive velocity"},
      {"100:99999999999", false, "whole positive velocity"},
      {"2000.5:1000", false, "longer than 2000 m"},
      {"6001:4000", true, "longer than 6000 ft"},
      {"1500:1000,600:1000", false, "the pipe is longer than 2000 m"},
      {"1:1,1:1,1:1,1:1,1:1,1:1,1:1,1:1,1:1,1:1,1:1", false, "more than 10 sections"},
  };
  for (const auto& c : cases) {
    try {
      parse_pipe_arg(c.text, c.imperial);
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const CorrelateError& e) {
      EXPECT_THAT(e.what(), HasSubstr(c.message)) << c.text;
    }
  }
}

TEST(BandArgument, WholeHzWithTheUpperLimitAbove) {
  EXPECT_EQ(parse_band_arg("100-800").lo, 100);
  EXPECT_EQ(parse_band_arg("100-800").hi, 800);
  EXPECT_EQ(parse_band_arg("0-1").hi, 1);
  for (const char* bad : {"", "100", "100-", "-800", "100-100", "800-100", "-5-100", "1.5-800", "a-b",
                          "100-800-900"}) {
    EXPECT_THROW(parse_band_arg(bad), CorrelateError) << bad;
  }
}

TEST(CorrelateCommandLine, OptionsTakeTheirValueEitherWay) {
  const CorrelateOptions o = parse_correlate_args(
      {"--band=100-800", "--notch", "--pipe", "3000:3000", "--imperial", "--save=x.cor", "--", "-odd.wav"});
  ASSERT_TRUE(o.band);
  EXPECT_EQ(o.band->lo, 100);
  EXPECT_TRUE(o.notch);
  EXPECT_TRUE(o.imperial);
  EXPECT_EQ(o.save, "x.cor");
  ASSERT_EQ(o.inputs.size(), 1u);
  EXPECT_EQ(o.inputs[0], "-odd.wav");
  // 3000 ft is within the imperial limit although --imperial came after the pipe.
  ASSERT_EQ(o.pipe.size(), 1u);
  EXPECT_EQ(o.pipe[0].length, 3000.0);
  EXPECT_THROW(parse_correlate_args({"--json=yes", "a.wav"}), CorrelateError);
}

}  // namespace
}  // namespace tessaran::test
