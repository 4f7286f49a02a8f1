// The report's data taken from the program's state and from the main window's labels,
// pictures and protocol page, when the report window opens.
#include <QDateTime>
#include <QLabel>
#include <QPlainTextEdit>
#include <optional>

#include "app/protocol/protocol_page.h"
#include "shell/shell.h"
#include "dsp/delay_estimate.h"
#include "dsp/weighting.h"
#include "report/report_source.h"
#include "state/program_state.h"

namespace tessaran {

namespace {

// Gives the text even of a hidden label, unlike shown_label_text(); a null window or a missing
// label gives an empty string.
QString label_text(QWidget* window, const char* name) {
  auto* label = window ? window->findChild<QLabel*>(name) : nullptr;
  return label ? label->text() : QString();
}

// "Correlation method: PHAT" and the position's 95 % interval, where there is either. The ± is
// the window's: the delay's interval with the velocities' uncertainty, or, for the automatic
// method's result at an end, as far from that sensor as the result reaches.
QString method_note(ProgramState& s) {
  // Each part is optional: with plain weighting and no interval the list stays empty, and so does
  // the joined note.
  QStringList parts;
  const LanguageTable& lang = s.lang();
  if (s.corr().weighting != weighting_plain)
    parts << lang_text(lang, 598) + " " + QString(weighting_name(s.corr().weighting)).toUpper();
  const SignalData& sig = s.signal();
  const PipeModel& pipe = s.pipe();
  // The interval is computed at peak_index, so it is given only while the cursor stands there; at
  // another index it would describe a different position from the one marked.
  if (sig.data_valid && !sig.no_result && pipe.pipe_valid && s.corr().cursor_index == s.corr().peak_index) {
    const SubsamplePeak peak = subsample_peak(sig, s.corr().peak_index);
    const std::optional<DelayInterval> interval = delay_confidence(sig, s.corr(), peak);
    const std::span<const Tsection> sections(pipe.pipe_sections.data(), pipe.section_count);
    const double u = s.settings().velocity_uncertainty / 100.0;
    const int end = s.engine().automatic_method() ? s.engine().method_end() : 0;
    std::optional<double> half;
    if (end != 0) {
      // This case needs no interval: a missing one counts as zero width. Delay and half-width go
      // from ms to seconds, so 12.5 ms is passed as 0.0125.
      half = end_result_reach(sections, end, peak.delay_ms / 1000.0,
                              interval ? interval->half_width_ms / 1000.0 : 0.0, u, sig.sample_rate);
    } else if (interval) {
      half = distance_half_width(sections, peak.delay_ms / 1000.0, interval->half_width_ms / 1000.0, u);
    }
    if (half)
      parts << lang_text(lang, 599) + " " + QString::fromStdString(decimal_correct(*half, s.settings().m_unit)) +
                   " " + QString::fromStdString(set_units(s.settings().m_unit).len_unit);
  }
  return parts.join(" · ");
}

// Both lists grow in the same pass, so section_colours[n] stays the colour of sections[n]; this
// holds only if d arrives with both lists empty.
void take_pipe(ProgramState& s, ReportData& d) {
  for (int n = 0; n < s.pipe().section_count; ++n) {
    const Tsection& t = s.pipe().pipe_sections[n];
    d.sections.push_back(t);
    const ColourWord c = s.colours().material_colour(get_mat_index(s.materials(), t.material));
    d.section_colours.push_back(QColor(red_of(c), green_of(c), blue_of(c)));
  }
}

}  // namespace

QString shown_label_text(QWidget* window, const char* name) {
  auto* label = window ? window->findChild<QLabel*>(name) : nullptr;
  // The label's own state: the page it is on may be hidden while the report is made elsewhere.
  return label && !label->isHidden() ? label->text() : QString();
}

// Reads live widgets, so it must run on the GUI thread. Without a window, or when a widget is not
// found, the fields taken from it stay empty and the rest is still filled from the program's
// state.
ReportData collect_report_data(Shell& shell) {
  ProgramState& s = shell.state();
  QWidget* window = shell.window();
  ReportData d;
  if (auto* logo = window ? window->findChild<QLabel*>("Image19") : nullptr)
    d.logo = logo->pixmap().toImage();
  d.label = QString::fromStdString(s.settings().label);
  const MeasurementState& m = s.engine().state();
  d.start_text = report_start_text(m.start_time);
  d.duration = report_duration_text(m.stop_time - m.start_time);
  d.m_unit = s.settings().m_unit;

  const SignalData& sig = s.signal();
  d.spectrum = ReportSpectrum{sig.cross_mag, sig.mag_a, sig.mag_b, s.corr().spectrum_view,
                              sig.block_len, sig.sample_rate, s.corr().filter_li,
                              s.corr().filter_re, s.corr().band_type == band_notch};
  // Only slot 2 has a view range of its own here; any other slot number uses the main view.
  const IndexWindow view = s.corr().multi_slot == 2 ? s.views().multi2_view : s.views().main_view;
  d.correlation = ReportCorrelation{sig.corr_norm, s.corr().cursor_index, view.lo, view.hi,
                                    s.corr().exclude_on, s.corr().exclude_lo, s.corr().exclude_hi};
  d.L_a = shown_label_text(window, "L_a");
  d.L_b = shown_label_text(window, "L_b");
  d.L_delay = shown_label_text(window, "L_delay");
  d.L_fli = shown_label_text(window, "L_fli");
  d.L_fre = shown_label_text(window, "L_fre");
  d.corr_heading = label_text(window, "bsSkinLabel5");
  d.method_note = method_note(s);
  take_pipe(s, d);
  // grab() renders the widget itself, not the screen, so the strip can be taken while its page is
  // hidden.
  if (auto* strip = window ? window->findChild<QWidget*>("PN_Pipes") : nullptr)
    d.pipe_strip = strip->grab().toImage();
  if (auto* page = window ? window->findChild<ProtocolPage*>() : nullptr) {
    // An empty memo still gives a list of one empty line.
    d.comment = page->memo()->toPlainText().split('\n');
    d.sketch = page->sketch().composed();
  }
  // A copy, so replace_extension() leaves opened_file as it is. An opened job.dat gives job.pdf in
  // the same folder; with no file open the name is report.pdf in data_dir.
  std::filesystem::path pdf = s.file().opened_file;
  if (pdf.empty()) pdf = std::filesystem::path(s.settings().data_dir) / "report";
  d.pdf_name = QString::fromStdString(pdf.replace_extension(".pdf").string());
  d.text_spectrum = lang_text(s.lang(), 12);
  d.text_section = lang_text(s.lang(), 34);
  d.text_comment = lang_text(s.lang(), 72);
  return d;
}

}  // namespace tessaran
