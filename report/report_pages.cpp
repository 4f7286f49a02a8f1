#include "report/report_pages.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QLocale>
#include <QPageLayout>
#include <algorithm>
#include <cmath>

#include "base/date_time.h"

namespace tessaran {

namespace {

constexpr int kA4Width = 2100;  // 0.1 mm
constexpr int kA4Height = 2970;
const QColor kSilver(192, 192, 192);

// A font of pt points in page units of 0.1 mm (1 pt = 254 / 72 units).
void set_font(QPainter& p, int pt, bool bold) {
  QFont f("Arial");
  f.setPixelSize(std::max(1, static_cast<int>(std::lround(pt * 254.0 / 72.0))));
  f.setBold(bold);
  p.setFont(f);
}

// Text with its top edge at y and its left edge, right edge or centre at x.
void put_text(ReportCanvas& c, int x, int y, TextAlign align, const QString& text) {
  QPainter& p = c.painter();
  const int far = 20000;
  QRect box;
  int flags = Qt::AlignTop | Qt::TextDontClip;
  switch (align) {
    case TextAlign::left: box = QRect(x, y, far, far); flags |= Qt::AlignLeft; break;
    case TextAlign::right: box = QRect(x - far, y, far, far); flags |= Qt::AlignRight; break;
    case TextAlign::centre: box = QRect(x - far / 2, y, far, far); flags |= Qt::AlignHCenter; break;
  }
  p.drawText(box, flags, text);
  const int pt = static_cast<int>(std::lround(p.font().pixelSize() * 72.0 / 254.0));
  c.texts.push_back({c.pages - 1, x, y, align, text, pt});
}

// Picture into box: proportional, centred; shrink_only never enlarges it.
void paint_picture(QPainter& p, const QRect& box, const QImage& picture, bool shrink_only) {
  if (picture.isNull() || box.isEmpty()) return;
  QSize size = picture.size().scaled(box.size(), Qt::KeepAspectRatio);
  if (shrink_only && size.width() > picture.width()) size = picture.size();
  const QRect target(box.left() + (box.width() - size.width()) / 2,
                     box.top() + (box.height() - size.height()) / 2, size.width(), size.height());
  p.drawImage(target, picture);
}

void print_header(ReportCanvas& c, const ReportData& d) {
  QPainter& p = c.painter();
  const QRect bounds = c.printable();
  const QRect h(bounds.left() + 100, bounds.top() + 50, bounds.width() - 100, bounds.height() - 50);
  paint_picture(p, QRect(h.left(), h.top(), h.width(), 50), d.logo, true);
  p.setPen(Qt::black);
  set_font(p, 8, false);
  put_text(c, h.right(), h.top(), TextAlign::right, kReportTitle);
  put_text(c, h.left(), h.top(), TextAlign::left, d.label);
  set_font(p, 10, false);
  put_text(c, h.left(), h.top() + 50, TextAlign::left, d.start_text);
}

// The comment's lines broken at blanks (or anywhere in a word too long) to fit width.
QStringList wrapped_lines(const QStringList& lines, const QFontMetrics& fm, int width) {
  QStringList out;
  for (const QString& line : lines) {
    QString rest = line;
    while (fm.horizontalAdvance(rest) > width) {
      int cut = static_cast<int>(rest.size()) - 1;
      while (cut > 1 && fm.horizontalAdvance(rest.left(cut)) > width) --cut;
      const int blank = static_cast<int>(rest.left(cut + 1).lastIndexOf(' '));
      if (blank > 0) cut = blank;
      out << rest.left(cut);
      rest = rest.mid(cut).trimmed();
    }
    out << rest;
  }
  return out;
}

// The comment below the pipe table, wrapped to the page width; what does not fit goes on to
// further pages with the header and the heading again.
void print_comment(ReportCanvas& c, const ReportData& d, const QRect& page, const QRect& corr) {
  constexpr int kLineHeight = 40;
  int y = corr.bottom() + 1 + 500;
  set_font(c.painter(), 10, false);
  const QStringList lines = wrapped_lines(d.comment, QFontMetrics(c.painter().font()), page.width());
  const auto heading = [&](int at) {
    c.painter().setPen(Qt::black);
    set_font(c.painter(), 12, false);
    put_text(c, page.left(), at, TextAlign::left, d.text_comment);
    set_font(c.painter(), 10, false);
  };
  heading(y);
  for (const QString& line : lines) {
    y += kLineHeight;
    if (y + kLineHeight > page.bottom()) {
      if (!c.new_page()) return;
      print_header(c, d);
      y = page.top() + 200;
      heading(y);
      y += kLineHeight;
    }
    put_text(c, page.left(), y, TextAlign::left, line);
  }
}

// Spectrum values scaled to the frame height h (the largest value reaches h); empty when the
// curve has nothing above zero.
std::vector<std::vector<float>> scaled_curves(const ReportSpectrum& s, int count, int h) {
  std::vector<const std::vector<float>*> sources;
  if (s.spectrum_view == 0) sources = {&s.cross_mag};
  if (s.spectrum_view == 1) sources = {&s.mag_a, &s.mag_b};
  float m = 0.0f;
  for (const auto* v : sources)
    for (int i = 0; i < std::min<int>(count, v->size()); ++i) m = std::max(m, (*v)[i]);
  std::vector<std::vector<float>> out;
  if (m <= 0.0f) return out;
  for (const auto* v : sources) {
    std::vector<float> scaled(count, 0.0f);
    for (int i = 0; i < std::min<int>(count, v->size()); ++i) scaled[i] = h * (*v)[i] / m;
    out.push_back(std::move(scaled));
  }
  return out;
}

void print_spectrum_curves(QPainter& p, const ReportSpectrum& s, const QRect& r) {
  const int w = r.width(), h = r.height();
  const int k_last = s.block_len / 2 - 1;
  const double xs = 2.0 * w / s.block_len;
  const auto curves = scaled_curves(s, k_last + 1, h);
  const QColor colours[] = {s.spectrum_view == 0 ? QColor(0, 0, 255) : QColor(255, 128, 0),
                            QColor(255, 255, 0)};
  for (size_t n = 0; n < curves.size(); ++n) {
    const auto& v = curves[n];
    QPolygon line;
    line << QPoint(r.left() + 5, r.bottom() + 1 - static_cast<int>(v[0]));
    for (int i = 0; i <= k_last; ++i)
      line << QPoint(static_cast<int>(i * xs) + r.left() + 5,
                     std::max(r.bottom() + 1 - static_cast<int>(v[i]) - 5, r.top()));
    p.setPen(QPen(colours[n], 1));
    p.drawPolyline(line);
  }
}

void print_coherence(ReportCanvas& c, const ReportData& d, const QRect& r) {
  QPainter& p = c.painter();
  const ReportSpectrum& s = d.spectrum;
  const int w = r.width(), bottom = r.bottom() + 1;
  const int fs = s.sample_rate;
  auto x_of = [&](int f) { return static_cast<int>(static_cast<long long>(f) * w * 2 / fs); };
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(Qt::NoBrush);
  set_font(p, 12, true);
  put_text(c, r.left(), r.top() - 50, TextAlign::left, d.text_spectrum);
  p.drawRect(r);
  p.setPen(kSilver);
  p.setBrush(kSilver);
  if (!s.notch) {
    p.drawRect(QRect(QPoint(r.left() + x_of(s.filter_li), r.top() + 4),
                     QPoint(r.left() + x_of(s.filter_re), bottom - 2)));
  } else {
    p.drawRect(QRect(QPoint(r.left(), r.top() + 4), QPoint(r.left() + x_of(s.filter_li), bottom - 2)));
    p.drawRect(QRect(QPoint(r.left() + x_of(s.filter_re), r.top() + 4), QPoint(r.right(), bottom - 2)));
  }
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(Qt::white);
  p.drawLine(r.left(), bottom + 20, r.right(), bottom + 20);
  for (int k = 0; k <= 5; ++k) {
    const int x = k < 5 ? r.left() + k * w / 5 : r.left() + w - 1;
    p.drawLine(x, bottom + 20, x, bottom + 10);
  }
  set_font(p, 6, true);
  put_text(c, r.left(), bottom + 50, TextAlign::left, "0Hz");
  for (int k = 1; k <= 4; ++k)
    put_text(c, r.left() + k * w / 5, bottom + 50, TextAlign::centre,
             QString::number(k * fs / 10) + "Hz");
  put_text(c, r.left() + w, bottom + 50, TextAlign::right, QString::number(fs / 2) + "Hz");
  print_spectrum_curves(p, s, r);
  p.setPen(Qt::black);
  set_font(p, 8, false);
  put_text(c, r.left() + x_of(s.filter_li), r.top() + 50, TextAlign::left, d.L_fli);
  put_text(c, r.left() + x_of(s.filter_re), r.top() + 100, TextAlign::right, d.L_fre);
}

// Index to offset in the frame (view window lo … hi over width w); 0 outside the curve.
int index_x(const ReportCorrelation& k, int n, int w, int i) {
  if (i <= 0 || i >= n || k.view_hi <= k.view_lo) return 0;
  return static_cast<int>(static_cast<long long>(w) * (i - k.view_lo) / (k.view_hi - k.view_lo));
}

// The pipe as a strip of sections in their material colours, lengths to scale, when the
// window's own strip is not at hand.
void draw_pipe_strip(QPainter& p, const QRect& box, const ReportData& d) {
  double total = 0.0;
  for (const auto& s : d.sections) total += std::max(0.0f, s.length);
  if (total <= 0.0) return;
  const int band = box.height() / 3;
  const int top = box.top() + (box.height() - band) / 2;
  double x = box.left();
  for (size_t i = 0; i < d.sections.size(); ++i) {
    const double width = box.width() * std::max(0.0f, d.sections[i].length) / total;
    const QColor colour = i < d.section_colours.size() ? d.section_colours[i] : kSilver;
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(colour);
    p.drawRect(QRect(static_cast<int>(x), top, static_cast<int>(x + width) - static_cast<int>(x), band));
    x += width;
  }
}

void print_grid(ReportCanvas& c, const ReportData& d, const QRect& r) {
  QPainter& p = c.painter();
  const int g = r.bottom() + 1 + 160;
  set_font(p, 8, true);
  const QFontMetrics fm(p.font());
  for (size_t i = 0; i < d.sections.size(); ++i) {
    const SectionTexts t = section_texts(d.sections[i], d.m_unit);  // as the screen's table
    const int x = r.left() + static_cast<int>(i) * 180;
    const QColor colour = i < d.section_colours.size() ? d.section_colours[i] : QColor(Qt::black);
    const QString label = d.text_section + " " + QString::number(i + 1);
    p.fillRect(QRect(x, g + 40, fm.horizontalAdvance(label), fm.height()), colour);
    p.setPen(Qt::white);
    put_text(c, x, g + 40, TextAlign::left, label);
    p.setPen(colour);
    put_text(c, x, g + 80, TextAlign::left, QString::fromStdString(t.length));
    put_text(c, x, g + 120, TextAlign::left, QString::fromStdString(t.diameter));
    put_text(c, x, g + 160, TextAlign::left, QString::fromStdString(t.material));
    put_text(c, x, g + 200, TextAlign::left, QString::fromStdString(t.velocity));
  }
}

void print_correlation(ReportCanvas& c, const ReportData& d, const QRect& r) {
  QPainter& p = c.painter();
  const ReportCorrelation& k = d.correlation;
  const int w = r.width(), h = r.height(), bottom = r.bottom() + 1, right = r.right() + 1;
  const int n = static_cast<int>(k.corr_norm.size());
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(Qt::NoBrush);
  p.drawRect(r);
  set_font(p, 12, true);
  put_text(c, r.left(), r.top() - 50, TextAlign::left, d.corr_heading);
  set_font(p, 12, false);
  if (!d.L_a.isEmpty()) put_text(c, r.left(), bottom + 100, TextAlign::left, "A -> " + d.L_a);
  if (!d.L_b.isEmpty()) put_text(c, right, bottom + 100, TextAlign::right, d.L_b + " <- B");
  set_font(p, 10, false);
  put_text(c, (r.left() + right) / 2, bottom + 100, TextAlign::centre, d.duration);
  if (!d.method_note.isEmpty()) {
    set_font(p, 8, false);
    put_text(c, (r.left() + right) / 2, bottom + 150, TextAlign::centre, d.method_note);
  }
  if (k.exclude_on) {
    p.setPen(kSilver);
    p.setBrush(kSilver);
    p.drawRect(QRect(QPoint(r.left() + index_x(k, n, w, k.exclude_lo), r.top() + 2),
                     QPoint(r.left() + index_x(k, n, w, k.exclude_hi), bottom - 2)));
    p.setBrush(Qt::white);
  }
  if (k.view_hi > k.view_lo && n > 0) {
    const double xs = static_cast<double>(w) / (k.view_hi - k.view_lo);
    const double ys = static_cast<double>(h) / (4.0 * n);
    QPolygon line;
    line << QPoint(r.left(), bottom - 5);
    for (int j = 1; j <= k.view_hi - k.view_lo && k.view_lo + j < n; ++j)
      line << QPoint(static_cast<int>(j * xs) + r.left(),
                     std::max(bottom - 5 - static_cast<int>(k.corr_norm[k.view_lo + j] * ys), r.top() + 5));
    p.setPen(QPen(QColor(0, 0, 255), 1));
    p.drawPolyline(line);
  }
  const int xc = index_x(k, n, w, k.cursor_index);
  p.setPen(QPen(QColor(255, 0, 0), 5));
  p.drawLine(r.left() + xc, r.top() + 4, r.left() + xc, bottom - 4);
  p.setPen(Qt::black);
  set_font(p, 12, true);
  put_text(c, r.left() + xc, r.top() + 50, TextAlign::centre, d.L_delay);
  const QRect strip(r.left(), bottom + 5, w, 100);
  if (!d.pipe_strip.isNull())
    paint_picture(p, strip, d.pipe_strip, false);
  else
    draw_pipe_strip(p, strip, d);
  set_font(p, 8, true);
  print_grid(c, d, r);
}

void print_corr(ReportCanvas& c, const ReportData& d) {
  print_header(c, d);
  const QRect page = get_page_rect(c);
  const QRect coh = coh_rect(page), corr = corr_rect(page);
  print_coherence(c, d, coh);
  print_correlation(c, d, corr);
  print_comment(c, d, page, corr);  // last: a long one goes on to further pages
}

void print_sketch(ReportCanvas& c, const ReportData& d) {
  if (d.sketch.width() < 2 || d.sketch.height() < 2) return;
  print_header(c, d);
  const QRect bounds = c.printable();
  paint_picture(c.painter(), QRect(QPoint(100, 150), bounds.bottomRight()), d.sketch, false);
}

}  // namespace

QString report_start_text(double days) {
  // Date and wall time taken apart, so that no time-zone arithmetic can shift them: adding
  // milliseconds to a local 1899 date-time would add the offset of daylight saving and of the
  // zone's 1899 local mean time.
  // A file may carry any number; beyond some 8000 years either way it is no date.
  if (!std::isfinite(days) || std::fabs(days) > 3e6) days = 0.0;
  const double whole = std::floor(days);
  qint64 ms = std::llround((days - whole) * 86400000.0);
  qint64 day = static_cast<qint64>(whole);
  if (ms >= 86400000) {
    ms -= 86400000;
    ++day;
  }
  const QDateTime local(QDate(1899, 12, 30).addDays(day), QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms)));
  return QLocale::system().toString(local, QLocale::ShortFormat);
}

QString report_duration_text(double days) { return QString::fromStdString(duration_hms(days)); }

bool DeviceCanvas::new_page() {
  if (pages == 0) {
    if (!painter_.begin(&device_)) return false;
    scale_to_tenth_mm();
  } else if (!device_.newPage()) {
    return false;
  }
  ++pages;
  return true;
}

void DeviceCanvas::scale_to_tenth_mm() {
  painter_.scale(device_.logicalDpiX() / 254.0, device_.logicalDpiY() / 254.0);
}

QRect DeviceCanvas::printable() const {
  const QRectF mm = device_.pageLayout().paintRect(QPageLayout::Millimeter);
  return QRect(0, 0, static_cast<int>(mm.width() * 10), static_cast<int>(mm.height() * 10));
}

void DeviceCanvas::finish() {
  if (painter_.isActive()) painter_.end();
}

ImageCanvas::ImageCanvas(int dots_per_inch, int margin_mm) : dpi_(dots_per_inch), margin_(margin_mm) {}

bool ImageCanvas::new_page() {
  if (painter_) painter_->end();
  const double scale = dpi_ / 254.0;
  QImage page(static_cast<int>(kA4Width * scale), static_cast<int>(kA4Height * scale),
              QImage::Format_RGB32);
  page.fill(Qt::white);
  images_.push_back(std::move(page));
  painter_ = std::make_unique<QPainter>(&images_.back());
  painter_->setRenderHint(QPainter::Antialiasing, false);
  painter_->scale(scale, scale);
  painter_->translate(margin_ * 10, margin_ * 10);
  ++pages;
  return true;
}

QRect ImageCanvas::printable() const {
  return QRect(0, 0, kA4Width - 2 * margin_ * 10, kA4Height - 2 * margin_ * 10);
}

void ImageCanvas::finish() {
  if (painter_) painter_->end();
  painter_.reset();
}

QRect get_page_rect(const ReportCanvas& canvas) {
  const QRect b = canvas.printable();
  return QRect(QPoint(b.left() + 100, b.top() + 50), QPoint(b.right() - 50, b.bottom()));
}

QRect coh_rect(const QRect& page) {
  return QRect(QPoint(page.left(), page.top() + 200), QPoint(page.right(), page.top() + 500 - 1));
}

QRect corr_rect(const QRect& page) {
  return QRect(QPoint(page.left(), page.top() + 800), QPoint(page.right(), page.top() + 1700 - 1));
}

int CreatePages(ReportCanvas& canvas, const ReportData& data, bool with_corr, bool with_sketch) {
  if (with_corr && canvas.new_page()) print_corr(canvas, data);
  if (with_sketch && canvas.new_page()) print_sketch(canvas, data);
  canvas.finish();
  return canvas.pages;
}

}  // namespace tessaran
