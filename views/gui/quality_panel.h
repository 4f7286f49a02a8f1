#pragma once
// GB_analysis: the quality rating of the latest correlation as a traffic light, the quality
// text, elapsed time and block count, the five most frequent delays as bars, and the offer of a
// filter analysis when the result is unclear.
#include <array>
#include <functional>

#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "dsp/display.h"

namespace tessaran {

// One lamp of the traffic light (S_red, S_yellow, S_green): a filled circle in its brush colour.
class Lamp : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QColor brush READ brush)

 public:
  explicit Lamp(QWidget* parent = nullptr);
  QColor brush() const { return brush_; }
  void set_brush(QColor c);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor brush_;
};

class QualityPanelWidget : public QGroupBox {
  Q_OBJECT

 public:
  explicit QualityPanelWidget(QWidget* parent = nullptr);

  // Fills every control from the core's panel values.
  void show_panel(const QualityPanel& panel);

  // Button2 ("analysis"): the panel hides itself, then this runs the filter analysis.
  std::function<void()> analysis_requested;

 private:
  QLabel* L_quality_;
  Lamp* S_red_;
  Lamp* S_yellow_;
  Lamp* S_green_;
  QLabel* Label8_;
  QLabel* Label9_;
  QLabel* Label63_;
  QPushButton* Button2_;
  QPushButton* Button1_;
  std::array<QLabel*, 5> L_stat_{};
  std::array<QProgressBar*, 5> APB_{};
};

}  // namespace tessaran
