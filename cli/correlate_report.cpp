/*
 * Writes a finished CorrelateResult to a stream as a JSON object, a labelled summary or a single
 * batch line, and a refused recording as a batch line or JSON object. The JSON helpers pass one
 * JsonWriter along and add their keys to the same open object, so the order of their calls is the
 * order of the output; the writer itself keeps track of commas and indentation. The text forms
 * take m_unit, which selects the decimal separator, while JSON numbers use a point. In the text
 * forms the verdict at_end is tested before clear, so a source at a sensor is not reported as a
 * plain clear or unclear peak.
 */
#include "cli/correlate_report.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "dsp/weighting.h"
#include "files/correlation_file.h"
#include "pipe/units.h"

namespace tessaran {

// ---- JSON ----------------------------------------------------------------------------------

std::string json_string(std::string_view text) {
  // Returns the text with its surrounding quotes. Bytes from 0x80 up pass through unchanged, so
  // UTF-8 input stays UTF-8.
  std::string out = "\"";
  for (const char ch : text) {
    // char may be signed; without the cast, the bytes of a multi-byte character could be negative
    // and would be taken for control characters below 0x20.
    const auto u = static_cast<unsigned char>(ch);
    if (ch == '"' || ch == '\\') {
      out += '\\';
      out += ch;
    } else if (ch == '\n') {
      out += "\\n";
    } else if (ch == '\r') {
      out += "\\r";
    } else if (ch == '\t') {
      out += "\\t";
    } else if (u < 0x20 || u == 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", u);
      out += buf;
    } else {
      out += ch;
    }
  }
  return out + "\"";
}

// Starts the next element: two spaces of indentation for each open container, or a single space in
// compact form, so that a compact object stays on one line.
void JsonWriter::newline() {
  if (compact_) {
    out_ << ' ';
    return;
  }
  out_ << '\n';
  for (std::size_t i = 0; i < first_.size(); ++i) out_ << "  ";
}

// Runs before every key, value and opening bracket and writes the separator that belongs there.
// first_ has one flag for each open container, true until its first element is written. For {"a":
// 1, "b": 2} the key "a" clears the flag, its value only clears after_key_, and the key "b" then
// finds the flag false and writes the comma.
void JsonWriter::before_value() {
  // The key has already written the comma and the line break, so its value follows directly.
  if (after_key_) {
    after_key_ = false;
    return;
  }
  // The outermost value has no neighbours and needs no separator.
  if (first_.empty()) return;
  if (!first_.back()) out_ << ',';
  first_.back() = false;
  newline();
}

// Valid inside an open object, and must be followed by exactly one value, null or container:
// after_key_ stays set until then and would suppress the separator of whatever comes next.
JsonWriter& JsonWriter::key(std::string_view name) {
  before_value();
  out_ << json_string(name) << ": ";
  after_key_ = true;
  return *this;
}

// The separator belongs to the enclosing container, so before_value must run before the new flag
// is pushed.
JsonWriter& JsonWriter::begin_object() {
  before_value();
  out_ << '{';
  first_.push_back(true);
  return *this;
}

// Needs an open object, since it reads and removes the last flag. The flag goes before newline(),
// so the closing brace is indented like the line that opened the object. An empty object closes at
// once as {}.
JsonWriter& JsonWriter::end_object() {
  const bool empty = first_.back();
  first_.pop_back();
  if (!empty) newline();
  out_ << '}';
  // Only the outermost object ends the line; in compact form this gives one object per line.
  if (first_.empty()) out_ << '\n';
  return *this;
}

JsonWriter& JsonWriter::begin_array() {
  before_value();
  out_ << '[';
  first_.push_back(true);
  return *this;
}

// Works like end_object, but writes no line end when it closes the outermost level.
JsonWriter& JsonWriter::end_array() {
  const bool empty = first_.back();
  first_.pop_back();
  if (!empty) newline();
  out_ << ']';
  return *this;
}

JsonWriter& JsonWriter::value(std::string_view text) {
  before_value();
  out_ << json_string(text);
  return *this;
}

namespace {

// to_chars gives the shortest text that reads back as the same value and ignores the locale, so
// the decimal point stays a point. It writes no terminator, hence the string is built up to
// res.ptr.
template <typename T>
std::string number_text(T number) {
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, number);
  return std::string(buf, res.ptr);
}

}  // namespace

// JSON has no form for infinity or NaN, so these become null.
JsonWriter& JsonWriter::value(double number) {
  before_value();
  out_ << (std::isfinite(number) ? number_text(number) : "null");
  return *this;
}

// A float has its own overload because widening it first would show digits it never had: 0.1f is
// written as 0.1, but as a double it would be 0.10000000149011612.
JsonWriter& JsonWriter::value(float number) {
  before_value();
  out_ << (std::isfinite(number) ? number_text(number) : "null");
  return *this;
}

JsonWriter& JsonWriter::value(int number) {
  before_value();
  out_ << number_text(number);
  return *this;
}

JsonWriter& JsonWriter::value(long long number) {
  before_value();
  out_ << number_text(number);
  return *this;
}

JsonWriter& JsonWriter::value(bool flag) {
  before_value();
  out_ << (flag ? "true" : "false");
  return *this;
}

JsonWriter& JsonWriter::null() {
  before_value();
  out_ << "null";
  return *this;
}

// States other than 0 and -2 share the last text, including the -1 that json_pipe passes when
// there is no peak.
const char* position_name(int position_state) {
  switch (position_state) {
    case 0: return "inside the pipe";
    case -2: return "peak at an end of the pipe";
    default: return "outside the pipe";
  }
}

namespace {

// The cast makes this a floating-point division: 9000 frames at 6000 Hz give 1.5 s. A rate of 0
// gives 0 instead of dividing by it.
double recording_seconds(const CorrelateResult& r) {
  return r.sample_rate > 0 ? static_cast<double>(r.frames) / r.sample_rate : 0.0;
}

double analysed_seconds(const CorrelateResult& r) {
  return r.sample_rate > 0 ? static_cast<double>(r.analysed_frames) / r.sample_rate : 0.0;
}

// Describes what was analysed and how. Its keys are written in every case, with null where a value
// does not apply, so a reader need not test for missing keys.
void json_input(JsonWriter& j, const CorrelateResult& r) {
  j.key("files").begin_array();
  for (const std::string& f : r.files) j.value(f);
  j.end_array();
  j.key("sample_rate").value(r.sample_rate);
  j.key("file_rate").value(r.file_rate);
  j.key("format").value(r.format);
  j.key("clock_drift_ppm");
  // Used as a statement: exactly one of the two calls runs, which gives the key its one value. The
  // same form recurs in the functions below.
  r.clock_drift_ppm ? j.value(*r.clock_drift_ppm) : j.null();
  j.key("samples_per_channel").value(static_cast<long long>(r.frames));
  j.key("duration_s").value(recording_seconds(r));
  j.key("blocks").value(r.blocks);
  j.key("block_len").value(r.block_len);
  j.key("window").value(r.windowed ? "hann, half-block overlap" : "none");
  j.key("effective_averages").value(r.effective_blocks);
  j.key("analysed_s").value(analysed_seconds(r));
  j.key("band").begin_object();
  j.key("lo_hz").value(r.band.lo).key("hi_hz").value(r.band.hi);
  j.key("type").value(r.notch ? "notch" : "bandpass");
  j.end_object();
  // "asked" is the method as requested and "weighting" the one that was applied; the two can
  // differ with auto, where "note" carries the reason.
  j.key("method").begin_object().key("asked").value(r.method);
  j.key("weighting").value(weighting_name(r.weighting));
  j.key("hum_notch_hz");
  // 0 means that no hum notch was applied and is written as null, not as a frequency.
  r.hum_notch ? j.value(r.hum_notch) : j.null();
  j.key("note").value(r.method_note).end_object();
}

// Writes the verdict on the peak before the peak itself. A peak that is not clear still has its
// numbers in "peak", so a reader has to look at "clear_peak" and "at_end" before using them.
void json_peak(JsonWriter& j, const CorrelateResult& r) {
  j.key("clear_peak").value(r.clear);
  j.key("unclear");
  r.clear ? j.null() : j.value(r.unclear);
  j.key("at_end");
  // The sign names the sensor: positive for B, negative for A, 0 for neither.
  r.at_end != 0 ? j.value(r.at_end > 0 ? "B" : "A") : j.null();
  j.key("peak");
  // Without a peak the whole object is null, so that no zero can be taken for a measured delay.
  if (r.peak_found) {
    j.begin_object().key("index").value(r.peak_index).key("delay_ms").value(r.delay_ms);
    j.key("index_fine").value(r.fine_index).key("delay_fine_ms").value(r.fine_delay_ms);
    j.key("interval_ms");
    r.interval_ms ? j.value(*r.interval_ms) : j.null();
    j.key("significance").value(r.significance).end_object();
  } else {
    j.null();
  }
  j.key("quality").begin_object().key("value").value(static_cast<int>(r.quality));
  j.key("lamp").value(r.lamp).end_object();
  j.key("levels").begin_object().key("a").value(r.last_levels.a).key("b").value(r.last_levels.b);
  j.end_object();
  j.key("messages").begin_array();
  for (const LevelMessage& m : r.messages) {
    j.begin_object().key("text").value(m.text).key("blocks").value(m.blocks).end_object();
  }
  j.end_array();
  const Overload& o = r.overload;
  j.key("overload").begin_object();
  j.key("samples_a").value(static_cast<long long>(o.samples_a)).key("blocks_a").value(o.blocks_a);
  j.key("samples_b").value(static_cast<long long>(o.samples_b)).key("blocks_b").value(o.blocks_b);
  j.end_object();
  j.key("loud_blocks").value(r.loud_blocks);
}

// "pipe" is null when no pipe was given. The distances come in two sets: distance_a and distance_b
// depend on located, while the leak_ values are optional one by one and may be null on their own.
void json_pipe(JsonWriter& j, const CorrelateResult& r) {
  j.key("pipe");
  if (!r.pipe) {
    j.null();
    return;
  }
  const PipeResult& p = *r.pipe;
  j.begin_object().key("unit").value(p.len_unit);
  j.key("sections").begin_array();
  for (const Tsection& s : p.sections) {
    j.begin_object().key("length").value(s.length).key("velocity").value(static_cast<int>(s.vel));
    j.end_object();
  }
  j.end_array();
  j.key("total_length").value(p.total_length);
  j.key("distance_a");
  p.located ? j.value(p.dist_a) : j.null();
  j.key("distance_b");
  p.located ? j.value(p.dist_b) : j.null();
  // Without a peak the stored state is not used; -1 takes its place in both keys.
  j.key("position_state").value(r.peak_found ? p.position_state : -1);
  j.key("position").value(position_name(r.peak_found ? p.position_state : -1));
  j.key("message").value(r.position_message);
  const auto optional = [&](const char* name, const std::optional<double>& v) {
    j.key(name);
    v ? j.value(*v) : j.null();
  };
  optional("leak_from_a", p.leak_a);
  optional("leak_from_b", p.leak_b);
  optional("leak_plus_minus", p.leak_plus_minus);
  // Kept as a fraction in the result and written in percent: 0.05 becomes 5.
  j.key("velocity_uncertainty_percent").value(100.0 * r.velocity_uncertainty);
  j.end_object();
}

// Unlike "pipe", the key is left out altogether when no analysis was run.
void json_analysis(JsonWriter& j, const CorrelateResult& r) {
  if (!r.analysis) return;
  // The number of the best band counted from 1, matching the "band" numbers below, or 0 when none
  // gave a peak.
  j.key("analysis").begin_object().key("best").value(r.analysis->best);
  j.key("bands").begin_array();
  int k = 1;
  for (const BandResult& b : r.analysis->bands) {
    j.begin_object().key("band").value(k++).key("lo_hz").value(b.lo).key("hi_hz").value(b.hi);
    j.key("score").value(b.score).key("delay_ms").value(b.delay_ms).end_object();
  }
  j.end_array().end_object();
}

}  // namespace

// "analysis" and "saved" appear only when there is something to report; "notes" is always there,
// if need be as an empty array. The last end_object also ends the line.
void write_json(std::ostream& out, const CorrelateResult& r, bool compact) {
  JsonWriter j(out, compact);
  j.begin_object();
  json_input(j, r);
  json_peak(j, r);
  json_pipe(j, r);
  json_analysis(j, r);
  if (!r.saved.empty()) j.key("saved").value(r.saved);
  j.key("notes").begin_array();
  for (const std::string& n : r.notes) j.value(n);
  j.end_array();
  j.end_object();
}

// ---- summary -------------------------------------------------------------------------------

namespace {

// Pads the label to 11 characters so that the texts line up. Longer labels are not cut at that
// width: "Loud blocks:" has 12 and moves its text by one column. head has room for 15 characters,
// and snprintf cuts anything beyond.
void line(std::ostream& out, const char* label, const std::string& text) {
  char head[16];
  std::snprintf(head, sizeof head, "%-11s", label);
  out << head << ' ' << text << '\n';
}

// duration_hms is given the time as a fraction of a day, so 90 s go in as 90 / 86400.
std::string hms(double seconds) { return duration_hms(seconds / 86400.0); }

// The velocity's unit is formed from the length's, so m gives m/s and ft gives ft/s.
std::string pipe_text(const PipeResult& p, int m_unit) {
  std::string text = decimal_correct(p.total_length, m_unit) + p.len_unit + " in " +
                     std::to_string(p.sections.size()) +
                     (p.sections.size() == 1 ? " section: " : " sections: ");
  for (std::size_t i = 0; i < p.sections.size(); ++i) {
    if (i > 0) text += ", ";
    text += decimal_correct(p.sections[i].length, m_unit) + p.len_unit + " at " +
            std::to_string(p.sections[i].vel) + p.len_unit + "/s";
  }
  return text;
}

// value with `decimals` decimals and the unit system's separator.
std::string fixed(double value, int decimals, int m_unit) {
  // to_chars writes a point whatever the locale; m_unit 0 turns it into a comma. 12.3456 with two
  // decimals becomes "12,35" for m_unit 0 and "12.35" otherwise.
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  std::string text(buf, res.ptr);
  if (m_unit == 0) {
    for (char& ch : text) {
      if (ch == '.') ch = ',';
    }
  }
  return text;
}

// With auto the note already says what was chosen, so the weighting and the hum notch are not
// added a second time.
std::string method_text(const CorrelateResult& r) {
  if (r.method == "auto") return "auto, " + r.method_note;
  static const char* const kNames[] = {"plain", "PHAT", "SCOT", "ML"};
  // The names stand in the order of the weighting numbers 0 to 3. A number outside that range
  // falls back to the first name instead of reading past the array.
  std::string text = kNames[r.weighting >= 0 && r.weighting <= 3 ? r.weighting : 0];
  if (r.hum_notch) text += ", " + std::to_string(r.hum_notch) + " Hz hum notch";
  if (!r.method_note.empty()) text += " (" + r.method_note + ")";
  return text;
}

// Meant for a result with a peak; summary_peak calls it only then. An absent interval is explained
// in words, so it cannot be mistaken for an exact delay.
void summary_fine_delay(std::ostream& out, const CorrelateResult& r, int m_unit) {
  std::string text = fixed(r.fine_delay_ms, 3, m_unit) + " ms";
  if (r.interval_ms) {
    text += " +/- " + fixed(*r.interval_ms, 3, m_unit) + " ms (95 %, peak " +
            fixed(r.significance, 1, m_unit) + " times the noise)";
  } else {
    text += " (no interval: the peak does not stand out of the noise)";
  }
  line(out, "Delay:", text);
}

void summary_peak(std::ostream& out, const CorrelateResult& r, int m_unit) {
  if (!r.peak_found) {
    line(out, "Peak:", "none (the correlation is zero in this band)");
  } else {
    // The middle of the curve is delay zero: with blocks of 16384 samples that is index 8192. A
    // peak at 8000 lies below it, a negative delay, and means that the noise reached A first.
    const char* side = r.peak_index < r.block_len / 2   ? "the noise reached sensor A first"
                       : r.peak_index > r.block_len / 2 ? "the noise reached sensor B first"
                                                        : "the noise reached both sensors together";
    line(out, "Peak:", decimal_correct(r.delay_ms, m_unit) + " ms (index " +
                           std::to_string(r.peak_index) + "): " + side);
    summary_fine_delay(out, r, m_unit);
  }
  line(out, "Quality:", std::to_string(static_cast<int>(r.quality)) + " of 100, " + r.lamp + " lamp");
  line(out, "Levels:", "A " + std::to_string(r.last_levels.a) + ", B " +
                           std::to_string(r.last_levels.b) + " (last block, 0-100)");
}

// Distance and leak are separate lines because they come from different values: the first shows
// the prepared texts, the second is built here from leak_a and leak_b, which follow the fine
// delay.
void summary_pipe(std::ostream& out, const CorrelateResult& r, int m_unit) {
  if (!r.pipe) {
    line(out, "Pipe:", "none given (--pipe or --pipe-from for the distances)");
    return;
  }
  const PipeResult& p = *r.pipe;
  line(out, "Pipe:", pipe_text(p, m_unit));
  line(out, "Distance:", "from A " + p.dist_a_text + ", from B " + p.dist_b_text);
  if (r.peak_found) {
    // Stands unless both leak distances exist.
    std::string leak = "outside the pipe";
    if (p.leak_a && p.leak_b) {
      leak = fixed(*p.leak_a, 2, m_unit) + " " + p.len_unit + " from A, " + fixed(*p.leak_b, 2, m_unit) +
             " " + p.len_unit + " from B";
      // at_end has to come before clear: a peak at a sensor gets its own wording, and its place is
      // given with the margin of the end zone. An unclear peak gets no margin, as the leak could
      // be anywhere.
      if (r.at_end != 0) {
        leak = std::string("at or beyond sensor ") + (r.at_end > 0 ? "B" : "A") + ": " + leak;
        if (p.leak_plus_minus) leak += ", +/- " + fixed(*p.leak_plus_minus, 2, m_unit) + " " + p.len_unit;
      } else if (!r.clear) {
        leak = "anywhere in the pipe: no clear peak (the strongest lies " + leak + ")";
      } else if (p.leak_plus_minus) {
        // Two decimals would show anything below 0.005 as 0.00 and so claim an exact place. 0.004
        // is therefore written as "less than 0.01", while 0.006 becomes 0.01.
        leak += *p.leak_plus_minus < 0.005 ? ", +/- less than " + fixed(0.01, 2, m_unit)
                                            : ", +/- " + fixed(*p.leak_plus_minus, 2, m_unit);
        leak += " " + p.len_unit + " (95 %, velocities +/- " + fixed(100.0 * r.velocity_uncertainty, 1, m_unit) + " %)";
      }
    }
    line(out, "Leak at:", leak + " (from the fine delay)");
  }
  line(out, "Position:", r.peak_found ? position_name(p.position_state) : "no peak");
}

// Scores are raw products of clarity and peak height with no unit of their own; they are
// shown in percent of the best band's score.
void summary_analysis(std::ostream& out, const AnalysisResult& a, int m_unit) {
  out << "Filter analysis (score in % of the best band, * best):\n";
  // best counts from 1, so the index is one less; the test for 0 keeps the index from going below
  // the first band when none was best.
  const float best = a.best > 0 ? a.bands[static_cast<std::size_t>(a.best - 1)].score : 0.0f;
  for (std::size_t i = 0; i < a.bands.size(); ++i) {
    const BandResult& b = a.bands[i];
    const int k = static_cast<int>(i) + 1;
    // Cut, not rounded: a score of 3 against a best of 8 is 37.5 % and shows as 37. Without a
    // positive best score all bands show 0, which also avoids dividing by zero.
    const int percent = best > 0.0f ? static_cast<int>(100.0 * b.score / best) : 0;
    char head[64];
    std::snprintf(head, sizeof head, " %c %2d  %4d - %4d Hz  score %3d  delay ",
                  k == a.best ? '*' : ' ', k, b.lo, b.hi, percent);
    out << head << decimal_correct(b.delay_ms, m_unit) << " ms\n";
  }
  if (a.best == 0) out << "   no band gives a correlation peak\n";
}

}  // namespace

// Lines that report something out of the ordinary, such as overload, loud blocks or clock drift,
// appear only when they apply; the main lines are there for every result. The verdict comes before
// the peak and the distances, so that these are read in its light.
void write_summary(std::ostream& out, const CorrelateResult& r, int m_unit) {
  std::string files;
  for (const std::string& f : r.files) files += (files.empty() ? "" : " + ") + f;
  std::string source = r.format;
  // The file's own rate is mentioned only when it differs from the rate of the analysis, that is,
  // when the recording was resampled.
  if (r.file_rate != r.sample_rate) source += ", recorded at " + std::to_string(r.file_rate) + " Hz";
  line(out, "Recording:", files + ", " + std::to_string(r.sample_rate) + " Hz, " +
                              hms(recording_seconds(r)) + (source.empty() ? "" : " (" + source + ")"));
  if (r.clock_drift_ppm)
    line(out, "Clocks:", "B's recorder " + fixed(*r.clock_drift_ppm, 1, m_unit) + " ppm against A's, compensated");
  line(out, "Blocks:", std::to_string(r.blocks) + " of " + std::to_string(r.block_len) +
                           " samples (" + hms(analysed_seconds(r)) + ")" +
                           (r.windowed ? ", Hann window, overlapping by half: " +
                                             fixed(r.effective_blocks, 1, m_unit) + " independent averages"
                                       : ""));
  line(out, "Band:", std::to_string(r.band.lo) + " - " + std::to_string(r.band.hi) + " Hz, " +
                         (r.notch ? "notch" : "bandpass"));
  line(out, "Method:", method_text(r));
  // Tested before clear, as in summary_pipe, so that the Result and Leak lines agree.
  if (r.at_end != 0) {
    line(out, "Result:", std::string("the strongest source is at or beyond sensor ") + (r.at_end > 0 ? "B" : "A") +
                             " (a leak at the sensor and a noise source beyond it give the same delay; no clear peak inside the pipe)");
  } else {
    line(out, "Result:", r.clear ? "clear peak" : r.unclear + " (the delay and distances below are the strongest peak's, not a finding)");
  }
  summary_peak(out, r, m_unit);
  summary_pipe(out, r, m_unit);
  for (const LevelMessage& m : r.messages) {
    line(out, "Message:", m.text + " (" + std::to_string(m.blocks) + " of " +
                              std::to_string(r.blocks) + " blocks)");
  }
  if (!r.position_message.empty()) line(out, "Message:", r.position_message);
  // Writes nothing for a sensor that did not clip.
  const auto overload = [&](const char* sensor, std::size_t samples, int blocks) {
    if (samples == 0) return;
    line(out, "Overload:", std::string("sensor ") + sensor + " clipped: " + std::to_string(samples) +
                               " samples at full scale, in " + std::to_string(blocks) + " of " +
                               std::to_string(r.blocks) + " blocks");
  };
  overload("A", r.overload.samples_a, r.overload.blocks_a);
  overload("B", r.overload.samples_b, r.overload.blocks_b);
  if (r.loud_blocks > 0)
    line(out, "Loud blocks:", std::to_string(r.loud_blocks) + " of " + std::to_string(r.blocks) +
                                  " blocks far louder than the rest count less than a tenth in the means");
  for (const std::string& n : r.notes) line(out, "Note:", n);
  if (!r.saved.empty()) line(out, "Saved:", r.saved);
  if (r.analysis) summary_analysis(out, *r.analysis, m_unit);
}

// ---- batch ---------------------------------------------------------------------------------

void write_batch_line(std::ostream& out, const CorrelateResult& r, int m_unit) {
  // A batch analyses each recording alone, so the first file name identifies the result.
  std::string text = r.files.empty() ? std::string() : r.files[0];
  text += ": ";
  if (!r.peak_found) {
    text += "no peak";
  } else {
    text += "delay " + fixed(r.fine_delay_ms, 3, m_unit) + " ms";
    if (r.interval_ms) text += " +/- " + fixed(*r.interval_ms, 3, m_unit) + " ms";
  }
  // A source at a sensor takes precedence over "no clear peak", the same order as in the summary.
  // When there is no peak at all, the text above has already said so and nothing is added.
  if (r.at_end != 0) {
    text += std::string(" (the strongest source is at or beyond sensor ") + (r.at_end > 0 ? "B" : "A") + ")";
  } else if (r.peak_found && !r.clear) {
    text += " (no clear peak)";
  }
  text += ", quality " + std::to_string(static_cast<int>(r.quality)) + " (" + r.lamp + ")";
  if (r.pipe && r.peak_found) {
    const PipeResult& p = *r.pipe;
    // Both distances are needed; if either is missing, the peak's delay does not belong to a place
    // inside the pipe.
    text += p.leak_a && p.leak_b ? ", leak " + fixed(*p.leak_a, 2, m_unit) + " " + p.len_unit + " from A, " +
                                       fixed(*p.leak_b, 2, m_unit) + " " + p.len_unit + " from B"
                                 : std::string(", leak outside the pipe");
  }
  // best counts from 1, and 0 means no band gave a peak, so the test also protects the index
  // below.
  if (r.analysis && r.analysis->best > 0) {
    const BandResult& b = r.analysis->bands[static_cast<std::size_t>(r.analysis->best - 1)];
    text += ", best band " + std::to_string(b.lo) + "-" + std::to_string(b.hi) + " Hz";
  }
  // Notes are joined with semicolons instead of getting lines of their own, which keeps the output
  // at one line for each recording.
  for (const std::string& n : r.notes) text += "; " + n;
  out << text << '\n';
}

// The JSON form is always compact, so a refusal takes one line like the results around it. "files"
// is an array as in write_json, so a reader finds the name in the same place and can tell a
// refusal by its "error" key.
void write_batch_refusal(std::ostream& out, const std::string& file, const std::string& error, bool json) {
  if (json) {
    JsonWriter j(out, true);
    j.begin_object().key("files").begin_array().value(file).end_array();
    j.key("error").value(error).end_object();
  } else {
    out << file << ": refused: " << error << '\n';
  }
}

}  // namespace tessaran
