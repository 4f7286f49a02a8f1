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

  // Interferences and pipe properties (audio/sim/interference.h); the defaults add nothing.
  int hum_harmonics = 1;           // hum lines at 1 … n times hum_frequency, line h at level / h
  double outside_level = 0.0;      // RMS at sensor B of a noise source beyond B; 0 = none
  double outside_distance = 30.0;  // m beyond sensor B
  double outside_band_low = 100.0;   // Hz, band of that source (a pump, traffic)
  double outside_band_high = 600.0;  // Hz
  // Loss factor η of the pipe wall: noise travelling x metres at velocity c keeps
  // exp(−π·f·η·x / c) of its amplitude at frequency f (plastic pipes about 0.06; 0 = none).
  double loss_factor = 0.0;
  bool exact_delays = false;  // travel times to the fraction of a sample, not rounded
};

// Reads the sections [Pipe], [Leak], [Hum], [Outside] and [Noise] of a simulation.ini profile;
// keys that are missing or not numbers keep the defaults above. Decimal separator "," or ".".
// Besides the shipped keys: [Hum] Harmonics, [Outside] Level, Distance, BandLow, BandHigh and
// [Pipe] LossFactor.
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
