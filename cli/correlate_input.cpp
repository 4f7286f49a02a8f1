#include "cli/correlate_input.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "cli/correlate_options.h"
#include "dsp/spectra.h"

namespace tessaran {

namespace {

// Samples before the first block: the block input skips this many bytes of each stream.
constexpr std::size_t kSkippedSamples = kStreamSkipBytes / 2;

// One channel of the interleaved frames as a recorder stream, straight from the file's bytes.
// 8-bit samples are unsigned around 128 and become (x − 128) · 256, as WaveFile::channel
// reads them: a low byte of 0 and a high byte of x − 128.
std::vector<std::uint8_t> channel_stream(const WaveFile& w, int index, std::size_t frames) {
  std::vector<std::uint8_t> bytes(2 * frames);
  const auto* d = reinterpret_cast<const std::uint8_t*>(w.data.data());
  const auto align = static_cast<std::size_t>(w.block_align);
  const std::size_t sample_bytes = static_cast<std::size_t>(w.bits_per_sample / 8);
  const std::uint8_t* p = d + static_cast<std::size_t>(index) * sample_bytes;
  for (std::size_t f = 0; f < frames; ++f, p += align) {
    if (sample_bytes == 2) {
      bytes[2 * f] = p[0];
      bytes[2 * f + 1] = p[1];
    } else {
      bytes[2 * f] = 0;
      bytes[2 * f + 1] = static_cast<std::uint8_t>(p[0] ^ 0x80);
    }
  }
  return bytes;
}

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

// The whole file in one read: a recording of ten minutes is some 14 MB, which a character
// iterator would copy many times more slowly than the analysis takes. (Not a mapping: a file
// that another program shortens meanwhile would end the process.)
std::string file_bytes(const std::string& file) {
  std::error_code ec;
  const std::filesystem::path path(file);
  if (!std::filesystem::exists(path, ec)) throw CorrelateError("cannot open " + file + ": no such file");
  if (!std::filesystem::is_regular_file(path, ec)) throw CorrelateError("cannot read " + file + ": not a file");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw CorrelateError("cannot open " + file);
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec) throw CorrelateError("cannot read " + file);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A file shortened since its size was taken is read as far as it goes.
  if (in.bad()) throw CorrelateError("cannot read " + file);
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

WaveFile read_checked(const std::string& file) {
  const std::string bytes = file_bytes(file);
  try {
    return parse_wave(bytes);
  } catch (const WaveFormatError& e) {
    throw CorrelateError(file + ": " + e.what());
  }
}

}  // namespace

Recording recording_from_waves(const std::vector<WaveFile>& waves,
                               const std::vector<std::string>& names) {
  Recording rec;
  rec.files = names;
  if (waves.size() == 1) {
    const WaveFile& w = waves[0];
    if (w.channels != 2)
      throw CorrelateError(names[0] + " has " + channel_count(w.channels) +
                           ": give a two-channel recording (A left, B right) or two mono files");
    rec.sample_rate = w.sample_rate;
    rec.frames = w.frames;
    rec.stream_a = channel_stream(w, 0, rec.frames);
    rec.stream_b = channel_stream(w, 1, rec.frames);
  } else {
    for (std::size_t i = 0; i < 2; ++i) {
      if (waves[i].channels != 1)
        throw CorrelateError(names[i] + " has " + channel_count(waves[i].channels) +
                             ": with two recordings each must be mono");
    }
    if (waves[0].sample_rate != waves[1].sample_rate)
      throw CorrelateError("the recordings of A and B have different sample rates (" +
                           std::to_string(waves[0].sample_rate) + " and " +
                           std::to_string(waves[1].sample_rate) + " Hz)");
    rec.sample_rate = waves[0].sample_rate;
    rec.frames = std::min(waves[0].frames, waves[1].frames);
    if (waves[0].frames != waves[1].frames)
      rec.notes.push_back("the recordings of A and B differ in length; the longer one is used for " +
                          std::to_string(rec.frames) + " samples");
    rec.stream_a = channel_stream(waves[0], 0, rec.frames);
    rec.stream_b = channel_stream(waves[1], 0, rec.frames);
  }
  for (std::size_t i = 0; i < waves.size(); ++i) {
    if (waves[i].truncated)
      rec.notes.push_back(names[i] + " ends inside its samples; the whole samples before the end are used");
  }
  return rec;
}

Recording load_recording(const std::vector<std::string>& files, int block_len) {
  std::vector<WaveFile> waves;
  for (const std::string& f : files) waves.push_back(read_checked(f));
  Recording rec = recording_from_waves(waves, files);
  if (block_total(rec, block_len) < 1) {
    throw CorrelateError((files.size() == 1 ? files[0] + " is" : std::string("the recordings are")) +
                         " too short: " +
                         std::to_string(rec.frames) + " samples per channel, at least " +
                         std::to_string(kSkippedSamples + block_len) + " needed for one block");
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
