#pragma once
// The averaged auto-spectra and the correlation method of a measurement, appended to a .cor
// file after its [spec_ab] block so that a reopened file can be weighted as it was measured:
//
//   [auto_spectra]
//   <count>                      as the other blocks: written, not used when reading
//   blocks=<M>                   blocks in the averages (the coherence needs two or more)
//   weighting=<plain|phat|scot|ml>
//   hum_notch=<0|50|60>
//   2 × count lines              auto_a[i], then auto_b[i], numbers as in the other blocks
//
// Readers that know only the two blocks read a file with it as before; a file without it, or
// with a damaged one, opens as a plain correlation without coherence.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessaran {

inline constexpr std::string_view kAutoSpectraHeader = "[auto_spectra]";

struct AutoSpectraSection {
  int blocks = 0;
  int weighting = 0;  // Weighting (dsp/signal_data.h)
  int hum_notch = 0;  // Hz, 0 off
  std::vector<float> auto_a;
  std::vector<float> auto_b;
  int non_finite = 0;  // "NAN" / "INF" values of earlier versions, read as 0
};

// The section's lines with CR LF ends, for arrays of equal length. Values that are not numbers
// are written as 0 and counted in *non_finite when given.
std::string format_auto_spectra_section(int blocks, int weighting, int hum_notch,
                                        std::span<const float> auto_a, std::span<const float> auto_b,
                                        int* non_finite = nullptr);

// The section from a file's lines, searched from line `from` on (after the [spec_ab] block).
// Nothing when it is missing, incomplete or holds a value that does not convert.
std::optional<AutoSpectraSection> parse_auto_spectra_section(const std::vector<std::string_view>& lines,
                                                             std::size_t from, int block_len);

}  // namespace tessaran
