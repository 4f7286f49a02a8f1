#pragma once
// Internal interface between the transform driver (FFTs.cpp) and its vectorised stage loops.
#include "dsp/Complexs.h"

namespace tessaran::fft_detail {

// Twiddles of a stage of radix 4, 8 or 10 with sofar a multiple of 4 (the factor order puts 2,
// 3 and 5 only behind odd factors or a single 2, so they never meet such a sofar), made once
// per length, in the order the stage reads them: for each four dataNo values d … d+3, their
// twiddles of multiplier 1, then of 2, … radix−1 (entry (radix−1)·(d − d mod 4) + 4·(j−1) +
// d mod 4 for multiplier j and dataNo d), one stream instead of radix−1 rows that would all
// fall into the same cache sets. They follow the recurrence of the scalar stage: tw starts at (1, 0) and is
// multiplied by rotation after each dataNo; twiddle[j] = tw · twiddle[j−1].
void stage_twiddles(int sofar, int radix, TComplex rotation, TComplex* table);

// One such stage, in place, on the `remain` groups of sofar · radix complexes that start at
// out, with the twiddles of stage_twiddles.
void twiddle_stage_table(TComplex* out, int sofar, int radix, int remain, const TComplex* table);

// Digit reversal input → out fused with the first stage, for a first factor of 4 or 8 and a
// last factor that is a multiple of 4 (at least two factors). fact[0 … count−1] is the factor
// list, remain[0 … count] the remaining quotients (remain[j] = n / (fact[0] · … · fact[j−1])).
void permute_first_stage_vectorised(const TComplex* in, TComplex* out, int n, const int* fact,
                                    const int* remain, int count);

}  // namespace tessaran::fft_detail
