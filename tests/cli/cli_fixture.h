#pragma once
// Small recordings made by the tests themselves, and the command run in-process.
#include <gtest/gtest.h>

#include <charconv>
#include <cstring>
#include <cstdint>
#include <system_error>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "cli/correlate.h"
#include "cli/correlate_report.h"
#include "cli/correlate_run.h"
#include "dsp/signal_data.h"

namespace tessaran::test {

// Samples the block input skips before the first block.
inline constexpr int kSkipped = 25;

// Frames for a number of whole blocks.
inline int frames_for_blocks(int blocks) { return kSkipped + blocks * kBlockLen; }

// Deterministic noise in −amplitude … amplitude (xorshift32).
inline std::vector<std::int16_t> noise(int count, int amplitude, std::uint32_t seed = 2463534242u) {
  std::vector<std::int16_t> out(static_cast<std::size_t>(count));
  std::uint32_t x = seed;
  for (auto& v : out) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    v = static_cast<std::int16_t>(static_cast<int>(x % static_cast<std::uint32_t>(2 * amplitude + 1)) - amplitude);
  }
  return out;
}

struct SensorPair {
  std::vector<std::int16_t> a;
  std::vector<std::int16_t> b;
};

// One noise source heard by both sensors; lead > 0: sensor A hears it lead samples before B
// (B[t] = A[t − lead]), so the correlation peaks at centre_index − lead.
inline SensorPair leak_noise(int frames, int lead, int amplitude = 4000) {
  const int shift = lead < 0 ? -lead : lead;
  const std::vector<std::int16_t> src = noise(frames + shift, amplitude);
  SensorPair p;
  const auto from = [&](int offset) {
    return std::vector<std::int16_t>(src.begin() + offset, src.begin() + offset + frames);
  };
  p.a = from(lead > 0 ? lead : 0);
  p.b = from(lead > 0 ? 0 : shift);
  return p;
}

inline void put16(std::string& s, unsigned v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>((v >> 8) & 0xFF);
}
inline void put32(std::string& s, std::uint32_t v) {
  put16(s, v & 0xFFFF);
  put16(s, v >> 16);
}

// A wave file of interleaved channels. 8-bit samples are stored as (v / 256) + 128, so a test
// gives 8-bit values already scaled by 256. format_tag 1 is PCM.
inline std::string wave_bytes(const std::vector<std::vector<std::int16_t>>& channels, int rate,
                              int bits = 16, unsigned format_tag = 1) {
  const auto count = static_cast<std::uint32_t>(channels.size());
  const std::uint32_t frames = channels.empty() ? 0 : static_cast<std::uint32_t>(channels[0].size());
  const std::uint32_t align = count * static_cast<std::uint32_t>(bits / 8);
  std::string data;
  for (std::uint32_t f = 0; f < frames; ++f) {
    for (const auto& ch : channels) {
      if (bits == 16) {
        put16(data, static_cast<std::uint16_t>(ch[f]));
      } else {
        data += static_cast<char>(ch[f] / 256 + 128);
      }
    }
  }
  std::string w = "RIFF";
  put32(w, static_cast<std::uint32_t>(36 + data.size()));
  w += "WAVEfmt ";
  put32(w, 16);
  put16(w, format_tag);
  put16(w, count);
  put32(w, static_cast<std::uint32_t>(rate));
  put32(w, static_cast<std::uint32_t>(rate) * align);
  put16(w, align);
  put16(w, static_cast<unsigned>(bits));
  w += "data";
  put32(w, static_cast<std::uint32_t>(data.size()));
  return w + data;
}

struct CommandRun {
  int code = -1;
  std::string out;
  std::string err;
};

// A fresh folder per test for recordings and correlation files.
class CliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    for (char& c : name) {
      if (c == '/') c = '_';
    }
    dir_ = std::filesystem::temp_directory_path() / ("tessaran_cli_" + name);
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  std::string write(const std::string& name, const std::string& bytes) const {
    std::ofstream(path(name), std::ios::binary) << bytes;
    return path(name);
  }

  std::string write_stereo(const std::string& name, const SensorPair& p, int rate = kSampleRate,
                           int bits = 16) const {
    return write(name, wave_bytes({p.a, p.b}, rate, bits));
  }

  // The command in-process, with the shipped language file.
  static CommandRun run(const std::vector<std::string>& args) {
    std::ostringstream out;
    std::ostringstream err;
    CommandRun r;
    r.code = correlate_main(args, out, err,
                            CorrelateEnv{{std::filesystem::path(TESSARAN_PROGRAM_FOLDER) / "config"}});
    r.out = out.str();
    r.err = err.str();
    return r;
  }

  std::filesystem::path dir_;
};

// The number after "key": in JSON text (first occurrence); nothing when absent or not a number.
inline std::optional<double> json_number(const std::string& json, const std::string& key) {
  const std::regex re("\"" + key + "\": (-?[0-9.eE+-]+)");
  std::smatch m;
  if (!std::regex_search(json, m, re)) return std::nullopt;
  const std::string text = m[1].str();
  double value = 0.0;
  const auto res = std::from_chars(text.data(), text.data() + text.size(), value);
  if (res.ec != std::errc{}) return std::nullopt;
  return value;
}

// An analysis fed while its recording loaded against one over the whole recording: the same
// result to the last digit of the JSON, and the same averaged cross-spectrum to the bit.
inline void expect_same_analysis(const CorrelateResult& fed, const CorrelateState& fed_state,
                                 const CorrelateResult& whole, const CorrelateState& whole_state) {
  std::ostringstream json_whole, json_fed;
  write_json(json_whole, whole);
  write_json(json_fed, fed);
  EXPECT_EQ(json_fed.str(), json_whole.str());
  EXPECT_EQ(0, std::memcmp(fed_state.signal->cross_avg.data(), whole_state.signal->cross_avg.data(),
                           sizeof(TComplex) * whole_state.signal->cross_avg.size()));
}

}  // namespace tessaran::test
