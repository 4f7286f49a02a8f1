#pragma once
// The GPS position of a measurement and its exchange with the map viewer Kartiva, which lives
// in its own folder below the documents folder and shares only its settings file
// ("config/kartiva.ini", section [user]) and the map picture ("data/screenshot.bmp") with this
// program. The position texts are the viewer's own; this program stores and passes them on
// without reading them.
#include <filesystem>
#include <string>

namespace tessaran {

// home_type of a measurement with a position; any other value means none (written as 1).
inline constexpr int kHomeTypePosition = 2;
inline constexpr int kHomeTypeNone = 1;

struct GpsPosition {
  std::string home_location_lat;
  std::string home_location_lon;
  std::string home_location_lat_d;  // display texts of the same position
  std::string home_location_lon_d;
  int home_type = kHomeTypeNone;
};

// <docs>/OrvoTec/Kartiva/ and the files in it.
std::filesystem::path kartiva_folder(const std::filesystem::path& docs_dir);
std::filesystem::path kartiva_ini(const std::filesystem::path& docs_dir);
std::filesystem::path kartiva_map_picture(const std::filesystem::path& docs_dir);

// The position from the viewer's settings; a missing file or key gives empty texts and
// home_type 1 (also for a home_type that is not an integer).
GpsPosition load_map_ini(const std::filesystem::path& docs_dir);
// Creates the viewer's folder and its "config" folder where missing and writes
// home_location_lat, home_location_lon, home_location_lat_d, home_location_lon_d, home_type and
// script_prefix into [user], keeping the file's other keys. False when it cannot be written.
bool save_map_ini(const std::filesystem::path& docs_dir, const GpsPosition& position,
                  const std::string& script_prefix);

}  // namespace tessaran
