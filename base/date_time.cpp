#include "base/date_time.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace tessaran {

TDateTime tdatetime_now() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t t = system_clock::to_time_t(now);
  std::tm lt{};
  localtime_r(&t, &lt);
  const auto date = year{lt.tm_year + 1900} / month{static_cast<unsigned>(lt.tm_mon + 1)} /
                    day{static_cast<unsigned>(lt.tm_mday)};
  const auto epoch = year{1899} / December / day{30};
  const double days = (sys_days{date} - sys_days{epoch}).count();
  const double ms = static_cast<double>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
  const double seconds = lt.tm_hour * 3600.0 + lt.tm_min * 60.0 + lt.tm_sec + ms / 1000.0;
  return days + seconds / 86400.0;
}

std::string duration_hms(TDateTime duration) {
  // Files may carry any dates; beyond a million days the text would be meaningless anyway.
  const double days = std::isfinite(duration) ? std::clamp(std::fabs(duration), 0.0, 1e6) : 0.0;
  const long long total = std::llround(days * 86400.0);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld", total / 3600, total / 60 % 60, total % 60);
  return buf;
}

}  // namespace tessaran
