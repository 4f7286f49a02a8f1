#pragma once
// One measurement's state, as the main window owns it, for the correlation-file tests.
#include "files/correlation_file.h"

namespace tessaran::testing {

struct Measurement {
  SignalData signal;
  CorrelationState corr;
  Statistics stats;
  PipeModel pipe;
  GpsPosition gps;
  TDateTime start_time = 0.0;
  TDateTime stop_time = 0.0;
  CorrelationFiles files;

  CorrelationTargets targets() {
    return CorrelationTargets{signal, corr, stats, pipe, gps, start_time, stop_time};
  }
};

}  // namespace tessaran::testing
