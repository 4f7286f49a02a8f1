// The averaged auto-spectra and the correlation method appended to a .cor file: what is
// written reads back exactly, files without the section (or with a damaged one) read as they
// always did, and opening a file takes the method over.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "dsp/display.h"
#include "files/correlation_file.h"
#include "tests/files/measurement_state.h"

namespace tessaran {
namespace {

namespace fs = std::filesystem;

constexpr int kSmall = 3;  // block length of the hand-made files

std::string small_file() {
  CorrelationHeader h;
  h.section_count = 1;
  h.sections[0].length = 50.0f;
  h.sections[0].vel = 1000;
  const std::vector<TComplex> cross{{1, 2}, {3, 4}, {5, 6}};
  const std::vector<float> mag{7, 8, 9};
  return format_correlation_file(h, cross, mag, mag);
}

std::string small_section() {
  const std::vector<float> a{1.5f, 2e-7f, 3e12f};
  const std::vector<float> b{4.0f, 0.0f, 6.25f};
  return format_auto_spectra_section(5, weighting_scot, 50, a, b);
}

// The section with line `line` (0 = its header) replaced, or dropped when `with` is null.
std::string edited(int line, const char* with) {
  const std::string s = small_section();
  std::vector<std::string> lines;
  for (std::size_t pos = 0; pos < s.size();) {
    const std::size_t end = s.find("\r\n", pos);
    lines.push_back(s.substr(pos, end - pos));
    pos = end + 2;
  }
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (static_cast<int>(i) == line && !with) continue;
    out += (static_cast<int>(i) == line ? std::string(with) : lines[i]) + "\r\n";
  }
  return out;
}

TEST(AutoSpectraSection, ReadsBackExactlyAndLeavesTheBlocksAlone) {
  const CorReadResult r = parse_correlation_file(small_file() + small_section(), kSmall, 0.0);
  ASSERT_TRUE(r.data) << r.detail;
  ASSERT_TRUE(r.data->auto_spectra);
  const AutoSpectraSection& s = *r.data->auto_spectra;
  EXPECT_EQ(s.blocks, 5);
  EXPECT_EQ(s.weighting, weighting_scot);
  EXPECT_EQ(s.hum_notch, 50);
  EXPECT_EQ(s.auto_a, (std::vector<float>{1.5f, 2e-7f, 3e12f}));
  EXPECT_EQ(s.auto_b, (std::vector<float>{4.0f, 0.0f, 6.25f}));
  EXPECT_EQ(r.data->cross_avg[2].im, 6.0f);
  EXPECT_EQ(r.data->mag_b[2], 9.0f);
  EXPECT_EQ(r.data->header.section_count, 1);
}

TEST(AutoSpectraSection, WithoutOrDamagedTheFileReadsAsBefore) {
  struct Case {
    const char* name;
    std::string appended;
  };
  const Case cases[] = {
      {"no section", ""},
      {"unknown weighting", edited(3, "weighting=fast")},
      {"hum of no mains", edited(4, "hum_notch=55")},
      {"blocks not a number", edited(2, "blocks=many")},
      {"keys out of order", edited(2, "hum_notch=0")},
      {"value not a number", edited(6, "abc")},
      {"negative power", edited(7, "-1")},
      {"a value short", edited(10, nullptr)},
      {"header misspelt", edited(0, "[autospectra]")},
  };
  for (const Case& c : cases) {
    const CorReadResult r = parse_correlation_file(small_file() + c.appended, kSmall, 0.0);
    ASSERT_TRUE(r.data) << c.name << ": " << r.detail;
    EXPECT_FALSE(r.data->auto_spectra) << c.name;
    EXPECT_EQ(r.data->cross_avg[1].re, 3.0f) << c.name;
  }
}

using tessaran::testing::Measurement;

class OpenWithMethod : public ::testing::Test {
 protected:
  OpenWithMethod()
      : dir(fs::temp_directory_path() / ("tessaran_auto_" + std::to_string(::getpid()))) {
    fs::create_directories(dir);
  }
  ~OpenWithMethod() override {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  fs::path save(Measurement& m, const std::string& name) {
    SaveRequest r;
    r.chosen = dir / name;
    r.docs_dir = dir;
    EXPECT_TRUE(save_correlation(r, m.targets(), m.files).ok);
    return dir / name;
  }
  OpenResult open(Measurement& m, const fs::path& file) {
    OpenRequest r;
    r.chosen = file;
    r.docs_dir = dir;
    return open_correlation(r, m.targets(), m.files, display);
  }

  fs::path dir;
  NullDisplay display;
};

TEST_F(OpenWithMethod, TakesAutoSpectraAndMethodOrFallsBackToPlain) {
  Measurement measured;
  for (int k = 0; k < kBlockLen; ++k) {
    measured.signal.cross_avg[k] = TComplex{static_cast<float>(k % 7), 1.0f};
    measured.signal.auto_a[k] = 10.0f + static_cast<float>(k % 5);
    measured.signal.auto_b[k] = 20.0f;
  }
  measured.signal.auto_blocks = 6;
  measured.corr.weighting = weighting_ml;
  measured.corr.hum_notch = 60;
  const fs::path with = save(measured, "with.cor");
  measured.signal.auto_blocks = 0;  // nothing averaged: no section
  const fs::path without = save(measured, "without.cor");

  Measurement opened;
  opened.corr.weighting = weighting_phat;
  ASSERT_TRUE(open(opened, with).read.data);
  EXPECT_EQ(opened.corr.weighting, weighting_ml);
  EXPECT_EQ(opened.corr.hum_notch, 60);
  EXPECT_EQ(opened.signal.auto_blocks, 6);
  EXPECT_EQ(opened.signal.auto_a, measured.signal.auto_a);
  EXPECT_EQ(opened.signal.auto_b, measured.signal.auto_b);

  ASSERT_TRUE(open(opened, without).read.data);
  EXPECT_EQ(opened.corr.weighting, weighting_plain) << "a file without the section is plain";
  EXPECT_EQ(opened.corr.hum_notch, 0);
  EXPECT_EQ(opened.signal.auto_blocks, 0) << "and has no coherence";

  // The second multi slot is compared under the method of the first, as under its band.
  Measurement second;
  second.corr.multi_slot = 2;
  second.corr.weighting = weighting_scot;
  ASSERT_TRUE(open(second, with).read.data);
  EXPECT_EQ(second.corr.weighting, weighting_scot);
  EXPECT_EQ(second.signal.auto_blocks, 6);
}

}  // namespace
}  // namespace tessaran
