#pragma once
// A field recording turned into the two byte streams that a live measurement reads its blocks
// from: 16-bit little-endian signed samples of sensor A and of sensor B.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "files/wave_reader.h"

namespace tessaran {

struct Recording {
  std::vector<std::string> files;  // the stereo file, or the files of A and B
  int sample_rate = 0;             // Hz, from the wave file
  std::size_t frames = 0;          // samples per channel (of the shorter file when two)
  std::vector<std::uint8_t> stream_a;
  std::vector<std::uint8_t> stream_b;
  // Days since 1899-12-30 (local time) of the recording's last write: taken as the end of
  // the measurement. 0 when unknown.
  double end_time = 0.0;
  std::vector<std::string> notes;  // findings that do not stop the analysis
};

// A recording from parsed wave files: one two-channel file, or two mono files (A, B) of the
// same sample rate. names are used in the messages. Throws CorrelateError.
Recording recording_from_waves(const std::vector<WaveFile>& waves,
                               const std::vector<std::string>& names);
// Reads and checks one or two wave files. Throws CorrelateError (missing, unreadable, not a
// PCM wave file, wrong channel count, shorter than one block).
Recording load_recording(const std::vector<std::string>& files, int block_len);

// Whole blocks in the recording: the stream's first 25 samples are skipped as in a live
// measurement, then blocks follow back to back.
int block_total(const Recording& rec, int block_len);
// Stream of block k as the block input reads it: the block's samples start at byte 50.
std::span<const std::uint8_t> block_stream(const std::vector<std::uint8_t>& stream, int k,
                                           int block_len);

}  // namespace tessaran
