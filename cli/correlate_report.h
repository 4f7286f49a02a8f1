#pragma once
// The result of an offline correlation as a short summary for people or as JSON for scripts.
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/correlate_run.h"

namespace tessaran {

// Writes JSON with two-space indentation, or all on one line (compact: one object per line, as
// a batch writes them). Keys and values follow each other as in the text;
// the writer only places commas, quotes and escapes, and writes non-finite numbers as null.
class JsonWriter {
 public:
  explicit JsonWriter(std::ostream& out, bool compact = false) : out_(out), compact_(compact) {}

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
  bool compact_;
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
void write_json(std::ostream& out, const CorrelateResult& r, bool compact = false);

// One line of a batch: the file, delay, quality and the leak's place, then the notes.
void write_batch_line(std::ostream& out, const CorrelateResult& r, int m_unit);
// A file the batch could not analyse, as a line or a one-line JSON object.
void write_batch_refusal(std::ostream& out, const std::string& file, const std::string& error, bool json);

}  // namespace tessaran
