#pragma once
// The correlation file set: "<base>.cor" (times, band, GPS position, pipe sections, the mean
// cross-spectrum and both auto-spectra), the recording "<base>.wav" with its analysis copy
// "<base>_alz.wav", the protocol comment "<base>.txt" and the sketch "<base>.bmp".
//
// The .cor file is text in the system code page with CR LF line ends. Numbers use "," as the
// decimal separator whatever the unit system; floating-point values are written as Delphi's
// FloatToStr writes them (15 significant digits, general format), lengths with two decimals,
// date-times as days since 1899-12-30 in local time. The header sections are profile sections;
// the [data] and [spec_ab] blocks are read by position after their header line.
#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/date_time.h"
#include "base/durable_file.h"  // write_file_replacing, for every file of the set
#include "dsp/Complexs.h"
#include "dsp/display.h"
#include "dsp/signal_data.h"
#include "files/cor_auto_spectra.h"
#include "files/map_link.h"
#include "pipe/sections.h"

namespace tessaran {

// FloatToStr: 15 significant digits, rounded half away from zero on the decimal digits,
// trailing zeros dropped. Fixed notation when the rounded value's decimal exponent lies in
// -4 … 14 (so 0,0001 and 999999999999999 stay fixed), otherwise mantissa, "E" and exponent
// without "+" or leading zeros: "1,5E-5", "1,23456789012346E20". The often-quoted threshold of
// 0.00001 is wrong: Delphi writes 0.00001 as "1E-5".
std::string float_to_str(double value, char decimal_separator = ',');
// A number as the .cor reader accepts it: blanks around, optional sign, "," or "." as decimal
// point, optional exponent. Nothing for any other text or a value beyond the double range.
std::optional<double> cor_number(std::string_view text);
// A value of the float blocks: a cor_number within the float range. The largest float, which
// 15 digits write rounded up ("3,40282346638529E38"), reads back as the largest float.
std::optional<float> cor_float(std::string_view text);
// A value of the float blocks as files hold them: cor_float, or one of the forms "NAN", "INF"
// and "-INF" that earlier versions wrote for values that were not numbers, which reads as 0 and
// is counted in non_finite. Nothing for any other text.
std::optional<float> cor_block_value(std::string_view text, int& non_finite);
// A block value as written: float_to_str, but 0 for a value that is not a number (counted in
// non_finite), since no reader takes the forms FloatToStr has for them.
void append_block_value(std::string& out, float value, int& non_finite);

// The header of a .cor file: everything but the two data blocks.
struct CorrelationHeader {
  TDateTime start_time = 0.0;
  TDateTime stop_time = 0.0;
  int filter_li = 1;     // Hz
  int filter_re = 1000;  // Hz
  GpsPosition gps;       // written only when home_type is 2
  int section_count = 0;
  std::array<Tsection, kMaxSections> sections{};  // length, vel, material, diameter, man
};

struct CorrelationFileData {
  CorrelationHeader header;
  std::vector<TComplex> cross_avg;
  std::vector<float> mag_a;
  std::vector<float> mag_b;
  std::optional<AutoSpectraSection> auto_spectra;  // appended after [spec_ab], when present
  int non_finite = 0;  // values written as "NAN" or "INF" by earlier versions, read as 0
};

// The whole file as bytes. The three arrays have the same length, written as the count lines.
// Values that are not numbers are written as 0 and counted in *non_finite when given.
std::string format_correlation_file(const CorrelationHeader& header,
                                    std::span<const TComplex> cross_avg,
                                    std::span<const float> mag_a, std::span<const float> mag_b,
                                    int* non_finite = nullptr);

enum class CorReadError {
  none,
  unreadable,      // the file cannot be read
  no_data_block,   // no "[data]" line
  no_spec_block,   // no "[spec_ab]" line
  short_block,     // a block ends before block_len pairs
  bad_value,       // a number that does not convert (line holds the 1-based line number)
};

struct CorReadResult {
  std::optional<CorrelationFileData> data;
  CorReadError error = CorReadError::none;
  int line = 0;        // 1-based line of a bad value, 0 otherwise
  std::string detail;  // English description for logs and tests; the GUI shows its own text
};

// Parses a whole file into a separate value. Missing header keys take their defaults
// (dates: now). sections above 10 read as 10, below 0 as 0. Values with "." as decimal point
// are numbers too.
CorReadResult parse_correlation_file(std::string_view bytes, int block_len, TDateTime now);
CorReadResult read_correlation_file(const std::filesystem::path& path, int block_len,
                                    TDateTime now);

// Names of the file set of a .cor file: the same base with "wav", "txt" and "bmp", and the
// analysis copy "<base>_alz.wav".
struct CorrelationFileNames {
  std::filesystem::path cor;
  std::filesystem::path wav;
  std::filesystem::path wav_alz;
  std::filesystem::path txt;
  std::filesystem::path bmp;
};
CorrelationFileNames correlation_file_names(const std::filesystem::path& cor);
// The name a save writes to: the chosen one, with ".cor" appended when it has another
// extension, so that a companion can never take the correlation file's own name.
std::filesystem::path cor_path_for_save(const std::filesystem::path& chosen);

// The comment memo as a text companion: lines joined by CR LF in the system code page, and back.
std::string comment_file_bytes(const std::vector<std::string>& lines);
std::vector<std::string> comment_lines_from_bytes(std::string_view bytes);

// State of the last saved or opened file.
struct CorrelationFiles {
  std::filesystem::path opened_file;
  std::string opened_name;
  bool file_opened = false;
  std::filesystem::path comment_file;
  std::filesystem::path sketch_file;
};

// Everything a save needs from the caller besides the measurement state.
struct SaveRequest {
  std::filesystem::path chosen;  // from the save dialog
  bool store_recording = false;  // answer to the recording question (text 48)
  std::filesystem::path sound_file;
  std::vector<std::string> comment_lines;  // Memo1
  std::string sketch_bmp;  // the sketch as bitmap file bytes; empty: no sketch companion
  std::filesystem::path docs_dir;  // where the map viewer keeps the current position
  // Status bar text (language text 640) when values that were not numbers were stored as 0;
  // the count follows it.
  std::string non_finite_note = "Values that were not numbers were stored as 0:";
};

struct SaveResult {
  bool ok = false;  // the set was written
  CorrelationFileNames names;
  GpsPosition gps;  // the position that was stored
  // Files that could not be written or removed. When ok is false the first of them stopped the
  // save and nothing of the old set was changed.
  std::vector<std::filesystem::path> failed;
  int non_finite = 0;       // values that were not numbers, stored as 0
  std::string status_note;  // for the status bar: empty, or the note with the count
};

// The measurement state a save reads and an open replaces.
struct CorrelationTargets {
  SignalData& signal;
  CorrelationState& corr;
  Statistics& stats;
  PipeModel& pipe;
  GpsPosition& gps;
  TDateTime& start_time;
  TDateTime& stop_time;
};

// The files of the set a save to `chosen` writes that exist already (the names really written,
// whatever the dialog showed: "Hauptstr. 5" writes "Hauptstr. 5.cor" and its companions).
std::vector<std::filesystem::path> existing_set_files(const std::filesystem::path& chosen);

// save_correlation after the dialogs: reads the viewer's position and writes the whole set or
// changes nothing: the .cor file (with the appended auto-spectra and correlation method once a
// block has been averaged), the comment, the sketch when there is one and the recording with
// its analysis copy when asked and present, each to a temporary file first and then renamed.
// Companions the new set does not have are removed, so that it never reopens with another
// job's recording or sketch; the recording that is the set's own (an opened set saved under its
// own name) stays.
SaveResult save_correlation(const SaveRequest& request, const CorrelationTargets& state,
                            CorrelationFiles& files);

struct OpenRequest {
  std::filesystem::path chosen;  // from the open dialog
  std::filesystem::path docs_dir;
  std::string script_prefix;     // AppSettings.script_prefix, passed on to the viewer
  int m_unit = 0;
  std::string len_unit = "m";
  std::function<void()> reset_all;  // the measurement reset, run once the file has been read
  // Added to the status bar text (language text 641) when the file held values that were not
  // numbers; the count follows it.
  std::string non_finite_note = "Values that were not numbers were read as 0:";
};

struct OpenResult {
  CorReadResult read;  // error set: nothing was changed
  std::string L_duration;  // "hh:mm:ss [hh:mm:ss]"
  std::string total_length_text;  // bsSkinStdLabel3, when the file has a pipe
  std::filesystem::path sound_file;
  bool play_enabled = false;  // the recording exists
  std::vector<std::string> comment_lines;  // empty when the text companion is missing
  std::optional<std::filesystem::path> sketch_file;  // the bitmap companion, when it exists
};

// open_correlation after the open dialog: reads and checks the whole file first and changes
// nothing when it cannot be read; then resets, takes over band and correlation method (not
// into the second multi slot; a file without the appended auto-spectra is plain), times,
// position (handed to the viewer when there is one), pipe and spectra, lays the pipe out and
// recomputes the correlation.
OpenResult open_correlation(const OpenRequest& request, const CorrelationTargets& state,
                            CorrelationFiles& files, Display& display);

}  // namespace tessaran
