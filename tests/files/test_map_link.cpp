#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

#include "files/map_link.h"

namespace tessaran {
namespace {

namespace fs = std::filesystem;

class MapLink : public ::testing::Test {
 protected:
  MapLink() {
    static int counter = 0;
    docs = fs::temp_directory_path() /
           ("tessaran_map_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    fs::create_directories(docs);
  }
  ~MapLink() override {
    std::error_code ec;
    fs::remove_all(docs, ec);
  }
  std::string ini_text() const {
    std::ifstream in(kartiva_ini(docs), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  void write_ini(const std::string& text) const {
    fs::create_directories(kartiva_ini(docs).parent_path());
    std::ofstream(kartiva_ini(docs), std::ios::binary) << text;
  }
  fs::path docs;
};

TEST_F(MapLink, MissingSettingsGiveNoPosition) {
  const GpsPosition p = load_map_ini(docs);
  EXPECT_EQ(p.home_location_lat, "");
  EXPECT_EQ(p.home_location_lon_d, "");
  EXPECT_EQ(p.home_type, 1);
}

TEST_F(MapLink, SavingCreatesTheViewerFoldersAndWritesTheKeysInOrder) {
  ASSERT_TRUE(save_map_ini(docs, GpsPosition{}, "pre_"));
  EXPECT_EQ(kartiva_ini(docs), docs / "OrvoTec" / "Kartiva" / "config" / "kartiva.ini");
  EXPECT_EQ(ini_text(),
            "[user]\r\nhome_location_lat=\r\nhome_location_lon=\r\nhome_location_lat_d=\r\n"
            "home_location_lon_d=\r\nhome_type=1\r\nscript_prefix=pre_\r\n");
}

TEST_F(MapLink, PositionTravelsThroughTheFileUnchanged) {
  const GpsPosition p{"51.339700", "12.373100", "51\u00b0 20' 23\" N", "12\u00b0 22' 23\" E", 2};
  ASSERT_TRUE(save_map_ini(docs, p, ""));
  const GpsPosition back = load_map_ini(docs);
  EXPECT_EQ(back.home_location_lat, p.home_location_lat);
  EXPECT_EQ(back.home_location_lon, p.home_location_lon);
  EXPECT_EQ(back.home_location_lat_d, p.home_location_lat_d);
  EXPECT_EQ(back.home_location_lon_d, p.home_location_lon_d);
  EXPECT_EQ(back.home_type, 2);
  EXPECT_NE(ini_text().find("home_location_lat_d=51\xb0 20'"), std::string::npos)
      << "written in the system code page";
}

TEST_F(MapLink, TheViewersOwnKeysStayAndANonNumericTypeMeansNone) {
  write_ini("[user]\r\nzoom=14\r\nhome_type=two\r\nhome_location_lat=1\r\n[map]\r\nlayer=osm\r\n");
  EXPECT_EQ(load_map_ini(docs).home_type, 1);
  ASSERT_TRUE(save_map_ini(docs, GpsPosition{"5", "6", "", "", 2}, "x"));
  const std::string text = ini_text();
  EXPECT_NE(text.find("zoom=14\r\n"), std::string::npos);
  EXPECT_NE(text.find("[map]\r\nlayer=osm\r\n"), std::string::npos);
  EXPECT_EQ(load_map_ini(docs).home_type, 2);
  EXPECT_EQ(load_map_ini(docs).home_location_lat, "5");
}

}  // namespace
}  // namespace tessaran
