// Speed of tessaran-correlate on a generated 10-minute stereo recording at 6000 Hz (219 blocks),
// measured against the floor of the same run: the transforms the analysis cannot avoid, one
// of the block and one of the filtered cross-spectrum per block. Goal: the whole file in
// under 0.5 s, and no slower through libsndfile than through the hand-written wave reader the
// command had before. The same recording in 24 bits at 48 kHz (read, resampled to 6000 Hz,
// analysed): goal within 3 times the 6000 Hz file; its blocks are analysed while it loads.
// Where its time goes: reading alone, resampling alone, loading (reading, and each channel's
// resampling to 16-bit samples, each on a thread of its own) and the blocks alone, each timed
// apart.
//
// The files are timed on the wall clock (UseRealTime): the user waits in wall time, and the
// loading of a file that needs resampling spreads over two threads, where the CPU time the
// library measures is the benchmark thread's alone. On a busy machine, run with repetitions
// (--benchmark_repetitions=5): the ratios then stand on the medians.
//
// --write-recordings DIR writes both recordings into DIR and exits: scripts/bench hands them
// to a numpy reference (bench/cli/numpy_reference.py) when numpy is installed.
#include <benchmark/benchmark.h>
#include <sndfile.h>

#include "bench/common/best_time_reporter.h"

#include <cstdint>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "lang/Usprache.h"
#include "cli/correlate.h"
#include "cli/correlate_input.h"
#include "cli/correlate_run.h"
#include "dsp/FFTs.h"
#include "dsp/signal_data.h"
#include "files/recording_reader.h"
#include "files/wave_reader.h"
#include "resample/resampler.h"

namespace {

using namespace tessaran;

constexpr int kRate = 6000;
constexpr int kFrames = 10 * 60 * kRate;
constexpr int kLead = 240;  // A hears the leak 40 ms before B
constexpr int kHighRate = 48000;
constexpr int kHighFactor = kHighRate / kRate;

std::filesystem::path& recording_dir() {
  static std::filesystem::path dir = std::filesystem::temp_directory_path();
  return dir;
}

// Leak noise: uniform in −4000 … 4000 (of 16-bit full scale), xorshift32.
struct NoiseSource {
  std::uint32_t x = 2463534242u;
  std::int16_t next() {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return static_cast<std::int16_t>(static_cast<int>(x % 8001) - 4000);
  }
};

void put(std::string& s, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A 16-bit stereo wave at kRate of `frames` frames: A hears src `lead` samples before B.
std::string stereo_wave(const std::vector<std::int16_t>& src, int frames, int lead) {
  std::string w = "RIFF";
  put(w, 36 + 4u * frames, 4);
  w += "WAVEfmt ";
  put(w, 16, 4);
  put(w, 1, 2);
  put(w, 2, 2);
  put(w, kRate, 4);
  put(w, 4 * kRate, 4);
  put(w, 4, 2);
  put(w, 16, 2);
  w += "data";
  put(w, 4u * frames, 4);
  for (int i = 0; i < frames; ++i) {
    put(w, static_cast<std::uint16_t>(src[i + lead]), 2);
    put(w, static_cast<std::uint16_t>(src[i]), 2);
  }
  return w;
}

// 16-bit stereo wave of leak noise heard first at A, written once per run.
const std::string& recording_file() {
  static const std::string path = [] {
    std::vector<std::int16_t> src(kFrames + kLead);
    NoiseSource noise;
    for (auto& v : src) v = noise.next();
    const std::string w = stereo_wave(src, kFrames, kLead);
    const std::string p = (recording_dir() / "bench_correlate.wav").string();
    std::ofstream(p, std::ios::binary) << w;
    return p;
  }();
  return path;
}

// The same ten minutes at 48 kHz in 24 bits (noise of the full band, the lead eight times as
// many samples), written through libsndfile a second at a time.
const std::string& high_rate_file() {
  static const std::string path = [] {
    const std::string p = (recording_dir() / "bench_correlate_48k24.wav").string();
    SF_INFO info{};
    info.samplerate = kHighRate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
    SNDFILE* f = sf_open(p.c_str(), SFM_WRITE, &info);
    if (!f) return std::string();
    const int lead = kLead * kHighFactor;
    NoiseSource noise;
    std::vector<float> history(static_cast<std::size_t>(lead) + kHighRate);  // B lags A by lead
    for (int i = 0; i < lead; ++i) history[static_cast<std::size_t>(i)] = noise.next() / 32768.0f;
    std::vector<float> frames(2 * static_cast<std::size_t>(kHighRate));
    for (int second = 0; second < kFrames / kRate; ++second) {
      for (int i = 0; i < kHighRate; ++i) history[static_cast<std::size_t>(lead + i)] = noise.next() / 32768.0f;
      for (int i = 0; i < kHighRate; ++i) {
        frames[2 * static_cast<std::size_t>(i)] = history[static_cast<std::size_t>(i + lead)];
        frames[2 * static_cast<std::size_t>(i) + 1] = history[static_cast<std::size_t>(i)];
      }
      sf_writef_float(f, frames.data(), kHighRate);
      std::copy(history.end() - lead, history.end(), history.begin());
    }
    sf_close(f);
    return p;
  }();
  return path;
}

// What the command read before libsndfile: the whole file, the hand-written parser, and the
// channels' 16-bit bytes copied out as the recorder's streams.
Recording hand_read_recording(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::string bytes(std::filesystem::file_size(file), '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));  // one read, as it did
  const WaveFile w = parse_wave(bytes);
  Recording rec;
  rec.files = {file};
  rec.sample_rate = rec.file_rate = w.sample_rate;
  rec.frames = w.frames;
  rec.stream_a.resize(2 * w.frames);
  rec.stream_b.resize(2 * w.frames);
  const auto* d = reinterpret_cast<const std::uint8_t*>(w.data.data());
  for (std::size_t f = 0; f < w.frames; ++f) {
    std::copy_n(d + 4 * f, 2, rec.stream_a.data() + 2 * f);
    std::copy_n(d + 4 * f + 2, 2, rec.stream_b.data() + 2 * f);
  }
  return rec;
}

void set_blocks(benchmark::State& state, int blocks) {
  state.counters["blocks"] = blocks;
  state.counters["blocks_per_s"] =
      benchmark::Counter(blocks, benchmark::Counter::kIsIterationInvariantRate);
}

// The recording loaded first, then its blocks (the hand-written reader's way).
CorrelateResult load_then_correlate(CorrelateState& cs, const std::string& file, const CorrelateSetup& setup,
                                    const LanguageTable& lang, Recording (*load)(const std::string&)) {
  const Recording rec = load(file);
  return run_correlation(cs, rec, setup, lang);
}

// As the command does it: the blocks analysed while the file is read, where the loading allows.
CorrelateResult correlate_while_loading(CorrelateState& cs, const std::string& file, const CorrelateSetup& setup,
                                        const LanguageTable& lang, Recording (*)(const std::string&)) {
  std::optional<BlockRun> run;
  const Recording rec = load_recording({file}, kBlockLen, {}, {}, [&](const Recording& part) {
    if (!run) run.emplace(cs, setup, lang);
    run->feed(part.stream_a, part.stream_b);
  });
  if (!run) run.emplace(cs, setup, lang);
  return run->finish(rec);
}

// What the command does for the summary: read the file, every block, peak and distances.
void correlate_whole_file(benchmark::State& state, const std::string& file,
                          Recording (*load)(const std::string&)) {
  const LanguageTable lang;
  CorrelateState cs;
  CorrelateSetup setup;
  setup.sections.push_back(Tsection{100.0f, " ", " ", 1000, true, 0, 0});
  int blocks = 0;
  if (file.empty()) state.SkipWithError("the recording could not be written");
  const auto correlate = load ? load_then_correlate : correlate_while_loading;
  for (auto _ : state) {
    const CorrelateResult r = correlate(cs, file, setup, lang, load);
    blocks = r.blocks;
    if (r.peak_index != kCentreIndex - kLead) state.SkipWithError("wrong peak");
  }
  set_blocks(state, blocks);
}

Recording load_through_libsndfile(const std::string& file) { return load_recording({file}, kBlockLen); }

void BM_correlate_file(benchmark::State& state) { correlate_whole_file(state, recording_file(), nullptr); }
BENCHMARK(BM_correlate_file)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_correlate_file_hand_reader(benchmark::State& state) {
  correlate_whole_file(state, recording_file(), hand_read_recording);
}
BENCHMARK(BM_correlate_file_hand_reader)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_correlate_file_48k_24bit(benchmark::State& state) {
  correlate_whole_file(state, high_rate_file(), nullptr);
}
BENCHMARK(BM_correlate_file_48k_24bit)->Unit(benchmark::kMillisecond)->UseRealTime();

// Where the 48 kHz file's time goes: the reading alone (both channels as float, each apart, in
// the chunks the command reads), and the whole loading (reading, resampling, the 16-bit streams).
void BM_read_48k_24bit(benchmark::State& state) {
  const std::string& file = high_rate_file();
  constexpr std::size_t kChunk = 65536;
  std::vector<float> a(kChunk), b(kChunk);
  const int channels[2] = {0, 1};
  float* const planes[2] = {a.data(), b.data()};
  for (auto _ : state) {
    RecordingReader reader(file_source(file), "bench");
    while (reader.read_channels(channels, planes, kChunk) > 0) {
    }
    benchmark::DoNotOptimize(a.data());
    benchmark::DoNotOptimize(b.data());
  }
}
BENCHMARK(BM_read_48k_24bit)->Unit(benchmark::kMillisecond)->UseRealTime();

// Resampling ten minutes of both channels, a converter per channel as the loading has them, on
// the benchmark thread: the work that the loading spreads over two threads besides reading.
void BM_resample_48k(benchmark::State& state) {
  constexpr std::size_t kChunk = 16384;
  std::vector<float> plane(kChunk);
  NoiseSource noise;
  for (float& v : plane) v = noise.next() / 32768.0f;
  const float* const from = plane.data();
  std::vector<float> out;
  for (auto _ : state) {
    for (int channel = 0; channel < 2; ++channel) {
      Resampler r(kHighRate, kRate, 1);
      for (std::size_t done = 0; done < static_cast<std::size_t>(kFrames) * kHighFactor; done += kChunk) {
        out.clear();
        r.process_planar(&from, kChunk, out);
      }
      benchmark::DoNotOptimize(out.data());
    }
  }
}
BENCHMARK(BM_resample_48k)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_load_48k_24bit(benchmark::State& state) {
  const std::string& file = high_rate_file();
  for (auto _ : state) benchmark::DoNotOptimize(load_through_libsndfile(file).frames);
}
BENCHMARK(BM_load_48k_24bit)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same without reading the file: the processing alone.
void BM_correlate_blocks(benchmark::State& state) {
  const LanguageTable lang;
  CorrelateState cs;
  const CorrelateSetup setup;
  const Recording rec = load_recording({recording_file()}, kBlockLen);
  for (auto _ : state) {
    const CorrelateResult r = run_correlation(cs, rec, setup, lang);
    benchmark::DoNotOptimize(r.peak_index);
  }
  set_blocks(state, block_total(rec, kBlockLen));
}
BENCHMARK(BM_correlate_blocks)->Unit(benchmark::kMillisecond)->UseRealTime();

// A night's batch: 100 recordings of 30 seconds (10 blocks each, leads of 0 … 99 samples)
// through tessaran-correlate --batch --json with 1 and with 2 jobs; the lines must be the same
// to the byte.
constexpr int kBatchFiles = 100;

const std::filesystem::path& batch_folder() {
  static const std::filesystem::path dir = [] {
    const std::filesystem::path d = recording_dir() / "bench_correlate_batch";
    std::filesystem::create_directories(d);
    constexpr int kFrames30s = 30 * kRate;
    NoiseSource noise;
    for (int f = 0; f < kBatchFiles; ++f) {
      std::vector<std::int16_t> src(kFrames30s + f);
      for (auto& v : src) v = noise.next();
      const std::string w = stereo_wave(src, kFrames30s, f);
      char name[32];
      std::snprintf(name, sizeof name, "night-%03d.wav", f);
      std::ofstream(d / name, std::ios::binary) << w;
    }
    return d;
  }();
  return dir;
}

std::string& batch_output(int jobs) {
  static std::map<int, std::string> outputs;
  return outputs[jobs];
}

void BM_batch(benchmark::State& state) {
  const int jobs = static_cast<int>(state.range(0));
  const std::vector<std::string> args{"--batch", "--json", "--jobs", std::to_string(jobs), "--pipe", "100:1000",
                                      batch_folder().string()};
  for (auto _ : state) {
    std::ostringstream out, err;
    if (correlate_main(args, out, err, CorrelateEnv{}) != 0) state.SkipWithError("the batch refused a file");
    batch_output(jobs) = out.str();
  }
  if (jobs > 1 && batch_output(jobs) != batch_output(1)) state.SkipWithError("the lines differ from one job's");
  state.counters["files"] = kBatchFiles;
}
BENCHMARK(BM_batch)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: two transforms of 16384 points per block.
void BM_transforms_floor(benchmark::State& state) {
  const int blocks = (kFrames - 25) / kBlockLen;
  std::vector<TComplex> in(kBlockLen);
  std::vector<TComplex> out(kBlockLen);
  std::uint32_t x = 7;
  for (auto& c : in) {
    x = x * 1664525u + 1013904223u;
    c = TComplex{static_cast<float>(x >> 20), static_cast<float>(x & 0xFFF)};
  }
  for (auto _ : state) {
    for (int k = 0; k < 2 * blocks; ++k) FFT(in.data(), out.data(), kBlockLen);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  set_blocks(state, blocks);
}
BENCHMARK(BM_transforms_floor)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--write-recordings") {
    recording_dir() = argv[2];
    std::printf("%s\n%s\n", recording_file().c_str(), high_rate_file().c_str());
    return high_rate_file().empty() ? 1 : 0;
  }
  tessaran::bench::BestTimeReporter reporter;
  const bool ran = tessaran::bench::run_benchmarks(argc, argv, reporter);
  std::filesystem::remove(recording_file());
  std::filesystem::remove(high_rate_file());
  std::filesystem::remove_all(recording_dir() / "bench_correlate_batch");
  if (!ran) return 1;
  std::map<std::string, double> ms;  // per benchmark, without the "/real_time" of its name
  for (const auto& [name, ns] : reporter.ns) ms[name.substr(0, name.find('/'))] = ns / 1e6;
  if (ms.count("BM_batch") && reporter.ns.count("BM_batch/2/real_time")) {
    const double one = reporter.ns.at("BM_batch/1/real_time") / 1e6;
    const double two = reporter.ns.at("BM_batch/2/real_time") / 1e6;
    std::printf("\n--batch of %d recordings of 30 s: 1 job %.0f ms, 2 jobs %.0f ms: %.2fx as fast (goal >= 1.8 "
                "on 2 cores)\n", kBatchFiles, one, two, one / two);
  }
  if (!ms.count("BM_transforms_floor")) return 0;
  const double floor = ms.at("BM_transforms_floor");
  const int blocks = (kFrames - 25) / kBlockLen;
  std::printf("\n10-minute recording, %d blocks; floor (2 transforms per block): %.1f ms\n", blocks, floor);
  for (const char* name : {"BM_correlate_file", "BM_correlate_blocks", "BM_correlate_file_hand_reader",
                           "BM_correlate_file_48k_24bit"}) {
    if (!ms.count(name)) continue;
    const double t = ms.at(name);
    std::printf("%s: %.1f ms (goal < 500 ms), %.0f blocks/s, %.2f x the floor\n", name + 3, t,
                blocks / (t / 1e3), t / floor);
  }
  const auto ratio = [&](const char* what, const char* a, const char* b, double goal) {
    if (ms.count(a) && ms.count(b))
      std::printf("%s: %.2f (goal <= %.2f)\n", what, ms.at(a) / ms.at(b), goal);
  };
  ratio("libsndfile reading / hand-written reader, 6000 Hz 16-bit", "BM_correlate_file",
        "BM_correlate_file_hand_reader", 1.0);
  ratio("48 kHz 24-bit / 6000 Hz 16-bit file", "BM_correlate_file_48k_24bit", "BM_correlate_file", 3.0);
  if (ms.count("BM_read_48k_24bit") && ms.count("BM_resample_48k") && ms.count("BM_load_48k_24bit") &&
      ms.count("BM_correlate_blocks"))
    std::printf("48 kHz 24-bit file: reading %.1f ms (one thread), resampling %.1f ms (both channels, "
                "one thread); loading %.1f ms (both at once, a thread each for reading and the two "
                "channels); blocks %.1f ms\n",
                ms.at("BM_read_48k_24bit"), ms.at("BM_resample_48k"), ms.at("BM_load_48k_24bit"),
                ms.at("BM_correlate_blocks"));
  return 0;
}
