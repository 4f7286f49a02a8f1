#pragma once
// The analysis of a recording block after block with the processing of a live 2D measurement,
// and what it found.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "lang/Usprache.h"
#include "cli/correlate_input.h"
#include "cli/correlate_options.h"
#include "dsp/delay_estimate.h"
#include "dsp/display.h"
#include "dsp/signal_data.h"
#include "dsp/spectra.h"
#include "pipe/sections.h"

namespace tessaran {

// The measurement state one analysis works on, as the main window owns it in the program.
struct CorrelateState {
  CorrelateState();

  std::unique_ptr<SignalData> signal;  // a few megabytes: kept off the stack
  CorrelationState corr;
  Statistics stats;
  PipeModel pipe;
  int m_unit = 0;  // 0 metric, 1 imperial
};

// Blocks that a passing lorry (or anything loud near one sensor) made louder than the rest:
//   alike          every block counts the same
//   inverse_power  a block counts 1 / (r_A·r_B), r = its power over the channel's median block
//                  power (a block 20 dB louder at one sensor counts a hundredth)
//   leave_out      blocks more than 6 dB above the median at either sensor are left out
enum class BlockWeighting { alike, inverse_power, leave_out };

// Samples at full scale (the recorder clipped them) per sensor, and the blocks of the analysis
// that hold any.
struct Overload {
  std::size_t samples_a = 0;
  std::size_t samples_b = 0;
  int blocks_a = 0;
  int blocks_b = 0;
};

// What the analysis is asked to do besides reading the blocks.
struct CorrelateSetup {
  int sample_rate = kSampleRate;  // Hz, of the recording
  BandArg band{1, kSampleRate / 2};
  bool notch = false;
  int m_unit = 0;
  std::vector<Tsection> sections;  // from A to B; empty: no pipe
  std::string method = "plain";    // plain, phat, scot, ml or auto
  int hum_notch = 0;               // Hz, 0 off
  // How the enhanced methods weigh loud blocks in their means (plain keeps every block alike).
  BlockWeighting block_weighting = BlockWeighting::inverse_power;
  double velocity_uncertainty = kDefaultVelocityUncertainty;  // share, 95 % (dsp/delay_estimate.h)
};

// A status message of the block step and the number of blocks that ended with it.
struct LevelMessage {
  std::string text;
  int blocks = 0;
};

struct PipeResult {
  std::string len_unit;
  std::vector<Tsection> sections;
  float total_length = 0.0f;
  bool located = false;  // a peak lies inside the pipe window (distances are valid)
  float dist_a = 0.0f;
  float dist_b = 0.0f;
  int position_state = -1;  // 0 inside, -1 outside, -2 peak at a pipe end
  std::string dist_a_text;  // as the distance labels show it: "50,0m" or "xxx"
  std::string dist_b_text;
  // From the sub-sample delay over the sections' travel times (not the program's whole-ms
  // layout of the correlation axis); nothing when that delay lies outside the pipe.
  std::optional<double> leak_a;
  std::optional<double> leak_b;
  std::optional<double> leak_plus_minus;  // the 95 % interval of the delay, in the length unit
};

// One band of the filter analysis.
struct BandResult {
  int lo = 0;  // Hz
  int hi = 0;
  float score = 0.0f;
  double delay_ms = 0.0;
};

struct AnalysisResult {
  std::vector<BandResult> bands;  // bands 1 … 10
  int best = 0;                   // 1 … 10, 0 when every score is 0
};

struct CorrelateResult {
  std::vector<std::string> files;
  int sample_rate = 0;   // Hz of the analysis
  int file_rate = 0;     // Hz as recorded
  std::string format;    // of the recording's file
  std::size_t frames = 0;
  int block_len = 0;
  int blocks = 0;
  bool windowed = false;         // Hann window and overlapping blocks (the enhanced weightings)
  std::size_t analysed_frames = 0;  // samples from the first block's start to the last one's end
  double effective_blocks = 0.0;    // independent averages the overlapping blocks are worth
  BandArg band;
  bool notch = false;
  bool peak_found = false;  // false when the correlation in the band is zero everywhere
  int peak_index = 0;
  float delay_ms = 0.0f;  // negative: the noise reached sensor A first
  float quality = 0.0f;   // 0 … 100
  std::string lamp;       // "red", "yellow" or "green"
  Levels last_levels;     // of the last block
  std::vector<LevelMessage> messages;  // in the order they first appeared
  std::string method = "plain";  // as asked on the command line
  int weighting = 0;             // the weighting applied (auto: the one it chose)
  int hum_notch = 0;             // Hz of the hum notch applied, 0 none
  std::string method_note;       // auto: its one line; otherwise why a weighting fell back
  double fine_index = 0.0;       // sub-sample peak index and its delay (ms)
  double fine_delay_ms = 0.0;
  std::optional<double> interval_ms;  // ± 95 % of the delay; nothing when the peak is lost in noise
  double significance = 0.0;     // peak over the RMS of the curve away from it
  // The peak is clear (dsp/delay_estimate.h). Otherwise `unclear` says why ("no clear peak…"),
  // the interval spans every delay of the pipe and the leak's ± the whole pipe: no distance is
  // given as if it were certain.
  bool clear = false;
  std::string unclear;
  // Not clear inside the pipe, but the strongest source stands out at or beyond sensor A (−1)
  // or B (+1): the leak's place is then that sensor's, its ± the end zone (or as far inside as
  // the peak's interval reaches). 0 otherwise.
  int at_end = 0;
  double velocity_uncertainty = 0.0;  // share the distances' ± allows for
  std::optional<PipeResult> pipe;
  std::string position_message;  // language text 36 or 102, when one applies
  std::optional<AnalysisResult> analysis;
  std::string saved;  // the correlation file written
  std::vector<std::string> notes;
  std::optional<double> clock_drift_ppm;  // of B's recorder against A's, compensated (two files)
  Overload overload;
  // Blocks whose weight in the means fell below a tenth (loud blocks, BlockWeighting).
  int loud_blocks = 0;
};

// The screen of an analysis: nothing is drawn, but the levels of each block and the band of
// every thumbnail of the filter analysis are kept.
class CorrelateDisplay : public NullDisplay {
 public:
  explicit CorrelateDisplay(const CorrelationState& corr) : corr_(corr) {}
  void show_levels(int level_a, int level_b) override { levels_ = Levels{level_a, level_b}; }
  void draw_thumbnail(int k) override;

  Levels levels() const { return levels_; }
  // Band of thumbnail k (1 … 10) as it was when the thumbnail was drawn.
  BandArg thumbnail_band(int k) const;

 private:
  const CorrelationState& corr_;
  Levels levels_;
  std::array<BandArg, kAnalysisBands> thumbnail_bands_{};
};

// The start of a 2D measurement after a reset: rate, band, pipe; mean and statistics zero.
void start_correlation(CorrelateState& state, const CorrelateSetup& setup);
// One measurement cycle on a block: block input from both streams (samples from byte 50), level
// meter, transform, averaging and the correlation step. status_message holds the block's
// findings afterwards.
void correlate_block(CorrelateState& state, std::span<const std::uint8_t> stream_a,
                     std::span<const std::uint8_t> stream_b, const LanguageTable& lang,
                     Display& display);

// Starts of the blocks an analysis averages, in samples after the 25 skipped ones: back to back
// for the program's own correlation; for the enhanced weightings (welch) every half block, and
// one more block ending with the recording when the tail would be left out.
std::vector<std::int64_t> block_starts(const Recording& rec, int block_len, bool welch);

// The blocks of a recording one after the other (block_starts), also while the recording is
// still loading, then the summary of the result.
class BlockRun {
 public:
  // Starts the measurement (start_correlation) for setup.
  BlockRun(CorrelateState& state, const CorrelateSetup& setup, const LanguageTable& lang);
  // Analyses the blocks that the streams, as far as they are loaded, hold whole and that are
  // certain to be among the recording's blocks and not its last one.
  void feed(const std::vector<std::uint8_t>& stream_a, const std::vector<std::uint8_t>& stream_b);
  // The rest of the recording's blocks, then the summary. progress, when given, hears the
  // fraction (0 … 1) of the blocks done after each of these blocks.
  CorrelateResult finish(const Recording& rec, const std::function<void(double)>& progress = {});

 private:
  void block(const std::vector<std::uint8_t>& stream_a, const std::vector<std::uint8_t>& stream_b,
             std::int64_t start, bool last);
  // How loud blocks weigh in the means: plain keeps every block alike.
  BlockWeighting weighting() const { return welch_ ? setup_.block_weighting : BlockWeighting::alike; }

  CorrelateState& state_;
  CorrelateSetup setup_;
  const LanguageTable& lang_;
  CorrelateDisplay display_;
  bool welch_;
  std::size_t done_ = 0;  // blocks analysed
  std::int64_t previous_start_ = 0;
  std::vector<LevelMessage> messages_;
};

// Every block of the recording (block_starts), then the summary of the result. progress, when given,
// hears the fraction (0 … 1) of the blocks done after each block.
CorrelateResult run_correlation(CorrelateState& state, const Recording& rec,
                                const CorrelateSetup& setup, const LanguageTable& lang,
                                const std::function<void(double)>& progress = {});

// The filter analysis on the averaged cross-spectrum; the band, peak and cursor of the result
// are restored afterwards.
AnalysisResult run_filter_analysis(CorrelateState& state);

// Writes the correlation file (pipe, band, times, averaged cross-spectrum and the spectra of
// the last block, then the averaged auto-spectra with the correlation method) and returns the
// path written: ".cor" is appended to another extension.
// Throws CorrelateError when it cannot be written.
std::string save_correlation_file(const CorrelateState& state, const Recording& rec,
                                  const std::string& path);

}  // namespace tessaran
