#include "dsp/signal_data.h"

namespace tessaran {

SignalData::SignalData()
    : block_buf(kBlockLen, TComplex{0.0f, 0.0f}),
      fft_buf(kBlockLen, TComplex{0.0f, 0.0f}),
      spec_a(kBlockLen, TComplex{0.0f, 0.0f}),
      spec_b(kBlockLen, TComplex{0.0f, 0.0f}),
      cross_avg(kBlockLen, TComplex{0.0f, 0.0f}),
      cross_filt(kBlockLen, TComplex{0.0f, 0.0f}),
      mag_a(kBlockLen, 0.0f),
      mag_b(kBlockLen, 0.0f),
      cross_mag(kBlockLen, 0.0f),
      corr_norm(kBlockLen, 0.0f),
      auto_a(kBlockLen, 0.0f),
      auto_b(kBlockLen, 0.0f),
      corr_history(kHistoryRows, std::vector<float>(kBlockLen, 0.0f)) {}

}  // namespace tessaran
