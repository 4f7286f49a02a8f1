/*
 * Writes and reads the optional text section that follows the two blocks of a .cor file. Both
 * directions use the number routines of the correlation file, so values have the same decimal
 * comma and the same handling of non-finite numbers. Reading is all or nothing: one bad line
 * discards the whole section, and the caller goes on without it.
 */
#include "files/cor_auto_spectra.h"

#include <algorithm>
#include <cmath>

#include "dsp/weighting.h"
#include "files/correlation_file.h"

namespace tessaran {

namespace {

constexpr std::string_view kCrLf = "\r\n";

void add(std::string& out, std::string_view text) {
  out += text;
  out += kCrLf;
}

// "key=value" at lines[at] with the wanted key; the value, or nothing.
std::optional<std::string_view> keyed(const std::vector<std::string_view>& lines, std::size_t at,
                                      std::string_view key) {
  // The caller has already checked that lines[at] exists. The key must match exactly, including
  // case, with '=' directly after it.
  const std::string_view line = lines[at];
  if (line.size() <= key.size() || line.substr(0, key.size()) != key || line[key.size()] != '=')
    return std::nullopt;
  return line.substr(key.size() + 1);
}

std::optional<int> whole(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  const auto v = cor_number(*text);
  // The limit of 1e9 keeps the cast within int; a fraction such as 2,5 is refused, not rounded.
  if (!v || *v != std::trunc(*v) || std::fabs(*v) > 1e9) return std::nullopt;
  return static_cast<int>(*v);
}

}  // namespace

std::string format_auto_spectra_section(int blocks, int weighting, int hum_notch,
                                        std::span<const float> auto_a, std::span<const float> auto_b,
                                        int* non_finite) {
  int replaced = 0;
  const std::size_t n = std::min(auto_a.size(), auto_b.size());
  std::string out;
  out.reserve(96 + n * 2 * 20);
  add(out, kAutoSpectraHeader);
  add(out, std::to_string(n));
  add(out, "blocks=" + std::to_string(blocks));
  add(out, std::string("weighting=") + weighting_name(weighting));
  add(out, "hum_notch=" + std::to_string(hum_notch));
  for (std::size_t i = 0; i < n; ++i) {
    append_block_value(out, auto_a[i], replaced);
    out += kCrLf;
    append_block_value(out, auto_b[i], replaced);
    out += kCrLf;
  }
  // Added to the caller's counter, not assigned, so one counter can collect over several blocks.
  if (non_finite != nullptr) *non_finite += replaced;
  return out;
}

std::optional<AutoSpectraSection> parse_auto_spectra_section(const std::vector<std::string_view>& lines,
                                                             std::size_t from, int block_len) {
  std::size_t at = from;
  while (at < lines.size() && lines[at] != kAutoSpectraHeader) ++at;
  // Five lines precede the values: header, count and three keyed lines. If the header was not
  // found, at equals lines.size() and the length test below fails, so this one test also covers a
  // missing section and protects the indexing that follows.
  const std::size_t first_value = at + 5;
  if (block_len < 0 || first_value + 2 * static_cast<std::size_t>(block_len) > lines.size())
    return std::nullopt;
  AutoSpectraSection s;
  const auto blocks = whole(keyed(lines, at + 2, "blocks"));
  const auto weighting = keyed(lines, at + 3, "weighting");
  const auto hum = whole(keyed(lines, at + 4, "hum_notch"));
  const auto known = weighting ? weighting_from_name(*weighting) : std::nullopt;
  // An unknown weighting name or another notch frequency rejects the section instead of falling
  // back to a default.
  if (!blocks || *blocks < 0 || !known || !hum || (*hum != 0 && *hum != 50 && *hum != 60))
    return std::nullopt;
  s.blocks = *blocks;
  s.weighting = *known;
  s.hum_notch = *hum;
  s.auto_a.resize(static_cast<std::size_t>(block_len));
  s.auto_b.resize(static_cast<std::size_t>(block_len));
  for (std::size_t i = 0; i < static_cast<std::size_t>(block_len); ++i) {
    const auto a = cor_block_value(lines[first_value + 2 * i], s.non_finite);
    const auto b = cor_block_value(lines[first_value + 2 * i + 1], s.non_finite);
    // Powers: a negative one is as damaged as a non-number.
    if (!a || !b || *a < 0.0f || *b < 0.0f) return std::nullopt;
    s.auto_a[i] = *a;
    s.auto_b[i] = *b;
  }
  return s;
}

}  // namespace tessaran
