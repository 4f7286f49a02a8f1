// A stand-in for the map viewer in the GPS tests. In the folder named by FAKE_KARTIVA_DIR (the
// viewer's own folder below the documents folder) it keeps a copy of the settings it found
// ("config/seen.ini"), stores a position with home_type 2 and leaves a 40 × 30 map picture in
// a solid colour ("data/screenshot.bmp").
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

void put32(std::ofstream& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.put(static_cast<char>((v >> (8 * i)) & 0xff));
}
void put16(std::ofstream& out, std::uint16_t v) {
  out.put(static_cast<char>(v & 0xff));
  out.put(static_cast<char>(v >> 8));
}

// A 24-bit Windows bitmap of one colour (rows of 40 × 3 = 120 bytes need no padding).
void write_map(const fs::path& file) {
  const int w = 40, h = 30, row = w * 3;
  std::ofstream out(file, std::ios::binary);
  out.put('B');
  out.put('M');
  put32(out, 54 + row * h);
  put32(out, 0);
  put32(out, 54);
  put32(out, 40);
  put32(out, w);
  put32(out, h);
  put16(out, 1);
  put16(out, 24);
  put32(out, 0);
  put32(out, row * h);
  put32(out, 2835);
  put32(out, 2835);
  put32(out, 0);
  put32(out, 0);
  for (int i = 0; i < w * h; ++i) {
    out.put(static_cast<char>(0x20));  // blue
    out.put(static_cast<char>(0x80));  // green
    out.put(static_cast<char>(0x40));  // red
  }
}

}  // namespace

int main() {
  const char* dir = std::getenv("FAKE_KARTIVA_DIR");
  if (!dir) return 2;
  const fs::path root(dir);
  std::error_code ec;
  fs::copy_file(root / "config" / "kartiva.ini", root / "config" / "seen.ini",
                fs::copy_options::overwrite_existing, ec);
  std::ofstream(root / "config" / "kartiva.ini", std::ios::binary)
      << "[user]\r\nhome_location_lat=52.52\r\nhome_location_lon=13.40\r\n"
         "home_location_lat_d=N 52 31\r\nhome_location_lon_d=E 13 24\r\nhome_type=2\r\n";
  fs::create_directories(root / "data");
  if (!std::getenv("FAKE_KARTIVA_NO_MAP")) write_map(root / "data" / "screenshot.bmp");
  return 0;
}
