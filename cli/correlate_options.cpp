/*
 * Turns the words of the command line into a CorrelateOptions, or throws a CorrelateError that
 * says what was refused. parse_correlate_args walks the words once; a word that looks like an
 * option goes to apply_option, which finds it in kOptions and runs that entry's function on the
 * shared ParsedArgs. The functions that parse one value look at that value's text alone, apart
 * from the unit system that parse_pipe_arg is given. Checks that involve several options wait
 * until the walk is over, because options may come in any order.
 */
#include "cli/correlate_options.h"

#include <charconv>
#include <cstdlib>
#include <cmath>
#include <system_error>
#include <tuple>

#include "pipe/sections.h"

namespace tessaran {

namespace {

// Whole text as a number; nothing for blanks, signs it does not expect or trailing characters.
template <typename T>
std::optional<T> whole_number(std::string_view text) {
  // from_chars skips no leading blanks and takes no "+", but it does read a minus sign, so callers
  // have to check the range themselves.
  T value{};
  const char* end = text.data() + text.size();
  const auto res = std::from_chars(text.data(), end, value);
  // from_chars stops at the first character it cannot use, so res.ptr must have reached the end:
  // "12x" stops at the x and gives nothing. A number too large for T sets res.ec and gives nothing
  // either.
  if (text.empty() || res.ec != std::errc{} || res.ptr != end) return std::nullopt;
  return value;
}

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// number counts from 1 and serves the messages only. The checks run from the form of the item to
// its values, so the message names the first thing that is wrong.
PipeSectionArg parse_section(std::string_view item, bool imperial, int number) {
  const std::string where = "pipe section " + std::to_string(number) + " " + quoted(item);
  // Only the first colon splits. In "120:1250:3" the velocity text is "1250:3", which whole_number
  // refuses because of its trailing characters.
  const std::size_t colon = item.find(':');
  if (colon == std::string_view::npos)
    throw CorrelateError("bad --pipe value: " + where + " is not LENGTH:VELOCITY");
  const auto length = whole_number<double>(item.substr(0, colon));
  const auto velocity = whole_number<int>(item.substr(colon + 1));
  const char* unit = imperial ? "ft" : "m";
  // The limit depends on the unit system, so imperial must already have its final value here.
  const float limit = length_limit(imperial ? 1 : 0);
  // from_chars also reads "inf" and "nan" as doubles. A NaN would pass both the test against 0 and
  // the one against the limit, since comparisons with it are false, so isfinite has to catch it.
  if (!length || !std::isfinite(*length) || *length <= 0.0)
    throw CorrelateError("bad --pipe value: " + where + " needs a positive length");
  if (*length > limit)
    throw CorrelateError("bad --pipe value: " + where + " is longer than " +
                         std::to_string(static_cast<int>(limit)) + " " + unit);
  // The velocity is read as an int, so "480.5" stops at the point and is refused here rather than
  // rounded.
  if (!velocity || *velocity <= 0)
    throw CorrelateError("bad --pipe value: " + where + " needs a whole positive velocity");
  return PipeSectionArg{*length, *velocity};
}

}  // namespace

// Splits at the commas and hands each piece to parse_section. The result holds at least one
// section: an empty text is one empty piece, which has no colon and is refused. A trailing comma
// is refused the same way, as "120:1250," leaves an empty second piece.
std::vector<PipeSectionArg> parse_pipe_arg(std::string_view text, bool imperial) {
  std::vector<PipeSectionArg> sections;
  double total = 0.0;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = text.find(',', start);
    const std::string_view item = text.substr(start, comma == std::string_view::npos
                                                         ? std::string_view::npos
                                                         : comma - start);
    // Tested before the piece is parsed, so one section too many is refused for the count even
    // when its own text is malformed.
    if (sections.size() == static_cast<std::size_t>(kMaxSections))
      throw CorrelateError("bad --pipe value: more than " + std::to_string(kMaxSections) +
                           " sections");
    sections.push_back(parse_section(item, imperial, static_cast<int>(sections.size()) + 1));
    total += sections.back().length;
    if (comma == std::string_view::npos) break;
    // May equal text.size() after a trailing comma; substr accepts that position and gives an
    // empty piece.
    start = comma + 1;
  }
  const float limit = length_limit(imperial ? 1 : 0);
  // Each section has passed this limit alone, but the sum may still exceed it: with a limit of
  // 2000 m, sections of 1500 m and 600 m are each accepted and their 2100 m are refused.
  if (total > limit)
    throw CorrelateError("bad --pipe value: the pipe is longer than " +
                         std::to_string(static_cast<int>(limit)) + (imperial ? " ft" : " m"));
  return sections;
}

// Splits at the first dash, so a text that begins with one has an empty lower limit and is
// refused. A second dash belongs to the upper limit: "100--5" gives 100 and -5, refused by the
// order check. The limits are not compared with a sample rate here.
BandArg parse_band_arg(std::string_view text) {
  const std::size_t dash = text.find('-');
  const auto lo = dash == std::string_view::npos ? std::nullopt : whole_number<int>(text.substr(0, dash));
  const auto hi = dash == std::string_view::npos ? std::nullopt : whole_number<int>(text.substr(dash + 1));
  if (!lo || !hi) throw CorrelateError("bad --band value " + quoted(text) + ": expected LO-HI in whole Hz");
  // Equal limits are refused too: "100-100" would be a band without width.
  if (*lo < 0 || *hi <= *lo)
    throw CorrelateError("bad --band value " + quoted(text) + ": the upper limit must lie above the lower one");
  return BandArg{*lo, *hi};
}

// The comparison is exact and in lower case: "PHAT" is refused. Callers can therefore compare the
// returned name with these spellings directly.
std::string parse_method_arg(std::string_view text) {
  for (const char* name : {"plain", "phat", "scot", "ml", "auto"}) {
    if (text == name) return name;
  }
  throw CorrelateError("bad --method value " + quoted(text) + ": expected plain, phat, scot, ml or auto");
}

// Compares text rather than numbers, so "50.0" and "050" are refused.
int parse_hum_notch_arg(std::string_view text) {
  if (text == "50") return 50;
  if (text == "60") return 60;
  throw CorrelateError("bad --hum-notch value " + quoted(text) + ": expected 50 or 60 (Hz of the mains)");
}

double parse_velocity_uncertainty_arg(std::string_view text) {
  const std::string t(text);
  char* end = nullptr;
  // The character filter comes first because strtod alone would also accept blanks, signs,
  // exponents, hexadecimal numbers, "inf" and "nan". When the filter refuses, strtod is not called
  // and end stays null, so the check below throws.
  const double v = t.empty() || t.find_first_not_of("0123456789.") != std::string::npos
                       ? -1.0 : std::strtod(t.c_str(), &end);
  // Texts that pass the filter may still be no number: "1.2.3" stops at its second point and "."
  // converts nothing, and in both cases end falls short of the end of the text.
  if (end != t.c_str() + t.size() || !(v >= 0.0 && v <= 50.0))
    throw CorrelateError("bad --velocity-uncertainty value " + quoted(text) +
                         ": expected a percentage from 0 to 50 (e.g. 5 or 2.5)");
  return v;
}

// 0 is refused although it is the default of CorrelateOptions::jobs. A value above 0 therefore
// proves that --jobs was given, which parse_correlate_args relies on.
int parse_jobs_arg(std::string_view text) {
  const auto jobs = whole_number<int>(text);
  if (!jobs || *jobs < 1 || *jobs > 1024)
    throw CorrelateError("bad --jobs value " + quoted(text) + ": expected a whole number from 1 to 1024");
  return *jobs;
}

// Splits at the first comma; "1,2,3" leaves "2,3" as the second number and is refused. Whether a
// recording has these channels is not checked here.
std::pair<int, int> parse_channels_arg(std::string_view text) {
  const std::size_t comma = text.find(',');
  const auto a = comma == std::string_view::npos ? std::nullopt : whole_number<int>(text.substr(0, comma));
  const auto b = comma == std::string_view::npos ? std::nullopt : whole_number<int>(text.substr(comma + 1));
  if (!a || !b || *a < 1 || *b < 1 || *a == *b)
    throw CorrelateError("bad --channels value " + quoted(text) +
                         ": expected A,B, two different channel numbers from 1 (e.g. 1,3)");
  return {*a, *b};
}

namespace {

// What the command line says, before the values that depend on each other are checked: pipe
// lengths are checked against the limit of the unit system, which a later --imperial may set.
struct ParsedArgs {
  // Filled in by the functions of kOptions during the walk. Everything but the pipe sections is
  // already in its final form here.
  CorrelateOptions options;
  // Kept as text until the unit system is known. Being optional, it tells an absent --pipe from
  // "--pipe=", whose empty text must reach parse_pipe_arg and be refused.
  std::optional<std::string> pipe_text;
  // Needed beside options.pipe_from, because an empty string there could mean "not given" as well
  // as "--pipe-from=".
  bool pipe_from_given = false;
};

// One option and what it does. apply is a plain function pointer, so the entries' lambdas must not
// capture anything; whatever they change has to be in ParsedArgs. Options with takes_value false
// get an empty string. Each function assigns, so a repeated option replaces what the earlier one
// set.
struct OptionSpec {
  const char* name;
  bool takes_value;
  void (*apply)(ParsedArgs&, const std::string&);
};

// New options go into this table; the parser itself does not change.
constexpr OptionSpec kOptions[] = {
    {"--pipe", true, [](ParsedArgs& p, const std::string& v) { p.pipe_text = v; }},
    {"--pipe-from", true,
     [](ParsedArgs& p, const std::string& v) {
       p.options.pipe_from = v;
       // Set whatever the value is, so that the conflict with --pipe is also found for an empty
       // file name.
       p.pipe_from_given = true;
     }},
    {"--imperial", false, [](ParsedArgs& p, const std::string&) { p.options.imperial = true; }},
    {"--band", true, [](ParsedArgs& p, const std::string& v) { p.options.band = parse_band_arg(v); }},
    {"--notch", false, [](ParsedArgs& p, const std::string&) { p.options.notch = true; }},
    {"--json", false, [](ParsedArgs& p, const std::string&) { p.options.json = true; }},
    {"--save", true, [](ParsedArgs& p, const std::string& v) { p.options.save = v; }},
    {"--analysis", false, [](ParsedArgs& p, const std::string&) { p.options.analysis = true; }},
    {"--method", true,
     [](ParsedArgs& p, const std::string& v) { p.options.method = parse_method_arg(v); }},
    {"--hum-notch", true,
     [](ParsedArgs& p, const std::string& v) { p.options.hum_notch = parse_hum_notch_arg(v); }},
    {"--velocity-uncertainty", true,
     [](ParsedArgs& p, const std::string& v) {
       p.options.velocity_uncertainty = parse_velocity_uncertainty_arg(v);
     }},
    {"--channels", true,
     [](ParsedArgs& p, const std::string& v) {
       // parse_channels_arg throws before the assignment, so the two channels change together or
       // not at all.
       std::tie(p.options.channel_a, p.options.channel_b) = parse_channels_arg(v);
     }},
    {"--keep-rate", false, [](ParsedArgs& p, const std::string&) { p.options.keep_rate = true; }},
    {"--batch", false, [](ParsedArgs& p, const std::string&) { p.options.batch = true; }},
    {"--jobs", true, [](ParsedArgs& p, const std::string& v) { p.options.jobs = parse_jobs_arg(v); }},
    {"--help", false, [](ParsedArgs& p, const std::string&) { p.options.help = true; }},
    {"-h", false, [](ParsedArgs& p, const std::string&) { p.options.help = true; }},
};

// The whole name has to match; abbreviations are not expanded. The pointer leads into the static
// table and stays valid, and null means an unknown option.
const OptionSpec* find_option(std::string_view name) {
  for (const OptionSpec& option : kOptions) {
    if (name == option.name) return &option;
  }
  return nullptr;
}

// Applies one option at args[i]; advances i past a separate value.
void apply_option(ParsedArgs& p, const std::vector<std::string>& args, std::size_t& i) {
  const std::string& arg = args[i];
  // Only the first "=" separates name and value, so "--save=a=b.cor" saves to "a=b.cor". Without
  // one, eq is npos and the name is the whole word.
  const std::size_t eq = arg.find('=');
  const std::string name = arg.substr(0, eq);
  const OptionSpec* option = find_option(name);
  if (!option) throw CorrelateError("unknown option " + name + " (see --help)");
  std::string value;
  if (option->takes_value) {
    if (eq != std::string::npos) {
      value = arg.substr(eq + 1);
    } else if (i + 1 < args.size()) {
      // The next word is taken as it stands, even if it begins with a dash. Since i is the
      // caller's loop index, moving it here keeps the value from being read again as a recording.
      value = args[++i];
    } else {
      throw CorrelateError(name + " needs a value (see --help)");
    }
  } else if (eq != std::string::npos) {
    // Refuses "--json=1" instead of dropping the value silently.
    throw CorrelateError(name + " takes no value");
  }
  option->apply(p, value);
}

}  // namespace

// Recordings and options may be mixed, and the recordings keep their order, which matters when two
// mono files stand for A and B. Errors in a single option throw during the walk, conflicts between
// options after it.
CorrelateOptions parse_correlate_args(const std::vector<std::string>& args) {
  ParsedArgs p;
  bool options_done = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // An empty word and a lone "-" are too short to be options and count as recordings.
    if (options_done || arg.size() < 2 || arg[0] != '-') {
      p.options.inputs.push_back(arg);
    } else if (arg == "--") {
      options_done = true;  // file names that begin with "-" follow
    } else {
      apply_option(p, args, i);
    }
  }
  CorrelateOptions& o = p.options;
  // Leaves before the checks below, so --help works without a recording. A malformed option
  // anywhere on the line has still thrown by now.
  if (o.help) return o;
  if (p.pipe_text && p.pipe_from_given)
    throw CorrelateError("give either --pipe or --pipe-from, not both");
  // Parsed only now that o.imperial is final: "--pipe 3000:4000 --imperial" is within 6000 ft, but
  // would have been refused against the 2000 m limit if read on the spot.
  if (p.pipe_text) o.pipe = parse_pipe_arg(*p.pipe_text, o.imperial);
  if (o.inputs.empty()) throw CorrelateError("no recording given (see --help)");
  if (o.batch && !o.save.empty())
    throw CorrelateError("--save names one correlation file: not with --batch");
  // jobs is above 0 only when the option was given, since its parser refuses 0.
  if (!o.batch && o.jobs > 0) throw CorrelateError("--jobs is for --batch, which analyses several recordings");
  // With --batch the number of recordings is open, because each one is analysed alone.
  if (!o.batch && o.inputs.size() > 2)
    throw CorrelateError("too many recordings: one stereo file, or A and B as two mono files "
                         "(--batch analyses each file alone)");
  return o;
}

// Two raw string literals with language_source between them. They are printed as typed, line
// breaks included, and a closing parenthesis directly followed by a double quote would end one
// early. The limits and defaults in the text are typed out, not taken from the constants, so a
// change to kMaxSections, to a range checked above or to a default in CorrelateOptions has to be
// repeated here.
std::string correlate_help(const std::string& language_source) {
  return R"(Usage: tessaran-correlate [OPTIONS] RECORDING
       tessaran-correlate [OPTIONS] SENSOR_A SENSOR_B
       tessaran-correlate --batch [OPTIONS] FOLDER|RECORDING...

Correlates a field recording of both leak-noise sensors with the processing of a live 2D
measurement: the first 25 samples are skipped, then non-overlapping blocks of 16384 samples
per channel go through the level meter, the transform and the averaged cross-spectrum; the
band filter and the correlation follow every block (with --method other than plain the blocks
are Hann-windowed and overlap by half, the last one ending with the recording). The input is one recording of two or more
channels (sensor A on channel 1, B on channel 2 unless --channels says otherwise) or two mono
recordings (A first): WAV (8/16/24/32-bit PCM, 32/64-bit float, extensible), RF64, W64, FLAC,
AIFF or CAF. Any sample rate is resampled to the program's 6000 Hz (both channels alike), so
that results and saved correlation files match the program's; at least 16409 samples per
channel at that rate. A wave file whose header a recorder never finished (a size of 0 or
beyond the end of the file) is read up to its last whole frame, with a note.

Options:
  --pipe LENGTH:VELOCITY[,LENGTH:VELOCITY...]
                        pipe sections from sensor A to sensor B (at most 10), in m and m/s,
                        or ft and ft/s with --imperial; gives the leak's distances
  --pipe-from FILE.cor  the pipe and the band of a saved correlation
  --imperial            lengths in ft, velocities in ft/s
  --band LO-HI          band in whole Hz (default: the full band, 1 Hz to half the rate)
  --notch               remove the band instead of keeping it
  --method NAME         weighting of the averaged cross-spectrum before the band filter:
                        plain (default, the program's own correlation), phat (phase only),
                        scot (divided by both spectra), ml (Hannan-Thomson, by coherence), or
                        auto (chooses weighting, band and hum notch from the recording itself
                        and says why in one line). All but plain average Hann-windowed blocks
                        overlapping by half, the recording's tail included
  --hum-notch 50|60     remove the mains hum lines (50 or 60 Hz and harmonics)
  --velocity-uncertainty PCT
                        how far the real sound velocities may lie from the typed ones, in
                        percent (95 %; default 5): it widens the leak's +/- and the zone at
                        each pipe end that cannot be told from a source beyond the sensor
  --analysis            filter analysis: ten trial bands with score and delay, best marked
  --save FILE.cor       write a correlation file (pipe, band, times, spectra) for the
                        program; it reads such files as 6000 Hz recordings
  --json                the result as JSON instead of the summary
  --channels A,B        the channels (from 1) of sensor A and B in a file of more than two
                        (default 1,2)
  --keep-rate           analyse at the file's own sample rate instead of 6000 Hz; a saved
                        correlation file is then read by the program as 6000 Hz
  --batch               analyse every recording given (a folder: its .wav, .flac, .aif(f),
                        .caf, .w64 and .rf64 files) alone: one summary line, or one JSON
                        object per line with --json; a refused file gives its error and the
                        rest go on (exit code 2 when any was refused)
  --jobs N              with --batch: analyse N recordings at once (default: one per core);
                        the lines still come in the order of the files
  -h, --help            this text

A negative delay means the noise reached sensor A first. The delay is also given to a fraction
of a sample, with a 95 % interval from the peak's sharpness and its height above the curve's
noise (widened to any other maximum the noise could have made the highest); with a pipe, the
leak's distances from A and B follow from it, with the interval as +/- metres (or feet).
The delay's interval covers the noise of the measurement; the distances' +/- adds the
velocities' uncertainty (--velocity-uncertainty) to it. A peak that does not stand out further
than noise alone could make one (1 % false alarms over every curve tried) is reported as "no
clear peak": the summary's Result line and JSON's "clear_peak": false with "unclear" say why,
the leak is "anywhere in the pipe" and the interval spans the whole pipe. A peak that stands
out but lies at an end of the pipe, or whose interval reaches one (the end zone: the
velocities' uncertainty of the travel time), cannot be told from a noise source beyond that
sensor: it is reported as "the strongest source is at or beyond sensor A" (or B), JSON's
"at_end": "A" or "B", with the sensor's place +/- the end zone. The quality is 0-100 with the
program's lamp: red from 60 (one dominant peak), yellow from 10, green below.
Level messages: )" + language_source + R"(
Progress shows on stderr when an analysis takes longer than a second and stderr is a
terminal.
Exit code 0 when done; 2 with one line on stderr when an input or argument is refused.

Example:
  tessaran-correlate --pipe 120:1250,35.5:480 --band 100-800 --save site7.cor site7.wav
)";
}

}  // namespace tessaran
