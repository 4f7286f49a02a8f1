#pragma once
// The shared state of the signal processing: the signal arrays and scalars of one measurement,
// the correlation state (band, peak, cursor, exclusion) and the delay statistics. Every array is
// sized once in the constructor and never reallocated; code indexes them, never resizes them.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "dsp/Complexs.h"
#include "pipe/correlation_axis.h"

namespace tessaran {

inline constexpr int kHistoryRows = 30;         // curves kept for the 3D/2D history views

struct SignalData {
  SignalData();

  // First the samples of a block (re = raw A / 4, im = raw B / 4), after kreuzspektrum2 the
  // cross-spectrum of that block.
  std::vector<TComplex> block_buf;
  std::vector<TComplex> fft_buf;    // transform of block_buf; later the raw correlation
  std::vector<TComplex> spec_a;     // conj(A[k]) of the latest block
  std::vector<TComplex> spec_b;     // B[k] of the latest block
  std::vector<TComplex> cross_avg;  // running mean of the block cross-spectra (3D: latest)
  std::vector<TComplex> cross_filt; // cross_avg after the band filter
  std::vector<float> mag_a;         // |spec_a|; the spectrum view rescales it to pixels
  std::vector<float> mag_b;         // |spec_b|; likewise
  std::vector<float> cross_mag;     // |cross_avg|, the coherence curve
  std::vector<float> corr_norm;     // squared correlation, 16384 at its peak
  // Running means of |A[k]|² and |B[k]|² over the blocks of cross_avg (3D: the latest block);
  // with cross_avg they give the coherence. auto_blocks is the number of blocks in them, 0
  // while they do not belong to cross_avg (after a reset, or a file that does not hold them).
  std::vector<float> auto_a;
  std::vector<float> auto_b;
  int auto_blocks = 0;
  // The block step's window (dsp/welch.h: window_hann for the enhanced weightings' Welch
  // estimate, window_none for the program's own blocks), and the samples from the previous
  // block's start to this one's (0: a whole block, back to back).
  int block_window = 0;
  int block_hop = 0;
  // Weight of the next block in the running means (1: every block alike, as the program's own
  // correlation always averages). An office analysis weighs blocks that a passing lorry made
  // loud by their inverse power, so that they do not dominate the means. weight_sum is the sum
  // of the weights in the means: their divisor.
  float block_weight = 1.0f;
  double weight_sum = 0.0;
  // What note_averaged_block keeps for the effective number of averages: Σ_ij ρ² over the
  // blocks in the means, the block count it belongs to, and the starts of the latest blocks
  // (samples since the first block).
  struct Overlap {
    double rho2_sum = 0.0;  // Σ_ij w_i·w_j·ρ² with the blocks' weights
    double weight_sum = 0.0;
    int blocks = 0;
    std::array<std::int64_t, 4> recent{};
    std::array<double, 4> recent_weight{};
  } overlap;
  // kHistoryRows rows of kBlockLen values; row 0 is the newest curve.
  std::vector<std::vector<float>> corr_history;

  int block_len = kBlockLen;
  int centre_index = kCentreIndex;
  int sample_rate = kSampleRate;  // Hz
  int block_count = 0;            // blocks since the start: divisor of the running mean
  bool mode_3d = false;           // each block replaces the mean instead of averaging
  bool data_valid = false;        // a block was processed or a correlation loaded
  bool no_result = true;          // no correlation result exists yet
  std::string status_message;     // findings of the current pass, shown at its end

  // The values the pipe model reads (pipe/correlation_axis.h).
  operator CorrelationAxis() const { return {block_len, centre_index, sample_rate}; }
  operator DistanceSignal() { return {block_len, status_message}; }
};

// Window of the block step (SignalData::block_window).
enum BlockWindow : int { window_none = 0, window_hann = 1 };

// Item indices of the band type choice (RadioGroup2).
enum BandType : int { band_bandpass = 0, band_notch = 1 };

// Weighting of the averaged cross-spectrum before the band filter. Plain is the program's
// own correlation; the others are generalised cross-correlations (dsp/weighting.h).
enum Weighting : int { weighting_plain = 0, weighting_phat = 1, weighting_scot = 2, weighting_ml = 3 };

struct CorrelationState {
  int filter_li = 1;     // Hz, lower band limit
  int filter_re = 3000;  // Hz, upper band limit (the reset sets sample_rate/2 or 250)
  int peak_index = 0;    // maximum of the latest normalisation
  int cursor_index = 0;  // correlation cursor; set to peak_index by each normalisation
  bool exclude_on = false;  // exclude_lo … exclude_hi (inclusive) is skipped and blanked
  int exclude_lo = 0;
  int exclude_hi = 0;
  int multi_peak1 = 0;  // peak index of slot 1 of the multi page
  int multi_peak2 = 0;  // peak index of slot 2 of the multi page
  int spectrum_view = 0;  // 0 coherence, 1 spectra A and B, 2 spectrum A, 3 spectrum B
  int multi_slot = 0;     // 0 measurement page, 1/2 slot of the multi page
  int band_type = band_bandpass;  // item index of RadioGroup2
  bool hydro = false;             // CB_hydro checked: hydrophone sensors, band 1 … 250 Hz
  int history_view = 0;           // item of bsSkinRadioGroup2: 0 3D history, 1 2D history
  int weighting = weighting_plain;  // applied to cross_avg before the band filter
  int hum_notch = 0;  // Hz of the mains whose hum lines are removed: 0 off, 50 or 60

  // The cursor and peak as the pipe model's distance texts read them.
  operator DistanceCursor() const { return {cursor_index, peak_index}; }
};

struct StatEntry {
  float delay = 0.0f;  // ms
  int count = 0;       // how often exactly this delay was found
};

struct AnalysisEntry {
  float score = 0.0f;
  double delay = 0.0;  // ms
};

inline constexpr int kStatCapacity = 50;
inline constexpr int kAnalysisBands = 10;

// Entry k (1-based in the operator's terms: row k, band k) is stored at index k - 1.
struct Statistics {
  int stat_entries = 0;  // distinct delays recorded
  std::array<StatEntry, kStatCapacity> stat_table{};
  int analysis_count = 0;  // band the filter analysis is computing (1 … 10), 0 otherwise
  std::array<AnalysisEntry, kAnalysisBands> analysis_table{};
  std::array<int, 5> band_edges{1, 93, 187, 750, 3000};  // Hz, at 6000 Hz
};

}  // namespace tessaran
