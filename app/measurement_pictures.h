#pragma once
// The pictures of the measurement page and the panels over them, as the views library draws
// them: this adapter creates them with their objectNames, lays them out, builds the data
// snapshots from the program state and calls the views' drawing routines. Mouse actions come
// back as callbacks that the window wires to the engine.
#include <QRect>
#include <QString>
#include <functional>
#include <memory>
#include <string>

#include "dsp/display.h"

class QWidget;

namespace tessaran {

class ProgramState;

// Geometry of one layout pass, in the coordinates of each picture's band.
struct PictureLayout {
  bool show_time = true;
  QRect time_a, time_b;  // Image1, Image4 on Panel1
  QRect spectrum;        // Image2 on Panel2
  QRect scale;           // Image6 on Panel2
  QRect correlation;     // Image5 on Panel3 (Panel13 takes the same bounds)
};

// What the operator did on a picture.
struct PictureActions {
  std::function<void(int filter_li, int filter_re)> band_chosen;  // drag on Image2 ended
  std::function<void()> band_drag_started;                        // press on Image2
  std::function<void(int index)> cursor_moved;                    // left click on Image5
  std::function<void(int lo, int hi)> exclusion_released;         // right drag on Image5
  std::function<void(int lo, int hi)> zoom_chosen;                // free zoom drag on Image5
  std::function<void(int k)> thumbnail_chosen;                    // click on klein<k>
};

class MeasurementPictures {
 public:
  MeasurementPictures(ProgramState& state, QWidget* panel1, QWidget* panel2, QWidget* panel3,
                      QWidget* page, PictureActions actions);
  ~MeasurementPictures();

  // Recreates the pictures at the new geometry, cleared (drawn again by the next result).
  void layout(const PictureLayout& geometry);

  void draw_time_signals();
  void draw_spectrum(int view);  // item of RadioGroup1 (4: coherence γ²)
  void draw_scale();
  void draw_correlation();
  void draw_history(bool three_d);
  void draw_thumbnail(int k);
  void show_thumbnail_label(int k, const QString& text);
  void mark_best_band(int k);
  void begin_analysis();
  void show_quality(const QualityPanel& panel);
  void clear();

  QWidget* Image1() const;
  QWidget* Image4() const;
  QWidget* Image2() const;
  QWidget* Image6() const;
  QWidget* Image5() const;
  QWidget* Panel13() const;
  QWidget* GB_analysis() const;
  // The free zoom's next left drag sets the window.
  void set_free_zoom(bool on);
  bool free_zoom() const;
  // Button2 of the quality panel: run the filter analysis.
  void set_analysis_handler(std::function<void()> handler);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tessaran
