// Redraw of each view into a 1850 × 300 picture from 16384 points, against the plain drawing
// loop of the same view (one line per sample, the pen set per sample where the colour changes)
// measured in the same run. Goal: each view ≤ 5 ms.
//
// It also prints the share of pixels in which each view differs from the plain loop's picture;
// `bench_views --png=DIR` writes both pictures of every view to DIR for a look.
#include <benchmark/benchmark.h>

#include "bench/common/best_time_reporter.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include "dsp/signal_data.h"
#include "views/gui/views.h"

namespace {

using namespace tessaran;

constexpr int kW = 1850;
constexpr int kH = 300;
constexpr int kN = kBlockLen;

ColourTable colours() {
  ColourTable c;
  c.coherence_back = rgb(0, 0, 64);
  c.coherence_front = rgb(255, 255, 255);
  c.coherence_filter = rgb(0, 64, 128);
  c.correlation_back = rgb(0, 0, 0);
  c.correlation_front = rgb(0, 255, 0);
  c.correlation_filter = rgb(64, 64, 64);
  return c;
}

// A squared correlation: noise floor, side lobes and one peak of 16384, shifted per row.
std::vector<float> correlation_curve(int peak, unsigned seed) {
  std::vector<float> v(kN);
  unsigned x = seed * 2654435761u + 1;
  for (int i = 0; i < kN; ++i) {
    x = x * 1664525u + 1013904223u;
    const double noise = (x >> 8) / double(1 << 24);
    const double d = (i - peak) / 40.0;
    v[i] = static_cast<float>(std::min(16384.0, 16384.0 * std::exp(-d * d) + 1500.0 * noise * noise));
  }
  return v;
}

std::vector<float> spectrum_bins() {
  std::vector<float> v(kN, 0.0f);
  unsigned x = 7;
  for (int k = 0; k < kN / 2; ++k) {
    x = x * 1664525u + 1013904223u;
    v[k] = static_cast<float>(kH * (0.2 + 0.3 * ((x >> 8) / double(1 << 24))) *
                              std::exp(-k / 3000.0));
  }
  v[700] = kH;
  return v;
}

struct Fixture {
  ColourTable c = colours();
  std::vector<float> corr = correlation_curve(8600, 1);
  std::vector<float> bins = spectrum_bins();
  std::vector<std::vector<float>> history;
  Fixture() {
    for (int k = 0; k < kHistoryRows; ++k) history.push_back(correlation_curve(8000 + 40 * k, k + 2));
  }
  CorrelationData corr_data() const {
    CorrelationData d;
    d.corr = corr;
    d.cursor_index = 8600;
    d.back = c.correlation_back;
    d.front = c.correlation_front;
    d.filter = c.correlation_filter;
    return d;
  }
  SpectrumData spec_data() const {
    SpectrumData d;
    d.filter_li = 150;
    d.filter_re = 900;
    d.back = c.coherence_back;
    d.front = c.coherence_front;
    d.filter = c.coherence_filter;
    d.first = bins;
    d.full_scale = kH;
    return d;
  }
  HistoryData hist_data() const {
    HistoryData d;
    d.rows = history;
    d.history_rows = kHistoryRows - 1;
    d.correlation_back = c.correlation_back;
    return d;
  }
};

const Fixture& fixture() {
  static const Fixture f;
  return f;
}

int trunc_int(double v) { return static_cast<int>(std::trunc(v)); }
QColor history_colour(float v) { return to_qcolor(get_color2(255, trunc_int(v / 16384 * 255))); }

// The plain loops: background as ours, then one line per sample.
void plain_correlation(QPainter& p, const CorrelationData& d) {
  p.fillRect(0, 0, kW, kH, to_qcolor(d.back));
  const double xs = double(kW) / (d.view.hi - d.view.lo);
  const double ys = kH / 16384.0;
  p.setPen(QPen(to_qcolor(d.front), 1));
  QPoint prev(1, kH - 2);
  for (int k = 1; k <= d.view.hi - d.view.lo; ++k) {
    const QPoint next(trunc_int(k * xs), (kH - 2) - trunc_int(d.corr[d.view.lo + k] * ys));
    p.drawLine(prev, next);
    prev = next;
  }
  draw_cursor_line(p, QRect(0, 0, kW, kH), d);
}

void plain_spectrum(QPainter& p, const SpectrumData& d) {
  spectrum_setup(p, QRect(0, 0, kW, kH), d);
  p.setPen(QPen(to_qcolor(d.front), 1));
  QPoint prev(0, kH - trunc_int(d.first[0]));
  for (int i = 0; i < kN / 2; ++i) {
    const QPoint next(trunc_int(i * 2.0 * kW / kN), kH - trunc_int(d.first[i]));
    p.drawLine(prev, next);
    prev = next;
  }
}

void plain_3d(QPainter& p, const HistoryData& d) {
  setup_3d(p, QRect(0, 0, kW, kH));
  const int dx = kW / 2 / 30, dy = 2 * kH / 5 / 30;
  const double xs = (kW / 2.0) / kN, ys = kH / 5.0 / 16384;
  for (int k = d.history_rows; k >= 0; --k) {
    QPoint prev(k * dx + 1, kH - 2 - k * dy);
    for (int i = 1; i < kN; ++i) {
      const float v = d.rows[k][i];
      p.setPen(QPen(history_colour(v), 1));
      const QPoint next(trunc_int(i * xs + k * dx), (kH - 2) - k * dy - trunc_int(v * ys));
      p.drawLine(prev, next);
      prev = next;
    }
  }
}

void plain_2d(QPainter& p, const HistoryData& d) {
  setup_2d(p, QRect(0, 0, kW, kH), d);
  const int rh = kH / 30;
  const double xs = double(kW) / kN;
  for (int k = d.history_rows; k >= 0; --k) {
    const int y_top = kH - (k + 1) * rh;
    for (int i = 1; i < kN; ++i) {
      p.setPen(QPen(history_colour(d.rows[k][i]), 1));
      const int x = trunc_int(i * xs);
      p.drawLine(x, y_top, x, y_top + rh - 1);
    }
  }
}

template <class Draw>
void run(benchmark::State& state, Draw draw) {
  QImage image(kW, kH, QImage::Format_RGB32);
  for (auto _ : state) {
    QPainter p(&image);
    draw(p);
    p.end();
    benchmark::DoNotOptimize(image.constBits());
  }
}

const QRect kRect(0, 0, kW, kH);

void BM_correlation_ours(benchmark::State& s) {
  const CorrelationData d = fixture().corr_data();
  run(s, [&](QPainter& p) { korrelation_zeichnen(p, kRect, d); });
}
void BM_correlation_plain(benchmark::State& s) {
  const CorrelationData d = fixture().corr_data();
  run(s, [&](QPainter& p) { plain_correlation(p, d); });
}
void BM_spectrum_ours(benchmark::State& s) {
  const SpectrumData d = fixture().spec_data();
  run(s, [&](QPainter& p) { spektrum_zeichnen(p, kRect, d); });
}
void BM_spectrum_plain(benchmark::State& s) {
  const SpectrumData d = fixture().spec_data();
  run(s, [&](QPainter& p) { plain_spectrum(p, d); });
}
void BM_waterfall3d_ours(benchmark::State& s) {
  const HistoryData d = fixture().hist_data();
  run(s, [&](QPainter& p) { korrelation_3d_zeichnen(p, kRect, d); });
}
void BM_waterfall3d_plain(benchmark::State& s) {
  const HistoryData d = fixture().hist_data();
  run(s, [&](QPainter& p) { plain_3d(p, d); });
}
void BM_strip2d_ours(benchmark::State& s) {
  const HistoryData d = fixture().hist_data();
  run(s, [&](QPainter& p) { korrelation_2d_zeichnen(p, kRect, d); });
}
void BM_strip2d_plain(benchmark::State& s) {
  const HistoryData d = fixture().hist_data();
  run(s, [&](QPainter& p) { plain_2d(p, d); });
}

BENCHMARK(BM_correlation_ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_correlation_plain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_spectrum_ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_spectrum_plain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_waterfall3d_ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_waterfall3d_plain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_strip2d_ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_strip2d_plain)->Unit(benchmark::kMillisecond);

QImage render(const std::function<void(QPainter&)>& draw) {
  QImage image(kW, kH, QImage::Format_RGB32);
  QPainter p(&image);
  draw(p);
  p.end();
  return image;
}

// Share of pixels whose colour differs clearly (> 48 in a channel) between two pictures.
double differing_share(const QImage& a, const QImage& b) {
  long n = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      n += std::abs(qRed(p) - qRed(q)) > 48 || std::abs(qGreen(p) - qGreen(q)) > 48 ||
           std::abs(qBlue(p) - qBlue(q)) > 48;
    }
  return double(n) / (double(kW) * kH);
}

// Each view drawn both ways: the share of pixels that differ, and with --png=DIR the pictures.
void compare_pictures(const std::string& dir) {
  const Fixture& f = fixture();
  using Draw = std::function<void(QPainter&)>;
  const struct {
    const char* name;
    Draw ours, plain;
  } views[] = {
      {"correlation", [&](QPainter& p) { korrelation_zeichnen(p, kRect, f.corr_data()); },
       [&](QPainter& p) { plain_correlation(p, f.corr_data()); }},
      {"spectrum", [&](QPainter& p) { spektrum_zeichnen(p, kRect, f.spec_data()); },
       [&](QPainter& p) { plain_spectrum(p, f.spec_data()); }},
      {"waterfall3d", [&](QPainter& p) { korrelation_3d_zeichnen(p, kRect, f.hist_data()); },
       [&](QPainter& p) { plain_3d(p, f.hist_data()); }},
      {"strip2d", [&](QPainter& p) { korrelation_2d_zeichnen(p, kRect, f.hist_data()); },
       [&](QPainter& p) { plain_2d(p, f.hist_data()); }},
  };
  std::printf("Pixels that differ from the plain loop's picture:\n");
  for (const auto& v : views) {
    const QImage ours = render(v.ours);
    const QImage plain = render(v.plain);
    std::printf("  %-12s %.2f %%\n", v.name, 100.0 * differing_share(ours, plain));
    if (dir.empty()) continue;
    ours.save(QString::fromStdString(dir + "/" + v.name + "_ours.png"));
    plain.save(QString::fromStdString(dir + "/" + v.name + "_plain.png"));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);  // fonts for the painters
  std::vector<char*> args;
  std::string png_dir;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], "--png=", 6) == 0)
      png_dir = argv[i] + 6;
    else
      args.push_back(argv[i]);
  }
  int n = static_cast<int>(args.size());
  tessaran::bench::BestTimeReporter reporter;
  if (!tessaran::bench::run_benchmarks(n, args.data(), reporter)) return 1;
  std::printf("\nRedraw of a %d x %d picture from %d points (goal <= 5 ms each):\n", kW, kH, kN);
  for (const char* view : {"correlation", "spectrum", "waterfall3d", "strip2d"}) {
    const std::string ours = std::string("BM_") + view + "_ours";
    const std::string plain = std::string("BM_") + view + "_plain";
    if (!reporter.ns.count(ours) || !reporter.ns.count(plain)) continue;
    std::printf("  %-12s ours %6.2f ms, plain loop %7.2f ms, ours/plain %.3f\n", view,
                reporter.ns.at(ours) / 1e6, reporter.ns.at(plain) / 1e6,
                reporter.ns.at(ours) / reporter.ns.at(plain));
  }
  compare_pictures(png_dir);
  return 0;
}
