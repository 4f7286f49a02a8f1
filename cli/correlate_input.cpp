#include "cli/correlate_input.h"

#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <condition_variable>
#include <cmath>
#include <ctime>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "cli/correlate_drift.h"
#include "cli/correlate_options.h"
#include "cli/correlate_read_ahead.h"
#include "dsp/spectra.h"
#include "files/recording_reader.h"
#include "resample/resampler.h"

namespace tessaran {

namespace {

// Samples before the first block: the block input skips this many bytes of each stream.
constexpr std::size_t kSkippedSamples = kStreamSkipBytes / 2;
// Frames read and resampled at a time: a few megabytes in all whatever the file's length, and
// few enough hand-overs between the threads that switching between them costs little.
constexpr std::size_t kChunkFrames = 65536;
// Frames given to a converter at a time: its buffers then stay in the processor's cache (a few
// per cent faster than a whole chunk at once; the converter's output does not depend on it).
constexpr std::size_t kConverterPiece = 16384;

std::string channel_count(int channels) {
  return std::to_string(channels) + (channels == 1 ? " channel" : " channels");
}

// Local date-time of a file's last write as days since 1899-12-30, as the correlation file
// stores times; 0 when the file cannot be examined.
double last_write_days(const std::string& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return 0.0;
  const std::time_t t = st.st_mtime;
  std::tm lt{};
  if (!localtime_r(&t, &lt)) return 0.0;
  using namespace std::chrono;
  const auto date = year{lt.tm_year + 1900} / month{static_cast<unsigned>(lt.tm_mon + 1)} /
                    day{static_cast<unsigned>(lt.tm_mday)};
  const double days = (sys_days{date} - sys_days{year{1899} / December / day{30}}).count();
  return days + (lt.tm_hour * 3600.0 + lt.tm_min * 60.0 + lt.tm_sec) / 86400.0;
}

// libsndfile keeps the error of a failed open in globals of its own, which the reader reads
// back for its refusal: files are opened one at a time, also while a batch analyses several at
// once, so that each refusal names its own file's fault.
std::mutex open_mutex;

std::unique_ptr<RecordingReader> open_reader(const std::string& file) {
  const std::lock_guard lock(open_mutex);
  try {
    return std::make_unique<RecordingReader>(file_source(file), file);
  } catch (const RecordingError& e) {
    throw CorrelateError(e.what());
  }
}

// One sensor's samples: a channel (from 0) of a reader.
struct SensorInput {
  RecordingReader* reader = nullptr;
  int channel = 0;
};

// The sensors' channels: A and B of one file, or channel 1 of each of two mono files.
std::vector<std::unique_ptr<RecordingReader>> open_readers(const std::vector<std::string>& files,
                                                           const RecordingChoice& choice,
                                                           SensorInput (&sensors)[2]) {
  std::vector<std::unique_ptr<RecordingReader>> readers;
  for (const std::string& f : files) readers.push_back(open_reader(f));
  if (readers.size() == 1) {
    const int channels = readers[0]->info().channels;
    if (channels < 2)
      throw CorrelateError(files[0] + " has " + channel_count(channels) +
                           ": give a recording of both sensors (A left, B right) or two mono files");
    const int highest = std::max(choice.channel_a, choice.channel_b);
    if (highest > channels)
      throw CorrelateError("--channels " + std::to_string(choice.channel_a) + "," +
                           std::to_string(choice.channel_b) + ": " + files[0] + " has only " +
                           channel_count(channels));
    sensors[0] = SensorInput{readers[0].get(), choice.channel_a - 1};
    sensors[1] = SensorInput{readers[0].get(), choice.channel_b - 1};
    return readers;
  }
  for (std::size_t i = 0; i < 2; ++i) {
    if (readers[i]->info().channels != 1)
      throw CorrelateError(files[i] + " has " + channel_count(readers[i]->info().channels) +
                           ": with two recordings each must be mono");
    sensors[i] = SensorInput{readers[i].get(), 0};
  }
  const int rate_a = readers[0]->info().sample_rate;
  const int rate_b = readers[1]->info().sample_rate;
  if (rate_a != rate_b)
    throw CorrelateError("the recordings of A and B have different sample rates (" +
                         std::to_string(rate_a) + " and " + std::to_string(rate_b) + " Hz)");
  return readers;
}

// Appends samples of one sensor as the recorder's 16-bit little-endian samples: full scale ±1
// is ±32768, rounded to the nearest step (ties to even), and what lies beyond is clipped (and
// counted); a sample that is not a number becomes 0 and counts as clipped.
class StreamWriter {
 public:
  explicit StreamWriter(std::vector<std::uint8_t>& stream) : stream_(stream) {}
  void append(const float* x, std::size_t frames) {
    const std::size_t base = stream_.size();
    stream_.resize(base + 2 * frames);
    std::uint8_t* to = stream_.data() + base;
    const auto put = [to](std::size_t f, std::int16_t v) {
      const auto u = static_cast<std::uint16_t>(v);
      to[2 * f] = static_cast<std::uint8_t>(u & 0xFF);
      to[2 * f + 1] = static_cast<std::uint8_t>(u >> 8);
    };
    // Eight samples at a time, as vectors, while none of them needs clipping; a group that
    // does goes sample by sample. This runs on every frame of the file.
    constexpr std::size_t kLanes = 8;
    std::size_t f = 0;
#if defined(__SSE2__)
    // The same steps on the processor's vectors: a sample that is not a number is taken to the
    // lower limit here (where the scalar step keeps it), outside the range either way.
    const __m128 scale = _mm_set1_ps(32768.0f), lower = _mm_set1_ps(-65536.0f), upper = _mm_set1_ps(65536.0f);
    const __m128 round = _mm_set1_ps(kRound), lowest = _mm_set1_ps(-32768.0f), highest = _mm_set1_ps(32767.0f);
    const auto rounded4 = [&](const float* p) {
      const __m128 scaled = _mm_min_ps(_mm_max_ps(_mm_mul_ps(_mm_loadu_ps(p), scale), lower), upper);
      return _mm_sub_ps(_mm_add_ps(scaled, round), round);
    };
    for (; f + kLanes <= frames; f += kLanes) {
      const __m128 r0 = rounded4(x + f), r1 = rounded4(x + f + 4);
      const __m128 in0 = _mm_and_ps(_mm_cmpge_ps(r0, lowest), _mm_cmple_ps(r0, highest));
      const __m128 in1 = _mm_and_ps(_mm_cmpge_ps(r1, lowest), _mm_cmple_ps(r1, highest));
      if (_mm_movemask_ps(_mm_and_ps(in0, in1)) != 0xF) {
        for (std::size_t l = 0; l < kLanes; ++l) put(f + l, sample(x[f + l]));
        continue;
      }
      // Whole numbers in the 16-bit range: converted and packed exactly, little-endian.
      const __m128i v = _mm_packs_epi32(_mm_cvtps_epi32(r0), _mm_cvtps_epi32(r1));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 2 * f), v);
    }
#endif
    for (; f + kLanes <= frames; f += kLanes) {
      float in[kLanes];
      for (std::size_t l = 0; l < kLanes; ++l) in[l] = x[f + l];
      float r[kLanes];
      int inside = 1;
      for (std::size_t l = 0; l < kLanes; ++l) {
        r[l] = rounded(in[l]);
        inside &= static_cast<int>(r[l] >= -32768.0f) & static_cast<int>(r[l] <= 32767.0f);
      }
      if (inside == 0) {
        for (std::size_t l = 0; l < kLanes; ++l) put(f + l, sample(in[l]));
        continue;
      }
      std::int16_t v[kLanes];
      for (std::size_t l = 0; l < kLanes; ++l) v[l] = static_cast<std::int16_t>(r[l]);
      if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(to + 2 * f, v, sizeof v);  // the stream's byte order
      } else {
        for (std::size_t l = 0; l < kLanes; ++l) put(f + l, v[l]);
      }
    }
    for (; f < frames; ++f) put(f, sample(x[f]));
  }
  std::size_t clipped() const { return clipped_; }

 private:
  // Rounded by the adder itself: adding and taking away 1.5·2^23 leaves the nearest integer
  // (ties to even) of any value below 2^22 in size, without a call into the maths library.
  static constexpr float kRound = 12582912.0f;

  // x · 32768 to the nearest integer, ties to even, limited to ±65536 (NaN stays NaN).
  static float rounded(float x) {
    const float scaled = std::clamp(x * 32768.0f, -65536.0f, 65536.0f);
    return (scaled + kRound) - kRound;
  }

  std::int16_t sample(float x) {
    const float r = rounded(x);
    if (r >= -32768.0f && r <= 32767.0f) return static_cast<std::int16_t>(r);
    ++clipped_;
    return std::isnan(x) ? 0 : r < 0 ? -32768 : 32767;
  }

  std::vector<std::uint8_t>& stream_;
  std::size_t clipped_ = 0;
};

// The next chunk of both sensors' channels, each channel apart; false when either file has
// ended (the chunk then holds the frames that both have).
bool read_apart(const SensorInput (&sensors)[2], SensorChunk& chunk) {
  chunk.a.resize(kChunkFrames);
  chunk.b.resize(kChunkFrames);
  float* const planes[2] = {chunk.a.data(), chunk.b.data()};
  std::size_t n = 0;
  if (sensors[1].reader == sensors[0].reader) {
    const int channels[2] = {sensors[0].channel, sensors[1].channel};
    n = sensors[0].reader->read_channels(channels, planes, kChunkFrames);
  } else {
    n = kChunkFrames;
    for (int s = 0; s < 2; ++s) {
      const int channel[1] = {sensors[s].channel};
      n = std::min(n, sensors[s].reader->read_channels(channel, std::span(planes + s, 1), kChunkFrames));
    }
  }
  chunk.frames = n;
  return n == kChunkFrames;
}

// Fraction of the recording read, for the progress callback: frames of the (first) file.
class ReadCount {
 public:
  ReadCount(const ReadProgress& progress, std::uint64_t expected)
      : progress_(progress), expected_(static_cast<double>(expected)) {}
  void add(std::size_t frames) {
    total_ += frames;
    if (progress_ && expected_ > 0) progress_(std::min(1.0, static_cast<double>(total_) / expected_));
  }

 private:
  const ReadProgress& progress_;
  double expected_;
  std::size_t total_ = 0;
};


// Both sensors' channels at the file's own rate, chunk by chunk until either file ends: read on
// a thread of their own while this one writes the streams and hands them to `loaded`.
void copy_streams(const SensorInput (&sensors)[2], const Recording& rec, StreamWriter (&writers)[2],
                  ReadCount& count, const LoadedPart& loaded) {
  ReadAhead chunks([&sensors](SensorChunk& chunk) { return read_apart(sensors, chunk); }, 1);
  try {
    while (const SensorChunk* chunk = chunks.next(0)) {
      writers[0].append(chunk->a.data(), chunk->frames);
      writers[1].append(chunk->b.data(), chunk->frames);
      count.add(chunk->frames);
      if (loaded) loaded(rec);
    }
  } catch (...) {
    chunks.cancel();
    throw;
  }
  chunks.rethrow_read_error();
}

// The 16-bit samples that the converters' threads have made and the streams have not yet
// taken: the streams grow on the loading thread alone, which hands them to the analysis.
class ConvertedPieces {
 public:
  struct Taken {
    std::vector<std::vector<std::uint8_t>> pieces[2];  // per sensor, in order
    std::size_t frames_read = 0;                        // of the file, by A's converter so far
  };

  // Hands over the sensor's latest samples (leaving `piece` empty), made from `frames_read`
  // more frames of the file.
  void put(int sensor, std::vector<std::uint8_t>& piece, std::size_t frames_read) {
    {
      const std::lock_guard lock(mutex_);
      pieces_[sensor].push_back(std::move(piece));
      if (sensor == 0) frames_read_ += frames_read;
    }
    piece.clear();
    ready_.notify_one();
  }
  // The sensor's converter will hand over nothing more.
  void end(int sensor) {
    {
      const std::lock_guard lock(mutex_);
      ended_[sensor] = true;
    }
    ready_.notify_one();
  }
  // Waits for pieces and adds them to `taken` (whose lists the caller empties); false once both
  // converters have ended and every piece was taken.
  bool take(Taken& taken) {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [this] { return !pieces_[0].empty() || !pieces_[1].empty() || (ended_[0] && ended_[1]); });
    if (pieces_[0].empty() && pieces_[1].empty()) return false;
    for (int s = 0; s < 2; ++s) {
      for (auto& piece : pieces_[s]) taken.pieces[s].push_back(std::move(piece));
      pieces_[s].clear();
    }
    taken.frames_read = frames_read_;
    return true;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::vector<std::vector<std::uint8_t>> pieces_[2];
  std::size_t frames_read_ = 0;
  bool ended_[2] = {false, false};
};

// One sensor's channel (0: A, 1: B) of every chunk through a converter of its own, to the end
// or until the chunks are cancelled; each chunk's samples are handed over as they are made.
void resample_channel(ReadAhead& chunks, int sensor, int file_rate, int rate, StreamWriter& writer,
                      std::vector<std::uint8_t>& made, ConvertedPieces& out) {
  Resampler resampler(file_rate, rate, 1);
  std::vector<float> converted;
  while (const SensorChunk* chunk = chunks.next(static_cast<std::size_t>(sensor))) {
    const float* const plane = sensor == 0 ? chunk->a.data() : chunk->b.data();
    for (std::size_t at = 0; at < chunk->frames; at += kConverterPiece) {
      const float* const from = plane + at;
      converted.clear();
      resampler.process_planar(&from, std::min(kConverterPiece, chunk->frames - at), converted);
      writer.append(converted.data(), converted.size());
    }
    out.put(sensor, made, chunk->frames);
  }
  converted.clear();
  resampler.flush(converted);
  writer.append(converted.data(), converted.size());
  out.put(sensor, made, 0);
}

// Both sensors' channels brought to the analysis rate, chunk by chunk until either file ends,
// on three threads: reading, and a converter for each sensor's channel. The converters are
// alike, so both channels get the same filter and delay, and each sees the chunks as a single
// converter of both would: the streams are the same to the bit as without threads. The calling
// thread appends the converted samples to the streams as they come, reports progress and hands
// the streams to `loaded`. Returns the samples clipped.
std::size_t resample_streams(const SensorInput (&sensors)[2], Recording& rec, ReadCount& count,
                             const LoadedPart& loaded) {
  ReadAhead chunks([&sensors](SensorChunk& chunk) { return read_apart(sensors, chunk); }, 2);
  ConvertedPieces pieces;
  std::vector<std::uint8_t> made[2];  // each converter's own until handed over
  StreamWriter writers[2] = {StreamWriter(made[0]), StreamWriter(made[1])};
  std::exception_ptr errors[2];
  const int file_rate = rec.file_rate, rate = rec.sample_rate;  // the converters touch nothing of rec
  const auto convert = [&](int sensor) {
    try {
      resample_channel(chunks, sensor, file_rate, rate, writers[sensor], made[sensor], pieces);
    } catch (...) {
      errors[sensor] = std::current_exception();
      chunks.cancel();  // the other converter must not wait for chunks that will not come
    }
    pieces.end(sensor);
  };
  {
    std::jthread converters[2] = {std::jthread(convert, 0), std::jthread(convert, 1)};
    std::vector<std::uint8_t>* const streams[2] = {&rec.stream_a, &rec.stream_b};
    ConvertedPieces::Taken taken;
    std::size_t reported = 0;
    try {
      while (pieces.take(taken)) {
        for (int s = 0; s < 2; ++s) {
          for (const auto& piece : taken.pieces[s]) streams[s]->insert(streams[s]->end(), piece.begin(), piece.end());
          taken.pieces[s].clear();
        }
        count.add(taken.frames_read - reported);
        reported = taken.frames_read;
        if (loaded) loaded(rec);
      }
    } catch (...) {
      chunks.cancel();  // the converters end, and are waited for, before the error goes on
      throw;
    }
  }
  chunks.rethrow_read_error();
  for (const std::exception_ptr& e : errors) {
    if (e) std::rethrow_exception(e);
  }
  return writers[0].clipped() + writers[1].clipped();
}

// Both sensors' 16-bit streams at the analysis rate.
void read_streams(const SensorInput (&sensors)[2], Recording& rec, const ReadProgress& progress,
                  const LoadedPart& loaded) {
  const std::uint64_t expected = sensors[0].reader->info().frames;
  const double ratio = static_cast<double>(rec.sample_rate) / rec.file_rate;
  rec.stream_a.reserve(2 * static_cast<std::size_t>(static_cast<double>(expected) * ratio + 64));
  rec.stream_b.reserve(rec.stream_a.capacity());
  ReadCount count(progress, expected);
  std::size_t clipped = 0;
  if (rec.sample_rate == rec.file_rate) {
    StreamWriter writers[2] = {StreamWriter(rec.stream_a), StreamWriter(rec.stream_b)};
    copy_streams(sensors, rec, writers, count, loaded);
    clipped = writers[0].clipped() + writers[1].clipped();
  } else {
    clipped = resample_streams(sensors, rec, count, loaded);
  }
  rec.frames = std::min(rec.stream_a.size(), rec.stream_b.size()) / 2;
  if (clipped > 0) rec.notes.push_back(std::to_string(clipped) + " samples lay beyond full scale and were clipped");
}

}  // namespace

Recording load_recording(const std::vector<std::string>& files, int block_len,
                         const RecordingChoice& choice, const ReadProgress& progress,
                         const LoadedPart& loaded) {
  SensorInput sensors[2];
  const std::vector<std::unique_ptr<RecordingReader>> readers = open_readers(files, choice, sensors);
  Recording rec;
  rec.files = files;
  const RecordingInfo& info = readers[0]->info();
  rec.file_rate = info.sample_rate;
  rec.format = info.format;
  rec.sample_rate = choice.keep_rate ? info.sample_rate : kSampleRate;
  for (const auto& r : readers) rec.notes.insert(rec.notes.end(), r->info().notes.begin(), r->info().notes.end());
  // The files of two recorders are analysed only once B is brought to A's clock.
  read_streams(sensors, rec, progress, readers.size() == 2 ? LoadedPart{} : loaded);
  if (readers.size() == 2 && readers[0]->info().frames != readers[1]->info().frames)
    rec.notes.push_back("the recordings of A and B differ in length; the shorter one sets the length (" +
                        std::to_string(rec.frames) + " samples)");
  if (readers.size() == 2) compensate_clock_drift(rec);
  if (rec.sample_rate != rec.file_rate)
    rec.notes.push_back("resampled from " + std::to_string(rec.file_rate) + " Hz to the program's " +
                        std::to_string(rec.sample_rate) + " Hz");
  if (block_total(rec, block_len) < 1) {
    throw CorrelateError((files.size() == 1 ? files[0] + " is" : std::string("the recordings are")) +
                         " too short: " + std::to_string(rec.frames) + " samples per channel" +
                         (rec.sample_rate != rec.file_rate ? " at " + std::to_string(rec.sample_rate) + " Hz" : "") +
                         ", at least " + std::to_string(kSkippedSamples + block_len) + " needed for one block");
  }
  rec.end_time = last_write_days(files[0]);
  return rec;
}

int block_total(const Recording& rec, int block_len) {
  if (block_len <= 0 || rec.frames < kSkippedSamples) return 0;
  return static_cast<int>((rec.frames - kSkippedSamples) / static_cast<std::size_t>(block_len));
}

std::span<const std::uint8_t> block_stream(const std::vector<std::uint8_t>& stream, int k,
                                           int block_len) {
  // Block k's samples begin after the skipped ones and the k blocks before it; the block input
  // skips the 50 bytes in front of them.
  const std::size_t first = 2 * static_cast<std::size_t>(k) * static_cast<std::size_t>(block_len);
  const std::size_t length = kStreamSkipBytes + 2 * static_cast<std::size_t>(block_len);
  if (first >= stream.size()) return {};
  return std::span<const std::uint8_t>(stream).subspan(first, std::min(length, stream.size() - first));
}

}  // namespace tessaran
