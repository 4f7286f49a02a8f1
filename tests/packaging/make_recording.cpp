// Writes a two-channel 16-bit wave file at 6000 Hz in which sensor B hears sensor A's noise
// 600 samples later (−100 ms), for the installed-program test.
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

namespace {
void put32(std::FILE* f, std::uint32_t v) { std::fwrite(&v, 4, 1, f); }
void put16(std::FILE* f, std::uint16_t v) { std::fwrite(&v, 2, 1, f); }
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::uint32_t rate = 6000, frames = 6000 * 20, delay = 600;
  std::mt19937 gen(7);
  std::normal_distribution<float> noise(0.0f, 3000.0f);
  std::vector<std::int16_t> source(frames + delay);
  for (auto& s : source) s = static_cast<std::int16_t>(noise(gen));
  std::FILE* f = std::fopen(argv[1], "wb");
  if (!f) return 1;
  const std::uint32_t data_bytes = frames * 4;
  std::fwrite("RIFF", 1, 4, f); put32(f, 36 + data_bytes); std::fwrite("WAVEfmt ", 1, 8, f);
  put32(f, 16); put16(f, 1); put16(f, 2); put32(f, rate); put32(f, rate * 4); put16(f, 4);
  put16(f, 16); std::fwrite("data", 1, 4, f); put32(f, data_bytes);
  for (std::uint32_t i = 0; i < frames; ++i) {
    put16(f, static_cast<std::uint16_t>(source[i + delay]));  // A hears the noise first
    put16(f, static_cast<std::uint16_t>(source[i]));
  }
  return std::fclose(f) == 0 ? 0 : 1;
}
