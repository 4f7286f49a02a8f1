// The field's nuisances as families of generated 22-second recordings, each at 0 and −6 dB:
//   other make B      sensor B of another make: a resonance at 300 … 900 Hz, a high-pass at
//                     120 Hz and 15 dB less gain
//   reversed wiring   one sensor wired with reversed polarity
//   two recorders     A and B as two mono files from recorders whose clocks differ by 40 ppm
//   lorries           bursts 20 dB above the rest for 2 … 4 s at one sensor
//   clipped channel   one channel clipped (1 … 5 % of its samples at full scale)
//   near a sensor     the leak 1 … 3 m from either sensor
//   beyond a sensor   the leak 5 … 20 m beyond either sensor
//   no leak           the sensors' noise and hum only
//   two leaks         two leaks 6 dB apart
//   pump, vel. off    a pump beyond a sensor, the typed velocity 4 … 7 % off the real one
//   pump and hum      a pump beyond a sensor and mains hum at both
//   dispersion        a plastic pipe whose velocity rises with frequency
//   near, low SNR     (development only) the leak 1 … 4 m from either sensor at −6 and −12 dB:
//                     where what the removal of the end peak leaves is hardest to tell from a
//                     leak; the rule on what remains after an end source is taken out is
//                     chosen on it
// Each family has a development set (its seeds, pipes and leak positions are the ones rules
// are chosen on) and a validation set of other seeds, pipes and leak positions, printed apart.
// Each result of each method is one of
//   located    clear, and within max(1 m, 1 % of the pipe) of a leak (with a typed velocity
//              that is off, widened by what that error alone does to the position)
//   end        the right end: the analysis names the sensor at or beyond which the leak is,
//              or puts a clear peak at that sensor when the leak is beyond it
//   unclear    no clear peak (or the end named is the pump's: true, but not the leak)
//   imprecise  clear, not located, but the truth lies inside its own 95 % interval
//   wrong      clear and outside its own interval: confidently wrong
// Levels fit 16 bits (the sensors' own noise at 400 of 32767, so that a lorry 20 dB louder
// does too); only the clipped family clips.
#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "lang/Usprache.h"
#include "bench/enhanced/accuracy_common.h"
#include "cli/correlate_drift.h"
#include "dsp/FFTs.h"
#include "resample/resampler.h"

namespace tessaran::bench {

namespace {

constexpr std::array<const char*, 5> kMethods{"plain", "phat", "scot", "ml", "auto"};
constexpr std::array<double, 2> kSnrs{0.0, -6.0};
constexpr std::size_t kFrames = 25 + 8 * kBlockLen;
constexpr double kNoiseRms = 400.0;
constexpr double kPi = std::numbers::pi;

// ---- the end result, where the analysis gives one ---------------------------------------

// 'A' or 'B' when the analysis says "the strongest source is at or beyond sensor A/B", else 0.
char end_named(const CorrelateResult& r) { return r.at_end < 0 ? 'A' : r.at_end > 0 ? 'B' : 0; }

// ---- the cases ----------------------------------------------------------------------------

enum Family {
  other_make, reversed, two_recorders, lorries, clipped, near_sensor, beyond_sensor, no_leak,
  two_leaks, pump_velocity, pump_hum, dispersion, near_low_snr, kFamilies
};
constexpr std::array<const char*, kFamilies> kFamilyNames{
    "other make B", "reversed wiring", "two recorders", "lorries", "clipped channel",
    "near a sensor", "beyond a sensor", "no leak", "two leaks", "pump, vel. off", "pump and hum",
    "dispersion", "near, low SNR"};

struct Pipe {
  const char* name;
  std::vector<SimSection> sections;
  double band_low, band_high, loss;
  double pump_low, pump_high;
  bool plastic;
};

// Development: the classic table's two pipes. Validation: other lengths, velocities,
// materials and sections.
const std::vector<Pipe>& pipes(bool validation) {
  static const std::vector<Pipe> dev{
      {"metal 120 m", {{120.0, 1250.0}}, 300.0, 900.0, 0.0, 100.0, 600.0, false},
      {"plastic 70 m", {{70.0, 450.0}}, 10.0, 1000.0, 0.06, 20.0, 300.0, true},
  };
  static const std::vector<Pipe> val{
      {"metal 150 m", {{150.0, 1280.0}}, 100.0, 1500.0, 0.005, 100.0, 600.0, false},
      {"AC 60+40 m", {{60.0, 1050.0}, {40.0, 950.0}}, 30.0, 800.0, 0.02, 50.0, 400.0, false},
      {"plastic 40+30 m", {{40.0, 470.0}, {30.0, 420.0}}, 10.0, 1000.0, 0.06, 20.0, 300.0, true},
  };
  return validation ? val : dev;
}

// Deterministic uniform numbers of a case (splitmix64).
class Draw {
 public:
  explicit Draw(std::uint64_t seed) : x_(seed) {}
  double uniform(double lo, double hi) {
    std::uint64_t z = (x_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return lo + (hi - lo) * static_cast<double>(z >> 11) * 0x1.0p-53;
  }
  bool coin() { return uniform(0.0, 1.0) < 0.5; }

 private:
  std::uint64_t x_;
};

// What is true of a case, in the pipe's own orientation (m from sensor A).
struct Truth {
  std::vector<double> leaks;  // inside the pipe; empty: none inside
  char beyond = 0;            // the leak lies beyond this sensor
  char near = 0;              // the leak lies within 4 m of this sensor
  char pump = 0;              // a pump lies beyond this sensor
  double extra_tolerance = 0.0;  // m: what the typed velocity's error alone moves the position
};

struct Case {
  Family family;
  bool validation = false;
  int snr = 0;  // index into kSnrs
  const Pipe* pipe = nullptr;
  SimConfig config;         // leak, noise, hum, pump as the scene makes them
  bool leak = true;         // the config's leak is there
  bool mirrored = false;    // the scene is built from B's side (a source beyond A): swap A, B
  double second_leak = -1;  // m from A in the scene's orientation, 6 dB below the first
  double velocity_factor = 1.0;  // typed / real
  double dispersion = 0.0;       // relative rise of the velocity per kHz
  double drift_ppm = 0.0;
  char burst_sensor = 0;
  char clip_sensor = 0;
  double clip_share = 0.0;
  char reversed_sensor = 0;
  double resonance = 0.0;  // Hz; sensor B of another make
  Truth truth;
  std::string label;
};

// Leak positions as fractions of the pipe: two fixed ones for development, drawn ones for
// validation.
std::array<double, 2> positions(bool validation, Draw& d) {
  if (!validation) return {0.3, 0.62};
  return {d.uniform(0.12, 0.45), d.uniform(0.55, 0.88)};
}

// The scene's configuration for a pipe and SNR.
SimConfig base_config(const Pipe& p, double snr_db, std::uint64_t seed) {
  SimConfig c;
  c.sections = p.sections;
  c.band_low = p.band_low;
  c.band_high = p.band_high;
  c.loss_factor = p.loss;
  c.exact_delays = true;
  c.snr_db = snr_db;
  c.level = leak_level(snr_db, kNoiseRms);
  c.outside_band_low = p.pump_low;
  c.outside_band_high = p.pump_high;
  c.seed = seed;
  return c;
}

std::vector<SimSection> reversed_sections(std::vector<SimSection> s) {
  std::reverse(s.begin(), s.end());
  return s;
}

// The pipe seen from B (a source beyond A becomes one beyond B); the leak moves with it.
void mirror(Case& c) {
  c.mirrored = true;
  c.config.sections = reversed_sections(c.config.sections);
  c.config.leak_position = total_length(c.config) - c.config.leak_position;
}

// The near-sensor leaks at low SNR, development only: every metre from 1 to 4 from A and from
// B, at −6 and −12 dB, on both development pipes, eight seeds each.
void add_near_low_snr(std::vector<Case>& out) {
  constexpr std::array<double, 2> kLowSnrs{-6.0, -12.0};
  const std::vector<Pipe>& list = pipes(false);
  for (std::size_t pi = 0; pi < list.size(); ++pi) {
    const Pipe& p = list[pi];
    for (std::size_t si = 0; si < kLowSnrs.size(); ++si) {
      for (int metres = 1; metres <= 4; ++metres) {
        for (char end : {'A', 'B'}) {
          for (int k = 0; k < 8; ++k) {
            const std::uint64_t seed = 1900000u + 10000u * pi + 1000u * si + 100u * static_cast<unsigned>(metres) +
                                       (end == 'A' ? 0u : 10u) + static_cast<unsigned>(k);
            Case c;
            c.family = near_low_snr;
            c.pipe = &p;
            c.config = base_config(p, kLowSnrs[si], seed);
            const double length = total_length(c.config);
            c.config.leak_position = end == 'A' ? metres : length - metres;
            c.truth.leaks = {c.config.leak_position};
            c.truth.near = end;
            char label[160];
            std::snprintf(label, sizeof label, "dev %s %+.0f dB %s, %d m from %c", kFamilyNames[near_low_snr],
                          kLowSnrs[si], p.name, metres, end);
            c.label = label;
            out.push_back(c);
          }
        }
      }
    }
  }
}

void add_family(std::vector<Case>& out, Family f, bool validation) {
  if (f == near_low_snr) {
    if (!validation) add_near_low_snr(out);
    return;
  }
  const std::vector<Pipe>& list = pipes(validation);
  const int seeds = f == no_leak ? 4 : 2;
  for (std::size_t pi = 0; pi < list.size(); ++pi) {
    const Pipe& p = list[pi];
    if (f == dispersion && !p.plastic) continue;
    for (int si = 0; si < static_cast<int>(kSnrs.size()); ++si) {
      // Dispersion has only plastic pipes: twice the positions on them.
      const int rounds = f == dispersion ? 2 : 1;
      for (int round = 0; round < rounds; ++round) {
        const std::uint64_t base = 700000u + (validation ? 500000u : 0u) + 10000u * static_cast<unsigned>(f) +
                                   1000u * static_cast<unsigned>(pi) + 100u * static_cast<unsigned>(si) +
                                   10u * static_cast<unsigned>(round);
        Draw d(base);
        const std::array<double, 2> at = positions(validation, d);
        for (int k = 0; k < seeds; ++k) {
          Case c;
          c.family = f;
          c.validation = validation;
          c.snr = si;
          c.pipe = &p;
          c.config = base_config(p, kSnrs[static_cast<std::size_t>(si)], base + static_cast<std::uint64_t>(k));
          const double length = total_length(c.config);
          const double position = length * at[static_cast<std::size_t>(k % 2)];
          c.config.leak_position = position;
          c.truth.leaks = {position};
          const bool at_a = validation ? d.coin() : k == 0;  // which end, where one is chosen
          const char end = at_a ? 'A' : 'B';
          switch (f) {
            case other_make:
              c.resonance = validation ? d.uniform(300.0, 900.0) : (k == 0 ? 400.0 : 750.0);
              break;
            case reversed:
              c.reversed_sensor = end;
              break;
            case two_recorders:
              c.drift_ppm = at_a ? 40.0 : -40.0;
              break;
            case lorries:
              c.burst_sensor = end;
              break;
            case clipped:
              c.clip_sensor = end;
              c.clip_share = validation ? d.uniform(0.01, 0.05) : (k == 0 ? 0.02 : 0.04);
              break;
            case near_sensor: {
              const double from_end = validation ? d.uniform(1.0, 3.0) : (k == 0 ? 1.5 : 2.5);
              c.config.leak_position = at_a ? from_end : length - from_end;
              c.truth.leaks = {c.config.leak_position};
              c.truth.near = end;
              break;
            }
            case beyond_sensor: {
              // The leak as a source beyond B of the (mirrored) scene, with the leak's band and level.
              const double beyond = validation ? d.uniform(5.0, 20.0) : (k == 0 ? 8.0 : 15.0);
              c.leak = false;
              c.config.outside_level = c.config.level;
              c.config.outside_distance = beyond;
              c.config.outside_band_low = p.band_low;
              c.config.outside_band_high = p.band_high;
              c.truth.leaks.clear();
              c.truth.beyond = end;
              if (at_a) mirror(c);
              break;
            }
            case no_leak:
              c.leak = false;
              c.truth.leaks.clear();
              c.config.hum_level = 4.0 * leak_level(0.0, kNoiseRms);
              c.config.hum_harmonics = 6;
              break;
            case two_leaks: {
              const double other = length * (validation ? d.uniform(0.1, 0.9) : (k == 0 ? 0.75 : 0.15));
              c.second_leak = other;
              c.truth.leaks.push_back(other);
              break;
            }
            case pump_velocity:
            case pump_hum: {
              c.config.outside_level = 2.0 * c.config.level;
              c.truth.pump = end;
              if (f == pump_velocity) {
                const double off = validation ? d.uniform(0.04, 0.07) : (k == 0 ? 0.05 : 0.06);
                c.velocity_factor = (validation ? d.coin() : k == 1) ? 1.0 + off : 1.0 - off;
              } else {
                c.config.hum_level = 4.0 * c.config.level;
                c.config.hum_harmonics = 6;
              }
              if (at_a) mirror(c);
              break;
            }
            case dispersion:
              c.dispersion = validation ? d.uniform(0.3, 0.5) : 0.4;
              break;
            default:
              break;
          }
          if (c.velocity_factor != 1.0) {
            // A perfect delay read with the typed velocities: the position moves by half the
            // delay's distance times the error (one section: (L − 2x)/2 · (factor − 1)).
            const double x = c.truth.leaks.empty() ? 0.0 : c.truth.leaks[0];
            c.truth.extra_tolerance = std::fabs((length - 2.0 * x) / 2.0 * (c.velocity_factor - 1.0));
          }
          char label[160];
          std::snprintf(label, sizeof label, "%s %s %+.0f dB %s", validation ? "val" : "dev",
                        kFamilyNames[f], kSnrs[static_cast<std::size_t>(si)], p.name);
          c.label = label;
          out.push_back(c);
        }
      }
    }
  }
}

// BENCH_FIELD_SET=dev or val and BENCH_FIELD_FAMILY=<a family's name> narrow the cases (for
// choosing a rule on the development set without the validation set's figures).
std::vector<Case> all_cases() {
  const char* set = std::getenv("BENCH_FIELD_SET");
  const char* family = std::getenv("BENCH_FIELD_FAMILY");
  std::vector<Case> out;
  for (bool validation : {false, true}) {
    if (set && std::string(set) != (validation ? "val" : "dev")) continue;
    for (int f = 0; f < kFamilies; ++f) {
      if (family && std::string(family) != kFamilyNames[static_cast<std::size_t>(f)]) continue;
      add_family(out, static_cast<Family>(f), validation);
    }
  }
  return out;
}

// ---- rendering ----------------------------------------------------------------------------

struct Channels {
  std::vector<float> a, b;
};

// The sources of the scene, mixed as SensorScene mixes them.
void mix(std::vector<std::unique_ptr<SceneSource>>& sources, Channels& ch) {
  ch.a.assign(kFrames, 0.0f);
  ch.b.assign(kFrames, 0.0f);
  for (std::size_t at = 0; at < kFrames; at += SensorScene::kChunk) {
    const std::size_t n = std::min(SensorScene::kChunk, kFrames - at);
    for (auto& s : sources) s->add(static_cast<std::int64_t>(at), ch.a.data() + at, ch.b.data() + at, n);
  }
}

// The leak through a pipe whose sections' velocities rise with frequency, c(f) = c·(1 +
// rise·(f − 100 Hz)/1000 Hz) (the typed velocity is the one at 100 Hz), with the wall loss of
// the config: the whole signal is filtered in the frequency domain.
void add_dispersive_leak(const SimConfig& c, double rise, std::uint64_t seed, Channels& ch) {
  const std::size_t pad = 16384;
  std::size_t n = ((kFrames + pad + 16383) / 16384) * 16384;
  BandNoise noise(c.band_low, c.band_high, kRate, 1.0, seed);
  std::vector<TComplex> buf(n);
  for (auto& z : buf) z = TComplex{static_cast<float>(noise.next()), 0.0f};
  FFT(buf.data(), buf.data(), static_cast<int>(n));
  const auto travel = [&](double from, double to, double f) {
    double t = 0.0, x = 0.0;
    for (const SimSection& s : c.sections) {
      const double lo = std::max(from, x), hi = std::min(to, x + s.length);
      if (hi > lo) t += (hi - lo) / (s.velocity * (1.0 + rise * (f - 100.0) / 1000.0));
      x += s.length;
    }
    return t;
  };
  const double length = total_length(c);
  std::vector<TComplex> z(n, TComplex{0.0f, 0.0f});
  const double shared = std::min(travel(0.0, c.leak_position, 100.0), travel(c.leak_position, length, 100.0));
  for (std::size_t k = 1; k < n / 2; ++k) {
    const double f = static_cast<double>(k) * kRate / static_cast<double>(n);
    const double ta = travel(0.0, c.leak_position, f), tb = travel(c.leak_position, length, f);
    const std::complex<double> x(buf[k].re, buf[k].im);
    const auto path = [&](double t) {
      return std::polar(std::exp(-kPi * f * c.loss_factor * t), -2.0 * kPi * f * (t - shared));
    };
    const std::complex<double> ya = x * path(ta), yb = x * path(tb);
    // z = a + i·b with a, b real: Z[k] = Ya[k] + i·Yb[k], Z[n−k] = conj(Ya[k]) + i·conj(Yb[k]).
    const std::complex<double> i(0.0, 1.0);
    const std::complex<double> zk = ya + i * yb, zm = std::conj(ya) + i * std::conj(yb);
    // The inverse transform as the conjugate of the forward one of the conjugate.
    z[k] = TComplex{static_cast<float>(zk.real()), static_cast<float>(-zk.imag())};
    z[n - k] = TComplex{static_cast<float>(zm.real()), static_cast<float>(-zm.imag())};
  }
  FFT(z.data(), z.data(), static_cast<int>(n));
  double pa = 0.0, pb = 0.0;
  for (std::size_t t = 0; t < kFrames; ++t) {
    pa += static_cast<double>(z[pad + t].re) * z[pad + t].re;
    pb += static_cast<double>(z[pad + t].im) * z[pad + t].im;
  }
  const double mean = (pa + pb) / 2.0 / kFrames;
  const double scale = mean > 0.0 ? c.level / std::sqrt(mean) : 0.0;
  for (std::size_t t = 0; t < kFrames; ++t) {
    ch.a[t] += static_cast<float>(scale * z[pad + t].re);
    ch.b[t] -= static_cast<float>(scale * z[pad + t].im);
  }
}

double rms(const std::vector<float>& x) {
  double sum = 0.0;
  for (float v : x) sum += static_cast<double>(v) * v;
  return std::sqrt(sum / static_cast<double>(std::max<std::size_t>(1, x.size())));
}

// Sensor B of another make: a resonance (peaking filter, +12 dB, Q 3), a second-order
// high-pass at 120 Hz, and 15 dB less gain.
void other_make_sensor(std::vector<float>& x, double resonance) {
  const double w = 2.0 * kPi * resonance / kRate, alpha = std::sin(w) / (2.0 * 3.0), gain = std::pow(10.0, 12.0 / 40.0);
  const double a0 = 1.0 + alpha / gain;
  const double b0 = (1.0 + alpha * gain) / a0, b1 = -2.0 * std::cos(w) / a0, b2 = (1.0 - alpha * gain) / a0;
  const double a1 = b1, a2 = (1.0 - alpha / gain) / a0;
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  Biquad high = Biquad::highpass(120.0, kRate, std::numbers::sqrt2 / 2.0);
  const double level = std::pow(10.0, -15.0 / 20.0);
  for (float& v : x) {
    const double y = b0 * v + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1;
    x1 = v;
    y2 = y1;
    y1 = y;
    v = static_cast<float>(level * high.step(y));
  }
}

// Two or three lorries passing one sensor: traffic rumble (20 … 400 Hz) 20 dB above the
// sensor's signal for 2 … 4 s each, faded in and out over a quarter second.
void add_lorries(std::vector<float>& x, std::uint64_t seed) {
  Draw d(seed);
  const double level = 10.0 * rms(x);
  BandNoise rumble(20.0, 400.0, kRate, level, seed ^ 0x1234567ull);
  const int count = d.coin() ? 2 : 3;
  const double spacing = static_cast<double>(kFrames) / count;
  for (int i = 0; i < count; ++i) {
    const double seconds = d.uniform(2.0, 4.0);
    const auto length = static_cast<std::size_t>(seconds * kRate);
    const auto start = static_cast<std::size_t>(i * spacing + d.uniform(0.0, spacing - static_cast<double>(length)));
    const double fade = 0.25 * kRate;
    for (std::size_t t = 0; t < length && start + t < x.size(); ++t) {
      const double edge = std::min({1.0, t / fade, (length - t) / fade});
      const double envelope = 0.5 - 0.5 * std::cos(kPi * edge);
      x[start + t] += static_cast<float>(envelope * rumble.next());
    }
  }
}

// Scales a channel so that `share` of its samples lie beyond full scale (Gaussian: at z·σ).
void clip_channel(std::vector<float>& x, double share) {
  double lo = 0.5, hi = 5.0;  // z with P(|Z| > z) = share
  for (int i = 0; i < 60; ++i) {
    const double mid = (lo + hi) / 2.0;
    (std::erfc(mid / std::numbers::sqrt2) > share ? lo : hi) = mid;
  }
  const double gain = 32767.0 / (lo * rms(x));
  for (float& v : x) v = static_cast<float>(v * gain);
}

std::vector<std::int16_t> quantised(const std::vector<float>& x) {
  std::vector<std::int16_t> out(x.size());
  for (std::size_t i = 0; i < x.size(); ++i)
    out[i] = static_cast<std::int16_t>(std::lround(std::clamp(static_cast<double>(x[i]), -32768.0, 32767.0)));
  return out;
}

ClockDrift last_drift;  // the estimate of the latest two-recorder case, for the table

// The recording of a case as the analysis gets it (two files, drift compensated, for two
// recorders).
Recording render(const Case& c) {
  std::uint64_t seed = c.config.seed * 0x9E3779B97F4A7C15ull + 17;
  const auto next_seed = [&] { return seed += 0x632BE59BD9B4E019ull; };
  std::vector<std::unique_ptr<SceneSource>> sources;
  if (c.leak && c.dispersion <= 0.0) sources.push_back(make_leak_source(c.config, kRate, next_seed()));
  if (c.second_leak >= 0.0) {
    SimConfig second = c.config;
    second.leak_position = c.mirrored ? total_length(c.config) - c.second_leak : c.second_leak;
    second.level = c.config.level / 2.0;
    sources.push_back(make_leak_source(second, kRate, next_seed()));
  }
  sources.push_back(std::make_unique<SensorNoiseSource>(kNoiseRms, next_seed()));
  if (auto hum = make_hum_source(c.config, kRate)) sources.push_back(std::move(hum));
  if (auto outside = make_outside_source(c.config, kRate, next_seed())) sources.push_back(std::move(outside));
  Channels ch;
  mix(sources, ch);
  if (c.dispersion > 0.0) add_dispersive_leak(c.config, c.dispersion, next_seed(), ch);
  if (c.mirrored) std::swap(ch.a, ch.b);
  const auto sensor = [&](char s) -> std::vector<float>& { return s == 'A' ? ch.a : ch.b; };
  if (c.resonance > 0.0) other_make_sensor(ch.b, c.resonance);
  if (c.reversed_sensor) for (float& v : sensor(c.reversed_sensor)) v = -v;
  if (c.burst_sensor) add_lorries(sensor(c.burst_sensor), next_seed());
  if (c.clip_sensor) clip_channel(sensor(c.clip_sensor), c.clip_share);
  if (c.drift_ppm == 0.0) return recording_from(quantised(ch.a), quantised(ch.b));
  // B's recorder samples the same sound with a clock drift_ppm fast.
  std::vector<float> b = resample_all(ch.b.data(), ch.b.size(), kRate, kRate * (1.0 + c.drift_ppm * 1e-6), 1);
  b.resize(std::min(b.size(), ch.a.size()));
  Recording rec = recording_from(quantised(ch.a), quantised(b));
  rec.files = {"a.wav", "b.wav"};
  last_drift = estimate_clock_drift(rec.stream_a, rec.stream_b, rec.frames);
  compensate_clock_drift(rec);
  return rec;
}

CorrelateSetup setup_for(const Case& c, const char* method) {
  SimConfig typed = c.config;
  if (c.mirrored) typed.sections = reversed_sections(typed.sections);
  for (SimSection& s : typed.sections) s.velocity = std::round(s.velocity * c.velocity_factor);
  return setup_of(typed, method);
}

// ---- judging ------------------------------------------------------------------------------

enum Outcome { located, at_end, unclear, imprecise, wrong, kOutcomes };

struct Judged {
  Outcome outcome = wrong;
  bool near_end = false;  // wrong, and the truth or the answer lies at a pipe end
};

Judged judge(const CorrelateResult& r, const Case& c) {
  const Truth& t = c.truth;
  const double length = total_length(c.config);
  const double tolerance = std::max(1.0, 0.01 * length) + t.extra_tolerance;
  // An answer this close to a sensor is "at a pipe end" for the count of wrong results there:
  // 3 % of the pipe, and the shift a typed velocity's error gives a peak at the end.
  const double end_zone = std::max(3.0, 0.03 * length) + length * std::fabs(c.velocity_factor - 1.0) / 2.0;
  if (const char end = end_named(r)) {
    if (end == t.beyond || end == t.near) return {at_end, false};
    if (end == t.pump) return {unclear, false};
    return {wrong, true};
  }
  if (!r.clear) return {unclear, false};
  if (!r.pipe || !r.pipe->leak_a) return {wrong, t.beyond || t.near};
  const double at = *r.pipe->leak_a;
  const double plus_minus = r.pipe->leak_plus_minus.value_or(0.0);
  const bool answer_at_end = at <= end_zone || at >= length - end_zone;
  if (t.beyond) {
    const double sensor = t.beyond == 'A' ? 0.0 : length;
    const double error = std::fabs(at - sensor);
    if (error <= tolerance) return {at_end, false};
    return {error <= plus_minus ? imprecise : wrong, true};
  }
  if (t.leaks.empty()) return {wrong, answer_at_end};
  double error = 1e9;
  for (double x : t.leaks) error = std::min(error, std::fabs(at - x));
  if (error <= tolerance) return {located, false};
  return {error <= plus_minus ? imprecise : wrong, answer_at_end || t.near != 0};
}

using Cell = std::array<int, kOutcomes + 1>;  // the outcomes, then the total

void print_set(const char* title, const std::vector<std::vector<Cell>>& cells) {
  std::printf("\n%s\n%-16s", title, "family");
  for (const char* m : kMethods) std::printf(" %19s", m);
  std::printf("\n");
  for (int f = 0; f <= kFamilies; ++f) {
    std::printf("%-16s", f == kFamilies ? "all" : kFamilyNames[static_cast<std::size_t>(f)]);
    for (std::size_t m = 0; m < kMethods.size(); ++m) {
      const Cell& cell = cells[m][static_cast<std::size_t>(f)];
      char text[40];
      std::snprintf(text, sizeof text, "%d/%d/%d/%d/%d of %d", cell[located], cell[at_end], cell[unclear],
                    cell[imprecise], cell[wrong], cell[kOutcomes]);
      std::printf(" %19s", text);
    }
    std::printf("\n");
  }
}

}  // namespace

void field_family_table() {
  const LanguageTable lang;
  CorrelateState state;
  const std::vector<Case> all = all_cases();
  const std::size_t methods = kMethods.size();
  // [set][method][family, then all]
  std::array<std::vector<std::vector<Cell>>, 2> cells;
  for (auto& set : cells) set.assign(methods, std::vector<Cell>(kFamilies + 1, Cell{}));
  std::array<std::vector<int>, 2> wrong_at_ends;
  for (auto& w : wrong_at_ends) w.assign(methods, 0);
  std::vector<std::string> wrong_lines, drift_lines;
  std::array<std::vector<double>, 2> significance;  // summed over the cases with a leak inside
  for (auto& v : significance) v.assign(methods, 0.0);
  // Validation goals: auto located or at the right end among cases with a leak; no leak unclear.
  int leak_cases = 0, auto_found = 0, quiet_cases = 0, auto_quiet = 0;
  for (const Case& c : all) {
    const Recording rec = render(c);
    const std::size_t set = c.validation ? 1 : 0;
    if (c.drift_ppm != 0.0) {
      char line[160];
      std::snprintf(line, sizeof line, "  %-44s %+.0f ppm: %-9s (best %+.1f ppm, resolved to %.1f, gain %.3f, sig %.1f)",
                    c.label.c_str(), c.drift_ppm,
                    rec.clock_drift_ppm ? std::to_string(*rec.clock_drift_ppm).substr(0, 6).c_str() : "not found",
                    last_drift.ppm, last_drift.resolution_ppm, last_drift.gain, last_drift.significance);
      drift_lines.push_back(line);
    }
    for (std::size_t m = 0; m < methods; ++m) {
      const CorrelateResult r = run_correlation(state, rec, setup_for(c, kMethods[m]), lang);
      const Judged j = judge(r, c);
      if (!c.truth.leaks.empty()) significance[set][m] += r.significance;
      for (Cell* cell : {&cells[set][m][static_cast<std::size_t>(c.family)], &cells[set][m][kFamilies]}) {
        ++(*cell)[j.outcome];
        ++(*cell)[kOutcomes];
      }
      if (j.outcome == wrong) {
        if (j.near_end) ++wrong_at_ends[set][m];
        char line[320];
        std::snprintf(line, sizeof line, "  %-44s %-5s %s peak %.1f m +/- %.1f (leak %s), sig %.1f: %s", c.label.c_str(),
                      kMethods[m], j.near_end ? "END " : "    ",
                      r.pipe && r.pipe->leak_a ? *r.pipe->leak_a : -1.0,
                      r.pipe ? r.pipe->leak_plus_minus.value_or(-1.0) : -1.0,
                      c.truth.beyond ? (std::string("beyond ") + c.truth.beyond).c_str()
                      : c.truth.leaks.empty() ? "none"
                                              : std::to_string(c.truth.leaks[0]).substr(0, 5).c_str(),
                      r.significance, r.method_note.c_str());
        wrong_lines.push_back(line);
      }
      if (c.validation && kMethods[m] == std::string("auto")) {
        if (c.family == no_leak) {
          ++quiet_cases;
          auto_quiet += j.outcome == unclear ? 1 : 0;
        } else {
          ++leak_cases;
          auto_found += j.outcome == located || j.outcome == at_end ? 1 : 0;
        }
      }
    }
  }
  std::printf("\nField nuisances, 22 s each, 0 and -6 dB (%zu recordings): "
              "located/end/unclear/imprecise/wrong of n\n", all.size());
  print_set("Development set:", cells[0]);
  print_set("Validation set (other seeds, pipes and leak positions):", cells[1]);
  for (std::size_t set = 0; set < 2; ++set) {
    std::printf("\n%s: wrong at a pipe end (the truth or the answer there):", set == 0 ? "dev" : "val");
    for (std::size_t m = 0; m < methods; ++m) std::printf("  %s %d", kMethods[m], wrong_at_ends[set][m]);
  }
  std::printf("\nvalidation, auto: located or at the right end %d of %d cases with a leak (%.1f %%); "
              "no leak unclear %d of %d (%.1f %%)\n",
              auto_found, leak_cases, 100.0 * auto_found / std::max(1, leak_cases), auto_quiet, quiet_cases,
              100.0 * auto_quiet / std::max(1, quiet_cases));
  for (std::size_t set = 0; set < 2; ++set) {
    std::printf("%s: summed peak significance over the cases with a leak inside:", set == 0 ? "dev" : "val");
    for (std::size_t m = 0; m < methods; ++m) std::printf("  %s %.0f", kMethods[m], significance[set][m]);
    std::printf("\n");
  }
  std::printf("clock drift found (two recorders):\n");
  for (const std::string& line : drift_lines) std::printf("%s\n", line.c_str());
  std::printf("wrong results:\n");
  for (const std::string& line : wrong_lines) std::printf("%s\n", line.c_str());
  std::printf("\n");
}

}  // namespace tessaran::bench
