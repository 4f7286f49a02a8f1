#pragma once
// The recordings a batch analyses: the files given, and the recordings in the folders given.
#include <string>
#include <vector>

namespace tessaran {

struct BatchItem {
  std::string file;
  std::string error;  // why the input cannot be analysed before it is read; empty: go ahead
};

// Inputs in the order given; a folder becomes its recordings (by extension, case ignored:
// .wav .wave .bwf .rf64 .w64 .flac .aif .aiff .aifc .caf), sorted by name, without descending
// into subfolders. A folder without recordings, or one that cannot be listed, is an item with
// its error.
std::vector<BatchItem> batch_items(const std::vector<std::string>& inputs);

}  // namespace tessaran
