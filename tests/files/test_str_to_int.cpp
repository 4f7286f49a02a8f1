#include "base/str_to_int.h"

#include <gtest/gtest.h>

#include "base/errors.h"

using namespace tessaran;

TEST(StrToInt, DelphiForms) {
  struct Case {
    const char* text;
    std::optional<std::int32_t> value;
  } cases[] = {
      {"42", 42},
      {"  -17 ", -17},
      {"+5", 5},
      {"$FFFFFF", 0xFFFFFF},
      {"$800000", 0x800000},
      {"0x1f", 31},
      {"$FFFFFFFF", -1},  // hexadecimal names a 32-bit pattern
      {"-$10", -16},
      {"2147483647", INT32_MAX},
      {"-2147483648", INT32_MIN},
      {"2147483648", std::nullopt},
      {"$100000000", std::nullopt},
      {"", std::nullopt},
      {"$", std::nullopt},
      {"--5", std::nullopt},
      {"$-5", std::nullopt},
      {"12z", std::nullopt},
      {"1 2", std::nullopt},
      {"1.0", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(try_str_to_int(c.text), c.value) << "'" << c.text << "'";
    if (c.value) EXPECT_EQ(StrToInt(c.text), *c.value);
    else EXPECT_THROW(StrToInt(c.text), EConvertError) << "'" << c.text << "'";
  }
}
