#pragma once
// What the simulated sensors hear: one leak on a pipe of sections between sensor A and
// sensor B, band-limited leak noise, independent sensor noise and optional mains hum.
#include <cstdint>
#include <filesystem>
#include <vector>

namespace tessaran {

class ProfileFile;

struct SimSection {
  double length = 120.0;     // m
  double velocity = 1250.0;  // m/s
};

struct SimConfig {
  std::vector<SimSection> sections = std::vector<SimSection>(1);  // section 1 starts at sensor A
  double leak_position = 41.5;  // m from sensor A along the sections
  double band_low = 300.0;      // Hz, band of the leak noise
  double band_high = 900.0;     // Hz
  double snr_db = 0.0;          // leak noise to sensor noise, at each sensor
  double level = 2000.0;        // RMS of the leak noise at a sensor, raw 16-bit units
  double hum_level = 0.0;       // amplitude of the mains hum, raw 16-bit units; 0 = none
  double hum_frequency = 50.0;  // Hz
  std::uint64_t seed = 1;       // noise generators; the same seed gives the same signals
};

// Reads the sections [Pipe], [Leak], [Hum] and [Noise] of a simulation.ini profile; keys that
// are missing or not numbers keep the defaults above. Decimal separator "," or ".".
SimConfig read_sim_config(const ProfileFile& ini);
SimConfig load_sim_config(const std::filesystem::path& path);

double total_length(const SimConfig& config);
// Travel time of sound along the pipe between two positions (m from sensor A); beyond either
// end the end section's velocity holds, so sources outside the sensors work too.
double travel_time(const std::vector<SimSection>& sections, double from, double to);
// Delay of the leak noise at sensor B after sensor A, in seconds (negative when the leak is
// nearer to B).
double leak_lag_seconds(const SimConfig& config);

}  // namespace tessaran
