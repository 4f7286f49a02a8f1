// Vectorised stage loops of the transform. The arithmetic is that of the scalar stage (same
// butterflies, same twiddle recurrence); only the loop order differs: the twiddles of a run of
// consecutive dataNo values are made first, then each group's butterflies run over that run as
// vectors of four complexes, which sit next to each other in memory.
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

TESSARAN_KERNEL C4 twiddled(C4 x, const float* dup, const float* sgn) {
  v8sf w, s;
  std::memcpy(&w, dup, sizeof w);
  std::memcpy(&s, sgn, sizeof s);
  return C4{x.v * w + swap_pairs(x.v) * s};
}

// Butterflies of four dataNo values d … d+3 of one group.
template <int R>
TESSARAN_KERNEL void group_butterflies(TComplex* base, int sofar, int d, const TwiddleRun& run) {
  C4 z[R];
  z[0] = load4(base + d);
  for (int b = 1; b < R; ++b) {
    const int t = (b * kRun + d) * 2;
    z[b] = twiddled(load4(base + b * sofar + d), run.dup.data() + t, run.signed_.data() + t);
  }
  bfly_fixed<R>(z);
  for (int b = 0; b < R; ++b) store4(base + b * sofar + d, z[b]);
}

// Butterflies of all groups for the run of dataNo values d0 … d0+len−1; meanwhile the first
// next_len entries of the next run's chain.
template <int R>
TESSARAN_KERNEL void run_groups(TComplex* out, int sofar, int remain, int d0, int len,
                                const TwiddleRun& run, Chain& next, int next_len, TComplex& tw,
                                TComplex rotation) {
  for (int d = 0; d < len; d += 4) {
    for (int e = d; e < d + 4 && e < next_len; ++e) chain_step(next, e, tw, rotation);
    group_butterflies<R>(out + d0, sofar, d, run);
  }
  for (int g = 1; g < remain; ++g) {
    TComplex* base = out + g * sofar * R + d0;
    for (int d = 0; d < len; d += 4) group_butterflies<R>(base, sofar, d, run);
  }
}

template <int R>
TESSARAN_KERNEL void twiddle_stage(TComplex* out, int sofar, int remain, TComplex rotation) {
  TwiddleRun run;
  Chain chain[2];
  TComplex tw{1.0f, 0.0f};
  const int first_len = sofar < kRun ? sofar : kRun;
  for (int d = 0; d < first_len; ++d) chain_step(chain[0], d, tw, rotation);
  for (int d0 = 0, c = 0; d0 < sofar; d0 += kRun, c ^= 1) {
    const int len = sofar - d0 < kRun ? sofar - d0 : kRun;
    const int rest = sofar - d0 - len;
    make_twiddles(run, R, len, chain[c]);
    run_groups<R>(out, sofar, remain, d0, len, run, chain[c ^ 1], rest < kRun ? rest : kRun, tw,
                  rotation);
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
TESSARAN_KERNEL void twiddle_stage_body(TComplex* out, int sofar, int radix, int remain, TComplex rotation) {
  switch (radix) {
    case 4:
      twiddle_stage<4>(out, sofar, remain, rotation);
      break;
    case 8:
      twiddle_stage<8>(out, sofar, remain, rotation);
      break;
    case 10:
      twiddle_stage<10>(out, sofar, remain, rotation);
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
__attribute__((target("arch=x86-64-v3"))) void twiddle_stage_v3(TComplex* out, int sofar, int radix, int remain,
                                                                 TComplex rotation) {
  twiddle_stage_body(out, sofar, radix, remain, rotation);
}
__attribute__((target("arch=x86-64-v3"))) void permute_first_stage_v3(const TComplex* in, TComplex* out, int n,
                                                                      const int* fact, const int* remain,
                                                                      int count) {
  permute_first_stage_body(in, out, n, fact, remain, count);
}
#endif

void twiddle_stage_baseline(TComplex* out, int sofar, int radix, int remain, TComplex rotation) {
  twiddle_stage_body(out, sofar, radix, remain, rotation);
}
void permute_first_stage_baseline(const TComplex* in, TComplex* out, int n, const int* fact, const int* remain,
                                  int count) {
  permute_first_stage_body(in, out, n, fact, remain, count);
}

// The build of the loops for this processor, chosen at the first transform. Not an ifunc
// (target_clones): the dynamic loader resolves those before any constructor has run, and a
// program built with ThreadSanitizer then crashes in the resolver before main.
struct Dispatch {
  decltype(&twiddle_stage_baseline) twiddle = twiddle_stage_baseline;
  decltype(&permute_first_stage_baseline) permute = permute_first_stage_baseline;
};

const Dispatch& dispatch() {
  static const Dispatch d = [] {
    Dispatch x;
#ifdef TESSARAN_FFT_V3
    __builtin_cpu_init();
    if (__builtin_cpu_supports("x86-64-v3")) {
      x.twiddle = twiddle_stage_v3;
      x.permute = permute_first_stage_v3;
    }
#endif
    return x;
  }();
  return d;
}

}  // namespace

void twiddle_stage_vectorised(TComplex* out, int sofar, int radix, int remain, TComplex rotation) {
  dispatch().twiddle(out, sofar, radix, remain, rotation);
}

void permute_first_stage_vectorised(const TComplex* in, TComplex* out, int n, const int* fact,
                                    const int* remain, int count) {
  dispatch().permute(in, out, n, fact, remain, count);
}

}  // namespace tessaran::fft_detail
