// A recording that needs resampling is read on a thread of its own and its two channels are
// resampled on two more: the streams must be those of one converter of both channels on one
// thread, to the bit, whether the file's samples are read through libsndfile or from their own
// bytes (24-bit wave); the threads must hand over every chunk in order, pass on a failure and
// never leave one another waiting; and the block analysis, fed the streams as they grow, must
// give the result of one run over the loaded recording.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "cli/correlate_input.h"
#include "cli/correlate_read_ahead.h"
#include "cli/correlate_run.h"
#include "cli_fixture.h"
#include "resample/resampler.h"
#include "tests/common/sound_file_writer.h"

namespace tessaran::test {
namespace {

using tessaran::testing::write_sound_file;

constexpr int kFileRate = 48000;

// Noise of full scale ±1.2 (some of it clipped); `seed` tells channels apart.
std::vector<float> loud_noise(std::size_t frames, std::uint32_t seed) {
  std::vector<float> out(frames);
  std::uint32_t x = seed;
  for (float& v : out) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    v = (static_cast<float>(x % 24001) - 12000.0f) / 10000.0f;
  }
  return out;
}

struct Streams {
  std::vector<std::uint8_t> a;
  std::vector<std::uint8_t> b;
  std::size_t clipped = 0;
};

// What one converter of both channels on one thread gives: A and B interleaved, resampled as a
// whole, each sample rounded to the nearest 16-bit step (ties to even) and clipped.
Streams single_thread_streams(const std::vector<float>& a, const std::vector<float>& b) {
  std::vector<float> interleaved(2 * a.size());
  for (std::size_t f = 0; f < a.size(); ++f) {
    interleaved[2 * f] = a[f];
    interleaved[2 * f + 1] = b[f];
  }
  const std::vector<float> out = resample_all(interleaved.data(), a.size(), kFileRate, kSampleRate, 2);
  Streams s;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const float step = std::nearbyint(out[i] * 32768.0f);
    const float kept = std::fmin(32767.0f, std::fmax(-32768.0f, step));
    s.clipped += kept != step;
    const auto u = static_cast<std::uint16_t>(static_cast<std::int16_t>(kept));
    std::vector<std::uint8_t>& to = i % 2 == 0 ? s.a : s.b;
    to.push_back(static_cast<std::uint8_t>(u & 0xFF));
    to.push_back(static_cast<std::uint8_t>(u >> 8));
  }
  return s;
}

// Noise clipped to full scale, for a PCM file.
std::vector<float> within_full_scale(std::vector<float> v) {
  for (float& x : v) x = std::clamp(x, -1.0f, 1.0f);
  return v;
}

// Channel `channel` (from 0) of a file as libsndfile reads it: a PCM file holds its samples
// rounded to its steps.
std::vector<float> as_read(const std::string& file, int channel) {
  SF_INFO info{};
  SNDFILE* f = sf_open(file.c_str(), SFM_READ, &info);
  if (!f) return {};
  std::vector<float> all(static_cast<std::size_t>(info.frames * info.channels));
  sf_readf_float(f, all.data(), info.frames);
  sf_close(f);
  std::vector<float> out;
  for (std::size_t i = static_cast<std::size_t>(channel); i < all.size(); i += static_cast<std::size_t>(info.channels))
    out.push_back(all[i]);
  return out;
}

struct Layout {
  const char* name;
  int channels_in_file;  // 1: two mono files, A's one frame longer than B's
  int channel_a, channel_b;
  int coding = SF_FORMAT_FLOAT;
};

void PrintTo(const Layout& l, std::ostream* os) { *os << l.name; }

class ThreadedResampling : public CliTest, public ::testing::WithParamInterface<Layout> {};

// Two blocks at 6000 Hz: sixteen chunks and a part, through every slot of the read-ahead more
// than once.
TEST_P(ThreadedResampling, GivesTheStreamsOfOneConverterOnOneThread) {
  const Layout& l = GetParam();
  const std::size_t frames = 8 * static_cast<std::size_t>(frames_for_blocks(2)) + 777;
  const bool pcm24 = l.coding == SF_FORMAT_PCM_24;
  std::vector<float> a = pcm24 ? within_full_scale(loud_noise(frames, 11u)) : loud_noise(frames, 11u);
  std::vector<float> b = pcm24 ? within_full_scale(loud_noise(frames, 22u)) : loud_noise(frames, 22u);
  std::vector<std::string> files;
  RecordingChoice choice;
  if (l.channels_in_file == 1) {
    std::vector<float> longer_a = a;
    longer_a.push_back(0.5f);
    files = {path("a.wav"), path("b.wav")};
    write_sound_file(files[0], {longer_a}, kFileRate, SF_FORMAT_WAV | l.coding);
    write_sound_file(files[1], {b}, kFileRate, SF_FORMAT_WAV | l.coding);
  } else {
    std::vector<std::vector<float>> channels(static_cast<std::size_t>(l.channels_in_file),
                                             loud_noise(frames, 33u));
    channels[static_cast<std::size_t>(l.channel_a - 1)] = a;
    channels[static_cast<std::size_t>(l.channel_b - 1)] = b;
    files = {path("rec.wav")};
    write_sound_file(files[0], channels, kFileRate, SF_FORMAT_WAV | l.coding);
    choice.channel_a = l.channel_a;
    choice.channel_b = l.channel_b;
  }
  // What the files hold (a float file holds the samples as given).
  a = as_read(files[0], files.size() == 1 ? l.channel_a - 1 : 0);
  b = as_read(files.back(), files.size() == 1 ? l.channel_b - 1 : 0);
  a.resize(frames);
  std::vector<double> progress;
  const Recording rec = load_recording(files, kBlockLen, choice, [&](double p) { progress.push_back(p); });
  const Streams expected = single_thread_streams(a, b);
  // Float files hold samples beyond full scale; those of a 24-bit file, clipped at ±1, rarely
  // overshoot it after resampling.
  if (!pcm24) {
    ASSERT_GT(expected.clipped, 0u);
  }
  EXPECT_EQ(rec.frames, expected.a.size() / 2);
  EXPECT_TRUE(rec.stream_a == expected.a) << "sensor A's stream differs";
  EXPECT_TRUE(rec.stream_b == expected.b) << "sensor B's stream differs";
  if (expected.clipped > 0) {
    EXPECT_THAT(rec.notes, ::testing::Contains(std::to_string(expected.clipped) +
                                               " samples lay beyond full scale and were clipped"));
  }
  ASSERT_FALSE(progress.empty());
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  EXPECT_NEAR(progress.back(), 1.0, 1e-3);  // the shorter of two files ends it
}

INSTANTIATE_TEST_SUITE_P(Recordings, ThreadedResampling,
                         ::testing::Values(Layout{"stereo", 2, 1, 2}, Layout{"three_channels_b_first", 3, 3, 1},
                                           Layout{"two_mono_files", 1, 1, 1},
                                           Layout{"stereo_24bit", 2, 1, 2, SF_FORMAT_PCM_24},
                                           Layout{"stereo_24bit_b_first", 2, 2, 1, SF_FORMAT_PCM_24},
                                           Layout{"three_channels_24bit", 3, 3, 1, SF_FORMAT_PCM_24},
                                           Layout{"two_mono_files_24bit", 1, 1, 1, SF_FORMAT_PCM_24}),
                         [](const auto& info) { return std::string(info.param.name); });

// The streams reach the analysis while the converters make them: the callback sees them grow
// (in as many parts as the threads' pace makes), and the blocks it analyses on the way and
// those left for the end give the result of one run over the loaded recording.
TEST_F(CliTest, ResampledStreamsAreAnalysedWhileLoading) {
  const int lead = 8 * 240;
  const std::vector<float> src = within_full_scale(loud_noise(8 * static_cast<std::size_t>(frames_for_blocks(4)) + lead, 5u));
  const std::vector<float> a(src.begin() + lead, src.end()), b(src.begin(), src.end() - lead);
  const std::string file = path("rec.wav");
  write_sound_file(file, {a, b}, kFileRate, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
  const LanguageTable lang;
  const CorrelateSetup setup;
  CorrelateState fed_state;
  std::optional<BlockRun> run;
  std::vector<std::size_t> seen;  // frames both streams held at each call
  const Recording rec = load_recording({file}, kBlockLen, {}, {}, [&](const Recording& part) {
    EXPECT_EQ(part.sample_rate, kSampleRate);
    seen.push_back(std::min(part.stream_a.size(), part.stream_b.size()) / 2);
    if (!run) run.emplace(fed_state, setup, lang);
    run->feed(part.stream_a, part.stream_b);
  });
  ASSERT_TRUE(run) << "the streams never reached the analysis while loading";
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_EQ(seen.back(), rec.frames) << "the last call sees the whole streams";
  int left = 0;  // blocks analysed at the end
  const CorrelateResult fed = run->finish(rec, [&](double f) { left += f > 0.0 ? 1 : 0; });
  CorrelateState whole_state;
  const CorrelateResult whole = run_correlation(whole_state, rec, setup, lang);
  ASSERT_EQ(whole.blocks, 4);
  EXPECT_LT(left, whole.blocks) << "blocks were analysed while loading";
  EXPECT_EQ(whole.peak_index, kCentreIndex - 240);
  expect_same_analysis(fed, fed_state, whole, whole_state);
}

// An analysis that fails while the streams load stops the loading: the error comes out of the
// loading, and no thread is left waiting for the others.
TEST_F(CliTest, AFailedAnalysisStopsTheResampledLoading) {
  const std::size_t frames = 8 * static_cast<std::size_t>(frames_for_blocks(3));
  const std::string file = path("rec.wav");
  write_sound_file(file, {within_full_scale(loud_noise(frames, 1u)), within_full_scale(loud_noise(frames, 2u))},
                   kFileRate, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
  int calls = 0;
  EXPECT_THROW(
      {
        try {
          load_recording({file}, kBlockLen, {}, {}, [&](const Recording&) {
            if (++calls == 2) throw std::runtime_error("analysis failed");
          });
        } catch (const std::runtime_error& e) {
          EXPECT_STREQ(e.what(), "analysis failed");
          throw;
        }
      },
      std::runtime_error);
  EXPECT_EQ(calls, 2);
}

// Chunk k of a fill that numbers its chunks: frames = k, a[0] = k, b[0] = −k; `chunks` in all.
ReadAhead::Fill numbered(int chunks, int throw_at = -1) {
  return [chunks, throw_at, k = 0](SensorChunk& c) mutable {
    if (k == throw_at) throw std::runtime_error("disk gone at chunk " + std::to_string(k));
    c.a.assign(1, static_cast<float>(k));
    c.b.assign(1, static_cast<float>(-k));
    c.frames = static_cast<std::size_t>(k);
    return ++k < chunks;
  };
}

// The chunks a consumer takes to the end: each one's number, checked against its content;
// `dawdle` sleeps on every third chunk, so the consumers go at different paces.
std::vector<int> take_all(ReadAhead& r, std::size_t consumer, bool dawdle) {
  std::vector<int> seen;
  while (const SensorChunk* c = r.next(consumer)) {
    if (dawdle && seen.size() % 3 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
    const auto k = static_cast<int>(c->frames);
    EXPECT_EQ(c->a.at(0), static_cast<float>(k));
    EXPECT_EQ(c->b.at(0), static_cast<float>(-k));
    seen.push_back(k);
  }
  return seen;
}

TEST(ReadAhead, EveryConsumerGetsEveryChunkInOrderWhateverItsPace) {
  constexpr int kChunks = 50;  // many times the slots
  ReadAhead r(numbered(kChunks), 2);
  std::vector<int> slow;
  std::thread other([&] { slow = take_all(r, 1, true); });
  const std::vector<int> fast = take_all(r, 0, false);
  other.join();
  std::vector<int> all(kChunks);
  for (int k = 0; k < kChunks; ++k) all[static_cast<std::size_t>(k)] = k;
  EXPECT_EQ(fast, all);
  EXPECT_EQ(slow, all);
  EXPECT_NO_THROW(r.rethrow_read_error());
}

TEST(ReadAhead, AFailedReadEndsTheChunksAndIsPassedOn) {
  ReadAhead r(numbered(50, 7), 2);
  std::vector<int> second;
  std::thread other([&] { second = take_all(r, 1, true); });
  const std::vector<int> first = take_all(r, 0, false);
  other.join();
  const std::vector<int> before_failure{0, 1, 2, 3, 4, 5, 6};
  EXPECT_EQ(first, before_failure);
  EXPECT_EQ(second, before_failure);
  EXPECT_THROW(
      {
        try {
          r.rethrow_read_error();
        } catch (const std::runtime_error& e) {
          EXPECT_STREQ(e.what(), "disk gone at chunk 7");
          throw;
        }
      },
      std::runtime_error);
}

// Consumer 1 fails before taking anything: consumer 0, waiting for a slot it holds back, must
// be released by the cancel, and the reading thread, waiting too, by the destructor.
TEST(ReadAhead, CancelReleasesAConsumerWaitingOnAFailedOne) {
  std::atomic<int> taken{0};
  {
    ReadAhead r(numbered(1000), 2);
    std::thread waiting([&] {
      while (r.next(0)) ++taken;
    });
    while (taken < 3) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // consumer 0 now waits
    r.cancel();
    waiting.join();
    EXPECT_EQ(r.next(1), nullptr) << "no chunk after a cancel";
  }
  EXPECT_LT(taken, 10) << "the slots held back by consumer 1 stop consumer 0";
}

}  // namespace
}  // namespace tessaran::test
