#include "pipe/units.h"

#include <charconv>
#include <optional>
#include <cmath>
#include <string>

#include "base/errors.h"
#include "base/str_to_int.h"

namespace tessaran {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim_blanks(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

// The number grammar of the original program's float conversion: optional blanks around,
// optional sign, digits with at most one decimal separator (at least one digit), optional
// exponent "E" with optional sign and digits. Returns the text rewritten with '.' for from_chars,
// or an empty string when the text is not a number.
std::string normalise_float(std::string_view text, char sep) {
  auto s = trim_blanks(text);
  std::string out;
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    if (s[i] == '-') out += '-';
    ++i;
  }
  int digits = 0;
  while (i < s.size() && is_digit(s[i])) out += s[i++], ++digits;
  if (i < s.size() && s[i] == sep) {
    out += '.';
    ++i;
    while (i < s.size() && is_digit(s[i])) out += s[i++], ++digits;
  }
  if (digits == 0) return {};
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    out += 'e';
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) out += s[i++];
    int exp_digits = 0;
    while (i < s.size() && is_digit(s[i])) out += s[i++], ++exp_digits;
    if (exp_digits == 0) return {};
  }
  if (i != s.size()) return {};
  return out;
}

std::optional<double> parse_float(std::string_view text, char sep) {
  const std::string n = normalise_float(text, sep);
  if (n.empty()) return std::nullopt;
  double v = 0;
  const auto [end, ec] = std::from_chars(n.data(), n.data() + n.size(), v);
  if (ec != std::errc() || end != n.data() + n.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

}  // namespace

Units set_units(int m_unit) {
  if (m_unit == 1) return Units{"ft", "inch", "ft/s", 6000, 650};
  return Units{"m", "mm", "m/s", 1400, 200};
}

char unit_decimal_separator(int m_unit) { return m_unit == 1 ? '.' : ','; }

std::string format_fixed(double value, int decimals, char decimal_separator) {
  decimals = decimals < 0 ? 0 : (decimals > 20 ? 20 : decimals);
  if (!std::isfinite(value)) return value != value ? "NAN" : (value > 0 ? "INF" : "-INF");
  // 40 fixed decimals hold every double's tie digits exactly, so the rounding below sees the
  // value's true decimal expansion (to_chars rounds ties to even, the original program away
  // from zero).
  char buf[400];
  const auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::fixed, 40);
  std::string digits(buf, r.ptr);
  const auto dot = digits.find('.');
  std::string whole = digits.substr(0, dot);
  std::string frac = digits.substr(dot + 1);
  const bool round_up = frac[static_cast<std::size_t>(decimals)] >= '5';
  std::string kept = whole + frac.substr(0, static_cast<std::size_t>(decimals));
  if (round_up) {
    int k = static_cast<int>(kept.size()) - 1;
    while (k >= 0 && kept[static_cast<std::size_t>(k)] == '9') kept[static_cast<std::size_t>(k--)] = '0';
    if (k < 0) kept.insert(kept.begin(), '1');
    else ++kept[static_cast<std::size_t>(k)];
  }
  std::string out = kept.substr(0, kept.size() - static_cast<std::size_t>(decimals));
  if (decimals > 0) out += decimal_separator + kept.substr(kept.size() - static_cast<std::size_t>(decimals));
  const bool all_zero = kept.find_first_not_of('0') == std::string::npos;
  if (value < 0 && !all_zero) out.insert(out.begin(), '-');
  return out;
}

std::string decimal_correct(double value, int m_unit) {
  return format_fixed(value, 1, unit_decimal_separator(m_unit));
}

double strtofloat_decimal_correct(std::string_view text, int m_unit) {
  if (const auto v = parse_float(text, unit_decimal_separator(m_unit))) return *v;
  throw EConvertError("'" + std::string(text) + "' is not a valid floating point value");
}

bool isFloat(std::string_view text, char decimal_separator) {
  return parse_float(text, decimal_separator).has_value();
}

bool isInteger(std::string_view text) { return try_str_to_int(text).has_value(); }

double meter2feet(double meter) { return meter / 0.3048; }

double feet2meter(double feet) {
  // The factor in extended precision, the product rounded to double.
  return static_cast<double>(static_cast<long double>(feet) * 0.3048L);
}

}  // namespace tessaran
