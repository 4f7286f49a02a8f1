#pragma once
// The correlation axis as the pipe model sees it: block_len indices, index j standing for the
// delay (j − centre_index) / sample_rate. The signal processing owns these values and hands
// them over, so that the pipe model needs none of its headers.
#include <string>

namespace tessaran {

inline constexpr int kBlockLen = 16384;         // samples per channel in a block, spectral bins
inline constexpr int kCentreIndex = kBlockLen / 2;  // correlation index of zero delay
inline constexpr int kSampleRate = 6000;        // Hz, the analysed sampling frequency

struct CorrelationAxis {
  int block_len = kBlockLen;
  int centre_index = kCentreIndex;
  int sample_rate = kSampleRate;  // Hz
};

// A visible index window of the correlation pictures (view_lo … view_hi).
struct IndexWindow {
  int lo = 1;
  int hi = kBlockLen - 1;
};

// What the distance texts read and write of the signal data and the correlation state. They
// refer to the owner's fields, so a distance computed later sees the values of that moment.
struct DistanceSignal {
  const int& block_len;
  std::string& status_message;  // receives texts 36 and 102
};
struct DistanceCursor {
  const int& cursor_index;
  const int& peak_index;
};

}  // namespace tessaran
