#pragma once
// What each view draws, as plain values read from the core's state. A drawing routine reads one
// of these and nothing else, so the same routine draws on screen, into thumbnails and on paper.
// The spans point into the core's arrays: a snapshot is valid until the core next writes them.
#include <span>
#include <vector>

#include "dsp/Complexs.h"
#include "pipe/leak_position.h"
#include "views/colour_table.h"

namespace tessaran {

// Frequency scale strip (Image6).
struct ScaleData {
  ColourWord back = 0;   // coherence_back
  ColourWord front = 0;  // coherence_front
  int sample_rate = 6000;
};

// One time signal (Image1 sensor A, Image4 sensor B).
struct TimeSignalData {
  std::span<const TComplex> block;  // block_buf: re = sample of A, im = sample of B
  bool sensor_a = true;             // orange curve of re, else yellow curve of im
  ColourWord back = 0;              // time_back
};

// Spectrum display choices (RadioGroup1 items 0 … 3, and the coherence γ² view).
enum SpectrumView : int {
  spectrum_coherence = 0,   // |cross_avg|, "Coherence"
  spectrum_a_b = 1,
  spectrum_a = 2,
  spectrum_b = 3,
  spectrum_gamma2 = 4,      // magnitude-squared coherence γ², 0 … 1
};

// Spectrum picture (Image2, IM_f_multi1/2): background, band and curve.
struct SpectrumData {
  int view = spectrum_coherence;
  int band_type = 0;  // 0 bandpass, 1 notch
  int filter_li = 1;  // Hz
  int filter_re = 3000;
  int sample_rate = 6000;
  int block_len = 16384;
  ColourWord back = 0;    // coherence_back
  ColourWord front = 0;   // coherence_front
  ColourWord filter = 0;  // coherence_filter
  // Bins 0 … block_len/2 − 1 of the curves: view 0 and 4 use `first` only; views 1 to 3 `first`
  // = mag_a and `second` = mag_b. Empty when no curve is drawn (all zero, γ² unknown).
  std::span<const float> first;
  std::span<const float> second;
  // The value drawn at the top edge of the picture; 0 draws no curve.
  float full_scale = 0.0f;
  // γ² values when the snapshot had to compute them (first points here then).
  std::vector<float> owned;
};

// Correlation curve (Image5, IM_k_multi1/2, klein1 … klein10).
struct CorrelationData {
  std::span<const float> corr;  // corr_norm, 0 … 16384
  IndexWindow view;             // view_lo … view_hi
  int block_len = 16384;
  bool exclude_on = false;
  int exclude_lo = 0;
  int exclude_hi = 0;
  int cursor_index = 0;
  bool draw_cursor = true;  // thumbnails and paper may leave it out
  ColourWord back = 0;      // correlation_back
  ColourWord front = 0;     // correlation_front
  ColourWord filter = 0;    // correlation_filter
};

// 3D waterfall and 2D strip chart of the last curves (Image5 during a history measurement).
struct HistoryData {
  std::span<const std::vector<float>> rows;  // corr_history, row 0 newest
  int history_rows = 0;                      // highest filled row, 0 … 29
  int block_len = 16384;
  ColourWord correlation_back = 0;           // 2D background
};

}  // namespace tessaran
