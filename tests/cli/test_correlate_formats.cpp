// tessaran-correlate on recordings as field recorders and audio editors write them: every
// format and sample width libsndfile writes, other sample rates brought to 6000 Hz, files of
// more channels, headers a crash left unfinished, batches and the progress line.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "cli/correlate_input.h"
#include "cli_fixture.h"
#include "tests/common/sound_file_writer.h"

namespace tessaran::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using tessaran::testing::as_float;
using tessaran::testing::write_sound_file;

constexpr int kLead = 240;  // A hears the leak 40 ms before B
constexpr int kPeak = kCentreIndex - kLead;

struct FormatCase {
  const char* name;
  int format;
};

class EveryFormat : public CliTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(EveryFormat, GivesTheDelayOfTheSixteenBitWave) {
  const FormatCase& c = GetParam();
  const SensorPair p = leak_noise(frames_for_blocks(1), kLead);
  const std::string file = path(std::string("rec.") + c.name);
  write_sound_file(file, {as_float(p.a), as_float(p.b)}, kSampleRate, c.format);
  const CommandRun r = run({"--json", file});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(json_number(r.out, "blocks"), 1);
  EXPECT_EQ(json_number(r.out, "file_rate"), kSampleRate);
  EXPECT_NEAR(json_number(r.out, "index").value_or(0), kPeak, 1);
  EXPECT_NEAR(json_number(r.out, "delay_fine_ms").value_or(0), -40.0, 1000.0 / kSampleRate);
  EXPECT_THAT(r.out, HasSubstr("\"notes\": []")) << "a whole file reads without notes";
}

INSTANTIATE_TEST_SUITE_P(
    Recordings, EveryFormat,
    ::testing::Values(FormatCase{"wav_u8", SF_FORMAT_WAV | SF_FORMAT_PCM_U8},
                      FormatCase{"wav_16", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
                      FormatCase{"wav_24", SF_FORMAT_WAV | SF_FORMAT_PCM_24},
                      FormatCase{"wav_32", SF_FORMAT_WAV | SF_FORMAT_PCM_32},
                      FormatCase{"wav_float", SF_FORMAT_WAV | SF_FORMAT_FLOAT},
                      FormatCase{"wav_double", SF_FORMAT_WAV | SF_FORMAT_DOUBLE},
                      FormatCase{"wavex_24", SF_FORMAT_WAVEX | SF_FORMAT_PCM_24},
                      FormatCase{"wavex_float", SF_FORMAT_WAVEX | SF_FORMAT_FLOAT},
                      FormatCase{"rf64_24", SF_FORMAT_RF64 | SF_FORMAT_PCM_24},
                      FormatCase{"w64_16", SF_FORMAT_W64 | SF_FORMAT_PCM_16},
                      FormatCase{"flac_16", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
                      FormatCase{"flac_24", SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
                      FormatCase{"aiff_16", SF_FORMAT_AIFF | SF_FORMAT_PCM_16},
                      FormatCase{"aiff_24", SF_FORMAT_AIFF | SF_FORMAT_PCM_24},
                      FormatCase{"aiff_float", SF_FORMAT_AIFF | SF_FORMAT_FLOAT},
                      FormatCase{"caf_16", SF_FORMAT_CAF | SF_FORMAT_PCM_16},
                      FormatCase{"caf_24", SF_FORMAT_CAF | SF_FORMAT_PCM_24},
                      FormatCase{"caf_float", SF_FORMAT_CAF | SF_FORMAT_FLOAT}),
    [](const auto& info) { return std::string(info.param.name); });

// White noise at rate; B hears it lead samples after A.
std::vector<std::vector<float>> delayed_noise(int frames, int lead, std::uint32_t seed = 2463534242u) {
  const std::vector<std::int16_t> src = noise(frames + lead, 4000, seed);
  return {as_float(std::vector<std::int16_t>(src.begin() + lead, src.end())),
          as_float(std::vector<std::int16_t>(src.begin(), src.end() - lead))};
}

// 200 m at 1250 m/s: 160 ms from end to end; a leak 37,5 m from A is heard there 100 ms before B.
constexpr const char* kPipe = "200:1250";
constexpr double kLeakFromA = 37.5;

struct Located {
  double index = 0;
  double coarse = 0;  // from the peak index, on the program's layout of the pipe
  double fine = 0;    // from the sub-sample delay
};

Located locate(const CommandRun& r) {
  EXPECT_EQ(r.code, 0) << r.err;
  return Located{json_number(r.out, "index").value_or(-1), json_number(r.out, "distance_a").value_or(-1),
                 json_number(r.out, "leak_from_a").value_or(-1)};
}

// A 48 kHz recording is analysed as its 6000 Hz twin is; kept at its own rate, the distance from
// the peak index agrees with the fine one (the layout of the pipe once truncated half the axis
// to whole milliseconds: 37,74 m instead of 37,50 m).
TEST_F(CliTest, FortyEightKilohertzAgreesWithItsSixThousandHertzTwin) {
  const int frames = frames_for_blocks(2);
  write_sound_file(path("twin6k.wav"), delayed_noise(frames, 600), 6000, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  write_sound_file(path("rec48k.wav"), delayed_noise(8 * frames, 4800), 48000, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
  const Located twin = locate(run({"--json", "--pipe", kPipe, path("twin6k.wav")}));
  const CommandRun resampled_run = run({"--json", "--pipe", kPipe, path("rec48k.wav")});
  const Located resampled = locate(resampled_run);
  const Located kept = locate(run({"--json", "--keep-rate", "--pipe", kPipe, path("rec48k.wav")}));
  EXPECT_EQ(json_number(resampled_run.out, "sample_rate"), 6000);
  EXPECT_EQ(json_number(resampled_run.out, "file_rate"), 48000);
  EXPECT_THAT(resampled_run.out, HasSubstr("resampled from 48000 Hz to the program's 6000 Hz"));
  EXPECT_EQ(twin.index, kCentreIndex - 600);
  EXPECT_EQ(resampled.index, twin.index);
  EXPECT_EQ(kept.index, kCentreIndex - 4800);
  // One index of the correlation axis across the pipe: 2 · 160 ms of it, in metres.
  const double index_6k = 200.0 / (2 * 0.160 * 6000);
  const double index_48k = 200.0 / (2 * 0.160 * 48000);
  for (const Located& at6k : {twin, resampled}) {
    EXPECT_NEAR(at6k.coarse, kLeakFromA, index_6k);
    EXPECT_NEAR(at6k.fine, kLeakFromA, index_6k);
    EXPECT_NEAR(at6k.coarse, at6k.fine, index_6k);
  }
  EXPECT_NEAR(kept.coarse, kLeakFromA, index_48k);
  EXPECT_NEAR(kept.coarse, kept.fine, index_48k);
}

// Float samples become the recorder's 16-bit steps: rounded to the nearest (ties to even),
// clipped beyond full scale, not-a-number as silence; what was clipped is counted in a note.
TEST_F(CliTest, FloatSamplesBecomeSixteenBitStepsClippedAndCounted) {
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    float x;
    std::int16_t step;
    bool clipped;
  } cases[] = {
      {0.5f / 32768, 0, false},       {1.5f / 32768, 2, false},        {-2.5f / 32768, -2, false},
      {32767.4f / 32768, 32767, false}, {-1.0f, -32768, false},        {32767.5f / 32768, 32767, true},
      {1.0f, 32767, true},            {-3.0f, -32768, true},           {std::nanf(""), 0, true},
      {inf, 32767, true},             {-inf, -32768, true},
  };
  // Each case among silence of its own, eight samples apart: the samples are converted eight at
  // a time, and a group that needs no clipping takes another way than one that does.
  constexpr std::size_t kApart = 8;
  std::vector<std::vector<float>> channels(2, std::vector<float>(frames_for_blocks(1), 0.0f));
  int clipped = 0;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    channels[1][kApart * i] = cases[i].x;  // B: the stream from channel 2
    clipped += cases[i].clipped;
  }
  write_sound_file(path("float.wav"), channels, kSampleRate, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
  const Recording rec = load_recording({path("float.wav")}, kBlockLen);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const std::size_t at = 2 * kApart * i;
    const auto step = static_cast<std::int16_t>(rec.stream_b[at] | rec.stream_b[at + 1] << 8);
    EXPECT_EQ(step, cases[i].step) << "sample " << i << ": " << cases[i].x;
  }
  // Alone or together, the cases give the same steps.
  for (std::size_t i = 0; i < std::size(cases); ++i) channels[1][i] = cases[i].x;
  write_sound_file(path("float.wav"), channels, kSampleRate, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
  const Recording together = load_recording({path("float.wav")}, kBlockLen);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto step = static_cast<std::int16_t>(together.stream_b[2 * i] | together.stream_b[2 * i + 1] << 8);
    EXPECT_EQ(step, cases[i].step) << "sample " << i << " among the others: " << cases[i].x;
  }
  EXPECT_EQ(rec.stream_a, std::vector<std::uint8_t>(rec.stream_a.size(), 0));
  EXPECT_THAT(rec.notes, ::testing::Contains(std::to_string(clipped) +
                                             " samples lay beyond full scale and were clipped"));
}

TEST_F(CliTest, ChannelsPickTheSensorsOfALargerFile) {
  const int frames = frames_for_blocks(1);
  std::vector<std::vector<float>> channels = delayed_noise(frames, kLead);
  // Channel 2 holds another sensor's unrelated noise; B is on channel 3.
  channels.insert(channels.begin() + 1, as_float(noise(frames, 4000, 99u)));
  write_sound_file(path("three.wav"), channels, kSampleRate, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  const CommandRun picked = run({"--json", "--channels", "1,3", path("three.wav")});
  ASSERT_EQ(picked.code, 0) << picked.err;
  EXPECT_EQ(json_number(picked.out, "index"), kPeak);
  EXPECT_EQ(json_number(picked.out, "value"), 100) << "one clean peak";
  const CommandRun swapped = run({"--json", "--channels=3,1", path("three.wav")});
  EXPECT_EQ(json_number(swapped.out, "index"), kCentreIndex + kLead) << "B is now the one heard first";
  const CommandRun first_two = run({"--json", path("three.wav")});
  ASSERT_EQ(first_two.code, 0) << first_two.err;
  EXPECT_LT(json_number(first_two.out, "value").value_or(100), 10) << "channels 1 and 2 are unrelated";
}

void set32(std::string& bytes, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i) & 0xFF);
}

std::string read_bytes(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// What a recorder leaves when it stops before patching the header: the samples are all there
// (or end inside a frame), the sizes are not.
TEST_F(CliTest, UnfinishedHeadersAreReadToTheLastWholeFrameWithANote) {
  const SensorPair p = leak_noise(frames_for_blocks(1) + 10, kLead);
  const std::string whole = wave_bytes({p.a, p.b}, kSampleRate);
  write_sound_file(path("w24.wav"), {as_float(p.a), as_float(p.b)}, kSampleRate, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
  const std::string whole24 = read_bytes(path("w24.wav"));
  const std::size_t data24 = whole24.find("data") + 4;
  constexpr std::size_t kDataSize = 40;  // of wave_bytes' header
  const struct {
    const char* what;
    std::string bytes;
    const char* note;
  } cases[] = {
      {"data size 0", [&] { std::string b = whole; set32(b, kDataSize, 0); return b; }(), "no size for the samples"},
      {"RIFF and data size 0 (the program's temp.wav)",
       [&] { std::string b = whole; set32(b, 4, 0); set32(b, kDataSize, 0); return b; }(), "no size for the samples"},
      {"24 bits, data size 0", [&] { std::string b = whole24; set32(b, data24, 0); return b; }(), "no size for the samples"},
      {"data size beyond the end", [&] { std::string b = whole; set32(b, kDataSize, 0x7FFFFFF0); return b; }(),
       "sizes do not match the file"},
      {"odd last byte", whole.substr(0, whole.size() - 3), "sizes do not match the file"},
      {"wrong RIFF size", [&] { std::string b = whole; set32(b, 4, 12345678); return b; }(), "sizes do not match the file"},
  };
  for (const auto& c : cases) {
    const CommandRun r = run({"--json", write("cut.wav", c.bytes)});
    ASSERT_EQ(r.code, 0) << c.what << ": " << r.err;
    EXPECT_EQ(json_number(r.out, "index"), kPeak) << c.what;
    EXPECT_GE(json_number(r.out, "samples_per_channel").value_or(0), frames_for_blocks(1) + 9) << c.what;
    EXPECT_THAT(r.out, HasSubstr(c.note)) << c.what;
    EXPECT_THAT(r.out, HasSubstr("read up to its last whole frame")) << c.what;
  }
}

TEST_F(CliTest, BatchGoesOnPastARefusedFile) {
  std::filesystem::create_directories(path("site"));
  const SensorPair first = leak_noise(frames_for_blocks(1), kLead);
  const SensorPair second = leak_noise(frames_for_blocks(1), -kLead);
  write("site/a.wav", wave_bytes({first.a, first.b}, kSampleRate));
  write_sound_file(path("site/b.FLAC"), {as_float(second.a), as_float(second.b)}, kSampleRate,
                   SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
  write("site/c.wav", std::string("RIFF\x24\0\0\0WAVEfmt \x7f\x7f\x7f\x7f", 20));
  write("site/notes.txt", "not a recording");
  const CommandRun lines = run({"--batch", "--pipe", "100:1000", path("site")});
  EXPECT_EQ(lines.code, 2);
  std::istringstream in(lines.out);
  std::vector<std::string> got;
  for (std::string line; std::getline(in, line);) got.push_back(line);
  ASSERT_EQ(got.size(), 3u) << lines.out;
  EXPECT_THAT(got[0], HasSubstr("a.wav: delay -40,000 ms"));
  EXPECT_THAT(got[0], HasSubstr("leak 30,00 m from A, 70,00 m from B"));
  EXPECT_THAT(got[1], HasSubstr("b.FLAC: delay 40,000 ms"));
  EXPECT_EQ(got[2], path("site/c.wav") + ": refused: damaged wave file: chunk 'fmt ' runs past the end of the file");

  const CommandRun json = run({"--batch", "--json", path("site/c.wav"), path("site/a.wav")});
  EXPECT_EQ(json.code, 2);
  const std::size_t newline = json.out.find('\n');
  ASSERT_NE(newline, std::string::npos);
  EXPECT_THAT(json.out.substr(0, newline), HasSubstr("\"error\": "));
  const std::string second_object = json.out.substr(newline + 1);
  EXPECT_EQ(std::count(second_object.begin(), second_object.end(), '\n'), 1) << "one object per line";
  EXPECT_EQ(json_number(second_object, "index"), kPeak);

  EXPECT_EQ(run({"--batch", path("site/a.wav"), path("site/b.FLAC")}).code, 0);
  std::filesystem::create_directories(path("empty"));
  const CommandRun empty = run({"--batch", path("empty")});
  EXPECT_EQ(empty.code, 2);
  EXPECT_THAT(empty.out, HasSubstr("empty: refused: the folder holds no recordings"));
}

// Several recordings at once: the lines come in the files' order and are the same to the byte
// as one after the other, a refusal included.
TEST_F(CliTest, BatchOnSeveralThreadsKeepsTheFilesOrder) {
  std::vector<std::string> args{"--batch", "--json", "--pipe", "100:1000"};
  for (int i = 0; i < 5; ++i) {
    // Different lengths, so that the analyses end out of order.
    const SensorPair p = leak_noise(frames_for_blocks(5 - i), 20 * i - 40);
    args.push_back(write("f" + std::to_string(i) + ".wav", wave_bytes({p.a, p.b}, kSampleRate)));
  }
  args.insert(args.begin() + 6, write("damaged.wav", std::string("RIFF\x24\0\0\0WAVEfmt \x7f\x7f\x7f\x7f", 20)));
  std::vector<std::string> one = args;
  one.insert(one.begin() + 1, {"--jobs", "1"});
  const CommandRun alone = run(one);
  EXPECT_EQ(alone.code, 2);
  for (const char* jobs : {"2", "4"}) {
    std::vector<std::string> several = args;
    several.insert(several.begin() + 1, {"--jobs", jobs});
    const CommandRun r = run(several);
    EXPECT_EQ(r.code, 2) << jobs;
    EXPECT_EQ(r.out, alone.out) << jobs;
  }
  std::istringstream in(alone.out);
  std::vector<std::string> files;
  for (std::string line; std::getline(in, line);) files.push_back(line);
  ASSERT_EQ(files.size(), 6u) << alone.out;
  EXPECT_THAT(alone.out.substr(0, alone.out.find('\n')), HasSubstr("f0.wav"));
  EXPECT_THAT(files[2], HasSubstr("\"error\""));
}

CommandRun run_with_terminal(const std::vector<std::string>& args, bool terminal) {
  std::ostringstream out;
  std::ostringstream err;
  CorrelateEnv env{{std::filesystem::path(TESSARAN_PROGRAM_FOLDER) / "config"}};
  env.err_is_terminal = terminal;
  env.progress_after_s = 0.0;  // a test's analysis is short
  CommandRun r;
  r.code = correlate_main(args, out, err, env);
  r.out = out.str();
  r.err = err.str();
  return r;
}

// Progress only on a terminal, on stderr, erased before the result; stdout stays clean JSON.
TEST_F(CliTest, ProgressOnlyOnATerminal) {
  const SensorPair p = leak_noise(frames_for_blocks(2), kLead);
  const std::string rec = write_stereo("rec.wav", p);
  const CommandRun shown = run_with_terminal({"--json", rec}, true);
  ASSERT_EQ(shown.code, 0) << shown.err;
  EXPECT_THAT(shown.err, HasSubstr("rec.wav: correlating 100 %"));
  EXPECT_EQ(shown.err.back(), '\r') << "the line is erased";
  EXPECT_EQ(shown.out.front(), '{');
  EXPECT_THAT(shown.out, Not(HasSubstr("%")));
  const CommandRun piped = run_with_terminal({"--json", rec}, false);
  EXPECT_EQ(piped.err, "");
  EXPECT_EQ(piped.out, shown.out);
}

}  // namespace
}  // namespace tessaran::test
