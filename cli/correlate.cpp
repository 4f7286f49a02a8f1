#include "cli/correlate.h"

#include <new>
#include <system_error>

#include "cli/correlate_batch.h"
#include "cli/correlate_input.h"
#include "cli/correlate_options.h"
#include "cli/correlate_progress.h"
#include "cli/correlate_report.h"
#include "cli/correlate_run.h"
#include "files/correlation_file.h"

namespace tessaran {

namespace {

// The texts the analysis can show, worded as the shipped english.csv words them; used when
// that file is not found.
void builtin_english(LanguageTable& lang) {
  lang.set(36, "The leak lies outside the pipe between the sensors.");
  lang.set(83, "Quality");
  lang.set(87, "Duration");
  lang.set(88, "Blocks");
  lang.set(89, "Signal too weak at sensor");
  lang.set(90, "Check the sensor and its cable.");
  lang.set(102, "The leak lies close to a sensor - check the fitting at that sensor.");
  lang.set(345, "Overload");
}

std::vector<Tsection> sections_from_args(const std::vector<PipeSectionArg>& args) {
  std::vector<Tsection> sections;
  for (const PipeSectionArg& a : args) {
    Tsection s;
    s.length = static_cast<float>(a.length);
    s.vel = a.velocity;
    s.man = true;  // typed in, not taken from the material table
    s.material = kHandText;
    s.diameter = kHandText;
    sections.push_back(s);
  }
  return sections;
}

// Pipe and band of a saved correlation.
void take_pipe_from(const std::string& file, CorrelateSetup& setup, std::optional<BandArg>& band) {
  const CorReadResult read = read_correlation_file(file, kBlockLen, tdatetime_now());
  if (!read.data) throw CorrelateError("cannot take the pipe from " + file + ": " + read.detail);
  const CorrelationHeader& h = read.data->header;
  if (h.section_count < 1) throw CorrelateError(file + " holds no pipe");
  setup.sections.assign(h.sections.begin(), h.sections.begin() + h.section_count);
  band = BandArg{h.filter_li, h.filter_re};
}

CorrelateSetup make_setup(const CorrelateOptions& o, const Recording& rec) {
  CorrelateSetup setup;
  setup.sample_rate = rec.sample_rate;
  setup.notch = o.notch;
  setup.m_unit = o.imperial ? 1 : 0;
  setup.method = o.method;
  setup.hum_notch = o.hum_notch;
  setup.velocity_uncertainty = o.velocity_uncertainty / 100.0;
  std::optional<BandArg> file_band;
  if (!o.pipe_from.empty()) take_pipe_from(o.pipe_from, setup, file_band);
  if (!o.pipe.empty()) setup.sections = sections_from_args(o.pipe);
  const int nyquist = rec.sample_rate / 2;
  if (o.band && o.band->hi > nyquist)
    throw CorrelateError("bad --band value: " + std::to_string(o.band->hi) +
                         " Hz lies above half the sample rate (" + std::to_string(nyquist) + " Hz)");
  setup.band = o.band ? *o.band : file_band ? *file_band : BandArg{1, nyquist};
  return setup;
}

// Reads and analyses one recording (one file, or the mono files of A and B), saving and
// running the filter analysis as asked. label names it on the progress line.
CorrelateResult analyse(const CorrelateOptions& o, const std::vector<std::string>& files,
                        const LanguageTable& lang, ProgressLine& progress, const std::string& label) {
  const RecordingChoice choice{o.channel_a, o.channel_b, o.keep_rate};
  const Recording rec = load_recording(files, kBlockLen, choice,
                                       [&](double f) { progress.show(label + ": reading", f); });
  const CorrelateSetup setup = make_setup(o, rec);
  CorrelateState state;
  CorrelateResult result = run_correlation(state, rec, setup, lang,
                                           [&](double f) { progress.show(label + ": correlating", f); });
  if (!o.save.empty()) {
    result.saved = save_correlation_file(state, rec, o.save);
    // The file format has no field for the rate: the program reads every file as 6000 Hz.
    if (rec.sample_rate != kSampleRate)
      result.notes.push_back("the correlation file does not store the sample rate; the program reads it as " +
                             std::to_string(kSampleRate) + " Hz");
  }
  if (o.analysis) result.analysis = run_filter_analysis(state);
  return result;
}

int run(const CorrelateOptions& o, const LanguageTable& lang, std::ostream& out,
        ProgressLine& progress) {
  const CorrelateResult result = analyse(o, o.inputs, lang, progress, o.inputs[0]);
  progress.clear();
  if (o.json) {
    write_json(out, result);
  } else {
    write_summary(out, result, o.imperial ? 1 : 0);
  }
  return 0;
}

// Each recording alone; a refused one takes its line with the reason, and the rest go on.
int run_batch(const CorrelateOptions& o, const LanguageTable& lang, std::ostream& out,
              ProgressLine& progress) {
  const std::vector<BatchItem> items = batch_items(o.inputs);
  bool any_refused = false;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const BatchItem& item = items[i];
    std::string error = item.error;
    if (error.empty()) {
      const std::string label = "[" + std::to_string(i + 1) + "/" + std::to_string(items.size()) + "] " + item.file;
      try {
        const CorrelateResult result = analyse(o, {item.file}, lang, progress, label);
        progress.clear();
        o.json ? write_json(out, result, true) : write_batch_line(out, result, o.imperial ? 1 : 0);
        continue;
      } catch (const std::bad_alloc&) {
        error = "not enough memory for this recording";
      } catch (const std::exception& e) {
        error = e.what();
      }
    }
    progress.clear();
    any_refused = true;
    if (error.starts_with(item.file + ": ")) error.erase(0, item.file.size() + 2);  // named once
    write_batch_refusal(out, item.file, error, o.json);
  }
  return any_refused ? kCorrelateExitError : 0;
}

}  // namespace

std::string load_correlate_language(LanguageTable& lang,
                                    const std::vector<std::filesystem::path>& config_folders) {
  builtin_english(lang);
  for (const std::filesystem::path& folder : config_folders) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(folder / "english.csv", ec)) continue;
    std::string language = "english";
    // Ids the file lacks keep the built-in texts.
    if (lang.load_language(folder, language)) return "english.csv in " + folder.string();
  }
  return "built-in English (english.csv not found beside the program)";
}

int correlate_main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                   const CorrelateEnv& env) {
  try {
    const CorrelateOptions o = parse_correlate_args(args);
    LanguageTable lang;
    const std::string language_source = load_correlate_language(lang, env.config_folders);
    if (o.help) {
      out << correlate_help(language_source);
      return 0;
    }
    ProgressLine progress(err, env.err_is_terminal, env.progress_after_s);
    return o.batch ? run_batch(o, lang, out, progress) : run(o, lang, out, progress);
  } catch (const CorrelateError& e) {
    err << "tessaran-correlate: " << e.what() << '\n';
  } catch (const std::bad_alloc&) {
    err << "tessaran-correlate: not enough memory for this recording\n";
  } catch (const std::exception& e) {
    err << "tessaran-correlate: " << e.what() << '\n';
  }
  return kCorrelateExitError;
}

}  // namespace tessaran
