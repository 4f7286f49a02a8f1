#include "audio/sim/sim_config.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "base/profile.h"

namespace tessaran {

namespace {

constexpr int kMaxSections = 10;

// A number with "," or "." as decimal separator; `fallback` for anything else.
double read_number(const ProfileFile& ini, const char* section, const std::string& key, double fallback) {
  std::string text = ini.read_string(section, key, "");
  std::replace(text.begin(), text.end(), ',', '.');
  double value = 0.0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || ptr != end || !std::isfinite(value)) return fallback;
  return value;
}

std::vector<SimSection> read_sections(const ProfileFile& ini) {
  std::vector<SimSection> sections;
  const int count = std::clamp(ini.read_integer("Pipe", "Sections", 0), 0, kMaxSections);
  for (int i = 1; i <= count; ++i) {
    SimSection s;
    s.length = read_number(ini, "Pipe", "Length" + std::to_string(i), 0.0);
    s.velocity = read_number(ini, "Pipe", "Velocity" + std::to_string(i), 0.0);
    if (s.length > 0.0 && s.velocity > 0.0) sections.push_back(s);
  }
  return sections;
}

}  // namespace

SimConfig read_sim_config(const ProfileFile& ini) {
  SimConfig c;
  if (auto sections = read_sections(ini); !sections.empty()) c.sections = std::move(sections);
  c.leak_position = read_number(ini, "Leak", "Position", c.leak_position);
  c.band_low = read_number(ini, "Leak", "BandLow", c.band_low);
  c.band_high = read_number(ini, "Leak", "BandHigh", c.band_high);
  if (c.band_low < 0.0 || c.band_high <= c.band_low) {
    c.band_low = SimConfig{}.band_low;
    c.band_high = SimConfig{}.band_high;
  }
  c.snr_db = read_number(ini, "Leak", "SNR", c.snr_db);
  c.level = std::max(0.0, read_number(ini, "Leak", "Level", c.level));
  c.hum_level = std::max(0.0, read_number(ini, "Hum", "Level", c.hum_level));
  c.hum_frequency = read_number(ini, "Hum", "Frequency", c.hum_frequency);
  c.hum_harmonics = std::clamp(ini.read_integer("Hum", "Harmonics", c.hum_harmonics), 1, 60);
  c.outside_level = std::max(0.0, read_number(ini, "Outside", "Level", c.outside_level));
  c.outside_distance = std::max(0.0, read_number(ini, "Outside", "Distance", c.outside_distance));
  c.outside_band_low = read_number(ini, "Outside", "BandLow", c.outside_band_low);
  c.outside_band_high = read_number(ini, "Outside", "BandHigh", c.outside_band_high);
  if (c.outside_band_low < 0.0 || c.outside_band_high <= c.outside_band_low) {
    c.outside_band_low = SimConfig{}.outside_band_low;
    c.outside_band_high = SimConfig{}.outside_band_high;
  }
  c.loss_factor = std::clamp(read_number(ini, "Pipe", "LossFactor", c.loss_factor), 0.0, 1.0);
  c.seed = static_cast<std::uint64_t>(std::max(0, ini.read_integer("Noise", "Seed", static_cast<int>(c.seed))));
  return c;
}

SimConfig load_sim_config(const std::filesystem::path& path) { return read_sim_config(ProfileFile(path)); }

double total_length(const SimConfig& config) {
  double sum = 0.0;
  for (const SimSection& s : config.sections) sum += s.length;
  return sum;
}

double travel_time(const std::vector<SimSection>& sections, double from, double to) {
  if (sections.empty()) return 0.0;
  if (from > to) std::swap(from, to);
  double t = 0.0;
  double start = 0.0;
  if (from < 0.0) t += (std::min(to, 0.0) - from) / sections.front().velocity;
  for (const SimSection& s : sections) {
    const double end = start + s.length;
    const double lo = std::max(from, start), hi = std::min(to, end);
    if (hi > lo) t += (hi - lo) / s.velocity;
    start = end;
  }
  if (to > start) t += (to - std::max(from, start)) / sections.back().velocity;
  return t;
}

double leak_lag_seconds(const SimConfig& config) {
  const double length = total_length(config);
  return travel_time(config.sections, config.leak_position, length) -
         travel_time(config.sections, 0.0, config.leak_position);
}

}  // namespace tessaran
