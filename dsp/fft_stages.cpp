// Vectorised stage loops of the transform. The arithmetic is that of the scalar stage (same
// butterflies, same twiddle recurrence); only the loop order differs: the twiddles of a stage
// are made once per length, and each group's butterflies run over four consecutive dataNo
// values at a time, as vectors of four complexes that sit next to each other in memory.
#include "dsp/fft_stages.h"

#include <array>
#include <cstring>

#include "dsp/fft_butterflies.h"

#if defined(__x86_64__) && !defined(__clang__)
// An AVX2/FMA build of the loops beside the baseline one, chosen at run time (see dispatch()).
#define TESSARAN_FFT_V3 1
#endif

// Helpers must be inlined into the cloned entry points to be compiled for their target.
#define TESSARAN_KERNEL inline __attribute__((always_inline))

namespace tessaran::fft_detail {

namespace {

typedef float v8sf __attribute__((vector_size(32)));

// Four complexes, interleaved as in memory: re0 im0 re1 im1 …
struct C4 {
  v8sf v;
};

TESSARAN_KERNEL C4 operator+(C4 a, C4 b) { return C4{a.v + b.v}; }
TESSARAN_KERNEL C4 operator-(C4 a, C4 b) { return C4{a.v - b.v}; }
TESSARAN_KERNEL C4 operator*(C4 a, float x) { return C4{a.v * x}; }
TESSARAN_KERNEL v8sf swap_pairs(v8sf a) {
  return __builtin_shufflevector(a, a, 1, 0, 3, 2, 5, 4, 7, 6);
}
TESSARAN_KERNEL C4 mul_mi(C4 a) {
  const v8sf sign{1.0f, -1.0f, 1.0f, -1.0f, 1.0f, -1.0f, 1.0f, -1.0f};
  return C4{swap_pairs(a.v) * sign};
}

TESSARAN_KERNEL C4 load4(const TComplex* p) {
  C4 c;
  std::memcpy(&c.v, p, sizeof c.v);
  return c;
}
TESSARAN_KERNEL void store4(TComplex* p, C4 c) { std::memcpy(p, &c.v, sizeof c.v); }

// Twiddles of up to kRun consecutive dataNo values, prepared for the product x · w as
// x · (w.re, w.re) + swap(x) · (−w.im, w.im).
constexpr int kRun = 64;
constexpr int kMaxRadix = 10;
constexpr int kMaxDigits = 32;  // digit counters, indexed 1 … count (at most 20)

struct TwiddleRun {
  alignas(32) std::array<float, kMaxRadix * kRun * 2> dup;      // (re, re) per dataNo
  alignas(32) std::array<float, kMaxRadix * kRun * 2> signed_;  // (−im, im) per dataNo
};

// The running twiddle tw of a run of dataNo values: tw, rotation · tw, rotation² · tw, …
struct Chain {
  alignas(32) std::array<float, kRun> re;
  alignas(32) std::array<float, kRun> im;
};

// Records tw as entry d and advances it: tw = ComplexMul(rotation, tw), spelt out so that it
// is compiled for the clone's target. The chain is serial; the stage interleaves its steps with
// the butterflies of the previous run so that its latency hides behind them.
TESSARAN_KERNEL void chain_step(Chain& c, int d, TComplex& tw, TComplex rotation) {
  c.re[d] = tw.re;
  c.im[d] = tw.im;
  tw = TComplex{rotation.re * tw.re - rotation.im * tw.im,
                rotation.im * tw.re + rotation.re * tw.im};
}

// Twiddles for the multipliers 1 … radix−1 of a run: twiddle[j] = tw · twiddle[j−1].
TESSARAN_KERNEL void make_twiddles(TwiddleRun& run, int radix, int len, const Chain& c) {
  alignas(32) std::array<float, kRun> re = c.re, im = c.im;
  for (int j = 1; j < radix; ++j) {
    if (j > 1) {
      for (int d = 0; d < len; ++d) {
        const float r = c.re[d] * re[d] - c.im[d] * im[d];
        const float i = c.im[d] * re[d] + c.re[d] * im[d];
        re[d] = r;
        im[d] = i;
      }
    }
    float* dup = run.dup.data() + j * kRun * 2;
    float* sgn = run.signed_.data() + j * kRun * 2;
    for (int d = 0; d < len; ++d) {
      dup[2 * d] = re[d];
      dup[2 * d + 1] = re[d];
      sgn[2 * d] = -im[d];
      sgn[2 * d + 1] = im[d];
    }
  }
}

// x · w for four twiddles w, as x · (w.re, w.re) + swap(x) · (−w.im, w.im): the two factors
// are taken apart from w by shuffles and a flip of the sign bit.
TESSARAN_KERNEL C4 twiddled_by(C4 x, const TComplex* w4) {
  typedef int v8si __attribute__((vector_size(32)));
  const v8sf w = load4(w4).v;
  const v8sf dup = __builtin_shufflevector(w, w, 0, 0, 2, 2, 4, 4, 6, 6);
  const v8sf im = __builtin_shufflevector(w, w, 1, 1, 3, 3, 5, 5, 7, 7);
  constexpr int kSign = static_cast<int>(0x80000000u);
  const v8si flip{kSign, 0, kSign, 0, kSign, 0, kSign, 0};
  const v8sf s = reinterpret_cast<v8sf>(reinterpret_cast<v8si>(im) ^ flip);
  return C4{x.v * dup + swap_pairs(x.v) * s};
}

// Butterflies of the four dataNo values d … d+3 of one group; `twiddles` holds theirs, four
// per multiplier.
template <int R>
TESSARAN_KERNEL void table_butterflies(TComplex* base, int sofar, int d, const TComplex* twiddles) {
  C4 z[R];
  z[0] = load4(base + d);
  for (int b = 1; b < R; ++b) z[b] = twiddled_by(load4(base + b * sofar + d), twiddles + 4 * (b - 1));
  bfly_fixed<R>(z);
  for (int b = 0; b < R; ++b) store4(base + b * sofar + d, z[b]);
}

template <int R>
TESSARAN_KERNEL void table_stage(TComplex* out, int sofar, int remain, const TComplex* table) {
  for (int g = 0; g < remain; ++g) {
    TComplex* base = out + g * sofar * R;
    for (int d = 0; d < sofar; d += 4) table_butterflies<R>(base, sofar, d, table + (R - 1) * d);
  }
}

// Transposes a 4 × 4 block of complexes held in four vectors.
TESSARAN_KERNEL void transpose4(C4& r0, C4& r1, C4& r2, C4& r3) {
  const v8sf t0 = __builtin_shufflevector(r0.v, r1.v, 0, 1, 8, 9, 4, 5, 12, 13);
  const v8sf t1 = __builtin_shufflevector(r0.v, r1.v, 2, 3, 10, 11, 6, 7, 14, 15);
  const v8sf t2 = __builtin_shufflevector(r2.v, r3.v, 0, 1, 8, 9, 4, 5, 12, 13);
  const v8sf t3 = __builtin_shufflevector(r2.v, r3.v, 2, 3, 10, 11, 6, 7, 14, 15);
  r0.v = __builtin_shufflevector(t0, t2, 0, 1, 2, 3, 8, 9, 10, 11);
  r1.v = __builtin_shufflevector(t1, t3, 0, 1, 2, 3, 8, 9, 10, 11);
  r2.v = __builtin_shufflevector(t0, t2, 4, 5, 6, 7, 12, 13, 14, 15);
  r3.v = __builtin_shufflevector(t1, t3, 4, 5, 6, 7, 12, 13, 14, 15);
}

// First-stage groups whose last digit runs over 4 lanes: input b of each group sits at
// in + b · r1 + lane (the last digit has input stride 1), and the group of lane l goes to
// out + l · lane_stride.
template <int R>
TESSARAN_KERNEL void first_groups(const TComplex* in, TComplex* out, int r1, int lane_stride) {
  C4 z[R];
  for (int b = 0; b < R; ++b) z[b] = load4(in + b * r1);
  bfly_fixed<R>(z);
  for (int h = 0; h < R; h += 4) {
    C4 o[4] = {z[h], z[h + 1], z[h + 2], z[h + 3]};
    transpose4(o[0], o[1], o[2], o[3]);
    for (int l = 0; l < 4; ++l) store4(out + l * lane_stride + h, o[l]);
  }
}

// Output digits: the first (base fact[0]) indexes within a group; the middle ones run through
// counters, the second fastest so that the stores of successive steps fill the same lines; the
// last, whose input stride is 1, runs over the lanes.
template <int R>
TESSARAN_KERNEL void permute_first(const TComplex* in, TComplex* out, int n, const int* fact,
                                   const int* remain, int count) {
  const int last = fact[count - 1];
  int digit[kMaxDigits] = {};
  int out_stride[kMaxDigits] = {};  // output stride of digit j: fact[0] · … · fact[j−2]
  out_stride[1] = 1;
  for (int j = 2; j <= count; ++j) out_stride[j] = out_stride[j - 1] * fact[j - 2];
  int k = 0;  // input offset of the middle digits
  int o = 0;  // output offset of the middle digits
  for (int steps = n / (R * last); steps > 0; --steps) {
    for (int p = 0; p < last; p += 4) {
      first_groups<R>(in + k + p, out + o + p * out_stride[count], remain[1], out_stride[count]);
    }
    for (int j = 2; j < count; ++j) {
      k += remain[j];
      o += out_stride[j];
      if (++digit[j] < fact[j - 1]) break;
      digit[j] = 0;
      k -= fact[j - 1] * remain[j];
      o -= fact[j - 1] * out_stride[j];
    }
  }
}

// The entry points' bodies, compiled once for each target below.
TESSARAN_KERNEL void stage_twiddles_body(int sofar, int radix, TComplex rotation, TComplex* table) {
  TwiddleRun run;
  Chain chain;
  TComplex tw{1.0f, 0.0f};
  for (int d0 = 0; d0 < sofar; d0 += kRun) {
    const int len = sofar - d0 < kRun ? sofar - d0 : kRun;
    for (int d = 0; d < len; ++d) chain_step(chain, d, tw, rotation);
    make_twiddles(run, radix, len, chain);
    for (int j = 1; j < radix; ++j) {
      const float* dup = run.dup.data() + j * kRun * 2;
      const float* sgn = run.signed_.data() + j * kRun * 2;
      for (int d = 0; d < len; ++d) {
        const int at = d0 + d;
        table[(radix - 1) * (at - at % 4) + 4 * (j - 1) + at % 4] = TComplex{dup[2 * d], sgn[2 * d + 1]};
      }
    }
  }
}

TESSARAN_KERNEL void twiddle_stage_table_body(TComplex* out, int sofar, int radix, int remain,
                                              const TComplex* table) {
  switch (radix) {
    case 4:
      table_stage<4>(out, sofar, remain, table);
      break;
    case 8:
      table_stage<8>(out, sofar, remain, table);
      break;
    case 10:
      table_stage<10>(out, sofar, remain, table);
      break;
    default:
      break;
  }
}

TESSARAN_KERNEL void permute_first_stage_body(const TComplex* in, TComplex* out, int n, const int* fact,
                                              const int* remain, int count) {
  if (fact[0] == 4) permute_first<4>(in, out, n, fact, remain, count);
  if (fact[0] == 8) permute_first<8>(in, out, n, fact, remain, count);
}

#ifdef TESSARAN_FFT_V3
#define TESSARAN_V3 __attribute__((target("arch=x86-64-v3")))
TESSARAN_V3 void stage_twiddles_v3(int sofar, int radix, TComplex rotation, TComplex* table) {
  stage_twiddles_body(sofar, radix, rotation, table);
}
TESSARAN_V3 void twiddle_stage_table_v3(TComplex* out, int sofar, int radix, int remain, const TComplex* table) {
  twiddle_stage_table_body(out, sofar, radix, remain, table);
}
TESSARAN_V3 void permute_first_stage_v3(const TComplex* in, TComplex* out, int n, const int* fact,
                                        const int* remain, int count) {
  permute_first_stage_body(in, out, n, fact, remain, count);
}
#endif

void stage_twiddles_baseline(int sofar, int radix, TComplex rotation, TComplex* table) {
  stage_twiddles_body(sofar, radix, rotation, table);
}
void twiddle_stage_table_baseline(TComplex* out, int sofar, int radix, int remain, const TComplex* table) {
  twiddle_stage_table_body(out, sofar, radix, remain, table);
}
void permute_first_stage_baseline(const TComplex* in, TComplex* out, int n, const int* fact, const int* remain,
                                  int count) {
  permute_first_stage_body(in, out, n, fact, remain, count);
}

// The build of the loops for this processor, chosen at the first transform. Not an ifunc
// (target_clones): the dynamic loader resolves those before any constructor has run, and a
// program built with ThreadSanitizer then crashes in the resolver before main.
struct Dispatch {
  decltype(&stage_twiddles_baseline) twiddles = stage_twiddles_baseline;
  decltype(&twiddle_stage_table_baseline) stage = twiddle_stage_table_baseline;
  decltype(&permute_first_stage_baseline) permute = permute_first_stage_baseline;
};

const Dispatch& dispatch() {
  static const Dispatch d = [] {
    Dispatch x;
#ifdef TESSARAN_FFT_V3
    __builtin_cpu_init();
    if (__builtin_cpu_supports("x86-64-v3")) {
      x.twiddles = stage_twiddles_v3;
      x.stage = twiddle_stage_table_v3;
      x.permute = permute_first_stage_v3;
    }
#endif
    return x;
  }();
  return d;
}

}  // namespace

void stage_twiddles(int sofar, int radix, TComplex rotation, TComplex* table) {
  dispatch().twiddles(sofar, radix, rotation, table);
}

void twiddle_stage_table(TComplex* out, int sofar, int radix, int remain, const TComplex* table) {
  dispatch().stage(out, sofar, radix, remain, table);
}

void permute_first_stage_vectorised(const TComplex* in, TComplex* out, int n, const int* fact,
                                    const int* remain, int count) {
  dispatch().permute(in, out, n, fact, remain, count);
}

}  // namespace tessaran::fft_detail
