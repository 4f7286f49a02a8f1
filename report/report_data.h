#pragma once
// Everything the printed report shows, copied from the program's state and the main window's
// labels when the report window opens, so the pages can be drawn again (preview, thumbnails,
// printer, PDF) from one unchanging value.
#include <QColor>
#include <QImage>
#include <QString>
#include <QStringList>
#include <array>
#include <vector>

#include "pipe/sections.h"

namespace tessaran {

struct ReportSpectrum {
  std::vector<float> cross_mag;  // coherence curve (spectrum_view 0)
  std::vector<float> mag_a;      // spectra A and B (spectrum_view 1)
  std::vector<float> mag_b;
  int spectrum_view = 0;  // 0 coherence, 1 spectra A and B, 2/3 a single spectrum (no curve)
  int block_len = 16384;
  int sample_rate = 6000;  // Hz
  int filter_li = 1;       // Hz
  int filter_re = 3000;    // Hz
  bool notch = false;      // band type: notch instead of bandpass
};

struct ReportCorrelation {
  std::vector<float> corr_norm;  // 16384 at the peak
  int cursor_index = 0;
  int view_lo = 1;  // view window of the page the correlation was shown on
  int view_hi = 16383;
  bool exclude_on = false;
  int exclude_lo = 0;
  int exclude_hi = 0;
};

// The start of a measurement (days since 1899-12-30, local wall time) as the report prints it:
// the wall time itself, in whatever daylight-saving period or zone history it lies.
QString report_start_text(double days);
// A duration (days) as the screen shows it: "hh:mm:ss", rounded to the second.
QString report_duration_text(double days);

struct ReportData {
  // Header.
  QImage logo;         // Image19
  QString label;       // AppSettings.label
  QString start_text;  // start_time as date-time text
  QString duration;    // stop_time − start_time as report_duration_text
  int m_unit = 0;      // unit system of the section texts: 0 metric, 1 imperial

  ReportSpectrum spectrum;
  ReportCorrelation correlation;
  // Captions of the main window's labels, as far as they are shown (a hidden label's text
  // belongs to an earlier result). Empty L_a and L_b: no distances are printed.
  QString L_a, L_b, L_delay, L_fli, L_fre;
  QString corr_heading;  // bsSkinLabel5
  // Beside the distances when the result is not the plain correlation's alone: the method
  // ("PHAT", …) and the 95 % interval of the position. Empty: nothing printed.
  QString method_note;

  // Pipe.
  std::vector<Tsection> sections;     // 1 … 10, from sensor A
  std::vector<QColor> section_colours;  // material colour of each section
  QImage pipe_strip;  // PN_Pipes as shown; empty: the strip is drawn from the sections

  QString pdf_name;     // suggested file of the PDF button: beside the opened correlation
  QStringList comment;  // Memo1
  QImage sketch;        // Image17

  // Language texts used on the pages: 12 (spectrum heading), 34 (section), 72 (comment),
  // 43 (sketch page heading is not printed; kept for the window).
  QString text_spectrum = "Coherence";
  QString text_section = "Section";
  QString text_comment = "Comment";
};

}  // namespace tessaran
