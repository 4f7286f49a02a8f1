#include "dsp/FFTs.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <memory>
#include <mutex>
#include <numbers>
#include <vector>

#include "base/errors.h"
#include "dsp/fft_butterflies.h"
#include "dsp/fft_stages.h"

namespace tessaran {

using namespace fft_detail;

namespace {

// The radix table, searched from the largest radix down.
constexpr std::array<int, 6> kRadices{2, 3, 4, 5, 8, 10};

// Step 3 of the factorisation: a final 2 after an 8 becomes 4 · 4, one butterfly fewer.
void join_two_and_eight(std::array<int, cMaxFactorCount>& work, int count) {
  if (count < 2 || work[count - 1] != 2) return;
  for (int j = count - 2; j >= 0; --j) {
    if (work[j] == 8) {
      work[j] = 4;
      work[count - 1] = 4;
      return;
    }
  }
}

// Stage tables: sofar[i] = product of the factors before stage i, remain[i] = n / product of
// the factors up to stage i. Indices follow the factor list (1-based, entry 0 unused except
// remain[0] = n).
struct StageTables {
  std::array<int, cMaxFactorCount + 2> sofar{};
  std::array<int, cMaxFactorCount + 2> remain{};
};

StageTables stage_tables(const FftFactors& f, int n) {
  StageTables t;
  t.sofar[1] = 1;
  t.remain[0] = n;
  t.remain[1] = n / f.fact[0];
  for (int i = 2; i <= f.count; ++i) {
    t.sofar[i] = t.sofar[i - 1] * f.fact[i - 2];
    t.remain[i] = t.remain[i - 1] / f.fact[i - 1];
  }
  return t;
}

// Mixed-radix digit reversal: output index i has the digits count[1] (fastest, base fact[1]) …
// count[m]; it takes input[sum of count[j] · remain[j]]. The two fastest digits run as plain
// loops, the slower ones through the counters.
void permute(const TComplex* input, TComplex* output, const FftFactors& f, const StageTables& t,
             int n) {
  const int f1 = f.fact[0];
  const int f2 = f.count >= 2 ? f.fact[1] : 1;
  const int r1 = t.remain[1];
  const int r2 = f.count >= 2 ? t.remain[2] : 0;
  std::array<int, cMaxFactorCount + 2> count{};
  int k = 0;  // input index of the slower digits
  for (int i = 0; i < n;) {
    for (int c2 = 0; c2 < f2; ++c2) {
      const TComplex* src = input + k + c2 * r2;
      for (int c1 = 0; c1 < f1; ++c1) output[i + c1] = src[c1 * r1];
      i += f1;
    }
    for (int j = 3; j <= f.count; ++j) {
      k += t.remain[j];
      if (++count[j] < f.fact[j - 1]) break;
      count[j] = 0;
      k -= f.fact[j - 1] * t.remain[j];
    }
  }
}

// Generic butterfly for an odd factor r with the roots of unity trig[0 … r−1].
void FftOdd(int r, const TComplex* trig, TComplex* z) {
  std::array<TComplex, cMaxPrimeFactor / 2 + 1> v;
  std::array<TComplex, cMaxPrimeFactor / 2 + 1> w;
  const int h = (r + 1) / 2;
  for (int j = 1; j < h; ++j) {
    v[j] = TComplex{z[j].re + z[r - j].re, z[j].im - z[r - j].im};
    w[j] = TComplex{z[j].re - z[r - j].re, z[j].im + z[r - j].im};
  }
  const TComplex z0 = z[0];
  for (int j = 1; j < h; ++j) {
    TComplex lo = z0;
    TComplex hi = z0;
    int k = j;
    for (int i = 1; i < h; ++i) {
      const float rere = trig[k].re * v[i].re;
      const float imim = trig[k].im * v[i].im;
      const float reim = trig[k].re * w[i].im;
      const float imre = trig[k].im * w[i].re;
      hi.re += rere + imim;
      hi.im += reim - imre;
      lo.re += rere - imim;
      lo.im += reim + imre;
      k += j;
      if (k >= r) k -= r;
    }
    z[j] = lo;
    z[r - j] = hi;
  }
  for (int j = 1; j < h; ++j) {
    z[0].re += v[j].re;
    z[0].im += w[j].im;
  }
}

// Roots of unity of the generic butterfly, by recurrence from the first one.
void InitTrig(int radix, TComplex* trig) {
  const double a = 2.0 * std::numbers::pi / radix;
  const TComplex w{static_cast<float>(std::cos(a)), static_cast<float>(-std::sin(a))};
  trig[0] = TComplex{1.0f, 0.0f};
  if (radix > 1) trig[1] = w;
  for (int j = 2; j < radix; ++j) trig[j] = ComplexMul(w, trig[j - 1]);
}

// One stage of any radix, element by element.
void twiddle_stage_scalar(TComplex* out, int sofar, int radix, int remain, TComplex rotation) {
  std::array<TComplex, cMaxPrimeFactor> trig;
  std::array<TComplex, cMaxPrimeFactor> twiddle;
  std::array<TComplex, cMaxPrimeFactor> z;
  const bool special = is_special_radix(radix);
  if (!special) InitTrig(radix, trig.data());
  TComplex tw{1.0f, 0.0f};
  for (int dataNo = 0; dataNo < sofar; ++dataNo) {
    const bool twiddled = sofar > 1 && dataNo > 0;
    if (sofar > 1) {
      twiddle[0] = TComplex{1.0f, 0.0f};
      twiddle[1] = tw;
      for (int j = 2; j < radix; ++j) twiddle[j] = ComplexMul(tw, twiddle[j - 1]);
      tw = ComplexMul(rotation, tw);
    }
    for (int g = 0, offset = dataNo; g < remain; ++g, offset += sofar * radix) {
      z[0] = out[offset];
      for (int b = 1; b < radix; ++b) {
        const TComplex x = out[offset + b * sofar];
        z[b] = twiddled ? ComplexMul(twiddle[b], x) : x;
      }
      if (special) {
        bfly_special(radix, z.data());
      } else {
        FftOdd(radix, trig.data(), z.data());
      }
      for (int b = 0; b < radix; ++b) out[offset + b * sofar] = z[b];
    }
  }
}

TComplex stage_rotation(int sofar, int radix) {
  const double omega = 2.0 * std::numbers::pi / (static_cast<double>(sofar) * radix);
  return TComplex{static_cast<float>(std::cos(omega)), static_cast<float>(-std::sin(omega))};
}

// The stages that run as vectors of four dataNo values.
bool vectorised_stage(int sofar, int radix) {
  return (radix == 4 || radix == 8 || radix == 10) && sofar % 4 == 0;
}

// What a length's transform needs besides the data: factors, stage tables and the twiddles of
// its vectorised stages (stage_twiddles; empty for the scalar stages, which make their own).
struct Plan {
  int n = 0;
  FftFactors f;
  StageTables t;
  std::array<std::vector<TComplex>, cMaxFactorCount + 2> twiddles;  // indexed by stage
};

std::unique_ptr<const Plan> make_plan(int n) {
  auto p = std::make_unique<Plan>();
  p->n = n;
  p->f = Factorize(n);
  p->t = stage_tables(p->f, n);
  for (int stage = 1; stage <= p->f.count; ++stage) {
    const int sofar = p->t.sofar[stage];
    const int radix = p->f.fact[stage - 1];
    if (!vectorised_stage(sofar, radix)) continue;
    p->twiddles[stage].resize(static_cast<std::size_t>(radix - 1) * sofar);
    stage_twiddles(sofar, radix, stage_rotation(sofar, radix), p->twiddles[stage].data());
  }
  return p;
}

// Plans are made once per length and shared by the threads: a few recent lengths are kept,
// and each thread holds on to the one it used last, so the program's one block length costs
// no lock.
const Plan& plan_for(int n) {
  thread_local std::shared_ptr<const Plan> last;
  if (last && last->n == n) return *last;
  constexpr std::size_t kKept = 8;
  static std::mutex mutex;
  static std::deque<std::shared_ptr<const Plan>> kept;
  {
    const std::lock_guard lock(mutex);
    const auto it = std::find_if(kept.begin(), kept.end(), [n](const auto& p) { return p->n == n; });
    if (it != kept.end()) {
      last = *it;
      return *last;
    }
  }
  std::shared_ptr<const Plan> made = make_plan(n);
  {
    const std::lock_guard lock(mutex);
    kept.push_back(made);
    if (kept.size() > kKept) kept.pop_front();
  }
  last = std::move(made);
  return *last;
}

// Stages whose groups span at most this many complexes run block by block, all of them on one
// block while it is in the first-level cache, instead of each stage over the whole array.
constexpr int kCacheBlock = 2048;

void run_stages(const Plan& p, TComplex* out, int stage) {
  const FftFactors& f = p.f;
  const StageTables& t = p.t;
  const auto group = [&](int s) { return t.sofar[s] * f.fact[s - 1]; };
  while (stage <= f.count) {
    int end = stage;
    while (end <= f.count && !p.twiddles[end].empty() && group(end) <= kCacheBlock) ++end;
    if (end - stage >= 2) {
      const int block = group(end - 1);
      for (int b = 0; b < p.n; b += block) {
        for (int s = stage; s < end; ++s)
          twiddle_stage_table(out + b, t.sofar[s], f.fact[s - 1], block / group(s), p.twiddles[s].data());
      }
      stage = end;
      continue;
    }
    if (!p.twiddles[stage].empty()) {
      twiddle_stage_table(out, t.sofar[stage], f.fact[stage - 1], t.remain[stage], p.twiddles[stage].data());
    } else {
      twiddle_stage_scalar(out, t.sofar[stage], f.fact[stage - 1], t.remain[stage],
                           stage_rotation(t.sofar[stage], f.fact[stage - 1]));
    }
    ++stage;
  }
}

}  // namespace

FftFactors Factorize(int n) {
  FftFactors f;
  if (n == 1) {
    f.count = 1;
    f.fact[0] = 1;
    return f;
  }
  std::array<int, cMaxFactorCount> work{};
  int count = 0;
  for (int i = static_cast<int>(kRadices.size()) - 1; n > 1 && i >= 0;) {
    if (n % kRadices[i] == 0) {
      work[count++] = kRadices[i];
      n /= kRadices[i];
    } else {
      --i;
    }
  }
  join_two_and_eight(work, count);
  if (n > 1) {
    const int limit = static_cast<int>(std::sqrt(static_cast<double>(n)));
    for (int b = 2; b <= limit; ++b) {
      while (n % b == 0) {
        work[count++] = b;
        n /= b;
      }
    }
    if (n > 1) work[count++] = n;
  }
  f.count = count;
  for (int i = 0; i < count; ++i) f.fact[i] = work[count - 1 - i];
  return f;
}

void FFT(const TComplex* Input, TComplex* Output, int n) {
  if (n <= 0) return;
  const Plan& p = plan_for(n);
  const FftFactors& f = p.f;
  if (f.fact[0] > cMaxPrimeFactor) {
    throw EMathError(
        "Prime factor for FFT length too large. Change value for cMaxPrimeFactor in FFTs unit");
  }
  std::vector<TComplex> copy;
  if (Input == Output) {
    copy.assign(Input, Input + n);
    Input = copy.data();
  }
  int stage = 1;
  if (f.count >= 2 && (f.fact[0] == 4 || f.fact[0] == 8) && f.fact[f.count - 1] % 4 == 0) {
    permute_first_stage_vectorised(Input, Output, n, f.fact.data(), p.t.remain.data(), f.count);
    stage = 2;
  } else {
    permute(Input, Output, f, p.t, n);
  }
  run_stages(p, Output, stage);
}

}  // namespace tessaran
