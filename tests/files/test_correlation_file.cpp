/*
 * Checks the text format of a saved correlation and the set of files that goes with it. The early
 * tests cover the building blocks: number texts, durations, a byte-exact layout compared with a
 * golden file, and how damaged text is refused or replaced by defaults. They share one header and
 * blocks of length 2. The later tests work in a temporary folder: one measurement is filled with a
 * synthetic leak and saved, and a second one is opened from the files and compared with it. The
 * viewer's position file must be written before a save, because saving takes the position from
 * there and opening puts it back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <numbers>
#include <ostream>
#include <string>
#include <unistd.h>
#include <vector>

#include "dsp/correlation.h"
#include "files/correlation_file.h"
#include "tests/files/measurement_state.h"

namespace tessaran {
namespace {

namespace fs = std::filesystem;

// Three tests read this file: the byte comparison, the read-back, and the damaged copy in FileSet.
// It has to match three_section_header() and the blocks of length 2 below, so a change to either
// side needs the other changed too.
const fs::path kGolden = fs::path(TESSARAN_SOURCE_DIR) / "tests" / "files" / "golden" / "three_sections.cor";

// Binary mode keeps each CR LF as two bytes, which the byte comparisons need. A file that cannot
// be opened gives an empty string instead of an error, so callers that depend on the file check
// for that.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Truncates an existing file and writes the bytes unchanged. The parent folder must exist, since a
// failed open or write is not reported here.
void spit(const fs::path& p, std::string_view bytes) {
  std::ofstream out(p, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// ---------------------------------------------------------------------------------------------
// Numbers as Delphi writes and this program reads them

struct FloatCase {
  double value;
  const char* text;
};

// GoogleTest finds this by argument-dependent lookup and prints the expected text for a failing
// case instead of the raw bytes of the struct.
void PrintTo(const FloatCase& c, std::ostream* os) { *os << c.text; }

class FloatToStr : public ::testing::TestWithParam<FloatCase> {};

TEST_P(FloatToStr, WritesDelphiGeneralFormat) {
  EXPECT_EQ(float_to_str(GetParam().value), GetParam().text);
}

// The cases fix the rules: at most 15 significant digits, a decimal comma, no trailing zeros, and
// an exponent without plus sign or padding. Plain notation runs from 0,0001 up to 15 integer
// digits, so 0.00001 becomes 1E-5 and 1234567890123456 becomes 1,23456789012346E15. For the ties,
// 2048.000244140625 has 16 digits; rounding to even would end in 062, while the expected text ends
// in 063.
INSTANTIATE_TEST_SUITE_P(
    Cases, FloatToStr,
    ::testing::Values(
        FloatCase{0.0, "0"}, FloatCase{1.0, "1"}, FloatCase{-2.5, "-2,5"},
        FloatCase{0.1, "0,1"},
        FloatCase{static_cast<float>(0.1), "0,100000001490116"},  // the stored float, 15 digits
        FloatCase{0.0001, "0,0001"}, FloatCase{0.00001, "1E-5"}, FloatCase{1.5e-5, "1,5E-5"},
        FloatCase{-1.5e-5, "-1,5E-5"},
        FloatCase{0.0000442615029219009, "4,42615029219009E-5"},
        FloatCase{0.000442615029219009, "0,000442615029219009"},
        FloatCase{123456789012345.0, "123456789012345"},
        FloatCase{1234567890123456.0, "1,23456789012346E15"},
        FloatCase{999999999999999.9, "1E15"},  // rounding carries into a new digit
        FloatCase{1.23456789012346e20, "1,23456789012346E20"}, FloatCase{1e100, "1E100"},
        FloatCase{45123.5432175926, "45123,5432175926"},
        // Exact expansions ending in a 5 at the 16th digit round up, not to even.
        FloatCase{2048.000244140625, "2048,00024414063"},
        FloatCase{2.384185791015625e-7, "2,38418579101563E-7"},
        FloatCase{NAN, "NAN"}, FloatCase{INFINITY, "INF"}, FloatCase{-INFINITY, "-INF"}));

TEST(CorNumber, ReadsCommaOrPointAndNothingElse) {
  struct Case {
    const char* text;
    std::optional<double> value;
  };
  // Blanks around the number and a trailing CR are accepted; the CR is what remains when a CR LF
  // file is split at LF. The whole text must be one decimal number, so a second comma, an exponent
  // without digits, an inner blank and hexadecimal all give no value. 1E400 is refused because it
  // exceeds the range of a double.
  const Case cases[] = {
      {"1,5", 1.5},        {"1.5", 1.5},      {" -2,5E-3 ", -0.0025}, {"+3", 3.0},
      {"1E5", 1e5},        {"7\r", 7.0},      {",5", 0.5},            {"abc", std::nullopt},
      {"", std::nullopt},  {"1,2,3", std::nullopt}, {"1e", std::nullopt},
      {",", std::nullopt}, {"1E400", std::nullopt},  {"NAN", std::nullopt},
      {"1 2", std::nullopt}, {"0x10", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(cor_number(c.text), c.value) << "'" << c.text << "'";
}

TEST(DurationText, HoursMinutesSeconds) {
  EXPECT_EQ(duration_hms(0.0), "00:00:00");
  // Durations are in days, like the difference of two start and stop times: 1/48 of a day is 30
  // minutes.
  EXPECT_EQ(duration_hms(1.0 / 48.0), "00:30:00");
  // Hours do not wrap at 24: 25 hours and 61 seconds give 25:01:01, not a day and one hour.
  EXPECT_EQ(duration_hms((3600.0 * 25 + 61) / 86400.0), "25:01:01");
  EXPECT_EQ(duration_hms(1e300), duration_hms(1e6)) << "absurd dates from a file stay defined";
}

// ---------------------------------------------------------------------------------------------
// The file's layout

CorrelationHeader three_section_header() {
  // The damage cases search for texts made from these values, such as "length=120,50" and
  // "date=45123,5432175926", so changing a value here can leave a case with nothing to replace.
  // The two times lie 1/48 of a day apart, which is 30 minutes.
  CorrelationHeader h;
  h.start_time = 45123.5432175926;
  h.stop_time = 45123.5640509259;
  h.filter_li = 93;
  h.filter_re = 750;
  h.gps = GpsPosition{"51.3397", "12.3731", "51\u00b0 20' 23\" N", "12\u00b0 22' 23\" E", 2};
  h.section_count = 3;
  h.sections[0] = Tsection{120.5f, "150", "Steel", 1150, false, 0, 0};
  // The section with a velocity set by hand: man is true, and material and diameter hold a single
  // blank instead of a name.
  h.sections[1] = Tsection{33.333f, " ", " ", 777, true, 0, 0};
  // 100.125 is exact in a float and lies halfway between two texts with two decimals. The file
  // stores the upper one, so reading back gives 100.13 and not the original length.
  h.sections[2] = Tsection{100.125f, "110", "Gu\u00df", 450, false, 0, 0};
  return h;
}

// 1e-5f needs the exponent form. 2048.000244140625 is the next float above 2048 and a tie at the
// 16th digit, so it shows that a text rounded to 15 digits still reads back as the same float.
const std::vector<TComplex> kCross{{1.5f, -0.25f}, {1e-5f, 2048.000244140625f}};
// 12345678 is below 2^24 and therefore exact in a float. Its plain digits serve as the marker that
// the bad-value tests search for.
const std::vector<float> kMagA{0.1f, 12345678.0f};
const std::vector<float> kMagB{3.0f, 0.0f};

TEST(CorrelationFileFormat, MatchesTheGoldenFileByteForByte) {
  const std::string golden = slurp(kGolden);
  // Separates an unreadable golden file from a real difference in the layout.
  ASSERT_FALSE(golden.empty());
  EXPECT_EQ(format_correlation_file(three_section_header(), kCross, kMagA, kMagB), golden);
}

TEST(CorrelationFileFormat, WithoutAPositionTheGpsTextsStayEmpty) {
  CorrelationHeader h = three_section_header();
  // Only the type is changed and the coordinates stay filled in, so the empty texts below follow
  // from home_type 1 and not from empty fields. In the same way a count of 0 suppresses the
  // sections that h still holds. Empty blocks are written as a bare count line of 0.
  h.gps.home_type = 1;
  h.section_count = 0;
  const std::string text = format_correlation_file(h, {}, {}, {});
  EXPECT_NE(text.find("home_location_lat=\r\nhome_location_lon=\r\nhome_location_lat_d=\r\n"
                      "home_location_lon_d=\r\nhome_type=1\r\n[pipe]\r\nsections=0\r\n[data]\r\n"
                      "0\r\n[spec_ab]\r\n0\r\n"),
            std::string::npos);
}

TEST(CorrelationFileFormat, TextsCannotBreakIntoNewLines) {
  CorrelationHeader h = three_section_header();
  // Written unchanged, this text would start a second [pipe] block with its own section count. CR
  // and LF each become one blank, hence the double blanks in the text expected below.
  h.sections[0].material = "Steel\r\n[pipe]\r\nsections=9";
  // The second argument is the block length the file must have, here the two entries of kCross.
  // The third is the time used when the file has no start date.
  const auto read = parse_correlation_file(format_correlation_file(h, kCross, kMagA, kMagB), 2, 0.0);
  ASSERT_TRUE(read.data);
  EXPECT_EQ(read.data->header.section_count, 3);
  EXPECT_EQ(read.data->header.sections[0].material, "Steel  [pipe]  sections=9");
}

TEST(CorrelationFileFormat, GoldenFileReadsBack) {
  const auto read = parse_correlation_file(
      slurp(kGolden), 2, 0.0);
  ASSERT_TRUE(read.data) << read.detail;
  const CorrelationHeader& h = read.data->header;
  EXPECT_EQ(h.gps.home_location_lat_d, "51\u00b0 20' 23\" N");
  EXPECT_EQ(h.sections[2].material, "Gu\u00df");
  // The header keeps lengths to two decimals, unlike the blocks, whose values are compared exactly
  // below.
  EXPECT_FLOAT_EQ(h.sections[2].length, 100.13f);
  // Header texts must not be trimmed on reading: the blank would turn into an empty text and no
  // longer match what was saved.
  EXPECT_EQ(h.sections[1].material, " ") << "hand velocity keeps its blank";
  EXPECT_EQ(h.sections[1].diameter, " ");
  EXPECT_TRUE(h.sections[1].man);
  EXPECT_EQ(read.data->cross_avg[1].im, 2048.000244140625f);
  EXPECT_EQ(read.data->mag_a[0], 0.1f);
  EXPECT_EQ(read.data->mag_b[0], 3.0f);
}

// ---------------------------------------------------------------------------------------------
// Damaged files

// A valid file of block length 2 to be damaged line by line.
std::string small_file() {
  return format_correlation_file(three_section_header(), kCross, kMagA, kMagB);
}

// Changes the first occurrence only and returns the text unchanged when nothing matches. A damage
// case therefore has to search for text that small_file() really contains; otherwise it parses an
// undamaged file.
std::string replace(std::string s, std::string_view what, std::string_view with) {
  const auto at = s.find(what);
  if (at != std::string::npos) s.replace(at, what.size(), with);
  return s;
}

struct DamageCase {
  // Also becomes part of the test's name, so it must be unique and may hold only letters, digits
  // and underscores.
  const char* name;
  // Takes the bytes of a valid file and returns the bytes to parse.
  std::function<std::string(std::string)> damage;
  CorReadError error;
  // Looks at the values that were read; it runs only when parsing gave data. nullptr means that
  // the error code says enough.
  std::function<void(const CorrelationFileData&)> check;
};

void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

class DamagedFile : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamagedFile, GivesAClearErrorOrADefinedResult) {
  const auto& c = GetParam();
  // 44000.25 stands for the current time and differs from the header's start time, so a start time
  // taken from this argument can be recognised.
  const auto read = parse_correlation_file(c.damage(small_file()), 2, 44000.25);
  EXPECT_EQ(read.error, c.error) << read.detail;
  // An error and data exclude each other: a refused file hands out no partly read data.
  EXPECT_EQ(read.data.has_value(), c.error == CorReadError::none);
  if (read.data && c.check) c.check(*read.data);
}

// Damage in the blocks refuses the file, while damage in the header falls back to defaults. The
// empty file reports the missing [data] block because that one is looked for first. In the last
// case 1E39 fits a double but not a float, whose largest value is about 3.4E38, so the range of
// the stored type decides.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedFile,
    ::testing::Values(
        DamageCase{"no_data", [](std::string s) { return replace(s, "[data]", "[dat]"); },
                   CorReadError::no_data_block, nullptr},
        DamageCase{"no_spec", [](std::string s) { return replace(s, "[spec_ab]", "[spectra]"); },
                   CorReadError::no_spec_block, nullptr},
        DamageCase{"empty", [](std::string) { return std::string(); },
                   CorReadError::no_data_block, nullptr},
        DamageCase{"short_data",
                   [](std::string s) { return replace(s, "2048,00024414063\r\n", ""); },
                   CorReadError::short_block, nullptr},
        DamageCase{"short_spec", [](std::string s) { return s.substr(0, s.size() - 3); },
                   CorReadError::short_block, nullptr},
        DamageCase{"bad_value", [](std::string s) { return replace(s, "-0,25", "-0,2x5"); },
                   CorReadError::bad_value, nullptr},
        DamageCase{"point_decimals",
                   [](std::string s) { return replace(replace(s, "-0,25", "-0.25"), "length=120,50", "length=120.50"); },
                   CorReadError::none,
                   [](const CorrelationFileData& d) {
                     // A decimal point is read like a comma, both in the value blocks and in the
                     // header.
                     EXPECT_EQ(d.cross_avg[0].im, -0.25f);
                     EXPECT_FLOAT_EQ(d.header.sections[0].length, 120.5f);
                   }},
        DamageCase{"lower_case_headers",
                   [](std::string s) { return replace(replace(s, "[data]", "[DATA]"), "[spec_ab]", "[Spec_AB]"); },
                   CorReadError::none, nullptr},
        DamageCase{"too_many_sections",
                   [](std::string s) { return replace(s, "sections=3", "sections=12"); },
                   CorReadError::none,
                   [](const CorrelationFileData& d) {
                     // A count of 12 is cut to 10, so index 9 is the last section. The file has
                     // keys for three sections only, and those after them get defaults: blank
                     // texts and a velocity of 0.
                     EXPECT_EQ(d.header.section_count, 10);
                     EXPECT_EQ(d.header.sections[9].material, " ") << "missing keys: defaults";
                     EXPECT_EQ(d.header.sections[9].vel, 0);
                   }},
        DamageCase{"negative_sections",
                   [](std::string s) { return replace(s, "sections=3", "sections=-3"); },
                   CorReadError::none,
                   [](const CorrelationFileData& d) { EXPECT_EQ(d.header.section_count, 0); }},
        DamageCase{"header_values",
                   [](std::string s) {
                     // Four independent faults in one header: two values that are not numbers and
                     // two lines removed. The file still opens, each field getting its own
                     // default: length 0, material a blank, start time the one passed in, lower
                     // filter limit 1.
                     s = replace(s, "length=120,50", "length=abc");
                     s = replace(s, "material=Steel\r\n", "");
                     s = replace(s, "date=45123,5432175926\r\n", "");
                     return replace(s, "filter_left=93", "filter_left=x");
                   },
                   CorReadError::none,
                   [](const CorrelationFileData& d) {
                     EXPECT_EQ(d.header.sections[0].length, 0.0f);
                     EXPECT_EQ(d.header.sections[0].material, " ");
                     EXPECT_EQ(d.header.start_time, 44000.25) << "a missing date is now";
                     EXPECT_EQ(d.header.filter_li, 1);
                   }},
        DamageCase{"huge_value", [](std::string s) { return replace(s, "12345678", "1E39"); },
                   CorReadError::bad_value, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DamagedFileLine, NamesTheLineOfABadValue) {
  const auto read = parse_correlation_file(replace(small_file(), "12345678", "12;5"), 2, 0.0);
  EXPECT_EQ(read.error, CorReadError::bad_value);
  // Counts the line ends before the marker, which must occur in the text because the result of
  // find is used unchecked. Adding 1 gives the line number counted from 1.
  const auto lines_before = [](const std::string& s, std::string_view marker) {
    return static_cast<int>(std::count(s.begin(), s.begin() + static_cast<long>(s.find(marker)), '\n'));
  };
  EXPECT_EQ(read.line, lines_before(small_file(), "12345678") + 1);
}

// ---------------------------------------------------------------------------------------------
// Saving and opening the file set

class TempDir : public ::testing::Test {
 protected:
  TempDir() {
    // The counter separates the tests of one process, and the process id separates test processes
    // running at the same time.
    static int counter = 0;
    dir = fs::temp_directory_path() /
          ("tessaran_cor_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    fs::create_directories(dir);
  }
  ~TempDir() override {
    // The overload with an error code does not throw on a failed removal; an exception leaving a
    // destructor would end the whole test program.
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  fs::path dir;
};

using ReplacingWrite = TempDir;

TEST_F(ReplacingWrite, ReplacesTheFileAndLeavesNoTemporary) {
  const fs::path target = dir / "a.cor";
  spit(target, "old");
  EXPECT_TRUE(write_file_replacing(target, "new"));
  EXPECT_EQ(slurp(target), "new");
  // Counts the entries of the folder: exactly one means the target alone, with no temporary file
  // beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST_F(ReplacingWrite, AFailedWriteKeepsTheTarget) {
  const fs::path target = dir / "busy";
  fs::create_directories(target / "inside");  // a folder cannot be replaced by a file
  EXPECT_FALSE(write_file_replacing(target, "new"));
  EXPECT_TRUE(fs::exists(target / "inside"));
  // The one entry is the folder "busy" itself, so the temporary file is removed after a failed
  // replacement too.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
  // A missing parent folder is not created; the write fails.
  EXPECT_FALSE(write_file_replacing(dir / "missing" / "a.cor", "x"));
}

TEST(CompanionNames, FollowTheCorrelationFile) {
  const auto n = correlation_file_names("/d/site 1.cor");
  EXPECT_EQ(n.wav, "/d/site 1.wav");
  EXPECT_EQ(n.wav_alz, "/d/site 1_alz.wav");
  EXPECT_EQ(n.txt, "/d/site 1.txt");
  EXPECT_EQ(n.bmp, "/d/site 1.bmp");
  // The extension is recognised in either case and the name is kept as typed. Another extension is
  // not replaced but extended, so x.txt gives x.txt.cor with the comment in x.txt.txt.
  EXPECT_EQ(cor_path_for_save("/d/x.COR"), "/d/x.COR");
  EXPECT_EQ(cor_path_for_save("/d/x.txt"), "/d/x.txt.cor") << "the comment must not overwrite it";
  EXPECT_EQ(cor_path_for_save("/d/x"), "/d/x.cor");
}

TEST(CommentCompanion, LinesInTheSystemCodePage) {
  const std::vector<std::string> lines{"Stra\u00dfe 5", "", "Rohr undicht"};
  const std::string bytes = comment_file_bytes(lines);
  // The literal is split because a hexadecimal escape takes every hex digit that follows: "\xdfe"
  // would be read as one escape. The ß is a single byte here, and every line, the last one
  // included, ends in CR LF.
  EXPECT_EQ(bytes, "Stra\xdf" "e 5\r\n\r\nRohr undicht\r\n");
  EXPECT_EQ(comment_lines_from_bytes(bytes), lines);
  // Reading is more lenient than writing: a bare LF separates lines too, and the last line needs
  // no line end.
  EXPECT_EQ(comment_lines_from_bytes("a\nb"), (std::vector<std::string>{"a", "b"}));
}

using tessaran::testing::Measurement;

// A cross-spectrum of noise that reaches B 300 samples after A, with spectra of both sensors.
void fill_leak(Measurement& m) {
  // The fixed seed gives the same spectrum on each run. The arithmetic is unsigned, so it wraps
  // around at 2^32 by definition.
  std::uint32_t seed = 12345;
  const auto noise = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    // The upper 24 bits fit a float exactly, which gives steps of 2^-24 in the range from -0.5 up
    // to but not including 0.5.
    return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24) - 0.5f;
  };
  const int n = m.signal.block_len;
  for (int k = 0; k < n; ++k) {
    // A delay of 300 samples in a block of n turns bin k by 2*pi*k*300/n. The minus sign before
    // the sine below makes it a lag of B behind A. The block vectors must already have n elements.
    const double phase = 2.0 * std::numbers::pi * k * 300.0 / n;
    // Amplitudes run from 500 to 1500, and the noise added to each part stays within 25, so the
    // delay remains clearly visible.
    const float amp = 1000.0f * (1.0f + noise());
    m.signal.cross_avg[static_cast<std::size_t>(k)] =
        TComplex{amp * static_cast<float>(std::cos(phase)) + 50.0f * noise(),
                 -amp * static_cast<float>(std::sin(phase)) + 50.0f * noise()};
    m.signal.mag_a[static_cast<std::size_t>(k)] = 40.0f * (1.5f + noise());
    // Values between 1e-6 and 2e-6 lie below 0.0001, so the saved file also contains numbers in
    // exponent form.
    m.signal.mag_b[static_cast<std::size_t>(k)] = 1e-6f * (1.5f + noise());
  }
  m.corr.filter_li = 93;
  m.corr.filter_re = 750;
  m.start_time = 45123.5432175926;
  m.stop_time = m.start_time + 1.0 / 48.0;
  m.signal.data_valid = true;
  m.pipe.section_count = 2;
  m.pipe.pipe_sections[0] = Tsection{120.25f, "150", "Steel", 1150, false, 0, 0};
  m.pipe.pipe_sections[1] = Tsection{80.5f, " ", " ", 777, true, 0, 0};
}

class FileSet : public TempDir {
 protected:
  // Runs before each test, so a save finds a complete measurement and a viewer position without
  // further setup. Tests that need another position overwrite it with save_map_ini before saving.
  FileSet() {
    fill_leak(saved);
    save_map_ini(docs(), GpsPosition{"51.3", "12.4", "51\u00b0 18'", "12\u00b0 24'", 2}, "");
  }
  fs::path docs() const { return dir / "docs"; }

  SaveRequest save_request(const std::string& name) const {
    SaveRequest r;
    r.chosen = dir / name;
    r.comment_lines = {"Leak near the valve", "Stra\u00dfe 7"};
    // These bytes end up unchanged in the .bmp file, so the tests do not need a real bitmap.
    r.sketch_bmp = "BM fake bitmap";
    r.docs_dir = docs();
    // The name alone is set; tests that store a recording create the file themselves.
    r.sound_file = dir / "temp.wav";
    return r;
  }
  OpenRequest open_request(const fs::path& path, int m_unit = 0) {
    OpenRequest r;
    r.chosen = path;
    r.docs_dir = docs();
    r.m_unit = m_unit;
    r.len_unit = m_unit == 1 ? "ft" : "m";
    // The callback counts calls in this fixture, so the request must not outlive it. Successful
    // opens are expected to reset once and refused files not at all.
    r.reset_all = [this] { ++resets; };
    return r;
  }

  Measurement saved;
  NullDisplay display;
  int resets = 0;
};

TEST_F(FileSet, SaveAndOpenRestoreTheMeasurement) {
  // Run before saving so that the peak and the normalised curve exist for comparison with those
  // computed on opening.
  correlation_core(saved.signal, saved.corr, saved.stats, display);
  const int peak = saved.corr.peak_index;
  // A peak at the centre could not be told from a correlation that found no delay.
  ASSERT_NE(peak, saved.signal.centre_index);

  const SaveResult s = save_correlation(save_request("site.cor"), saved.targets(), saved.files);
  ASSERT_TRUE(s.ok);
  EXPECT_TRUE(s.failed.empty());
  EXPECT_EQ(saved.gps.home_location_lat, "51.3") << "saving reads the viewer's position";

  Measurement opened;
  // With the viewer's file gone, the position found there later can only have been written by the
  // opening.
  fs::remove(kartiva_ini(docs()));
  const OpenResult o = open_correlation(open_request(dir / "site.cor"), opened.targets(), opened.files, display);
  ASSERT_EQ(o.read.error, CorReadError::none) << o.read.detail;
  EXPECT_EQ(resets, 1);

  EXPECT_EQ(opened.corr.filter_li, 93);
  EXPECT_EQ(opened.corr.filter_re, 750);
  // With 15 digits a date near 45123 keeps 10 decimals, so it comes back close but not identical.
  // 1e-9 days is below a tenth of a millisecond.
  EXPECT_NEAR(opened.start_time, saved.start_time, 1e-9);
  EXPECT_NEAR(opened.stop_time, saved.stop_time, 1e-9);
  EXPECT_EQ(o.L_duration, "00:30:00 [hh:mm:ss]");
  EXPECT_EQ(opened.gps.home_location_lat_d, "51\u00b0 18'");
  EXPECT_EQ(opened.gps.home_type, 2);
  EXPECT_EQ(load_map_ini(docs()).home_location_lon, "12.4") << "the position goes back to the viewer";

  ASSERT_EQ(opened.pipe.section_count, 2);
  EXPECT_FLOAT_EQ(opened.pipe.pipe_sections[0].length, 120.25f);
  EXPECT_EQ(opened.pipe.pipe_sections[0].material, "Steel");
  EXPECT_EQ(opened.pipe.pipe_sections[0].diameter, "150");
  EXPECT_EQ(opened.pipe.pipe_sections[1].vel, 777);
  EXPECT_TRUE(opened.pipe.pipe_sections[1].man);
  EXPECT_EQ(opened.pipe.pipe_sections[1].material, " ");
  EXPECT_FLOAT_EQ(opened.pipe.total_length, 200.75f);
  // 120.25 + 80.5 = 200.75, shown with one decimal. Metric text uses a comma; the test with feet
  // expects a point.
  EXPECT_EQ(o.total_length_text, "200,8m");
  EXPECT_TRUE(opened.pipe.pipe_valid);
  EXPECT_TRUE(opened.pipe.table_from_file);
  EXPECT_GT(opened.pipe.pipe_span, 0) << "the pipe is laid out";

  // 15 significant digits hold every float exactly.
  for (int k = 0; k < saved.signal.block_len; ++k) {
    const auto i = static_cast<std::size_t>(k);
    ASSERT_EQ(opened.signal.cross_avg[i].re, saved.signal.cross_avg[i].re) << k;
    ASSERT_EQ(opened.signal.cross_avg[i].im, saved.signal.cross_avg[i].im) << k;
    ASSERT_EQ(opened.signal.mag_a[i], saved.signal.mag_a[i]) << k;
    ASSERT_EQ(opened.signal.mag_b[i], saved.signal.mag_b[i]) << k;
  }
  EXPECT_TRUE(opened.signal.data_valid);
  EXPECT_EQ(opened.corr.peak_index, peak) << "the correlation is recomputed";
  // Exact equality is justified because the block values read back are identical floats and pass
  // through the same calculation again.
  EXPECT_EQ(opened.signal.corr_norm, saved.signal.corr_norm);

  EXPECT_TRUE(opened.files.file_opened);
  EXPECT_EQ(opened.files.opened_name, "site.cor");
  // The request is built for its comment lines only. The comparison also shows that the ß survives
  // the way through the code page and back.
  EXPECT_EQ(o.comment_lines, save_request("").comment_lines);
  ASSERT_TRUE(o.sketch_file);
  EXPECT_EQ(slurp(*o.sketch_file), "BM fake bitmap");
  EXPECT_FALSE(o.play_enabled);
}

TEST_F(FileSet, RecordingIsCopiedOnlyWhenAsked) {
  spit(dir / "temp.wav", "RIFF recording");
  // temp.wav exists, but the request leaves store_recording at its default, so no sound file may
  // appear.
  SaveRequest r = save_request("a.cor");
  ASSERT_TRUE(save_correlation(r, saved.targets(), saved.files).ok);
  EXPECT_FALSE(fs::exists(dir / "a.wav"));
  EXPECT_FALSE(fs::exists(dir / "a_alz.wav"));
  EXPECT_TRUE(fs::exists(dir / "a.txt"));
  EXPECT_TRUE(fs::exists(dir / "a.bmp"));

  r = save_request("b.cor");
  r.store_recording = true;
  ASSERT_TRUE(save_correlation(r, saved.targets(), saved.files).ok);
  EXPECT_EQ(slurp(dir / "b.wav"), "RIFF recording");
  EXPECT_EQ(slurp(dir / "b_alz.wav"), "RIFF recording");
  EXPECT_EQ(saved.files.comment_file, dir / "b.txt");

  Measurement opened;
  const OpenResult o = open_correlation(open_request(dir / "b.cor"), opened.targets(), opened.files, display);
  EXPECT_TRUE(o.play_enabled);
  EXPECT_EQ(o.sound_file, dir / "b.wav");

  // Saving the opened set under its own name copies the recording onto itself intact.
  r = save_request("b.cor");
  r.store_recording = true;
  // Source and target are now the same file; truncating the target before reading the source would
  // lose the recording.
  r.sound_file = o.sound_file;
  ASSERT_TRUE(save_correlation(r, opened.targets(), opened.files).ok);
  EXPECT_EQ(slurp(dir / "b.wav"), "RIFF recording");
}

// Saving over an existing set of another job: the names really written, the whole new set or
// nothing, and no companion of the old job left beside the new correlation.
TEST_F(FileSet, SavingOverAnotherSetWritesTheWholeSetOrNothing) {
  struct Case {
    const char* name;
    const char* typed;         // as typed into the dialog
    const char* base;          // the set it writes
    bool store_recording;
    bool sketch;
    const char* blocked;       // a companion that cannot be written ("" none)
    bool own_recording;        // the recording is the set's own (an opened set saved again)
  };
  // The dotted names do not end in .cor, so the extension is appended. Treating " 5" as an
  // extension would write "Hauptstr.cor" instead of "Hauptstr. 5.cor".
  const Case cases[] = {
      {"dotted street name", "Hauptstr. 5", "Hauptstr. 5", true, true, "", false},
      {"dotted date", "Messung 12.05.2026", "Messung 12.05.2026", true, true, "", false},
      {"no recording: the old one goes", "site.cor", "site", false, true, "", false},
      {"no sketch: the old one goes", "site.cor", "site", true, false, "", false},
      {"the set's own recording stays", "site.cor", "site", false, true, "", true},
      {"sketch cannot be written", "site.cor", "site", true, true, ".bmp", false},
      {"correlation cannot be written", "site.cor", "site", true, true, ".cor", false},
  };
  // Lies outside the set's folder and so survives the clearing at the start of each case.
  spit(dir / "temp.wav", "RIFF new recording");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path set_dir = dir / "set";
    fs::remove_all(set_dir);
    fs::create_directories(set_dir);
    const std::string base = c.base;
    const std::vector<std::string> suffixes = {".cor", ".wav", "_alz.wav", ".txt", ".bmp"};
    for (const std::string& suffix : suffixes) {
      if (suffix == c.blocked) {
        // A file cannot replace a folder, which makes this one member fail whatever rights the
        // user running the test has.
        fs::create_directories(set_dir / (base + suffix));  // a folder of that name
      } else {
        spit(set_dir / (base + suffix), "old job " + suffix);
      }
    }
    std::vector<fs::path> expected_existing;
    for (const std::string& suffix : suffixes)
      if (suffix != c.blocked) expected_existing.push_back(set_dir / (base + suffix));
    std::vector<fs::path> existing = existing_set_files(set_dir / c.typed);
    // Both lists are sorted because only the files reported matter, not their order. A folder in
    // the way is not expected among them.
    std::sort(existing.begin(), existing.end());
    std::sort(expected_existing.begin(), expected_existing.end());
    EXPECT_EQ(existing, expected_existing) << "the files the save really replaces";

    SaveRequest r = save_request("");
    r.chosen = set_dir / c.typed;
    r.store_recording = c.store_recording && !c.own_recording;
    // An empty sketch means that there is none, and the .bmp of the old job has to go.
    if (!c.sketch) r.sketch_bmp.clear();
    // The sound file is now the set's own .wav. Without store_recording both sound files would
    // otherwise be removed as leftovers of another job; here they must keep their old bytes.
    if (c.own_recording) r.sound_file = set_dir / (base + ".wav");
    const SaveResult result = save_correlation(r, saved.targets(), saved.files);
    // The names are filled in for failed saves as well, so this is checked before the outcome is
    // known.
    EXPECT_EQ(result.names.cor, set_dir / (base + ".cor"));

    if (*c.blocked) {
      EXPECT_FALSE(result.ok);
      ASSERT_FALSE(result.failed.empty());
      EXPECT_EQ(result.failed.front(), set_dir / (base + c.blocked));
      // One blocked member keeps the whole save from taking effect: all the others still hold the
      // old job's bytes, even those that could have been written.
      for (const std::string& suffix : suffixes) {
        if (suffix != c.blocked) {
          EXPECT_EQ(slurp(set_dir / (base + suffix)), "old job " + suffix) << suffix;
        }
      }
    } else {
      ASSERT_TRUE(result.ok);
      EXPECT_TRUE(result.failed.empty());
      EXPECT_NE(slurp(set_dir / (base + ".cor")).find("[data]"), std::string::npos);
      EXPECT_EQ(slurp(set_dir / (base + ".txt")), comment_file_bytes(r.comment_lines));
      for (const char* wav : {".wav", "_alz.wav"}) {
        const fs::path p = set_dir / (base + wav);
        if (c.own_recording) {
          EXPECT_EQ(slurp(p), std::string("old job ") + wav) << wav;
        } else if (c.store_recording) {
          EXPECT_EQ(slurp(p), "RIFF new recording") << wav;
        } else {
          EXPECT_FALSE(fs::exists(p)) << wav;
        }
      }
      if (c.sketch) {
        EXPECT_EQ(slurp(set_dir / (base + ".bmp")), "BM fake bitmap");
      } else {
        EXPECT_FALSE(fs::exists(set_dir / (base + ".bmp")));
      }
    }
    std::size_t entries = 0;
    for (const auto& e : fs::directory_iterator(set_dir)) {
      EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
      ++entries;
    }
    // Without a sketch or recording fewer than five entries remain, so the count is an upper
    // limit. It also catches leftovers whose names do not contain ".tmp".
    EXPECT_LE(entries, suffixes.size()) << "no temporary file is left behind";
  }
}

// Opening a set without a position after one with: the viewer no longer offers the earlier
// job's position, so the next save does not store it.
TEST_F(FileSet, OpeningASetWithoutPositionClearsThePreviousOne) {
  // A default position clears the one written by the fixture, so none.cor is stored without a
  // position; with.cor then gets one.
  save_map_ini(docs(), GpsPosition{}, "");
  ASSERT_TRUE(save_correlation(save_request("none.cor"), saved.targets(), saved.files).ok);
  save_map_ini(docs(), GpsPosition{"51.3", "12.4", "N", "E", 2}, "");
  ASSERT_TRUE(save_correlation(save_request("with.cor"), saved.targets(), saved.files).ok);

  Measurement opened;
  open_correlation(open_request(dir / "with.cor"), opened.targets(), opened.files, display);
  EXPECT_EQ(opened.gps.home_type, 2);
  open_correlation(open_request(dir / "none.cor"), opened.targets(), opened.files, display);
  EXPECT_EQ(opened.gps.home_type, 1);
  // The position must be cleared in the viewer's file and not only in memory, because the save
  // below reads it from that file.
  EXPECT_EQ(load_map_ini(docs()).home_type, 1);
  ASSERT_TRUE(save_correlation(save_request("again.cor"), opened.targets(), opened.files).ok);
  EXPECT_NE(slurp(dir / "again.cor").find("home_type=1\r\n"), std::string::npos);
}

TEST_F(FileSet, DamagedFileLeavesTheMeasurementUntouched) {
  // The header and the cross-spectrum are intact and only the later block is missing, so values
  // taken over while still reading would show up below.
  spit(dir / "bad.cor", replace(slurp(kGolden), "[spec_ab]", "[spectra]"));
  Measurement current;
  fill_leak(current);
  const std::vector<TComplex> before = current.signal.cross_avg;
  const OpenResult o = open_correlation(open_request(dir / "bad.cor"), current.targets(), current.files, display);
  EXPECT_EQ(o.read.error, CorReadError::no_spec_block);
  EXPECT_EQ(resets, 0);
  EXPECT_EQ(current.corr.filter_li, 93);
  EXPECT_EQ(current.pipe.section_count, 2);
  EXPECT_FALSE(current.files.file_opened);
  EXPECT_EQ(current.signal.cross_avg.size(), before.size());
  EXPECT_EQ(current.signal.cross_avg[5].re, before[5].re);

  // No such file exists in this test's folder, which gives an error of its own rather than one
  // about the contents.
  const OpenResult missing = open_correlation(open_request(dir / "none.cor"), current.targets(), current.files, display);
  EXPECT_EQ(missing.read.error, CorReadError::unreadable);
}

TEST_F(FileSet, SecondMultiSlotKeepsTheBandOfTheFirst) {
  ASSERT_TRUE(save_correlation(save_request("a.cor"), saved.targets(), saved.files).ok);
  Measurement opened;
  // With multi_slot 2 the band already set, 5 to 2500, must survive although the file holds 93 to
  // 750. The result of opening is not examined.
  opened.corr.multi_slot = 2;
  opened.corr.filter_li = 5;
  opened.corr.filter_re = 2500;
  open_correlation(open_request(dir / "a.cor"), opened.targets(), opened.files, display);
  EXPECT_EQ(opened.corr.filter_li, 5);
  EXPECT_EQ(opened.corr.filter_re, 2500);
}

TEST_F(FileSet, NoPositionLeavesTheViewerAloneAndUnitsDoNotMatter) {
  save_map_ini(docs(), GpsPosition{}, "");  // the viewer has no position
  ASSERT_TRUE(save_correlation(save_request("a.cor"), saved.targets(), saved.files).ok);
  const std::string text = slurp(dir / "a.cor");
  EXPECT_NE(text.find("home_location_lat=\r\n"), std::string::npos);
  EXPECT_NE(text.find("home_type=1\r\n"), std::string::npos);

  // With the file removed, its existence afterwards shows whether opening wrote to the viewer. A
  // set without a position must not create it.
  fs::remove(kartiva_ini(docs()));
  Measurement opened;
  const OpenResult o = open_correlation(open_request(dir / "a.cor", 1), opened.targets(), opened.files, display);
  EXPECT_FALSE(fs::exists(kartiva_ini(docs())));
  EXPECT_EQ(opened.gps.home_type, 1);
  // The unit changes only the text: the length stays 120.25 without conversion, and the total is
  // labelled ft.
  EXPECT_FLOAT_EQ(opened.pipe.pipe_sections[0].length, 120.25f);
  EXPECT_EQ(o.total_length_text, "200.8ft");
}

TEST_F(FileSet, AChosenNameWithAnotherExtensionKeepsItsCompanionsApart) {
  const SaveResult s = save_correlation(save_request("site.txt"), saved.targets(), saved.files);
  ASSERT_TRUE(s.ok);
  EXPECT_EQ(s.names.cor, dir / "site.txt.cor");
  EXPECT_EQ(s.names.txt, dir / "site.txt.txt");
  Measurement opened;
  const OpenResult o = open_correlation(open_request(s.names.cor), opened.targets(), opened.files, display);
  EXPECT_EQ(o.read.error, CorReadError::none);
}

// A value that is not a number cannot be written as a number another reader accepts: it is
// stored as 0 and the operator is told, so that every saved file opens again.
TEST_F(FileSet, ValuesThatAreNotNumbersAreStoredAsZeroAndTheFileReopens) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  saved.signal.cross_avg[7] = TComplex{nan, 1.5f};
  saved.signal.mag_a[9] = inf;
  saved.signal.mag_b[9] = -inf;
  // At 15 digits the largest float becomes 3,40282346638529E38, slightly more than itself. The
  // reader must turn that back into the largest float instead of refusing it as out of range.
  saved.signal.mag_a[10] = std::numeric_limits<float>::max();  // written rounded up to 15 digits
  saved.signal.mag_b[10] = -std::numeric_limits<float>::max();
  saved.signal.auto_blocks = 2;
  std::fill(saved.signal.auto_a.begin(), saved.signal.auto_a.end(), 4.0f);
  std::fill(saved.signal.auto_b.begin(), saved.signal.auto_b.end(), 4.0f);
  saved.signal.auto_a[3] = nan;
  SaveRequest request = save_request("odd.cor");
  request.non_finite_note = "Stored as 0:";
  const SaveResult s = save_correlation(request, saved.targets(), saved.files);
  ASSERT_TRUE(s.ok);
  // One part of a cross-spectrum value, two magnitudes and one auto-spectrum value. The two
  // largest floats are finite and do not count.
  EXPECT_EQ(s.non_finite, 4);
  EXPECT_EQ(s.status_note, "Stored as 0: 4");

  Measurement opened;
  const OpenResult o = open_correlation(open_request(dir / "odd.cor"), opened.targets(), opened.files, display);
  ASSERT_EQ(o.read.error, CorReadError::none) << o.read.detail;
  EXPECT_EQ(opened.signal.cross_avg[7].re, 0.0f);
  // Only the part that is not a number becomes 0; its partner is kept.
  EXPECT_EQ(opened.signal.cross_avg[7].im, 1.5f);
  EXPECT_EQ(opened.signal.mag_a[9], 0.0f);
  EXPECT_EQ(opened.signal.mag_b[9], 0.0f);
  EXPECT_EQ(opened.signal.mag_a[10], std::numeric_limits<float>::max());
  EXPECT_EQ(opened.signal.mag_b[10], -std::numeric_limits<float>::max());
  EXPECT_EQ(opened.signal.auto_blocks, 2) << "the appended auto-spectra are kept";
  EXPECT_EQ(opened.signal.auto_a[3], 0.0f);
  EXPECT_TRUE(opened.signal.status_message.empty()) << "the file holds numbers only";
}

// Files that earlier versions wrote with "NAN", "INF" and "-INF" lines open as well: those
// values read as 0, and the status bar says so.
TEST_F(FileSet, FilesWithTheWrittenFormsOfNonNumbersOpen) {
  ASSERT_TRUE(save_correlation(save_request("old.cor"), saved.targets(), saved.files).ok);
  std::string text = slurp(dir / "old.cor");
  const std::size_t data = text.find("[data]\r\n");
  // The position arithmetic below relies on this marker being found.
  ASSERT_NE(data, std::string::npos);
  // The first three values of the cross-spectrum block (after the header and count lines).
  std::size_t at = text.find("\r\n", text.find("\r\n", data) + 2) + 2;
  // Each pass overwrites one line up to its CR LF and moves to the start of the next. The three
  // lines are the real and imaginary part of value 0 and the real part of value 1, so the
  // imaginary part of value 1 must come back unchanged.
  for (const char* form : {"NAN", "INF", "-INF"}) {
    const std::size_t end = text.find("\r\n", at);
    text.replace(at, end - at, form);
    at = text.find("\r\n", at) + 2;
  }
  spit(dir / "old.cor", text);

  Measurement opened;
  OpenRequest request = open_request(dir / "old.cor");
  request.non_finite_note = "Read as 0:";
  const OpenResult o = open_correlation(request, opened.targets(), opened.files, display);
  ASSERT_EQ(o.read.error, CorReadError::none) << o.read.detail;
  EXPECT_EQ(o.read.data->non_finite, 3);
  EXPECT_EQ(opened.signal.cross_avg[0].re, 0.0f);
  EXPECT_EQ(opened.signal.cross_avg[0].im, 0.0f);
  EXPECT_EQ(opened.signal.cross_avg[1].re, 0.0f);
  EXPECT_EQ(opened.signal.cross_avg[1].im, saved.signal.cross_avg[1].im);
  EXPECT_NE(opened.signal.status_message.find("Read as 0: 3"), std::string::npos);
  // The correlation is recomputed from the values read, and a single NAN among them could spread
  // through the whole curve.
  EXPECT_TRUE(std::isfinite(opened.signal.corr_norm[static_cast<std::size_t>(opened.corr.peak_index)]));
  EXPECT_FALSE(cor_number("NAN")) << "elsewhere such a text is still no number";
}

}  // namespace
}  // namespace tessaran
