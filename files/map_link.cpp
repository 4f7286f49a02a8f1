#include "files/map_link.h"

#include <system_error>

#include "base/profile.h"

namespace tessaran {

namespace {
constexpr const char* kUser = "user";
}  // namespace

std::filesystem::path kartiva_folder(const std::filesystem::path& docs_dir) {
  return docs_dir / "OrvoTec" / "Kartiva";
}

std::filesystem::path kartiva_ini(const std::filesystem::path& docs_dir) {
  return kartiva_folder(docs_dir) / "config" / "kartiva.ini";
}

std::filesystem::path kartiva_map_picture(const std::filesystem::path& docs_dir) {
  return kartiva_folder(docs_dir) / "data" / "screenshot.bmp";
}

GpsPosition load_map_ini(const std::filesystem::path& docs_dir) {
  const ProfileFile ini(kartiva_ini(docs_dir));
  GpsPosition p;
  p.home_location_lat = ini.read_string(kUser, "home_location_lat", "");
  p.home_location_lat_d = ini.read_string(kUser, "home_location_lat_d", "");
  p.home_location_lon = ini.read_string(kUser, "home_location_lon", "");
  p.home_location_lon_d = ini.read_string(kUser, "home_location_lon_d", "");
  p.home_type = ini.read_integer(kUser, "home_type", kHomeTypeNone);
  return p;
}

bool save_map_ini(const std::filesystem::path& docs_dir, const GpsPosition& position,
                  const std::string& script_prefix) {
  std::error_code ec;
  std::filesystem::create_directories(kartiva_ini(docs_dir).parent_path(), ec);
  if (ec) return false;
  ProfileFile ini(kartiva_ini(docs_dir));
  ini.write_string(kUser, "home_location_lat", position.home_location_lat);
  ini.write_string(kUser, "home_location_lon", position.home_location_lon);
  ini.write_string(kUser, "home_location_lat_d", position.home_location_lat_d);
  ini.write_string(kUser, "home_location_lon_d", position.home_location_lon_d);
  ini.write_integer(kUser, "home_type", position.home_type);
  ini.write_string(kUser, "script_prefix", script_prefix);
  return ini.save();
}

}  // namespace tessaran
