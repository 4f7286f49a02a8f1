/*
 * Converts a correlation result to and from its .cor text file and handles the recording, comment
 * and sketch files stored beside it under the same stem. Saving collects the header from the
 * program state, formats everything in memory, prepares temporary files and then puts them in
 * place. Opening parses and checks the whole .cor file before it touches the state, then fills
 * header, pipe and spectra and runs the correlation again from them. Values are written with a
 * decimal comma and read with either a comma or a point. CorrelationTargets is passed as const,
 * yet its members are assigned through it, so both directions can change the program's state.
 */
#include "files/correlation_file.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <system_error>

#include "dsp/correlation.h"
#include "dsp/spectra.h"
#include "base/codepage.h"
#include "base/profile.h"
#include "pipe/leak_position.h"
#include "pipe/units.h"

namespace tessaran {

namespace {

constexpr const char* kGeneral = "general";
constexpr const char* kPipe = "pipe";
constexpr std::string_view kDataHeader = "[data]";
constexpr std::string_view kSpecHeader = "[spec_ab]";
constexpr std::string_view kCrLf = "\r\n";

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Only ASCII letters are folded, independent of the locale; other bytes must be equal.
bool same_text_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// 18 significant digits first, as Delphi's conversion has them, then rounded half up to 15 on
// those decimal digits; so a value whose exact expansion ends in a 5 at the 16th digit (every
// float from 2048 to 4096 with an odd last mantissa bit, for one: 2048.000244140625) rounds up
// as in the original files, not to even.
struct Decimal {
  char digits[18];
  int count = 0;     // significant digits kept, without trailing zeros
  int exponent = 0;  // value = d.ddd × 10^exponent
};

// Expects a finite value without a sign, since a '-' or the letters of "inf" would be stored as
// digits; append_float sorts those cases out first. Precision 17 gives one digit before the point
// and 17 after it, exactly filling digits[18].
Decimal decimal_15(double magnitude) {
  char buf[40];
  const auto r = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific, 17);
  Decimal d;
  const char* p = buf;
  while (p < r.ptr && *p != 'e') {
    if (*p != '.') d.digits[d.count++] = *p;
    ++p;
  }
  ++p;  // 'e'
  if (*p == '+') ++p;
  // from_chars takes a leading '-' but no '+', hence the skip just before.
  std::from_chars(p, r.ptr, d.exponent);
  // Index 15 is the 16th digit and alone decides the rounding. 2048.000244140625 has a 5 there, so
  // the 2 before it becomes 3 and the result is 2048.00024414063.
  if (d.digits[15] >= '5') {
    int k = 14;
    while (k >= 0 && d.digits[k] == '9') d.digits[k--] = '0';
    if (k < 0) {
      // All 15 digits were nines and are now zeros: 0.9999999999999996 turns into digit 1, and its
      // exponent goes from -1 to 0, which prints as 1.
      d.digits[0] = '1';
      ++d.exponent;
    } else {
      ++d.digits[k];
    }
  }
  // The digits beyond the 15th are dropped here, then trailing zeros, but at least one digit
  // stays.
  d.count = 15;
  while (d.count > 1 && d.digits[d.count - 1] == '0') --d.count;
  return d;
}

void append_float(std::string& out, double value, char sep) {
  if (std::isnan(value)) {
    out += "NAN";
    return;
  }
  if (std::isinf(value)) {
    out += value < 0 ? "-INF" : "INF";
    return;
  }
  // This also catches negative zero, which is written without a sign.
  if (value == 0.0) {
    out += '0';
    return;
  }
  if (value < 0) out += '-';
  const Decimal d = decimal_15(std::fabs(value));
  // Exponents from -4 to 14 are written in plain notation, others with an E: 0.0001 gives 0,0001
  // while 0.00001 gives 1E-5, and 1e15 gives 1E15.
  if (d.exponent >= -4 && d.exponent <= 14) {
    if (d.exponent >= 0) {
      // Trailing zeros were stripped from the digits, so the integer part is filled up again: 1200
      // is held as "12" with exponent 3 and gets two zeros. A separator follows only if digits
      // remain after the integer part.
      for (int i = 0; i <= d.exponent; ++i) out += i < d.count ? d.digits[i] : '0';
      if (d.count > d.exponent + 1) {
        out += sep;
        out.append(d.digits + d.exponent + 1, d.digits + d.count);
      }
    } else {
      out += '0';
      out += sep;
      // 0.00012 has exponent -4, so three zeros go between the separator and "12".
      out.append(static_cast<std::size_t>(-d.exponent - 1), '0');
      out.append(d.digits, d.digits + d.count);
    }
    return;
  }
  out += d.digits[0];
  if (d.count > 1) {
    out += sep;
    out.append(d.digits + 1, d.digits + d.count);
  }
  out += 'E';
  // The exponent has neither a plus sign nor leading zeros.
  out += std::to_string(d.exponent);
}

// A header value on one line: a line break inside a text would start a line of its own.
std::string one_line(std::string_view text) {
  std::string s(text);
  std::replace_if(s.begin(), s.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
  return s;
}

void add_line(std::string& out, std::string_view key, std::string_view value) {
  out += key;
  out += '=';
  out += value;
  out += kCrLf;
}

std::string format_header(const CorrelationHeader& h) {
  std::string out = "[general]\r\n";
  std::string num;
  append_float(num, h.start_time, ',');
  add_line(out, "date", num);
  num.clear();
  append_float(num, h.stop_time, ',');
  add_line(out, "stop", num);
  add_line(out, "filter_left", std::to_string(h.filter_li));
  add_line(out, "filter_right", std::to_string(h.filter_re));
  // Without a position the four coordinate keys are still written, but empty, so texts left over
  // in the state do not reach the file.
  const bool position = h.gps.home_type == kHomeTypePosition;
  add_line(out, "home_location_lat", position ? one_line(h.gps.home_location_lat) : "");
  add_line(out, "home_location_lon", position ? one_line(h.gps.home_location_lon) : "");
  add_line(out, "home_location_lat_d", position ? one_line(h.gps.home_location_lat_d) : "");
  add_line(out, "home_location_lon_d", position ? one_line(h.gps.home_location_lon_d) : "");
  add_line(out, "home_type", position ? "2" : "1");
  // The clamp keeps the written count and the number of [pipeN] groups equal and the index below
  // kMaxSections.
  const int count = std::clamp(h.section_count, 0, kMaxSections);
  out += "[pipe]\r\n";
  add_line(out, "sections", std::to_string(count));
  for (int n = 1; n <= count; ++n) {
    const Tsection& s = h.sections[static_cast<std::size_t>(n - 1)];
    out += "[pipe" + std::to_string(n) + "]\r\n";
    add_line(out, "length", format_fixed(s.length, 2, ','));
    add_line(out, "vel", std::to_string(s.vel));
    add_line(out, "material", one_line(s.material));
    add_line(out, "diameter", one_line(s.diameter));
    add_line(out, "manual", s.man ? "1" : "0");
  }
  // The texts are converted once, as a whole. The blocks added afterwards consist of ASCII
  // characters alone and are appended without conversion.
  return encode_system_codepage(out);
}

// The lines are views into bytes, which must outlive them; parse_correlation_file also relies on
// this to compute a byte offset from a line's address. A last line without a line feed is kept,
// while a final line feed adds no empty line.
std::vector<std::string_view> split_lines(std::string_view bytes) {
  std::vector<std::string_view> lines;
  lines.reserve(bytes.size() / 12 + 16);
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    std::size_t end = bytes.find('\n', pos);
    if (end == std::string_view::npos) end = bytes.size();
    std::string_view line = bytes.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    pos = end + 1;
  }
  return lines;
}

// The first match counts, so a second line with the same header is not considered.
std::optional<std::size_t> find_line(const std::vector<std::string_view>& lines,
                                     std::string_view wanted) {
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (same_text_ignoring_case(lines[i], wanted)) return i;
  return std::nullopt;
}

// Header numbers follow the profile reader's ReadFloat: a text that does not convert gives the
// default, as a missing key does.
double header_float(const ProfileFile& ini, const char* section, const char* key, double def) {
  // A missing key yields the empty text, which cor_number refuses, so both cases end at the
  // default.
  const auto v = cor_number(ini.read_string(section, key, ""));
  return v ? *v : def;
}

// Missing or unreadable header keys never fail the file; each gets a default, for the two times
// the moment passed as now.
CorrelationHeader read_header(const ProfileFile& ini, TDateTime now) {
  CorrelationHeader h;
  h.filter_li = ini.read_integer(kGeneral, "filter_left", 1);
  h.filter_re = ini.read_integer(kGeneral, "filter_right", 1000);
  h.start_time = header_float(ini, kGeneral, "date", now);
  h.stop_time = header_float(ini, kGeneral, "stop", now);
  h.gps.home_location_lat = ini.read_string(kGeneral, "home_location_lat", "");
  h.gps.home_location_lon = ini.read_string(kGeneral, "home_location_lon", "");
  h.gps.home_location_lat_d = ini.read_string(kGeneral, "home_location_lat_d", "");
  h.gps.home_location_lon_d = ini.read_string(kGeneral, "home_location_lon_d", "");
  h.gps.home_type = ini.read_integer(kGeneral, "home_type", kHomeTypeNone);
  // The count comes from the file and is used as an index limit, so it is clamped before the loop.
  h.section_count = std::clamp(ini.read_integer(kPipe, "sections", 1), 0, kMaxSections);
  for (int n = 1; n <= h.section_count; ++n) {
    const std::string group = kPipe + std::to_string(n);
    Tsection& s = h.sections[static_cast<std::size_t>(n - 1)];
    const double length = header_float(ini, group.c_str(), "length", 0.0);
    // A length that does not fit a float becomes 0, because converting it would be undefined.
    s.length = std::fabs(length) <= FLT_MAX ? static_cast<float>(length) : 0.0f;
    s.vel = ini.read_integer(group, "vel", 0);
    s.man = ini.read_string(group, "manual", "0") != "0";
    // The profile reader trims values, so the blank of a hand velocity comes back empty.
    s.material = s.man ? kHandText : ini.read_string(group, "material", kHandText);
    s.diameter = s.man ? kHandText : ini.read_string(group, "diameter", kHandText);
  }
  return h;
}

// The result carries no data, which is what callers test. The line number counts from 1, and 0
// means that no single line is to blame.
CorReadResult failure(CorReadError error, std::string detail, int line = 0) {
  CorReadResult r;
  r.error = error;
  r.detail = std::move(detail);
  r.line = line;
  return r;
}

// block_len pairs of floats from the lines after a block's header and count line.
std::optional<CorReadResult> read_pairs(const std::vector<std::string_view>& lines,
                                        std::size_t first, int block_len, float* a, float* b,
                                        int& non_finite) {
  for (int i = 0; i < block_len; ++i) {
    const std::size_t k = first + 2 * static_cast<std::size_t>(i);
    const auto x = cor_block_value(lines[k], non_finite);
    const auto y = cor_block_value(lines[k + 1], non_finite);
    if (!x || !y) {
      // If the first value converted, the second is the bad one; if both are bad, the first is
      // reported. The index is then raised by one for the reported line number.
      const std::size_t bad = x ? k + 1 : k;
      return failure(CorReadError::bad_value, "not a number: '" + std::string(lines[bad]) + "'",
                     static_cast<int>(bad + 1));
    }
    a[i] = *x;
    b[i] = *y;
  }
  return std::nullopt;
}

// Whether the 2 * block_len value lines after block header `at` exist and hold no other block
// header.
bool block_complete(std::size_t at, std::size_t other, std::size_t line_count, int block_len) {
  // The header and the count line come before the values: with the header at index 20 and a block
  // length of 4, end is 30. If the other header lies inside this range, the block was cut short
  // and its missing values would be taken from the next one.
  const std::size_t end = at + 2 + 2 * static_cast<std::size_t>(block_len);
  if (end > line_count) return false;
  return !(other > at && other < end);
}

}  // namespace

std::string float_to_str(double value, char decimal_separator) {
  std::string out;
  append_float(out, value, decimal_separator);
  return out;
}

// Checks the text against its own grammar and copies it into buf in the form from_chars expects.
// Accepted are an optional sign, digits with at most one comma or point, and an optional exponent,
// so "1.234,5" stops at its second separator and is refused.
std::optional<double> cor_number(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  char buf[128];
  // No more characters are copied than the text holds, so this limit also protects buf from
  // overrunning.
  if (text.empty() || text.size() >= sizeof buf) return std::nullopt;
  std::size_t n = 0;
  std::size_t i = 0;
  if (text[i] == '+' || text[i] == '-') {
    // A leading plus is accepted but not copied, because from_chars refuses it there; in the
    // exponent it may stay.
    if (text[i] == '-') buf[n++] = '-';
    ++i;
  }
  int digits = 0;
  const auto take_digits = [&](int& counter) {
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') buf[n++] = text[i++], ++counter;
  };
  take_digits(digits);
  if (i < text.size() && (text[i] == ',' || text[i] == '.')) {
    buf[n++] = '.';
    ++i;
    take_digits(digits);
  }
  // The counter covers both sides of the separator: ",5" and "5," are numbers, a lone "," is not.
  if (digits == 0) return std::nullopt;
  if (i < text.size() && (text[i] == 'E' || text[i] == 'e')) {
    buf[n++] = 'e';
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) buf[n++] = text[i++];
    int exp_digits = 0;
    take_digits(exp_digits);
    if (exp_digits == 0) return std::nullopt;
  }
  if (i != text.size()) return std::nullopt;
  double v = 0.0;
  const auto [end, ec] = std::from_chars(buf, buf + n, v);
  // A value outside the range of double, such as 1E999, has a valid form but fails here.
  if (ec != std::errc() || end != buf + n) return std::nullopt;
  return v;
}

std::optional<float> cor_float(std::string_view text) {
  // The 15-digit form of the largest float, which lies just beyond it.
  constexpr double kLargestFloatWritten = 3.40282346638529e38;
  const auto v = cor_number(text);
  if (!v || !(std::fabs(*v) <= kLargestFloatWritten)) return std::nullopt;
  // The largest float is saved as 3,40282346638529E38, which read as a double is above FLT_MAX. It
  // is brought back to FLT_MAX with its sign, so it survives saving and reopening.
  if (std::fabs(*v) > FLT_MAX) return *v < 0 ? -FLT_MAX : FLT_MAX;
  return static_cast<float>(*v);
}

// Numbers are tried first. Only the three listed words are then replaced by 0 and counted; any
// other text yields nothing and makes the caller reject the block. The blanks are trimmed again
// because the word comparison needs equal lengths.
std::optional<float> cor_block_value(std::string_view text, int& non_finite) {
  if (const auto v = cor_float(text)) return v;
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  for (const std::string_view form : {"NAN", "INF", "-INF"}) {
    if (same_text_ignoring_case(text, form)) {
      ++non_finite;
      return 0.0f;
    }
  }
  return std::nullopt;
}

void append_block_value(std::string& out, float value, int& non_finite) {
  // Replacing the value here keeps the words NAN and INF, which append_float can produce, out of
  // the blocks.
  if (!std::isfinite(value)) {
    ++non_finite;
    value = 0.0f;
  }
  append_float(out, value, ',');
}

std::string format_correlation_file(const CorrelationHeader& header,
                                    std::span<const TComplex> cross_avg,
                                    std::span<const float> mag_a, std::span<const float> mag_b,
                                    int* non_finite) {
  int replaced = 0;
  std::string out = format_header(header);
  // The shortest array sets the number of pairs for both blocks, so no index runs past an end and
  // both count lines agree.
  const std::size_t n = std::min({cross_avg.size(), mag_a.size(), mag_b.size()});
  out.reserve(out.size() + 64 + n * 4 * 21);
  const std::string count = std::to_string(n);
  out += kDataHeader;
  out += kCrLf;
  out += count;
  out += kCrLf;
  for (std::size_t i = 0; i < n; ++i) {
    append_block_value(out, cross_avg[i].re, replaced);
    out += kCrLf;
    append_block_value(out, cross_avg[i].im, replaced);
    out += kCrLf;
  }
  out += kSpecHeader;
  out += kCrLf;
  out += count;
  out += kCrLf;
  for (std::size_t i = 0; i < n; ++i) {
    append_block_value(out, mag_a[i], replaced);
    out += kCrLf;
    append_block_value(out, mag_b[i], replaced);
    out += kCrLf;
  }
  // The caller's counter is increased, not set: save_correlation passes the same one on to the
  // auto-spectra section.
  if (non_finite != nullptr) *non_finite += replaced;
  return out;
}

// Finds both block headers, checks that each block is complete, and only then converts values. The
// count lines are not consulted; block_len alone says how many pairs are needed. The two blocks
// may come in either order.
CorReadResult parse_correlation_file(std::string_view bytes, int block_len, TDateTime now) {
  // A negative length would turn into a huge size in the casts below.
  block_len = std::max(block_len, 0);
  const std::vector<std::string_view> lines = split_lines(bytes);
  const auto data_at = find_line(lines, kDataHeader);
  if (!data_at) return failure(CorReadError::no_data_block, "no [data] line");
  const auto spec_at = find_line(lines, kSpecHeader);
  if (!spec_at) return failure(CorReadError::no_spec_block, "no [spec_ab] line");
  if (!block_complete(*data_at, *spec_at, lines.size(), block_len))
    return failure(CorReadError::short_block, "[data] holds fewer than " + std::to_string(block_len) + " pairs");
  if (!block_complete(*spec_at, *data_at, lines.size(), block_len))
    return failure(CorReadError::short_block, "[spec_ab] holds fewer than " + std::to_string(block_len) + " pairs");

  CorrelationFileData data;
  data.cross_avg.resize(static_cast<std::size_t>(block_len));
  data.mag_a.resize(static_cast<std::size_t>(block_len));
  data.mag_b.resize(static_cast<std::size_t>(block_len));
  // The file stores the real and imaginary parts as alternating lines, so they are read as two
  // plain arrays and joined into complex values afterwards.
  std::vector<float> re(static_cast<std::size_t>(block_len));
  std::vector<float> im(static_cast<std::size_t>(block_len));
  if (auto bad = read_pairs(lines, *data_at + 2, block_len, re.data(), im.data(), data.non_finite))
    return std::move(*bad);
  if (auto bad = read_pairs(lines, *spec_at + 2, block_len, data.mag_a.data(), data.mag_b.data(),
                            data.non_finite))
    return std::move(*bad);
  for (std::size_t i = 0; i < re.size(); ++i) data.cross_avg[i] = TComplex{re[i], im[i]};
  // The search starts after the later of the two blocks. With a block length of 4, [data] at index
  // 30 and [spec_ab] at 40, that is index 50. A damaged section leaves the optional empty and does
  // not fail the file.
  data.auto_spectra = parse_auto_spectra_section(
      lines, std::max(*data_at, *spec_at) + 2 + 2 * static_cast<std::size_t>(block_len), block_len);
  if (data.auto_spectra) data.non_finite += data.auto_spectra->non_finite;

  // The header sections end where the first block begins.
  const std::size_t first_block = std::min(*data_at, *spec_at);
  // The line is a view into bytes, so the difference of the two addresses is its byte offset, and
  // the profile reader gets just the text before the first block.
  const std::size_t header_end =
      static_cast<std::size_t>(lines[first_block].data() - bytes.data());
  data.header = read_header(ProfileFile::from_text(bytes.substr(0, header_end)), now);

  CorReadResult result;
  result.data = std::move(data);
  return result;
}

CorReadResult read_correlation_file(const std::filesystem::path& path, int block_len,
                                    TDateTime now) {
  // Binary mode keeps the length found by seeking equal to the number of bytes read.
  std::ifstream in(path, std::ios::binary);
  if (!in) return failure(CorReadError::unreadable, "cannot open " + path.string());
  std::string bytes;
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  // tellg returns -1 on failure, which must not reach the resize.
  if (size < 0) return failure(CorReadError::unreadable, "cannot read " + path.string());
  bytes.resize(static_cast<std::size_t>(size));
  in.seekg(0, std::ios::beg);
  if (!in.read(bytes.data(), size)) return failure(CorReadError::unreadable, "cannot read " + path.string());
  return parse_correlation_file(bytes, block_len, now);
}


// For "job.cor" this gives job.wav, job.txt, job.bmp and job_alz.wav. Only the last extension is
// replaced, so "a.b.cor" leads to "a.b.wav".
CorrelationFileNames correlation_file_names(const std::filesystem::path& cor) {
  CorrelationFileNames names;
  names.cor = cor;
  names.wav = std::filesystem::path(cor).replace_extension(".wav");
  names.txt = std::filesystem::path(cor).replace_extension(".txt");
  names.bmp = std::filesystem::path(cor).replace_extension(".bmp");
  names.wav_alz = std::filesystem::path(cor).replace_extension("");
  names.wav_alz += "_alz.wav";
  return names;
}

std::filesystem::path cor_path_for_save(const std::filesystem::path& chosen) {
  // A different extension is kept and extended, not replaced: "plan.v2" becomes "plan.v2.cor",
  // while "plan.COR" stays as it is.
  if (same_text_ignoring_case(chosen.extension().string(), ".cor")) return chosen;
  std::filesystem::path p = chosen;
  p += ".cor";
  return p;
}

std::string comment_file_bytes(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += kCrLf;
  }
  return encode_system_codepage(text);
}

// Accepts CR LF, a lone CR and a lone LF as line ends. Empty lines between texts are kept, and a
// break at the very end adds none, so the output of comment_file_bytes comes back with the same
// number of lines if no line contains a break.
std::vector<std::string> comment_lines_from_bytes(std::string_view bytes) {
  const std::string text = decode_system_codepage(bytes);
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string::npos) {
      lines.push_back(text.substr(pos));
      break;
    }
    lines.push_back(text.substr(pos, end - pos));
    pos = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
  }
  return lines;
}

namespace {

// An empty file gives an empty string; nothing is returned only when opening or reading fails.
std::optional<std::string> read_whole_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

CorrelationHeader header_from_state(const CorrelationTargets& st) {
  CorrelationHeader h;
  h.start_time = st.start_time;
  h.stop_time = st.stop_time;
  h.filter_li = st.corr.filter_li;
  h.filter_re = st.corr.filter_re;
  h.gps = st.gps;
  h.section_count = std::clamp(st.pipe.section_count, 0, kMaxSections);
  h.sections = st.pipe.pipe_sections;
  return h;
}

bool file_exists(const std::filesystem::path& p) {
  std::error_code ec;
  // The overload with an error code returns false instead of throwing, and a directory under this
  // name does not count as a file.
  return std::filesystem::is_regular_file(p, ec);
}

void take_pipe(const CorrelationHeader& h, const OpenRequest& request,
               const CorrelationTargets& st, OpenResult& out) {
  PipeModel& pipe = st.pipe;
  pipe.section_count = h.section_count;
  // The total is not stored in the file; it is summed again from the section lengths, so 12.5 and
  // 30 give 42.5.
  pipe.total_length = 0.0f;
  for (int i = 0; i < h.section_count; ++i) {
    const Tsection& from = h.sections[static_cast<std::size_t>(i)];
    Tsection& s = pipe.pipe_sections[static_cast<std::size_t>(i)];
    s.length = from.length;
    s.vel = from.vel;
    s.material = from.material;
    s.diameter = from.diameter;
    s.man = from.man;
    pipe.total_length += s.length;
  }
  if (pipe.section_count > 0) {
    out.total_length_text = decimal_correct(pipe.total_length, request.m_unit) + request.len_unit;
    pipe.pipe_valid = true;
    pipe.table_from_file = true;
    pipeseclist_layout(pipe, st.signal);
  }
}

// The appended auto-spectra and the method they were correlated with; without them the
// file holds a plain correlation and no coherence.
void take_auto_spectra(const std::optional<AutoSpectraSection>& section, const CorrelationTargets& st) {
  SignalData& signal = st.signal;
  const bool method_too = st.corr.multi_slot != 2;  // the second slot keeps the first's, as the band
  if (!section) {
    clear_auto_spectra(signal);
    if (method_too) {
      st.corr.weighting = weighting_plain;
      st.corr.hum_notch = 0;
    }
    return;
  }
  // The parser made both arrays exactly block_len long, so the targets in the signal must already
  // hold at least that many elements.
  std::copy(section->auto_a.begin(), section->auto_a.end(), signal.auto_a.begin());
  std::copy(section->auto_b.begin(), section->auto_b.end(), signal.auto_b.begin());
  signal.auto_blocks = section->blocks;
  if (method_too) {
    st.corr.weighting = section->weighting;
    st.corr.hum_notch = section->hum_notch;
  }
}

void take_companions(const CorrelationFileNames& names, CorrelationFiles& files,
                     OpenResult& out) {
  // The paths are recorded whether or not the files exist. Existence decides only about playback,
  // the comment lines and the sketch handed back in the result.
  out.sound_file = names.wav;
  out.play_enabled = file_exists(names.wav);
  files.comment_file = names.txt;
  files.sketch_file = names.bmp;
  if (file_exists(names.txt)) {
    if (const auto bytes = read_whole_file(names.txt)) out.comment_lines = comment_lines_from_bytes(*bytes);
  }
  if (file_exists(names.bmp)) out.sketch_file = names.bmp;
}

}  // namespace

std::vector<std::filesystem::path> existing_set_files(const std::filesystem::path& chosen) {
  // Uses the same name rules as save_correlation, so the list shows exactly which files of the set
  // a save under this name would meet.
  const CorrelationFileNames n = correlation_file_names(cor_path_for_save(chosen));
  std::vector<std::filesystem::path> out;
  for (const auto& p : {n.cor, n.wav, n.wav_alz, n.txt, n.bmp})
    if (file_exists(p)) out.push_back(p);
  return out;
}

SaveResult save_correlation(const SaveRequest& request, const CorrelationTargets& state,
                            CorrelationFiles& files) {
  SaveResult out;
  out.names = correlation_file_names(cor_path_for_save(request.chosen));
  const CorrelationFileNames& n = out.names;
  // The viewer may have moved the position since the last GPS command.
  state.gps = load_map_ini(request.docs_dir);
  out.gps = state.gps;
  const CorrelationHeader header = header_from_state(state);
  const SignalData& s = state.signal;
  std::string cor = format_correlation_file(header, s.cross_avg, s.mag_a, s.mag_b, &out.non_finite);
  // Without averaged blocks no section is written, and on reopening take_auto_spectra then clears
  // the auto-spectra.
  if (s.auto_blocks >= 1)
    cor += format_auto_spectra_section(s.auto_blocks, state.corr.weighting, state.corr.hum_notch,
                                       s.auto_a, s.auto_b, &out.non_finite);
  if (out.non_finite > 0) out.status_note = request.non_finite_note + " " + std::to_string(out.non_finite);

  // The whole set goes to temporary files first; only when every one of them is complete are
  // they renamed into place, so a failure leaves the old set as it was.
  // The bytes are held once; the recording (about 115 MB an hour) is not copied in memory.
  std::vector<std::pair<std::filesystem::path, std::string_view>> contents;
  std::vector<std::filesystem::path> stale;
  // contents holds views only, so this buffer, the comment, the sketch and the .cor text must stay
  // alive and unchanged until all temporary files are written. Both recording entries point to the
  // same bytes.
  std::optional<std::string> wav;
  const bool own_recording = request.sound_file == n.wav;  // saving an opened set under its name
  // There are three cases: a recording to be stored is written under both names; otherwise
  // recordings of another origin under these names are marked for removal; and if the sound file
  // already is this set's own, it is left alone.
  if (request.store_recording && file_exists(request.sound_file)) {
    wav = read_whole_file(request.sound_file);
    if (!wav) {
      out.failed.push_back(n.wav);
      return out;
    }
    contents.emplace_back(n.wav, *wav);
    contents.emplace_back(n.wav_alz, *wav);
  } else if (!own_recording) {
    // Another job's recording under this name would be reopened with the new result.
    stale.insert(stale.end(), {n.wav, n.wav_alz});
  }
  const std::string comment = comment_file_bytes(request.comment_lines);
  contents.emplace_back(n.txt, comment);
  if (!request.sketch_bmp.empty())
    contents.emplace_back(n.bmp, request.sketch_bmp);
  else
    stale.push_back(n.bmp);
  // The .cor file goes last, so it is put in place after its companions.
  contents.emplace_back(n.cor, cor);

  // Has the same order as contents; the commit loop below uses one index for both.
  std::vector<PreparedReplacement> prepared;
  for (const auto& [path, bytes] : contents) {
    auto p = prepare_file_replacing(path, bytes);
    if (!p) {
      // Temporary files already prepared are given up, and none has replaced a target yet.
      for (const auto& done : prepared) discard_replacement(done);
      out.failed.push_back(path);
      return out;
    }
    prepared.push_back(std::move(*p));
  }
  out.ok = true;
  for (std::size_t i = 0; i < prepared.size(); ++i) {
    if (!commit_replacement(prepared[i])) {
      out.failed.push_back(contents[i].first);
      // A companion that cannot be put in place is listed as failed, but the loop goes on and the
      // save still counts as successful; only the .cor file decides about ok.
      if (contents[i].first == n.cor) out.ok = false;
    }
  }
  for (const auto& p : stale) {
    std::error_code ec;
    // Removing a file that does not exist sets no error, so stale names need no check beforehand.
    if (std::filesystem::remove(p, ec); ec) out.failed.push_back(p);
  }
  if (!out.ok) return out;
  files.comment_file = n.txt;
  files.sketch_file = n.bmp;
  return out;
}

OpenResult open_correlation(const OpenRequest& request, const CorrelationTargets& st,
                            CorrelationFiles& files, Display& display) {
  OpenResult out;
  out.read = read_correlation_file(request.chosen, st.signal.block_len, tdatetime_now());
  // Up to here nothing but the result has been changed, so a file that cannot be read leaves the
  // current measurement on display.
  if (!out.read.data) return out;
  CorrelationFileData& data = *out.read.data;
  const CorrelationHeader& h = data.header;

  // The reset must come before the assignments below, which put the file's values into the state.
  if (request.reset_all) request.reset_all();
  SignalData& signal = st.signal;
  signal.status_message.clear();
  files.file_opened = true;
  files.opened_file = request.chosen;
  files.opened_name = request.chosen.filename().string();
  signal.no_result = false;
  // The second slot of the multi page is compared under the band of the first.
  if (st.corr.multi_slot != 2) {
    st.corr.filter_li = h.filter_li;
    st.corr.filter_re = h.filter_re;
  }
  st.start_time = h.start_time;
  st.stop_time = h.stop_time;
  st.gps = h.gps;
  // The viewer's current position becomes the file's, or none: the next save reads it back and
  // must not find the previous job's. A viewer without a position is left alone.
  if (!request.docs_dir.empty() && (st.gps.home_type == kHomeTypePosition ||
                                    load_map_ini(request.docs_dir).home_type == kHomeTypePosition))
    save_map_ini(request.docs_dir, st.gps, request.script_prefix);
  out.L_duration = duration_hms(st.stop_time - st.start_time) + " [hh:mm:ss]";
  // The labels take the band from the state and not from the header, so in the second slot they
  // show the band kept from the first.
  display.show_band_labels(std::to_string(st.corr.filter_li) + "Hz",
                           std::to_string(st.corr.filter_re) + "Hz");

  take_pipe(h, request, st, out);

  // The file was read with the signal's own block_len, so the copied lengths match what the signal
  // works with.
  std::copy(data.cross_avg.begin(), data.cross_avg.end(), signal.cross_avg.begin());
  std::copy(data.mag_a.begin(), data.mag_a.end(), signal.mag_a.begin());
  std::copy(data.mag_b.begin(), data.mag_b.end(), signal.mag_b.begin());
  take_auto_spectra(data.auto_spectra, st);
  signal.data_valid = true;
  // Runs after spectra, weighting and notch are in place, since it gets the signal and the
  // correlation settings as its input.
  correlation_core(signal, st.corr, st.stats, display);

  take_companions(correlation_file_names(request.chosen), files, out);
  // The note is added after any text already present, so neither message hides the other.
  if (data.non_finite > 0) {
    if (!signal.status_message.empty()) signal.status_message += ' ';
    signal.status_message += request.non_finite_note + " " + std::to_string(data.non_finite);
  }
  if (!signal.status_message.empty()) display.show_status_message(signal.status_message);
  return out;
}

}  // namespace tessaran
