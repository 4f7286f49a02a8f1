/*
 * Reads RIFF wave files in two ways. parse_wave decodes 8- or 16-bit PCM held in memory, while
 * scan_wave_layout walks the chunk headers through a read callback and reports where the samples
 * lie and how they are coded. Both need the format chunk ahead of "data", stop at the first "data"
 * chunk and throw WaveFormatError on failure. The parser refuses what WaveFile::channel could not
 * take apart; the scan passes header values on largely unchecked, so its caller must test them.
 */
#include "files/wave_reader.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>

namespace tessaran {

namespace {

constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;

// The caller must make sure that four bytes exist from at on. Going through unsigned char keeps a
// byte of 0x80 or more from spreading its sign over the higher bytes. The bytes 44 AC 00 00 give
// 0xAC44, which is 44100.
std::uint32_t le32(std::string_view b, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}

std::uint16_t le16(std::string_view b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) |
                                    static_cast<unsigned char>(b[at + 1]) << 8);
}

// Printable form of a chunk id for messages (ids of damaged files may hold any bytes).
std::string chunk_name(std::string_view id) {
  std::string s;
  for (char c : id) s += (c >= 0x20 && c < 0x7F) ? c : '?';
  return s;
}

void read_format(std::string_view chunk, WaveFile& w) {
  if (chunk.size() < 16) throw WaveFormatError("the format chunk is too short");
  std::uint16_t tag = le16(chunk, 0);
  // The first two bytes of the sub-format hold the ordinary tag. An extensible chunk under 26
  // bytes keeps 0xFFFE and is refused on the next line.
  if (tag == kFormatExtensible && chunk.size() >= 26) tag = le16(chunk, 24);  // sub-format GUID
  if (tag != kFormatPcm) throw WaveFormatError("not a PCM wave file (format " + std::to_string(tag) + ")");
  w.channels = le16(chunk, 2);
  w.sample_rate = static_cast<int>(le32(chunk, 4));
  w.block_align = le16(chunk, 12);
  w.bits_per_sample = le16(chunk, 14);
  if (w.bits_per_sample != 8 && w.bits_per_sample != 16)
    throw WaveFormatError("unsupported sample size of " + std::to_string(w.bits_per_sample) +
                          " bits (8 or 16 expected)");
  if (w.channels < 1) throw WaveFormatError("the file has no channels");
  // The upper limit is tested on the unsigned value, because rates from 0x80000000 on turn
  // negative in the int.
  if (w.sample_rate <= 0 || le32(chunk, 4) > 1'000'000) throw WaveFormatError("implausible sample rate");
  // This makes block_align at least 1 for the divisions in parse_wave, and keeps every sample that
  // channel() reads inside its frame. Stereo at 16 bits needs 2 * 16 / 8 = 4.
  if (w.block_align != w.channels * w.bits_per_sample / 8)
    throw WaveFormatError("inconsistent frame size in the format chunk");
}

}  // namespace

std::vector<std::int16_t> WaveFile::channel(int index) const {
  std::vector<std::int16_t> out;
  // An index out of range gives an empty vector, not an exception.
  if (index < 0 || index >= channels) return out;
  out.resize(frames);
  const std::size_t bytes = static_cast<std::size_t>(bits_per_sample / 8);
  for (std::size_t f = 0; f < frames; ++f) {
    // Start of the frame plus the channel's place in it: in 16-bit stereo, frame 3 of channel 1
    // lies at 3 * 4 + 1 * 2 = 14.
    const std::size_t at = f * static_cast<std::size_t>(block_align) + static_cast<std::size_t>(index) * bytes;
    // Eight-bit samples are unsigned around 128 and are stretched to the 16-bit range: 0 gives
    // -32768, 128 gives 0 and 255 gives 32512.
    if (bytes == 2)
      out[f] = static_cast<std::int16_t>(le16(data, at));
    else
      out[f] = static_cast<std::int16_t>((static_cast<int>(static_cast<unsigned char>(data[at])) - 128) * 256);
  }
  return out;
}

WaveFile parse_wave(std::string_view bytes) {
  if (bytes.size() < 12 || bytes.substr(0, 4) != "RIFF" || bytes.substr(8, 4) != "WAVE")
    throw WaveFormatError("not a wave file (no RIFF/WAVE header)");
  WaveFile w;
  bool have_format = false;
  std::optional<std::string_view> data;
  std::size_t at = 12;
  while (at + 8 <= bytes.size()) {
    const std::string_view id = bytes.substr(at, 4);
    const std::size_t size = le32(bytes, at + 4);
    const std::size_t body = at + 8;
    // The loop condition keeps body within bytes, so this difference cannot wrap.
    const std::size_t available = bytes.size() - body;
    if (id == "data") {
      // A size beyond the end is cut to the bytes present. A declared size of 0 leads to zero
      // frames, with truncated false.
      data = bytes.substr(body, std::min(size, available));
      w.truncated = size > available;
      break;  // the samples are what we came for; chunks after them are not needed
    }
    if (size > available)
      throw WaveFormatError("chunk '" + chunk_name(id) + "' runs past the end of the file");
    if (id == "fmt ") {
      read_format(bytes.substr(body, size), w);
      have_format = true;
    }
    at = body + size + (size & 1);  // chunks are padded to an even length
  }
  // Also reached when "data" comes before "fmt ", as the loop stops there. It must stay ahead of
  // the division by block_align.
  if (!have_format) throw WaveFormatError("no format chunk before the samples");
  if (!data) throw WaveFormatError("no \"data\" chunk");
  // A partial last frame is dropped and marks the file truncated: 10 bytes in frames of 4 give 2
  // frames and keep 8 bytes.
  w.frames = data->size() / static_cast<std::size_t>(w.block_align);
  if (data->size() % static_cast<std::size_t>(w.block_align) != 0) w.truncated = true;
  // Copied because the caller's bytes may go before the result does, as they do in read_wave_file.
  w.data.assign(data->data(), w.frames * static_cast<std::size_t>(w.block_align));
  return w;
}

WaveFile read_wave_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw WaveFormatError("cannot open " + path.string());
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw WaveFormatError("cannot read " + path.string());
  try {
    return parse_wave(bytes);
  } catch (const WaveFormatError& e) {
    // The parser knows no path, so it is put in front of the message here.
    throw WaveFormatError(path.string() + ": " + e.what());
  }
}

}  // namespace tessaran

namespace tessaran {

namespace {

constexpr std::uint32_t kSizeInDs64 = 0xFFFFFFFF;  // RF64: the real size is in "ds64"

std::uint64_t le64(std::string_view b, std::size_t at) {
  return static_cast<std::uint64_t>(le32(b, at)) | static_cast<std::uint64_t>(le32(b, at + 4)) << 32;
}

// Exactly n bytes at offset, or nothing.
std::optional<std::string> read_exactly(const ReadAt& read, std::uint64_t offset, std::size_t n) {
  // The buffer is allocated before anything is read, so callers keep n small: 64 at most.
  std::string bytes(n, '\0');
  if (read(offset, bytes.data(), n) != n) return std::nullopt;
  return bytes;
}

// Unlike read_format, this refuses only a chunk under 16 bytes. Channels and block_align may come
// out as 0, so callers test them before dividing.
void layout_format(std::string_view chunk, WaveLayout& w) {
  if (chunk.size() < 16) throw WaveFormatError("the format chunk is too short");
  w.format_tag = le16(chunk, 0);
  if (w.format_tag == kFormatExtensible && chunk.size() >= 26) w.format_tag = le16(chunk, 24);
  w.channels = le16(chunk, 2);
  // Capped before the cast, so that a huge rate does not turn negative.
  w.sample_rate = static_cast<int>(std::min<std::uint32_t>(le32(chunk, 4), 0x7FFFFFFF));
  w.block_align = le16(chunk, 12);
  w.bits_per_sample = le16(chunk, 14);
}

}  // namespace

WaveLayout scan_wave_layout(const ReadAt& read, std::uint64_t file_size) {
  const std::optional<std::string> head = read_exactly(read, 0, 12);
  // RecordingReader looks for a message starting with "not a wave file" to tell foreign files from
  // damaged ones, so this wording must be kept.
  if (!head || (head->substr(0, 4) != "RIFF" && head->substr(0, 4) != "RF64") ||
      head->substr(8, 4) != "WAVE")
    throw WaveFormatError("not a wave file (no RIFF/WAVE header)");
  WaveLayout w;
  bool have_format = false;
  std::uint64_t ds64_data = 0;
  for (std::uint64_t at = 12; at + 8 <= file_size;) {
    const std::optional<std::string> header = read_exactly(read, at, 8);
    if (!header) break;
    const std::string_view id = std::string_view(*header).substr(0, 4);
    const std::uint32_t size = le32(*header, 4);
    const std::uint64_t body = at + 8;
    if (id == "data") {
      if (!have_format) break;
      w.data_offset = body;
      // The size is not compared with the file's length: 0 or a number beyond the end goes to the
      // caller as it stands.
      w.declared_size = size == kSizeInDs64 && ds64_data > 0 ? ds64_data : size;
      return w;
    }
    // Format and size chunks are small; anything larger is not what it claims to be.
    const std::size_t wanted = std::min<std::uint32_t>(size, 64);
    if (id == "fmt " || id == "ds64") {
      // Only the first 64 bytes of a longer chunk are read, but the step to the next chunk uses
      // its full size.
      const std::optional<std::string> chunk = read_exactly(read, body, wanted);
      if (!chunk) throw WaveFormatError("chunk '" + chunk_name(id) + "' runs past the end of the file");
      if (id == "fmt ") {
        layout_format(*chunk, w);
        have_format = true;
      } else if (chunk->size() >= 16) {
        // The size of the samples follows the eight-byte RIFF size. It counts only if this chunk
        // comes before "data".
        ds64_data = le64(*chunk, 8);
      }
    }
    // A 17-byte chunk at 12 leads to 20 + 17 + 1 = 38. A skipped chunk that runs past the end
    // simply ends the loop, where parse_wave throws at once.
    at = body + size + (size & 1);  // chunks are padded to an even length
  }
  if (!have_format) throw WaveFormatError("no format chunk before the samples");
  throw WaveFormatError("no \"data\" chunk");
}

}  // namespace tessaran
