#include "cli/correlate.h"

#include <malloc.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <new>
#include <optional>
#include <sstream>
#include <system_error>
#include <thread>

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
  // The blocks are analysed as the recording loads, where the loading allows it. A refused
  // setup waits for the end of the loading, whose own refusal would come first.
  CorrelateState state;
  std::optional<CorrelateSetup> setup;
  std::optional<BlockRun> run;
  std::exception_ptr setup_error;
  const auto start_run = [&](const Recording& part) {
    setup = make_setup(o, part);
    run.emplace(state, *setup, lang);
  };
  const LoadedPart loaded = [&](const Recording& part) {
    if (setup_error) return;
    if (!run) {
      try {
        start_run(part);
      } catch (...) {
        setup_error = std::current_exception();
        return;
      }
    }
    run->feed(part.stream_a, part.stream_b);
  };
  const Recording rec = load_recording(files, kBlockLen, choice,
                                       [&](double f) { progress.show(label + ": reading", f); }, loaded);
  if (setup_error) std::rethrow_exception(setup_error);
  if (!run) start_run(rec);
  CorrelateResult result = run->finish(rec, [&](double f) { progress.show(label + ": correlating", f); });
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

// The cores this process may run on (as nproc counts them), at least 1.
std::size_t default_jobs() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return static_cast<std::size_t>(CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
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

// The line of one batch item: its summary line or JSON object, or its refusal.
struct BatchLine {
  std::string text;
  bool refused = false;
};

BatchLine batch_line(const CorrelateOptions& o, const BatchItem& item, const LanguageTable& lang,
                     ProgressLine& progress, const std::string& label) {
  std::string error = item.error;
  std::ostringstream out;
  if (error.empty()) {
    try {
      const CorrelateResult result = analyse(o, {item.file}, lang, progress, label);
      o.json ? write_json(out, result, true) : write_batch_line(out, result, o.imperial ? 1 : 0);
      return BatchLine{out.str(), false};
    } catch (const std::bad_alloc&) {
      error = "not enough memory for this recording";
    } catch (const std::exception& e) {
      error = e.what();
    }
  }
  if (error.starts_with(item.file + ": ")) error.erase(0, item.file.size() + 2);  // named once
  write_batch_refusal(out, item.file, error, o.json);
  return BatchLine{out.str(), true};
}

// The items analysed by `jobs` threads, each taking the next file not yet taken; the lines go
// out in the files' order as soon as every earlier one is out. Memory: a recording per thread,
// and the finished lines that wait for an earlier file (a few hundred bytes each).
bool run_batch_parallel(const CorrelateOptions& o, const std::vector<BatchItem>& items, std::size_t jobs,
                        const LanguageTable& lang, std::ostream& out, ProgressLine& progress) {
  std::vector<std::optional<BatchLine>> lines(items.size());
  std::mutex mutex;
  std::condition_variable finished;
  std::size_t next = 0;  // the next item to take
  std::size_t done = 0;
  const auto work = [&] {
    // Each analysis has its own state; the progress line is the printing thread's.
    std::ostringstream no_progress;
    ProgressLine quiet(no_progress, false, 0.0);
    for (;;) {
      std::size_t i = 0;
      {
        const std::lock_guard lock(mutex);
        if (next == items.size()) return;
        i = next++;
      }
      BatchLine line = batch_line(o, items[i], lang, quiet, items[i].file);
      {
        const std::lock_guard lock(mutex);
        lines[i] = std::move(line);
        ++done;
      }
      finished.notify_one();
    }
  };
  std::vector<std::jthread> threads;
  for (std::size_t t = 0; t < jobs; ++t) threads.emplace_back(work);
  bool any_refused = false;
  for (std::size_t i = 0; i < items.size(); ++i) {
    BatchLine line;
    {
      std::unique_lock lock(mutex);
      while (!finished.wait_for(lock, std::chrono::milliseconds(100), [&] { return lines[i].has_value(); })) {
        progress.show("analysing " + std::to_string(items.size()) + " recordings",
                      static_cast<double>(done) / static_cast<double>(items.size()));
      }
      line = std::move(*lines[i]);
      lines[i].reset();
    }
    progress.clear();
    out << line.text << std::flush;
    any_refused = any_refused || line.refused;
  }
  return any_refused;
}

// Every recording's analysis takes some megabytes and gives them back. glibc returns blocks
// that large to the kernel at once, and the next file then pays for fresh pages (faulted in and
// cleared) with about a fifth of its time, more with jobs faulting side by side. A batch keeps
// what it frees for the next file instead: it holds at most its peak, a few recordings.
void keep_freed_memory_for_the_next_file() {
#ifdef __GLIBC__
  mallopt(M_MMAP_THRESHOLD, 32 << 20);  // glibc's largest
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
#endif
}

// Each recording alone; a refused one takes its line with the reason, and the rest go on.
int run_batch(const CorrelateOptions& o, const LanguageTable& lang, std::ostream& out,
              ProgressLine& progress) {
  keep_freed_memory_for_the_next_file();
  const std::vector<BatchItem> items = batch_items(o.inputs);
  const std::size_t jobs = std::min<std::size_t>(o.jobs > 0 ? static_cast<std::size_t>(o.jobs) : default_jobs(),
                                                 items.size());
  bool any_refused = false;
  if (jobs > 1) {
    any_refused = run_batch_parallel(o, items, jobs, lang, out, progress);
  } else {
    for (std::size_t i = 0; i < items.size(); ++i) {
      const std::string label = "[" + std::to_string(i + 1) + "/" + std::to_string(items.size()) + "] " + items[i].file;
      const BatchLine line = batch_line(o, items[i], lang, progress, label);
      progress.clear();
      out << line.text;
      any_refused = any_refused || line.refused;
    }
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
