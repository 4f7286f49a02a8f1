/*
 * Checks the unit texts and velocity limits of both systems, number formatting and parsing, and
 * the conversion between feet and metres. Index 0 is the metric system with a decimal comma, index
 * 1 the feet system with a decimal point. The system or separator goes in as an argument wherever
 * it matters, so the tests share no state.
 */
#include "pipe/units.h"

#include <gtest/gtest.h>

#include "base/errors.h"

using namespace tessaran;

TEST(Units, TextsAndLimitsPerSystem) {
  const auto m = set_units(0);
  EXPECT_EQ(m.len_unit, "m");
  EXPECT_EQ(m.dia_unit, "mm");
  EXPECT_EQ(m.vel_unit, "m/s");
  EXPECT_EQ(m.v_max, 1400);
  EXPECT_EQ(m.v_min, 200);
  const auto i = set_units(1);
  EXPECT_EQ(i.len_unit, "ft");
  EXPECT_EQ(i.dia_unit, "inch");
  EXPECT_EQ(i.vel_unit, "ft/s");
  EXPECT_EQ(i.v_max, 6000);
  EXPECT_EQ(i.v_min, 650);
}

TEST(Units, DecimalCorrectFormatsWithTheSystemsSeparator) {
  struct Case {
    double value;
    int m_unit;
    const char* text;
  } cases[] = {
      {12.34, 0, "12,3"}, {12.34, 1, "12.3"}, {12.25, 0, "12,3"},  // exact tie rounds away from 0
      {-12.25, 1, "-12.3"}, {0.04, 0, "0,0"}, {-0.04, 0, "0,0"},   // no "-0,0"
      {9.96, 0, "10,0"}, {2000, 1, "2000.0"}, {0.15, 0, "0,1"},    // 0.15 is 0.1499… in binary
  };
  for (const auto& c : cases) EXPECT_EQ(decimal_correct(c.value, c.m_unit), c.text) << c.value;
  EXPECT_EQ(format_fixed(1.005, 2, ','), "1,00");  // 1.00499… in binary
  EXPECT_EQ(format_fixed(41.5, 2, ','), "41,50");
  // With no decimals the separator is dropped as well, and 99.995 carries over into a third digit.
  EXPECT_EQ(format_fixed(99.995, 0, ','), "100");
}

TEST(Units, StrToFloatFollowsTheSeparatorOfTheSystem) {
  EXPECT_DOUBLE_EQ(strtofloat_decimal_correct("12,5", 0), 12.5);
  EXPECT_DOUBLE_EQ(strtofloat_decimal_correct("12.5", 1), 12.5);
  EXPECT_DOUBLE_EQ(strtofloat_decimal_correct(" -3 ", 0), -3.0);
  EXPECT_DOUBLE_EQ(strtofloat_decimal_correct("1,5E2", 0), 150.0);
  // System 1 expects a point, so even 12,5 is refused; a valid beginning such as 1.2 in 1.2.3 is
  // not enough.
  for (const char* bad : {"12,5", "", "abc", "1.2.3", ".", "1e", "1,5x"})
    EXPECT_THROW(strtofloat_decimal_correct(bad, 1), EConvertError) << bad;
  EXPECT_THROW(strtofloat_decimal_correct("12.5", 0), EConvertError);
}

TEST(Units, IsFloatAndIsInteger) {
  EXPECT_TRUE(isFloat("0,5", ','));
  EXPECT_TRUE(isFloat(",5", ','));
  EXPECT_FALSE(isFloat("0,5", '.'));
  EXPECT_FALSE(isFloat("", ','));
  EXPECT_TRUE(isInteger("-42"));
  // A leading $ marks hexadecimal digits.
  EXPECT_TRUE(isInteger("$FF"));
  EXPECT_FALSE(isInteger("4.2"));
  // Above the 32-bit maximum 2147483647: overflow is refused, not wrapped.
  EXPECT_FALSE(isInteger("99999999999"));
  EXPECT_FALSE(isInteger(""));
}

TEST(Units, FeetAndMetres) {
  EXPECT_DOUBLE_EQ(meter2feet(0.3048), 1.0);
  EXPECT_DOUBLE_EQ(feet2meter(1000), 304.8);
}
