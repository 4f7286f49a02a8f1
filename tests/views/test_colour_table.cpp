/*
 * Checks the colour maps, the loading of colortable.ini into a ColourTable and the tick layout of
 * the coherence scale. The loading tests write a real file into a fresh directory, giving each key
 * its position as value, so a loaded number tells which key it came from. Colours are compared as
 * split red, green and blue where the channels matter, and as plain words where only the origin of
 * a value does. The failure cases also pin down what the table holds after a load that stops,
 * lacks a key or finds no file.
 */
#include "views/colour_table.h"

#include <gtest/gtest.h>

#include "tests/common/file_helpers.h"
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "base/errors.h"

namespace fs = std::filesystem;
using namespace tessaran;

namespace {

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb&) const = default;
};
Rgb split(ColourWord c) { return {red_of(c), green_of(c), blue_of(c)}; }
std::ostream& operator<<(std::ostream& os, const Rgb& c) {
  return os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

class ColourFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = tessaran::testing::fresh_test_dir("colours_");
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Every key of the file with a distinct value; `skip` leaves one key out, `bad` gives one
  // key a value that is not an integer.
  void write(const std::string& skip = "", const std::string& bad = "") {
    // Opening without append truncates, so a second call in one test replaces the earlier file.
    // The stream closes on return, which puts the content on disk before a load.
    std::ofstream out(dir_ / "colortable.ini", std::ios::binary);
    out << "[color]\r\n";
    int value = 1;
    auto key = [&](const std::string& k) {
      if (k != skip) out << k << "=" << (k == bad ? std::string("12z") : std::to_string(value)) << "\r\n";
      // Counts for a skipped or bad key too, so the other keys keep their numbers: without "text"
      // (12), mat_center is still 13 and standard_font 34.
      ++value;
    };
    for (const char* k : {"number", "time_back", "coherence_back", "coherence_front",
                          "coherence_filter", "correlation_back", "correlation_front",
                          "correlation_filter", "panels_back", "flange", "flange_center", "text",
                          "mat_center"})
      key(k);
    // mat_color[i] gets 13 + i, since thirteen keys come before it.
    for (int i = 1; i <= 20; ++i) key("mat_color[" + std::to_string(i) + "]");
    key("standard_font");
  }

  fs::path dir_;
  ColourTable table_;
};

}  // namespace

TEST(ColourMap, GetColor2) {
  // With a = value · 255 / max, the expected colours run from blue to red up to a = 100, for
  // example a = 20: red 20 · 2.55 = 51, blue 255 − 51 = 204. Above 100 green climbs by 164 / 100
  // per step: a = 101 gives 1, a = 255 gives 155 · 164 / 100 = 254.
  struct Case {
    std::int32_t max, value;
    Rgb expected;
  } cases[] = {
      {255, 0, {0, 30, 255}},
      {1000, 0, {0, 30, 255}},
      {255, 255, {255, 254, 30}},
      {1000, 1000, {255, 254, 30}},
      {255, 100, {255, 30, 0}},  // a = 100: red 255, blue 0 (a double product would give 254, 1)
      {255, 101, {255, 1, 30}},
      {255, 1, {2, 30, 252}},
      {255, 20, {51, 30, 204}},
      {1000, 393, {255, 30, 0}},   // trunc(100.215) = 100
      {1000, 397, {255, 1, 30}},   // trunc(101.235) = 101
      {255, 510, {255, 160, 30}},  // beyond max: green is the low byte of 410 · 164 / 100
      {0, 50, {0, 30, 255}},       // no scale: the colour of 0 instead of a division by zero
  };
  for (const auto& c : cases)
    EXPECT_EQ(split(get_color2(c.max, c.value)), c.expected) << c.max << " " << c.value;
  // Far beyond max the arithmetic stays defined (checked under UBSan) and the map stays red.
  EXPECT_EQ(red_of(get_color2(1, INT32_MAX)), 255);
  // A value far below zero stays on the blue-to-red part, where green is 30.
  EXPECT_EQ(green_of(get_color2(1, INT32_MIN)), 30);
}

TEST(ColourMap, Brightness) {
  struct Case {
    Rgb in;
    int amount;
    Rgb out;
  } cases[] = {
      {{250, 10, 128}, 10, {255, 20, 138}},
      {{250, 10, 128}, -20, {230, 0, 108}},
      {{0, 0, 0}, 300, {255, 255, 255}},
      {{1, 2, 3}, 0, {1, 2, 3}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(split(brightness(rgb(c.in.r, c.in.g, c.in.b), c.amount)), c.out) << c.amount;
}

TEST(ColourMap, HexadecimalWordIsBlueFirst) {
  // The low byte is red, so a hexadecimal literal reads as blue, green, red.
  EXPECT_EQ(split(0x800000), (Rgb{0, 0, 128}));
}

TEST_F(ColourFile, LoadsEveryKeyInOrder) {
  write();
  load_colortable_ini(table_, dir_);
  EXPECT_EQ(table_.number, 1);
  EXPECT_EQ(table_.time_back, 2u);
  EXPECT_EQ(table_.flange, 10u);
  EXPECT_EQ(table_.flange_center, 11u);
  EXPECT_EQ(table_.text, 12u);
  EXPECT_EQ(table_.mat_center, 13u);
  EXPECT_EQ(table_.mat_color[1], 14u);
  EXPECT_EQ(table_.mat_color[20], 33u);
  EXPECT_EQ(table_.standard_font, 34u);
  // Index 0 and indices above 20 fall back to mat_center; 1 to 20 select their own entry.
  EXPECT_EQ(table_.material_colour(0), 13u);
  EXPECT_EQ(table_.material_colour(20), 33u);
  EXPECT_EQ(table_.material_colour(21), 13u);
}

TEST_F(ColourFile, TextAndFontHaveDefaults) {
  std::ofstream(dir_ / "extra.txt");  // unrelated files do not matter
  write("text");
  load_colortable_ini(table_, dir_);
  EXPECT_EQ(table_.text, 0xFFFFFFu);
  // The first load left 34 in standard_font, so the default has to overwrite an old value, not
  // merely leave the field alone.
  write("standard_font");
  load_colortable_ini(table_, dir_);
  EXPECT_EQ(split(table_.standard_font), (Rgb{0, 0, 128}));
}

TEST_F(ColourFile, BadValueStopsAtItsKey) {
  for (const char* bad : {"coherence_filter", "mat_color[3]"}) {
    ColourTable t;
    // 77 is a marker that the file never assigns; where it survives, the loader did not get that
    // far. Values read before the bad key stay in the table, as nothing is rolled back.
    t.correlation_back = 77;
    t.mat_color[4] = 77;
    t.standard_font = 77;
    write("", bad);
    EXPECT_THROW(load_colortable_ini(t, dir_), EConvertError) << bad;
    // coherence_filter is key 5, just before correlation_back (6), so the marker survives there.
    // With mat_color[3] bad, correlation_back has already been read.
    const bool early = bad == std::string("coherence_filter");
    EXPECT_EQ(t.coherence_front, 4u) << bad;  // read before the bad key
    EXPECT_EQ(t.correlation_back, early ? 77u : 6u) << bad;
    EXPECT_EQ(t.mat_color[4], 77u) << bad;    // after it: unchanged
    EXPECT_EQ(t.standard_font, 77u) << bad;
  }
  write("panels_back");  // a missing key without default is an empty text
  EXPECT_THROW(load_colortable_ini(table_, dir_), EConvertError);
  EXPECT_EQ(table_.correlation_filter, 8u);
}

TEST_F(ColourFile, IndexZeroAndAboveTwentyAreNotMaterialColours) {
  write();
  {
    // The inner scope closes the stream, so the appended lines are in the file when it is loaded.
    std::ofstream out(dir_ / "colortable.ini", std::ios::binary | std::ios::app);
    out << "mat_color[0]=$0000FF\r\nmat_color[21]=$00FF00\r\n";
  }
  load_colortable_ini(table_, dir_);
  EXPECT_EQ(table_.mat_center, 13u);
  EXPECT_EQ(table_.mat_color[0], 0u);
}

TEST_F(ColourFile, MissingFileKeepsColours) {
  table_.text = 5;
  // No file was written. The defaults for missing keys do not apply in this case, or text would
  // become white.
  load_colortable_ini(table_, dir_);
  EXPECT_EQ(table_.text, 5u);
}

TEST(CoherenceScale, SixTicksFiveNumbers) {
  const CoherenceScale s = coherence_scale(504, 30, 6000);
  ASSERT_EQ(s.lines.size(), 8u);
  EXPECT_EQ(s.lines[0].x1, 3);
  EXPECT_EQ(s.lines[0].x2, 503);
  EXPECT_EQ(s.lines[0].y1, 27);
  EXPECT_EQ(s.lines[1].x2, 500);
  ASSERT_EQ(s.labels.size(), 5u);
  const char* numbers[] = {"0", "600", "1200", "1800", "2400"};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(s.labels[i].text, numbers[i]);
    EXPECT_EQ(s.labels[i].x, i * 100 + 2);
    EXPECT_EQ(s.labels[i].y, 10);
    EXPECT_EQ(s.lines[2 + i].x1, i * 100 + 2);
    EXPECT_EQ(s.lines[2 + i].y2, 22);
  }
  EXPECT_EQ(s.lines[7].x1, 502);
}
