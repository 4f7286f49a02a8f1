#include "cli/correlate_run.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "dsp/auto_method.h"
#include "dsp/correlation.h"
#include "dsp/delay_estimate.h"
#include "dsp/quality.h"
#include "dsp/weighting.h"
#include "dsp/welch.h"
#include "files/correlation_file.h"
#include "files/settings.h"
#include "pipe/leak_position.h"
#include "pipe/units.h"

namespace tessaran {

CorrelateState::CorrelateState() : signal(std::make_unique<SignalData>()) {}

void CorrelateDisplay::draw_thumbnail(int k) {
  if (k >= 1 && k <= kAnalysisBands) thumbnail_bands_[k - 1] = BandArg{corr_.filter_li, corr_.filter_re};
}

BandArg CorrelateDisplay::thumbnail_band(int k) const {
  return k >= 1 && k <= kAnalysisBands ? thumbnail_bands_[k - 1] : BandArg{};
}

namespace {

void zero_signal_arrays(SignalData& s) {
  std::fill(s.cross_avg.begin(), s.cross_avg.end(), TComplex{0.0f, 0.0f});
  clear_auto_spectra(s);
  std::fill(s.corr_norm.begin(), s.corr_norm.end(), 0.0f);
  std::fill(s.cross_mag.begin(), s.cross_mag.end(), 0.0f);
  std::fill(s.mag_a.begin(), s.mag_a.end(), 0.0f);
  std::fill(s.mag_b.begin(), s.mag_b.end(), 0.0f);
}

void apply_pipe(CorrelateState& state, const std::vector<Tsection>& sections) {
  PipeModel& pipe = state.pipe;
  pipe = PipeModel{};
  if (sections.empty()) return;
  const std::size_t count = std::min<std::size_t>(sections.size(), kMaxSections);
  for (std::size_t i = 0; i < count; ++i) {
    pipe.pipe_sections[i] = sections[i];
    pipe.total_length += sections[i].length;
  }
  pipe.section_count = static_cast<int>(count);
  pipe.pipe_valid = true;
  pipeseclist_layout(pipe, *state.signal);
}

void count_message(std::vector<LevelMessage>& messages, const std::string& text) {
  if (text.empty()) return;
  for (LevelMessage& m : messages) {
    if (m.text == text) {
      ++m.blocks;
      return;
    }
  }
  messages.push_back(LevelMessage{text, 1});
}

double pipe_travel_samples(const CorrelateState& state) {
  const PipeModel& pipe = state.pipe;
  if (!pipe.pipe_valid) return 0.0;
  double t = 0.0;
  for (int i = 0; i < pipe.section_count; ++i) {
    const Tsection& sec = pipe.pipe_sections[static_cast<std::size_t>(i)];
    if (sec.length > 0.0f && sec.vel > 0) t += sec.length / static_cast<double>(sec.vel);
  }
  return t * state.signal->sample_rate;
}

// The weighting and notch of the final pass; auto chooses them (and the band) now.
std::optional<AutoChoice> apply_method(CorrelateState& state, const CorrelateSetup& setup,
                                       CorrelateResult& r) {
  SignalData& s = *state.signal;
  r.method = setup.method;
  std::optional<AutoChoice> chosen;
  if (setup.method == "auto" && s.data_valid) {
    const AutoChoice choice =
        auto_correlate(s, state.corr, state.stats, pipe_travel_samples(state), setup.velocity_uncertainty);
    chosen = choice;
    r.method_note = choice.explanation;
    r.band = BandArg{choice.filter_li, choice.filter_re};
    r.notch = state.corr.band_type == band_notch;
  }
  r.weighting = effective_weighting(s, state.corr.weighting);
  r.hum_notch = state.corr.hum_notch;
  if (setup.method != "auto" && r.weighting != state.corr.weighting)
    r.method_note = "SCOT and ML need the coherence of two or more blocks: PHAT used";
  return chosen;
}

std::string at_end_text(int side) {
  return std::string("no clear peak inside the pipe: the strongest source is at or beyond sensor ") +
         (side > 0 ? "B" : "A");
}

// A result at an end: the leak's place is that sensor's, its ± the end zone or as far inside
// as the peak's interval reaches.
void place_at_end(const CorrelateState& state, CorrelateResult& r) {
  if (!r.pipe) return;
  PipeResult& p = *r.pipe;
  p.leak_a = r.at_end > 0 ? static_cast<double>(p.total_length) : 0.0;
  p.leak_b = p.total_length - *p.leak_a;
  p.leak_plus_minus = end_result_reach(p.sections, r.at_end, r.fine_delay_ms / 1000.0,
                                       r.interval_ms.value_or(0.0) / 1000.0, r.velocity_uncertainty,
                                       state.signal->sample_rate);
}

// Whether the peak is clear, and why not; the automatic choice has judged its own. A peak that
// stands out at an end of the pipe (or whose interval reaches one) is a result at that end. An
// unclear peak's interval spans every delay of the pipe and the leak's ± the whole pipe.
void judge_clarity(CorrelateState& state, const std::optional<AutoChoice>& choice, CorrelateResult& r) {
  const SignalData& s = *state.signal;
  const double travel = pipe_travel_samples(state);
  if (!r.peak_found) {
    r.unclear = "no clear peak: the correlation is zero in this band";
  } else if (!r.interval_ms) {
    r.unclear = "no clear peak: the peak does not stand out of the noise";
  } else if (choice) {
    const std::size_t at = choice->explanation.find("no clear peak");
    if (!choice->clear) r.unclear = at != std::string::npos ? choice->explanation.substr(at) : "no clear peak";
    r.at_end = choice->at_end;
  } else {
    // The fine delay and its interval of summarise_peak, in samples.
    const double per_ms = s.sample_rate / 1000.0;
    const double offset = r.fine_delay_ms * per_ms, half = *r.interval_ms * per_ms;
    r.unclear = peak_unclear_reason(s, r.significance, 1,
                                    reaches_pipe_end(offset, half, travel, r.velocity_uncertainty));
    const int side = pipe_end_result(offset, half, travel, r.velocity_uncertainty);
    if (side != 0 && r.significance >= clear_significance(s, 1)) {
      r.at_end = side;
      r.unclear = at_end_text(side);
    }
  }
  r.clear = r.unclear.empty();
  if (r.at_end != 0) {
    place_at_end(state, r);
    return;
  }
  if (r.clear || !r.peak_found) return;
  const double travel_ms = travel * 1000.0 / s.sample_rate;
  if (travel_ms > 0.0) {
    r.interval_ms = std::fabs(r.fine_delay_ms) + travel_ms;
  } else {
    r.interval_ms.reset();  // no pipe: any delay of the curve
  }
  if (r.pipe && r.pipe->leak_a)
    r.pipe->leak_plus_minus = std::max(*r.pipe->leak_a, r.pipe->total_length - *r.pipe->leak_a);
}

// Sub-sample delay and its interval from the last pass.
void summarise_fine_delay(CorrelateState& state, CorrelateResult& r) {
  const SignalData& s = *state.signal;
  const SubsamplePeak fine = subsample_peak(s, r.peak_index);
  r.fine_index = fine.index;
  r.fine_delay_ms = fine.delay_ms;
  const std::optional<DelayInterval> interval = delay_confidence(s, state.corr, fine);
  if (interval) {
    r.interval_ms = interval->half_width_ms;
    r.significance = interval->significance;
  }
}

void summarise_peak(CorrelateState& state, const LanguageTable& lang, CorrelateResult& r) {
  SignalData& s = *state.signal;
  // A normalisation that finds no maximum keeps the previous peak and curve; the squared
  // correlation at the peak is then 0, and neither delay nor quality would mean anything.
  r.peak_index = state.corr.peak_index;
  r.peak_found = s.fft_buf[static_cast<std::size_t>(r.peak_index)].re != 0.0f;
  r.delay_ms = index_delay(r.peak_index, s.centre_index, s.sample_rate);
  if (!r.peak_found) {
    r.quality = 0.0f;
    r.lamp = "green";  // the lamp of a quality below 10
    return;
  }
  summarise_fine_delay(state, r);
  const QualityPanel panel = get_quality(s, state.stats, lang, "", state.m_unit);
  r.quality = panel.q;
  r.lamp = panel.lamp;
}

void summarise_pipe(CorrelateState& state, const LanguageTable& lang, CorrelateResult& r) {
  PipeModel& pipe = state.pipe;
  if (!pipe.pipe_valid) return;
  SignalData& s = *state.signal;
  const Units units = set_units(state.m_unit);
  PipeResult p;
  p.len_unit = units.len_unit;
  p.sections.assign(pipe.pipe_sections.begin(), pipe.pipe_sections.begin() + pipe.section_count);
  p.total_length = pipe.total_length;
  compute_end_margin(pipe, AppSettings{}.tolerance);
  s.status_message.clear();
  calc_distance(pipe, DistanceEnv{s, state.corr, r.quality, state.m_unit, units, lang});
  p.position_state = pipe.position_state;
  p.located = r.peak_found && pipe.position_state != -1;
  p.dist_a = pipe.cursor_dist_a;
  p.dist_b = pipe.total_length - pipe.cursor_dist_a;
  p.dist_a_text = p.located ? pipe.dist_a_text : "xxx";
  p.dist_b_text = p.located ? pipe.dist_b_text : "xxx";
  if (r.peak_found) r.position_message = s.status_message;
  s.status_message.clear();
  if (r.peak_found) {
    double delay_s = r.fine_delay_ms / 1000.0;
    // A peak just beyond an end, by less than its interval, is a leak at that sensor.
    const double travel_s = pipe_travel_samples(state) / s.sample_rate;
    const double excess_s = std::fabs(delay_s) - travel_s;
    if (excess_s > 0.0 && r.interval_ms && excess_s <= *r.interval_ms / 1000.0)
      delay_s = std::clamp(delay_s, -travel_s, travel_s);
    p.leak_a = distance_from_delay(p.sections, delay_s);
    if (p.leak_a) p.leak_b = p.total_length - *p.leak_a;
    if (p.leak_a && r.interval_ms)
      p.leak_plus_minus = distance_half_width(p.sections, delay_s, *r.interval_ms / 1000.0, r.velocity_uncertainty);
  }
  r.pipe = p;
}

}  // namespace

void start_correlation(CorrelateState& state, const CorrelateSetup& setup) {
  SignalData& s = *state.signal;
  s.sample_rate = setup.sample_rate;
  s.mode_3d = false;
  s.data_valid = false;
  s.no_result = true;
  s.status_message.clear();
  zero_signal_arrays(s);
  state.corr = CorrelationState{};
  state.corr.filter_li = setup.band.lo;
  state.corr.filter_re = setup.band.hi;
  state.corr.band_type = setup.notch ? band_notch : band_bandpass;
  // Auto runs the plain correlation block by block and chooses at the end.
  state.corr.weighting = weighting_from_name(setup.method).value_or(weighting_plain);
  state.corr.hum_notch = setup.hum_notch;
  state.stats = Statistics{};
  reset_statistics(s, state.stats);
  state.m_unit = setup.m_unit;
  apply_pipe(state, setup.sections);
}

void correlate_block(CorrelateState& state, std::span<const std::uint8_t> stream_a,
                     std::span<const std::uint8_t> stream_b, const LanguageTable& lang,
                     Display& display) {
  // The steps and their order of a live cycle (MeasurementEngine::korrelation_kern), whose
  // cycle has no entry for bytes from elsewhere: the same samples give the same curve.
  SignalData& s = *state.signal;
  process_block(s, stream_a, stream_b, lang, display);
  s.data_valid = true;
  s.no_result = false;
  display.update_main_buttons();
  correlation_core(s, state.corr, state.stats, display);
}

std::vector<std::int64_t> block_starts(const Recording& rec, int block_len, bool welch) {
  std::vector<std::int64_t> starts;
  const int whole = block_total(rec, block_len);
  if (!welch) {
    for (int k = 0; k < whole; ++k) starts.push_back(static_cast<std::int64_t>(k) * block_len);
    return starts;
  }
  if (whole < 1) return starts;
  const auto samples = static_cast<std::int64_t>(rec.frames) - kStreamSkipBytes / 2;
  const std::int64_t hop = block_len / kWelchHopDivisor;
  for (std::int64_t at = 0; at + block_len <= samples; at += hop) starts.push_back(at);
  // The tail that no block reached gets a block of its own, ending with the recording.
  if (starts.back() + block_len < samples) starts.push_back(samples - block_len);
  return starts;
}

namespace {

// The stream of the block starting `start` samples after the skipped ones, as the block input
// reads it (its samples from byte 50 on).
std::span<const std::uint8_t> stream_at(const std::vector<std::uint8_t>& stream, std::int64_t start,
                                        int block_len) {
  const std::size_t first = 2 * static_cast<std::size_t>(start);
  const std::size_t length = kStreamSkipBytes + 2 * static_cast<std::size_t>(block_len);
  if (first >= stream.size()) return {};
  return std::span<const std::uint8_t>(stream).subspan(first, std::min(length, stream.size() - first));
}

// Mean square of each sensor's samples in a block and whether it holds a sample at full scale.
struct BlockSurvey {
  double power_a = 0.0;
  double power_b = 0.0;
  bool full_a = false;
  bool full_b = false;
};

// Sum of squares and samples at full scale of n little-endian 16-bit samples (a pass over every
// sample of a long recording).
struct StreamStats {
  std::int64_t squares = 0;
  std::int64_t full = 0;
};

StreamStats stream_stats(const std::uint8_t* p, std::size_t n) {
  std::int64_t squares = 0, full = 0;
  std::size_t i = 0;
#if defined(__SSE2__)
  if constexpr (std::endian::native == std::endian::little) {
    // Eight samples at a time: pmaddwd sums two squares into 32 bits, at most 2·32768² = 2^31,
    // which only unsigned holds, so the sums are widened without their sign. A sample at full
    // scale leaves a 1 in its lane, and the byte sums count them.
    const __m128i zero = _mm_setzero_si128();
    const __m128i top = _mm_set1_epi16(32767), bottom = _mm_set1_epi16(-32768);
    __m128i sq = zero, count = zero;  // two 64-bit lanes each
    for (; i + 8 <= n; i += 8) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2 * i));
      const __m128i pairs = _mm_madd_epi16(v, v);
      sq = _mm_add_epi64(sq, _mm_unpacklo_epi32(pairs, zero));
      sq = _mm_add_epi64(sq, _mm_unpackhi_epi32(pairs, zero));
      const __m128i at_full = _mm_or_si128(_mm_cmpeq_epi16(v, top), _mm_cmpeq_epi16(v, bottom));
      count = _mm_add_epi64(count, _mm_sad_epu8(_mm_srli_epi16(at_full, 15), zero));
    }
    std::uint64_t lanes[2];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), sq);
    squares = static_cast<std::int64_t>(lanes[0] + lanes[1]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), count);
    full = static_cast<std::int64_t>(lanes[0] + lanes[1]);
  }
#endif
  for (; i < n; ++i) {
    const auto v = static_cast<std::int16_t>(static_cast<std::uint16_t>(p[2 * i] | p[2 * i + 1] << 8));
    squares += static_cast<std::int32_t>(v) * v;
    full += (v == 32767) | (v == -32768);
  }
  return StreamStats{squares, full};
}

// Every block's survey, and the samples at full scale from the first block's start to the
// last one's end, each sample once. Blocks that start on a whole number of hops are summed
// from the hops' own figures, so that overlapping blocks read no sample twice.
std::vector<BlockSurvey> survey_blocks(const Recording& rec, const std::vector<std::int64_t>& starts,
                                       int block_len, Overload& overload) {
  constexpr std::size_t skipped = kStreamSkipBytes / 2;
  const std::size_t frames = std::min(rec.stream_a.size(), rec.stream_b.size()) / 2;
  std::vector<BlockSurvey> out;
  if (starts.empty()) return out;
  const auto len = static_cast<std::size_t>(block_len);
  const std::size_t hop = starts.size() >= 2 ? static_cast<std::size_t>(starts[1] - starts[0]) : len;
  const bool by_hops = hop > 0 && len % hop == 0;
  // Figures of every hop from the first block's start on, both sensors.
  std::vector<std::array<StreamStats, 2>> hops;
  const std::size_t origin = std::min(frames, skipped + static_cast<std::size_t>(starts.front()));
  if (by_hops) {
    for (std::size_t at = origin; at + hop <= frames; at += hop) {
      hops.push_back({stream_stats(rec.stream_a.data() + 2 * at, hop), stream_stats(rec.stream_b.data() + 2 * at, hop)});
    }
  }
  std::size_t last_end = origin;
  for (const std::int64_t start : starts) {
    const std::size_t first = std::min(frames, skipped + static_cast<std::size_t>(start));
    const std::size_t end = std::min(frames, first + len);
    std::array<StreamStats, 2> sum{};
    const std::size_t offset = first - origin;
    if (by_hops && offset % hop == 0 && end - first == len && (offset + len) / hop <= hops.size()) {
      for (std::size_t h = offset / hop; h < (offset + len) / hop; ++h) {
        for (int c = 0; c < 2; ++c) {
          sum[c].squares += hops[h][c].squares;
          sum[c].full += hops[h][c].full;
        }
      }
    } else {
      sum = {stream_stats(rec.stream_a.data() + 2 * first, end - first),
             stream_stats(rec.stream_b.data() + 2 * first, end - first)};
    }
    BlockSurvey b;
    const double n = end > first ? static_cast<double>(end - first) : 1.0;
    b.power_a = static_cast<double>(sum[0].squares) / n;
    b.power_b = static_cast<double>(sum[1].squares) / n;
    b.full_a = sum[0].full > 0;
    b.full_b = sum[1].full > 0;
    overload.blocks_a += b.full_a ? 1 : 0;
    overload.blocks_b += b.full_b ? 1 : 0;
    last_end = std::max(last_end, end);
    out.push_back(b);
  }
  // Samples once: the hops cover the blocks' stretch but for a tail after the last whole hop.
  std::size_t counted = origin;
  for (const auto& h : hops) {
    if (counted + hop > last_end) break;
    overload.samples_a += static_cast<std::size_t>(h[0].full);
    overload.samples_b += static_cast<std::size_t>(h[1].full);
    counted += hop;
  }
  overload.samples_a += static_cast<std::size_t>(stream_stats(rec.stream_a.data() + 2 * counted, last_end - counted).full);
  overload.samples_b += static_cast<std::size_t>(stream_stats(rec.stream_b.data() + 2 * counted, last_end - counted).full);
  return out;
}

double median_of(std::vector<double> v) {
  if (v.empty()) return 0.0;
  const auto mid = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
  std::nth_element(v.begin(), mid, v.end());
  return *mid;
}

// Each block's weight in the means (BlockWeighting), from its power against the median's.
std::vector<float> block_weights(const std::vector<BlockSurvey>& survey, BlockWeighting how) {
  std::vector<float> w(survey.size(), 1.0f);
  if (how == BlockWeighting::alike || survey.size() < 3) return w;
  std::vector<double> pa, pb;
  for (const BlockSurvey& b : survey) {
    pa.push_back(b.power_a);
    pb.push_back(b.power_b);
  }
  const double ma = median_of(pa), mb = median_of(pb);
  if (!(ma > 0.0) || !(mb > 0.0)) return w;
  for (std::size_t k = 0; k < survey.size(); ++k) {
    const double ra = survey[k].power_a / ma, rb = survey[k].power_b / mb;
    if (how == BlockWeighting::leave_out) {
      w[k] = ra > 4.0 || rb > 4.0 ? 0.0f : 1.0f;
    } else {
      // Quieter blocks than the median count as the median's: the weights only take loud ones down.
      w[k] = static_cast<float>(1.0 / (std::max(1.0, ra) * std::max(1.0, rb)));
    }
  }
  return w;
}

}  // namespace

BlockRun::BlockRun(CorrelateState& state, const CorrelateSetup& setup, const LanguageTable& lang)
    : state_(state), setup_(setup), lang_(lang), display_(state.corr), welch_(setup.method != "plain") {
  start_correlation(state, setup);
  // The enhanced weightings average Welch's way; plain keeps the program's own blocks.
  state.signal->block_window = welch_ ? window_hann : window_none;
}

void BlockRun::block(const std::vector<std::uint8_t>& stream_a, const std::vector<std::uint8_t>& stream_b,
                     std::int64_t start, bool last) {
  SignalData& s = *state_.signal;
  s.block_hop = done_ == 0 ? 0 : static_cast<int>(start - previous_start_);
  const auto a = stream_at(stream_a, start, s.block_len);
  const auto b = stream_at(stream_b, start, s.block_len);
  // Overlapping blocks pass the correlation step once per two whole blocks' worth (and at
  // the last): the statistics of the quality still see every part of the recording, and the
  // twice as many block steps keep the analysis within twice the time of plain's.
  if (!welch_ || done_ % (2 * kWelchHopDivisor) == 0 || last) {
    correlate_block(state_, a, b, lang_, display_);
  } else {
    process_block(s, a, b, lang_, display_);
  }
  count_message(messages_, s.status_message);
  previous_start_ = start;
  ++done_;
}

void BlockRun::feed(const std::vector<std::uint8_t>& stream_a, const std::vector<std::uint8_t>& stream_b) {
  // A block's weight stands on the median power of all blocks: those blocks wait for the whole
  // recording.
  if (weighting() != BlockWeighting::alike) return;
  const int n = state_.signal->block_len;
  const auto samples = static_cast<std::int64_t>(std::min(stream_a.size(), stream_b.size()) / 2) -
                       kStreamSkipBytes / 2;
  // Back to back: every whole block. Welch: a block whose successor lies whole in the streams
  // too, so that it is neither the last block nor followed by the one that ends the recording.
  const std::int64_t step = welch_ ? n / kWelchHopDivisor : n;
  const std::int64_t needed = welch_ ? step + n : n;
  for (std::int64_t start = step * done_; start + needed <= samples; start += step) block(stream_a, stream_b, start, false);
}

CorrelateResult BlockRun::finish(const Recording& rec, const std::function<void(double)>& progress) {
  SignalData& s = *state_.signal;
  CorrelateResult r;
  r.files = rec.files;
  r.sample_rate = s.sample_rate;
  r.file_rate = rec.file_rate;
  r.format = rec.format;
  r.frames = rec.frames;
  r.block_len = s.block_len;
  const std::vector<std::int64_t> starts = block_starts(rec, s.block_len, welch_);
  r.blocks = static_cast<int>(starts.size());
  r.windowed = welch_;
  r.analysed_frames = starts.empty() ? 0 : static_cast<std::size_t>(starts.back() + s.block_len);
  r.band = setup_.band;
  r.notch = setup_.notch;
  r.notes = rec.notes;
  r.clock_drift_ppm = rec.clock_drift_ppm;
  const std::vector<BlockSurvey> survey = survey_blocks(rec, starts, s.block_len, r.overload);
  const std::vector<float> weights = block_weights(survey, weighting());
  for (float w : weights) r.loud_blocks += w < 0.1f ? 1 : 0;
  r.velocity_uncertainty = setup_.velocity_uncertainty;
  // The blocks fed while the recording was loading are the first of these.
  if (progress && done_ == starts.size()) progress(1.0);
  for (std::size_t k = done_; k < starts.size(); ++k) {
    s.block_weight = weights[k];
    block(rec.stream_a, rec.stream_b, starts[k], k + 1 == starts.size());
    if (progress) progress(static_cast<double>(k + 1) / static_cast<double>(starts.size()));
  }
  r.messages = messages_;
  s.block_hop = 0;
  s.block_weight = 1.0f;
  r.effective_blocks = effective_blocks(s);
  r.last_levels = display_.levels();
  const std::optional<AutoChoice> choice = apply_method(state_, setup_, r);
  summarise_peak(state_, lang_, r);
  summarise_pipe(state_, lang_, r);
  judge_clarity(state_, choice, r);
  return r;
}

CorrelateResult run_correlation(CorrelateState& state, const Recording& rec,
                                const CorrelateSetup& setup, const LanguageTable& lang,
                                const std::function<void(double)>& progress) {
  BlockRun run(state, setup, lang);
  return run.finish(rec, progress);
}

AnalysisResult run_filter_analysis(CorrelateState& state) {
  SignalData& s = *state.signal;
  const CorrelationState kept = state.corr;
  const std::vector<float> kept_curve = s.corr_norm;
  CorrelateDisplay display(state.corr);
  // The tenth band comes from the sound velocity of the first section, as in the program.
  const VafInput vaf_input{state.pipe.pipe_valid ? state.pipe.pipe_sections[0].vel : 0, state.m_unit};
  AnalysisResult a;
  a.best = analysis_corr(s, state.corr, state.stats, vaf_input, display);
  for (int k = 1; k <= kAnalysisBands; ++k) {
    const AnalysisEntry& e = state.stats.analysis_table[static_cast<std::size_t>(k - 1)];
    const BandArg band = display.thumbnail_band(k);
    a.bands.push_back(BandResult{band.lo, band.hi, e.score, e.delay});
  }
  state.corr = kept;
  s.corr_norm = kept_curve;
  return a;
}

std::string save_correlation_file(const CorrelateState& state, const Recording& rec,
                                  const std::string& path) {
  const SignalData& s = *state.signal;
  CorrelationHeader h;
  // The recording ends when its file was last written; it started its duration earlier.
  h.stop_time = rec.end_time > 0.0 ? rec.end_time : tdatetime_now();
  h.start_time = h.stop_time - static_cast<double>(rec.frames) / rec.sample_rate / 86400.0;
  h.filter_li = state.corr.filter_li;
  h.filter_re = state.corr.filter_re;
  h.section_count = state.pipe.pipe_valid ? state.pipe.section_count : 0;
  h.sections = state.pipe.pipe_sections;
  std::string bytes = format_correlation_file(h, s.cross_avg, s.mag_a, s.mag_b);
  if (s.auto_blocks >= 1)
    bytes += format_auto_spectra_section(s.auto_blocks, state.corr.weighting, state.corr.hum_notch,
                                         s.auto_a, s.auto_b);
  const std::filesystem::path target = cor_path_for_save(path);
  if (!write_file_replacing(target, bytes)) throw CorrelateError("cannot write " + target.string());
  return target.string();
}

}  // namespace tessaran
