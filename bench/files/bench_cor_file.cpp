// Saving and opening a correlation file with its 4 × 16384 value lines. Goal: each under 20 ms.
// Anchor in the same run: the C library's own conversions (snprintf "%.15G" and strtod) over the
// same 65536 values, the plain reference loop of the number formatting the file needs.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "files/correlation_file.h"

namespace {

using namespace tessaran;
namespace fs = std::filesystem;

struct Fixture {
  CorrelationHeader header;
  std::vector<TComplex> cross;
  std::vector<float> mag_a;
  std::vector<float> mag_b;
  fs::path file;

  Fixture() : cross(kBlockLen), mag_a(kBlockLen), mag_b(kBlockLen) {
    std::uint32_t x = 777;
    const auto next = [&x] {
      x = x * 1664525u + 1013904223u;
      return static_cast<float>(x >> 8) / static_cast<float>(1u << 24) - 0.5f;
    };
    // Magnitudes as a measurement has them: cross-spectrum values up to 1e9, spectra up to 1e5.
    for (int k = 0; k < kBlockLen; ++k) {
      const auto i = static_cast<std::size_t>(k);
      cross[i] = TComplex{next() * 1e9f, next() * 3e7f};
      mag_a[i] = (next() + 0.5f) * 1e5f;
      mag_b[i] = (next() + 0.5f) * 1e-3f;
    }
    header.start_time = 45123.5432175926;
    header.stop_time = 45123.5640509259;
    header.section_count = 3;
    header.sections[0] = Tsection{120.5f, "150", "Steel", 1150, false, 0, 0};
    header.sections[1] = Tsection{33.3f, " ", " ", 777, true, 0, 0};
    header.sections[2] = Tsection{250.0f, "110", "PE", 450, false, 0, 0};
    file = fs::temp_directory_path() / ("bench_cor_" + std::to_string(::getpid()) + ".cor");
  }
  ~Fixture() {
    std::error_code ec;
    fs::remove(file, ec);
  }
  std::string text() const { return format_correlation_file(header, cross, mag_a, mag_b); }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_cor_save(benchmark::State& state) {
  Fixture& f = fixture();
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string text = f.text();
    bytes = text.size();
    if (!write_file_replacing(f.file, text)) state.SkipWithError("cannot write");
  }
  state.counters["file_bytes"] = static_cast<double>(bytes);
}

void BM_cor_open(benchmark::State& state) {
  Fixture& f = fixture();
  write_file_replacing(f.file, f.text());
  for (auto _ : state) {
    const CorReadResult r = read_correlation_file(f.file, kBlockLen, 0.0);
    if (!r.data) state.SkipWithError("cannot read");
    benchmark::DoNotOptimize(r.data->cross_avg.data());
  }
  state.counters["file_bytes"] = static_cast<double>(fs::file_size(f.file));
}

// The two halves without the disk.
void BM_cor_format_only(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) benchmark::DoNotOptimize(f.text());
}

void BM_cor_parse_only(benchmark::State& state) {
  Fixture& f = fixture();
  const std::string text = f.text();
  for (auto _ : state) benchmark::DoNotOptimize(parse_correlation_file(text, kBlockLen, 0.0));
}

void BM_anchor_snprintf_strtod(benchmark::State& state) {
  Fixture& f = fixture();
  std::vector<float> values;
  for (const TComplex& c : f.cross) values.insert(values.end(), {c.re, c.im});
  values.insert(values.end(), f.mag_a.begin(), f.mag_a.end());
  values.insert(values.end(), f.mag_b.begin(), f.mag_b.end());
  std::string text;
  for (auto _ : state) {
    text.clear();
    char buf[40];
    for (float v : values) {
      text.append(buf, static_cast<std::size_t>(std::snprintf(buf, sizeof buf, "%.15G\r\n", v)));
    }
    double sum = 0;
    const char* p = text.c_str();
    char* end = nullptr;
    for (std::size_t i = 0; i < values.size(); ++i, p = end) sum += std::strtod(p, &end);
    benchmark::DoNotOptimize(sum);
  }
}

BENCHMARK(BM_anchor_snprintf_strtod)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_cor_save)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_cor_open)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_cor_format_only)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_cor_parse_only)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
