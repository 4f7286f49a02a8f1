#pragma once
// Command line of tessaran-correlate: the offline analysis of a field recording.
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessaran {

// A refused input or argument: one line for stderr, and the command exits with code 2.
class CorrelateError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr int kCorrelateExitError = 2;

// One pipe section from sensor A towards sensor B, in the unit system of the command line:
// metres and m/s, or feet and ft/s with --imperial.
struct PipeSectionArg {
  double length = 0.0;
  int velocity = 0;
};

// A band in whole Hz, as the program's band limits are.
struct BandArg {
  int lo = 0;
  int hi = 0;
};

struct CorrelateOptions {
  std::vector<std::string> inputs;  // one stereo recording, or A and B as two mono recordings
  std::vector<PipeSectionArg> pipe;
  std::string pipe_from;  // a .cor file whose pipe (and band) to take
  bool imperial = false;
  std::optional<BandArg> band;
  bool notch = false;
  bool json = false;
  std::string save;  // .cor file to write
  bool analysis = false;
  bool help = false;
  std::string method = "plain";  // plain, phat, scot, ml or auto
  int hum_notch = 0;             // Hz of the mains hum to remove: 0 off, 50 or 60
  double velocity_uncertainty = 5.0;  // percent by which the real velocities may differ (95 %)
  int channel_a = 1;             // channels (from 1) of A and B in a file of more than one
  int channel_b = 2;
  bool keep_rate = false;        // analyse at the file's own rate, not at 6000 Hz
  bool batch = false;            // every input (folders: their recordings) analysed alone
  int jobs = 0;                  // recordings of a batch analysed at once; 0: one per core
};

// Throws CorrelateError for an unknown option, a missing or malformed value, a conflict of
// options, or a wrong number of recordings (unless --help was asked for).
CorrelateOptions parse_correlate_args(const std::vector<std::string>& args);

// "LENGTH:VELOCITY[,LENGTH:VELOCITY…]": 1 … 10 sections, positive lengths (a "." as decimal
// point) within the program's limit for a section and for the whole pipe (2000 m or 6000 ft),
// whole positive velocities. Throws CorrelateError.
std::vector<PipeSectionArg> parse_pipe_arg(std::string_view text, bool imperial);
// "LO-HI" in whole Hz with 0 ≤ LO < HI. Throws CorrelateError.
BandArg parse_band_arg(std::string_view text);
// "plain", "phat", "scot", "ml" or "auto". Throws CorrelateError.
std::string parse_method_arg(std::string_view text);
// "50" or "60". Throws CorrelateError.
int parse_hum_notch_arg(std::string_view text);
// PCT of --velocity-uncertainty: a number from 0 to 50 ("." as decimal point). Throws
// CorrelateError.
double parse_velocity_uncertainty_arg(std::string_view text);
// A whole number from 1 to 1024 of recordings analysed at once. Throws CorrelateError.
int parse_jobs_arg(std::string_view text);
// "A,B": two different channel numbers from 1. Throws CorrelateError.
std::pair<int, int> parse_channels_arg(std::string_view text);

// The --help text; language_source says where the level messages come from.
std::string correlate_help(const std::string& language_source);

}  // namespace tessaran
