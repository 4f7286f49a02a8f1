#pragma once
// The result of an offline correlation as a short summary for people or as JSON for scripts.
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/correlate_run.h"

namespace tessaran {

// Writes JSON with two-space indentation. Keys and values follow each other as in the text;
// the writer only places commas, quotes and escapes, and writes non-finite numbers as null.
class JsonWriter {
 public:
  explicit JsonWriter(std::ostream& out) : out_(out) {}

  JsonWriter& key(std::string_view name);
  JsonWriter& begin_object();
  JsonWriter& end_object();
  JsonWriter& begin_array();
  JsonWriter& end_array();
  JsonWriter& value(std::string_view text);
  JsonWriter& value(const char* text) { return value(std::string_view(text)); }
  JsonWriter& value(double number);
  JsonWriter& value(float number);  // shortest text that reads back as the same float
  JsonWriter& value(int number);
  JsonWriter& value(long long number);
  JsonWriter& value(bool flag);
  JsonWriter& null();

 private:
  void before_value();
  void newline();

  std::ostream& out_;
  std::vector<bool> first_;  // per open container: nothing written into it yet
  bool after_key_ = false;
};

// A JSON string literal of text (UTF-8 passes through; quotes, backslashes and control
// characters are escaped).
std::string json_string(std::string_view text);

// "inside the pipe", "outside the pipe", "peak at an end of the pipe".
const char* position_name(int position_state);

// m_unit picks the decimal separator of the numbers, as the program shows them.
void write_summary(std::ostream& out, const CorrelateResult& r, int m_unit);
void write_json(std::ostream& out, const CorrelateResult& r);

}  // namespace tessaran
