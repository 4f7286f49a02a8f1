// What a crash or a power cut leaves of temp.wav can be any prefix of a write, and a file of
// that name may hold anything: the chunk scan that reads an unpatched header must stay inside
// the bytes and point inside them, and the repair at the next start must leave either the file
// as it was or one whose header sizes agree with its length, which a second repair leaves alone.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/recording_recovery.h"
#include "files/wave_reader.h"

namespace {

std::uint32_t get32(const std::string& b, std::size_t at) {
  std::uint32_t v = 0;
  for (int k = 3; k >= 0; --k) v = v << 8 | static_cast<unsigned char>(b[at + static_cast<std::size_t>(k)]);
  return v;
}

std::string file_bytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

const std::filesystem::path& temp_wave() {
  static const std::filesystem::path p = [] {
    const std::filesystem::path shm = "/dev/shm";
    const std::filesystem::path dir = std::filesystem::is_directory(shm) ? shm : std::filesystem::temp_directory_path();
    return dir / ("fuzz_wave_recovery_" + std::to_string(::getpid()) + ".wav");
  }();
  static const int removed_at_exit = std::atexit([] {
    std::error_code ec;
    std::filesystem::remove(temp_wave(), ec);
  });
  (void)removed_at_exit;
  return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tessaran;
  const ReadAt read = [&](std::uint64_t offset, void* to, std::size_t n) -> std::size_t {
    if (offset >= size) return 0;
    const std::size_t m = std::min<std::uint64_t>(n, size - offset);
    std::memcpy(to, data + offset, m);
    return m;
  };
  try {
    const WaveLayout layout = scan_wave_layout(read, size);
    if (layout.data_offset > size) __builtin_trap();
  } catch (const WaveFormatError&) {
  }

  const std::string bytes(reinterpret_cast<const char*>(data), size);
  {
    std::ofstream out(temp_wave(), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  const auto repaired = repair_wave_sizes(temp_wave());
  const std::string after = file_bytes(temp_wave());
  if (!repaired) {
    if (after != bytes) __builtin_trap();  // refused or consistent: untouched
    return 0;
  }
  // Nothing but a partial frame cut off the end, and the two sizes written.
  if (after.size() + repaired->dropped_bytes != bytes.size() || after.size() < 44) __builtin_trap();
  if (std::memcmp(after.data() + 8, bytes.data() + 8, 32) != 0) __builtin_trap();
  if (after.compare(44, std::string::npos, bytes, 44, after.size() - 44) != 0) __builtin_trap();
  const std::uint64_t data_bytes = after.size() - 44;
  if (data_bytes <= 0xFFFFFFFFull - 36 && (get32(after, 40) != data_bytes || get32(after, 4) != data_bytes + 36))
    __builtin_trap();
  if (repair_wave_sizes(temp_wave())) __builtin_trap();  // a second start finds it consistent
  return 0;
}
