#pragma once
// A progress line on stderr for analyses that take a while: it appears only once an analysis
// has run longer than a set time, and only on a terminal (a log or a pipe gets no carriage
// returns).
#include <chrono>
#include <ostream>
#include <string>

namespace tessaran {

class ProgressLine {
 public:
  // enabled: stderr is a terminal; after_s: seconds of quiet before the first line.
  ProgressLine(std::ostream& err, bool enabled, double after_s);
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // "what 45 %" in place of the previous line, at most ten times a second.
  void show(const std::string& what, double fraction);
  // Erases the line, if one was written, so that what follows starts on a clean line.
  void clear();

 private:
  using Clock = std::chrono::steady_clock;
  std::ostream& err_;
  bool enabled_;
  Clock::time_point start_;
  Clock::duration quiet_;
  Clock::time_point last_{};
  std::size_t width_ = 0;  // characters of the line on screen
};

}  // namespace tessaran
