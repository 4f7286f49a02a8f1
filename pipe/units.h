#pragma once
// Units of measure. The unit system is AppSettings.m_unit: 0 metric (m, mm, m/s), 1 imperial
// (ft, inch, ft/s). Switching never converts values; only their meaning and labels change.
// Number texts of the pipe model use "," in metric and "." in imperial mode; nothing here
// touches the process locale.
#include <string>
#include <string_view>

namespace tessaran {

struct Units {
  std::string len_unit = "m";
  std::string dia_unit = "mm";
  std::string vel_unit = "m/s";
  int v_max = 1400;  // plausible sound velocity, open interval (v_min, v_max)
  int v_min = 200;
};

// Unit texts and velocity limits of the unit system m_unit (0 metric, 1 imperial).
Units set_units(int m_unit);

// Decimal separator of the unit system: '.' imperial, ',' metric.
char unit_decimal_separator(int m_unit);

// "%.1f" with the unit system's decimal separator (12.34 → "12,3" metric, "12.3" imperial).
std::string decimal_correct(double value, int m_unit);
// The text as a number with the unit system's separator; throws EConvertError on a non-number.
double strtofloat_decimal_correct(std::string_view text, int m_unit);

// True if the text is a floating-point number written with the given decimal separator.
bool isFloat(std::string_view text, char decimal_separator);
// True if the text is an integer.
bool isInteger(std::string_view text);

// value with `decimals` digits after the separator, rounded half away from zero on the decimal
// digits of the value, as the original program's "%.Nf" formatting rounds (12.25 → "12.3").
std::string format_fixed(double value, int decimals, char decimal_separator);

double meter2feet(double meter);  // meter / 0.3048
double feet2meter(double feet);   // feet * 0.3048

}  // namespace tessaran
