#pragma once
// The pages of the report, drawn in units of 0.1 mm with the origin at the top-left corner of
// the printable area: the correlation page (header, spectrum frame with band, correlation frame
// with cursor and distances, pipe strip, section table, comment) and the sketch page.
#include <QPainter>
#include <QPagedPaintDevice>
#include <QRect>
#include <QString>
#include <memory>
#include <vector>

#include "report/report_data.h"

namespace tessaran {

inline constexpr const char* kReportTitle = "TessaranPC, 3.33";

enum class TextAlign { left, right, centre };

// A text as placed on a page, in 0.1 mm: what was asked for, before font metrics.
struct PlacedText {
  int page = 0;  // 0-based
  int x = 0;
  int y = 0;
  TextAlign align = TextAlign::left;
  QString text;
  int point_size = 0;
};

// Where the pages go: a printer or PDF writer, or page images for the thumbnails.
class ReportCanvas {
 public:
  virtual ~ReportCanvas() = default;
  // Starts the first page, or a new one after it. False when the device refuses.
  virtual bool new_page() = 0;
  // Painter of the current page, in 0.1 mm from the printable area's top-left corner.
  virtual QPainter& painter() = 0;
  // Printable page bounds in 0.1 mm (left and top are 0).
  virtual QRect printable() const = 0;
  virtual void finish() = 0;

  int pages = 0;
  std::vector<PlacedText> texts;  // every text drawn, for checks of the layout
};

// Pages of a printer or a PDF writer (QPrinter, QPdfWriter).
class DeviceCanvas : public ReportCanvas {
 public:
  explicit DeviceCanvas(QPagedPaintDevice& device) : device_(device) {}
  bool new_page() override;
  QPainter& painter() override { return painter_; }
  QRect printable() const override;
  void finish() override;

 private:
  void scale_to_tenth_mm();
  QPagedPaintDevice& device_;
  QPainter painter_;
};

// A4 pages as images at dots_per_inch (254 gives one pixel per 0.1 mm), printable area inset
// by margin_mm on every side as on a printer.
class ImageCanvas : public ReportCanvas {
 public:
  explicit ImageCanvas(int dots_per_inch, int margin_mm = 5);
  bool new_page() override;
  QPainter& painter() override { return *painter_; }
  QRect printable() const override;
  void finish() override;
  const std::vector<QImage>& images() const { return images_; }

 private:
  int dpi_;
  int margin_;
  std::vector<QImage> images_;
  std::unique_ptr<QPainter> painter_;
};

// The page rectangle of the correlation page: printable bounds less 10 mm left, 5 mm top and
// right.
QRect get_page_rect(const ReportCanvas& canvas);
QRect coh_rect(const QRect& page);
QRect corr_rect(const QRect& page);

// Builds the document: the correlation page when with_corr, the sketch page when with_sketch.
// Returns the number of pages.
int CreatePages(ReportCanvas& canvas, const ReportData& data, bool with_corr, bool with_sketch);

}  // namespace tessaran
