#pragma once
// The speed anchor of the benchmarks: FFTW's single-precision complex forward transform of n
// points (plan FFTW_MEASURE, one thread), timed on the given input.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <vector>

#include "dsp/Complexs.h"

namespace tessaran::bench {

inline void run_fftw_anchor(benchmark::State& state, const std::vector<TComplex>& signal) {
  const int n = static_cast<int>(signal.size());
  auto* in = fftwf_alloc_complex(static_cast<std::size_t>(n));
  auto* out = fftwf_alloc_complex(static_cast<std::size_t>(n));
  fftwf_plan plan = fftwf_plan_dft_1d(n, in, out, FFTW_FORWARD, FFTW_MEASURE);
  for (int i = 0; i < n; ++i) {  // after planning: MEASURE overwrites the input
    in[i][0] = signal[static_cast<std::size_t>(i)].re;
    in[i][1] = signal[static_cast<std::size_t>(i)].im;
  }
  for (auto _ : state) {
    fftwf_execute(plan);
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
  fftwf_destroy_plan(plan);
  fftwf_free(in);
  fftwf_free(out);
}

}  // namespace tessaran::bench
