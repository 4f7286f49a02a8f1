#include "cli/correlate_progress.h"

#include <algorithm>
#include <cmath>

namespace tessaran {

ProgressLine::ProgressLine(std::ostream& err, bool enabled, double after_s)
    : err_(err),
      enabled_(enabled),
      start_(Clock::now()),
      quiet_(std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(std::max(0.0, after_s)))) {}

ProgressLine::~ProgressLine() { clear(); }

void ProgressLine::show(const std::string& what, double fraction) {
  if (!enabled_) return;
  const Clock::time_point now = Clock::now();
  if (now - start_ < quiet_) return;
  // The last step always shows, so that the line never stops short of 100 %.
  if (width_ > 0 && fraction < 1.0 && now - last_ < std::chrono::milliseconds(100)) return;
  last_ = now;
  const int percent = static_cast<int>(std::floor(std::clamp(fraction, 0.0, 1.0) * 100.0));
  const std::string text = "tessaran-correlate: " + what + " " + std::to_string(percent) + " %";
  // Spaces cover the end of a longer previous line.
  err_ << '\r' << text << std::string(width_ > text.size() ? width_ - text.size() : 0, ' ') << std::flush;
  width_ = std::max(width_, text.size());
}

void ProgressLine::clear() {
  if (width_ == 0) return;
  err_ << '\r' << std::string(width_, ' ') << '\r' << std::flush;
  width_ = 0;
}

}  // namespace tessaran
