#pragma once
// A field recording turned into the two byte streams that a live measurement reads its blocks
// from: 16-bit little-endian signed samples of sensor A and of sensor B, at the program's rate
// unless the analysis keeps the file's own.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tessaran {

struct Recording {
  std::vector<std::string> files;  // the recording, or the files of A and B
  int sample_rate = 0;             // Hz of the streams (the analysis rate)
  int file_rate = 0;               // Hz as recorded
  std::string format;              // of the (first) file, e.g. "WAV (Microsoft), Signed 24 bit PCM"
  std::size_t frames = 0;          // samples per stream (of the shorter file when two)
  std::vector<std::uint8_t> stream_a;
  std::vector<std::uint8_t> stream_b;
  // Days since 1899-12-30 (local time) of the recording's last write: taken as the end of
  // the measurement. 0 when unknown.
  double end_time = 0.0;
  std::vector<std::string> notes;  // findings that do not stop the analysis
  // Two files from two recorders: how far B's clock ran fast against A's (ppm), when a common
  // sound let it be measured; B's stream is then resampled to A's clock (cli/correlate_drift.h).
  std::optional<double> clock_drift_ppm;
};

struct RecordingChoice {
  // Channels (from 1) of sensor A and B in a file of two or more channels.
  int channel_a = 1;
  int channel_b = 2;
  // Analyse at the file's own rate instead of resampling to the program's 6000 Hz.
  bool keep_rate = false;
};

// Fraction (0 … 1) of the recording read so far.
using ReadProgress = std::function<void(double)>;

// The recording as far as it is loaded (streams, rates and files; frames, notes and the end
// time are not yet set), on the thread that called load_recording.
using LoadedPart = std::function<void(const Recording&)>;

// Reads and checks one recording of two or more channels, or two mono recordings (A, B) of the
// same rate, and brings both channels alike to the analysis rate. Throws CorrelateError
// (missing, unreadable, no sound file, a channel it lacks, shorter than one block). The
// recording is read on a thread of its own (and each channel resampled on one more), and
// `loaded` hears of each part added to the streams meanwhile, so that its blocks can be
// analysed while the rest is read; not for two files, whose clocks are compared first. What
// `loaded` throws stops the loading and comes out of it.
Recording load_recording(const std::vector<std::string>& files, int block_len,
                         const RecordingChoice& choice = {}, const ReadProgress& progress = {},
                         const LoadedPart& loaded = {});

// Whole blocks in the recording: the stream's first 25 samples are skipped as in a live
// measurement, then blocks follow back to back.
int block_total(const Recording& rec, int block_len);
// Stream of block k as the block input reads it: the block's samples start at byte 50.
std::span<const std::uint8_t> block_stream(const std::vector<std::uint8_t>& stream, int k,
                                           int block_len);

}  // namespace tessaran
