#pragma once
// Crash recovery of the parallel recording "temp.wav". The recorder writes the 44-byte header
// with both sizes 0 and sets them only when it closes the file, so after a crash or a power
// cut in the van the header claims no samples and every player shows the recording as empty,
// although the samples are on the disk. At the next start the sizes are set from the file's
// length (MeasurementEngine::recover_recording), and the recording is offered again.
#include <cstdint>
#include <filesystem>
#include <optional>

namespace tessaran {

struct RecoveredRecording {
  std::filesystem::path path;
  std::uint64_t frames = 0;         // whole frames now in the file
  double seconds = 0.0;             // frames / sample rate of the header
  std::uint64_t dropped_bytes = 0;  // a partial frame cut off at the end
};

// Repairs a PCM wave file of the recorder's layout ("RIFF", "WAVE", "fmt " of 16 bytes,
// "data" at byte 36) whose header sizes disagree with its length: cuts a trailing partial
// frame and writes both sizes, then flushes the file. Nothing when the file is missing, has
// another layout, or is consistent already (a recording that was closed normally). Never throws.
std::optional<RecoveredRecording> repair_wave_sizes(const std::filesystem::path& wav);

}  // namespace tessaran
