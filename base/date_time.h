#pragma once
// Delphi's date-time values: days since 1899-12-30 00:00, the fraction being the time of day
// (local time). Files and the measurement times keep them in this form.
#include <string>

namespace tessaran {

using TDateTime = double;

TDateTime tdatetime_now();
// A duration in days as "hh:mm:ss" (whole hours, so a day shows as 24).
std::string duration_hms(TDateTime duration);

}  // namespace tessaran
