// The harder table of bench_accuracy: 30-second recordings of quiet leaks as an office gets
// them. SNR −18 and −24 dB; metal, asbestos-cement and plastic pipes of one, two and three
// sections whose walls damp the high frequencies more the further the noise travels (plastic
// most); clean, with mains hum at both sensors, or with a pump beyond sensor B; two leak
// positions each: 108 recordings from fixed seeds, at levels that fit 16 bits (the sensors' own
// noise at 4000). Each result of each method is one of
//   located    clear, and within max(1 m, 1 % of the pipe) of the leak
//   unclear    flagged "no clear peak" (its interval spans the pipe)
//   imprecise  clear, not located, but the leak lies inside its own 95 % interval
//   wrong      clear, and the leak lies outside its own 95 % interval: confidently wrong
// A clear result that is located but whose interval misses the leak by less than the tolerance
// is counted as located, and the number of such results is printed as well.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "lang/Usprache.h"
#include "bench/enhanced/accuracy_common.h"

namespace tessaran::bench {

namespace {

constexpr std::array<const char*, 5> kMethods{"plain", "phat", "scot", "ml", "auto"};
constexpr std::array<double, 2> kSnrs{-18.0, -24.0};
constexpr std::array<const char*, 3> kKinds{"clean", "hum", "pump"};
constexpr std::size_t kFrames = 30 * kRate;

// A pipe material: the leak's band, the wall loss factor η (sim_config.h: amplitude
// exp(−π·f·η·x/c)), the pump's band, and pipes of one to three sections (m, m/s).
struct Material {
  const char* name;
  double band_low, band_high, loss;
  double pump_low, pump_high;
  std::array<std::vector<SimSection>, 3> pipes;
};

const std::array<Material, 3>& materials() {
  static const std::array<Material, 3> list{{
      {"metal", 100.0, 1500.0, 0.005, 100.0, 600.0,
       {{{{150.0, 1280.0}}, {{90.0, 1300.0}, {60.0, 1150.0}}, {{60.0, 1300.0}, {50.0, 1200.0}, {40.0, 1100.0}}}}},
      {"asbestos cement", 30.0, 800.0, 0.02, 50.0, 400.0,
       {{{{100.0, 1050.0}}, {{60.0, 1050.0}, {40.0, 950.0}}, {{40.0, 1050.0}, {30.0, 1000.0}, {30.0, 900.0}}}}},
      {"plastic", 10.0, 1000.0, 0.06, 20.0, 300.0,
       {{{{70.0, 450.0}}, {{40.0, 470.0}, {30.0, 420.0}}, {{30.0, 480.0}, {25.0, 440.0}, {20.0, 400.0}}}}},
  }};
  return list;
}

struct Case {
  SimConfig config;
  int snr = 0;  // index into kSnrs
  int material = 0;
  int kind = 0;
  std::string label;
};

std::vector<Case> cases() {
  std::vector<Case> out;
  for (int si = 0; si < static_cast<int>(kSnrs.size()); ++si) {
    for (int mi = 0; mi < 3; ++mi) {
      const Material& m = materials()[static_cast<std::size_t>(mi)];
      for (int pi = 0; pi < 3; ++pi) {
        for (int kind = 0; kind < 3; ++kind) {
          for (int pos = 0; pos < 2; ++pos) {
            SimConfig c;
            c.sections = m.pipes[static_cast<std::size_t>(pi)];
            c.band_low = m.band_low;
            c.band_high = m.band_high;
            c.loss_factor = m.loss;
            c.exact_delays = true;
            c.snr_db = kSnrs[static_cast<std::size_t>(si)];
            // The sensors' own noise at 4000 (of 32767): no recording clips.
            c.level = leak_level(c.snr_db, 4000.0);
            c.seed = static_cast<std::uint64_t>(50000 + 1000 * si + 100 * mi + 10 * pi + 3 * kind + pos);
            c.leak_position = total_length(c) * (pos == 0 ? 0.3 : 0.62);
            if (kind == 1) {
              c.hum_level = 4.0 * c.level;
              c.hum_harmonics = 6;
            }
            if (kind == 2) {
              c.outside_level = 2.0 * c.level;
              c.outside_band_low = m.pump_low;
              c.outside_band_high = m.pump_high;
            }
            char label[96];
            std::snprintf(label, sizeof label, "%+.0f dB %s %d sect. %s leak at %.0f %%",
                          c.snr_db, m.name, pi + 1, kKinds[static_cast<std::size_t>(kind)],
                          pos == 0 ? 30.0 : 62.0);
            out.push_back(Case{c, si, mi, kind, label});
          }
        }
      }
    }
  }
  return out;
}

enum Outcome { located, unclear, imprecise, wrong };
constexpr int kOutcomes = 4;

struct Judged {
  Outcome outcome = wrong;
  bool outside_interval = false;  // located, but the interval misses the leak
};

Judged judge(const CorrelateResult& r, const SimConfig& c) {
  if (!r.clear) return {unclear, false};
  if (!r.pipe || !r.pipe->leak_a) return {wrong, true};
  const double error = std::fabs(*r.pipe->leak_a - c.leak_position);
  const double plus_minus = r.pipe->leak_plus_minus.value_or(0.0);
  const bool inside = error <= plus_minus;
  if (error <= std::max(1.0, 0.01 * total_length(c))) return {located, !inside};
  return {inside ? imprecise : wrong, !inside};
}

using Cell = std::array<int, kOutcomes + 1>;  // the outcomes, then the total

void print_cells(const char* title, const std::vector<std::string>& columns,
                 const std::vector<std::vector<Cell>>& cells) {
  std::printf("\n%s\n%-8s", title, "method");
  for (const std::string& c : columns) std::printf(" %17s", c.c_str());
  std::printf("\n");
  for (std::size_t m = 0; m < kMethods.size(); ++m) {
    std::printf("%-8s", kMethods[m]);
    for (const Cell& cell : cells[m]) {
      char text[32];
      std::snprintf(text, sizeof text, "%d/%d/%d/%d of %d", cell[located], cell[unclear], cell[imprecise],
                    cell[wrong], cell[kOutcomes]);
      std::printf(" %17s", text);
    }
    std::printf("\n");
  }
}

}  // namespace

void quiet_leak_table() {
  const LanguageTable lang;
  CorrelateState state;
  const std::vector<Case> all = cases();
  const std::size_t methods = kMethods.size();
  std::vector<std::vector<Cell>> by_snr(methods, std::vector<Cell>(kSnrs.size(), Cell{}));
  std::vector<std::vector<Cell>> by_kind(methods, std::vector<Cell>(kSnrs.size() * 3, Cell{}));
  std::vector<std::vector<Cell>> by_material(methods, std::vector<Cell>(kSnrs.size() * 3, Cell{}));
  std::vector<int> outside_interval(methods, 0);
  std::vector<std::string> auto_misses;
  for (const Case& c : all) {
    const Recording rec = recording_of(c.config, kFrames);
    for (std::size_t m = 0; m < methods; ++m) {
      const CorrelateResult r = run_correlation(state, rec, setup_of(c.config, kMethods[m]), lang);
      const Judged j = judge(r, c.config);
      for (Cell* cell : {&by_snr[m][static_cast<std::size_t>(c.snr)],
                         &by_kind[m][static_cast<std::size_t>(3 * c.snr + c.kind)],
                         &by_material[m][static_cast<std::size_t>(3 * c.snr + c.material)]}) {
        ++(*cell)[j.outcome];
        ++(*cell)[kOutcomes];
      }
      if (j.outcome == located && j.outside_interval) ++outside_interval[m];
      if (kMethods[m] == std::string("auto") && j.outcome != located) {
        char line[256];
        std::snprintf(line, sizeof line, "  %-52s %-9s peak %.1f m (leak %.1f m) +/- %.1f, sig %.1f: %s",
                      c.label.c_str(),
                      j.outcome == unclear ? "unclear" : j.outcome == wrong ? "WRONG" : "imprecise",
                      r.pipe && r.pipe->leak_a ? *r.pipe->leak_a : -1.0, c.config.leak_position,
                      r.pipe ? r.pipe->leak_plus_minus.value_or(-1.0) : -1.0, r.significance,
                      r.method_note.c_str());
        auto_misses.push_back(line);
      }
    }
  }
  std::printf("\nQuiet leaks, 30 s each (%zu recordings): located/unclear/imprecise/wrong of n", all.size());
  std::vector<std::string> snr_columns;
  for (double snr : kSnrs) snr_columns.push_back(std::to_string(static_cast<int>(snr)) + " dB");
  print_cells("By SNR:", snr_columns, by_snr);
  std::vector<std::string> kind_columns, material_columns;
  for (double snr : kSnrs) {
    for (const char* kind : kKinds) kind_columns.push_back(std::to_string(static_cast<int>(snr)) + " " + kind);
    for (const Material& m : materials())
      material_columns.push_back(std::to_string(static_cast<int>(snr)) + " " + std::string(m.name).substr(0, 7));
  }
  print_cells("By interference (clean, hum at both sensors, pump beyond B):", kind_columns, by_kind);
  print_cells("By pipe material:", material_columns, by_material);
  std::printf("\nlocated, but the 95 %% interval misses the leak (by less than the tolerance):");
  for (std::size_t m = 0; m < methods; ++m) std::printf("  %s %d", kMethods[m], outside_interval[m]);
  std::printf("\nauto, not located:\n");
  for (const std::string& line : auto_misses) std::printf("%s\n", line.c_str());
  std::printf("\n");
}

}  // namespace tessaran::bench
