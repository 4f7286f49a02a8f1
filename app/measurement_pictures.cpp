#include "app/measurement_pictures.h"

#include <QPainter>

#include "state/program_state.h"
#include "views/gui/band_selection.h"
#include "views/gui/correlation_mouse.h"
#include "views/gui/picture_widget.h"
#include "views/gui/quality_panel.h"
#include "views/gui/snapshots.h"
#include "views/gui/thumbnail_panel.h"
#include "views/gui/views.h"

namespace tessaran {

struct MeasurementPictures::Impl {
  ProgramState& state;
  PictureActions actions;
  PictureWidget* image1 = nullptr;
  PictureWidget* image4 = nullptr;
  PictureWidget* image2 = nullptr;
  PictureWidget* image6 = nullptr;
  PictureWidget* image5 = nullptr;
  ThumbnailPanel* panel13 = nullptr;
  QualityPanelWidget* gb_analysis = nullptr;
  BandSelection* band = nullptr;
  CorrelationMouse* mouse = nullptr;
  bool show_time = true;
  bool free_zoom = false;

  Impl(ProgramState& s, PictureActions a) : state(s), actions(std::move(a)) {}

  static PictureWidget* picture(QWidget* parent, const char* name) {
    auto* p = new PictureWidget(parent);
    p->setObjectName(name);
    return p;
  }

  IndexWindow window() const {
    const ViewWindows& v = state.views();
    return set_mode_left_right(state.corr().multi_slot, v.main_view, v.multi2_view);
  }

  void fill(PictureWidget* p, ColourWord colour) {
    p->image().fill(to_qcolor(colour));
    p->update_picture();
  }
};

MeasurementPictures::MeasurementPictures(ProgramState& state, QWidget* panel1, QWidget* panel2, QWidget* panel3,
                                         QWidget* page, PictureActions actions)
    : impl_(std::make_unique<Impl>(state, std::move(actions))) {
  Impl& m = *impl_;
  m.image1 = Impl::picture(panel1, "Image1");
  m.image4 = Impl::picture(panel1, "Image4");
  m.image2 = Impl::picture(panel2, "Image2");
  m.image6 = Impl::picture(panel2, "Image6");
  m.image5 = Impl::picture(panel3, "Image5");
  m.panel13 = new ThumbnailPanel(panel3);
  m.panel13->setObjectName("Panel13");
  m.panel13->hide();
  m.panel13->thumbnail_chosen = [&m](int k) {
    if (m.actions.thumbnail_chosen) m.actions.thumbnail_chosen(k);
  };
  m.gb_analysis = new QualityPanelWidget(page);
  m.gb_analysis->setObjectName("GB_analysis");
  m.gb_analysis->hide();

  m.band = new BandSelection(*m.image2, state.signal().sample_rate,
                             BandSelectionCallbacks{[&m](int) {
                                                      if (m.actions.band_drag_started) m.actions.band_drag_started();
                                                    },
                                                    [&m](Band b) {
                                                      if (m.actions.band_chosen) m.actions.band_chosen(b.li, b.re);
                                                    }});
  CorrelationMouseCallbacks cb;
  cb.window = [&m] { return m.window(); };
  cb.mode_3d = [&m] { return m.state.signal().mode_3d; };
  cb.free_zoom = [&m] { return m.free_zoom; };
  cb.cursor_index = [&m] { return m.state.corr().cursor_index; };
  cb.cursor_moved = [&m](int i) {
    if (m.actions.cursor_moved) m.actions.cursor_moved(i);
  };
  cb.exclusion_started = [&m](int lo) {
    m.state.corr().exclude_lo = lo;
    m.state.corr().exclude_on = true;
  };
  cb.exclusion_released = [&m](int lo, int hi) {
    if (m.actions.exclusion_released) m.actions.exclusion_released(lo, hi);
  };
  cb.zoom_window_set = [&m](IndexWindow w) {
    m.free_zoom = false;
    m.image5->setCursor(Qt::ArrowCursor);  // the free zoom is one-shot
    if (m.actions.zoom_chosen) m.actions.zoom_chosen(w.lo, w.hi);
  };
  m.mouse = new CorrelationMouse(*m.image5, std::move(cb));
}

MeasurementPictures::~MeasurementPictures() = default;

void MeasurementPictures::layout(const PictureLayout& g) {
  Impl& m = *impl_;
  m.show_time = g.show_time;
  const auto place = [](PictureWidget* p, const QRect& r) {
    p->move(r.topLeft());
    p->resize_picture(r.size());
  };
  m.image1->setVisible(g.show_time);
  m.image4->setVisible(g.show_time);
  if (g.show_time) {
    place(m.image1, g.time_a);
    place(m.image4, g.time_b);
  }
  place(m.image2, g.spectrum);
  place(m.image6, g.scale);
  place(m.image5, g.correlation);
  m.panel13->setGeometry(g.correlation);
  clear();
}

void MeasurementPictures::clear() {
  Impl& m = *impl_;
  const ColourTable& c = m.state.colours();
  if (m.show_time) {
    m.fill(m.image1, c.time_back);
    m.fill(m.image4, c.time_back);
  }
  m.fill(m.image2, c.coherence_back);
  m.fill(m.image6, c.coherence_back);
  m.fill(m.image5, c.correlation_back);
}

void MeasurementPictures::draw_time_signals() {
  Impl& m = *impl_;
  if (!m.show_time) return;
  for (PictureWidget* p : {m.image1, m.image4}) {
    QPainter painter(&p->image());
    zeitsignal_zeichnen(painter, p->image().rect(),
                        time_signal_snapshot(m.state.signal(), p == m.image1, m.state.colours()));
    painter.end();
    p->update_picture();
  }
}

void MeasurementPictures::draw_spectrum(int view) {
  Impl& m = *impl_;
  QImage& img = m.image2->image();
  const SpectrumData d = spectrum_snapshot(m.state.signal(), m.state.corr(), m.state.colours(), view, img.height());
  QPainter painter(&img);
  spektrum_zeichnen(painter, img.rect(), d);
  painter.end();
  m.image2->update_picture();
}

void MeasurementPictures::draw_scale() {
  Impl& m = *impl_;
  QImage& img = m.image6->image();
  QPainter painter(&img);
  draw_coherence_scale(painter, img.rect(), scale_snapshot(m.state.colours(), m.state.signal().sample_rate));
  painter.end();
  m.image6->update_picture();
}

void MeasurementPictures::draw_correlation() {
  Impl& m = *impl_;
  QImage& img = m.image5->image();
  QPainter painter(&img);
  korrelation_zeichnen(painter, img.rect(),
                       correlation_snapshot(m.state.signal(), m.state.corr(), m.state.colours(), m.window()));
  painter.end();
  m.image5->update_picture();
}

void MeasurementPictures::draw_history(bool three_d) {
  Impl& m = *impl_;
  QImage& img = m.image5->image();
  const HistoryData d = history_snapshot(m.state.signal(), m.state.engine().state().history_rows, m.state.colours());
  QPainter painter(&img);
  if (three_d) {
    korrelation_3d_zeichnen(painter, img.rect(), d);
  } else {
    korrelation_2d_zeichnen(painter, img.rect(), d);
  }
  painter.end();
  m.image5->update_picture();
}

void MeasurementPictures::draw_thumbnail(int k) {
  Impl& m = *impl_;
  PictureWidget& t = m.panel13->thumbnail(k);
  CorrelationData d = correlation_snapshot(m.state.signal(), m.state.corr(), m.state.colours(), m.window());
  d.draw_cursor = false;
  QPainter painter(&t.image());
  korrelation_zeichnen(painter, t.image().rect(), d);
  painter.end();
  t.update_picture();
}

void MeasurementPictures::show_thumbnail_label(int k, const QString& text) { impl_->panel13->set_label(k, text); }

void MeasurementPictures::mark_best_band(int k) { impl_->panel13->mark_best_band(k); }

void MeasurementPictures::begin_analysis() {
  Impl& m = *impl_;
  m.image2->hide();
  m.panel13->layout_thumbnails(to_qcolor(m.state.colours().standard_font));
  m.panel13->show();
  m.panel13->raise();
}

void MeasurementPictures::show_quality(const QualityPanel& panel) {
  Impl& m = *impl_;
  m.gb_analysis->show_panel(panel);
  m.gb_analysis->move(1, 1);
  m.gb_analysis->show();
  m.gb_analysis->raise();
}

void MeasurementPictures::set_analysis_handler(std::function<void()> handler) {
  impl_->gb_analysis->analysis_requested = std::move(handler);
}

void MeasurementPictures::set_free_zoom(bool on) {
  impl_->free_zoom = on;
  impl_->image5->setCursor(on ? Qt::IBeamCursor : Qt::ArrowCursor);
}

bool MeasurementPictures::free_zoom() const { return impl_->free_zoom; }

QWidget* MeasurementPictures::Image1() const { return impl_->image1; }
QWidget* MeasurementPictures::Image4() const { return impl_->image4; }
QWidget* MeasurementPictures::Image2() const { return impl_->image2; }
QWidget* MeasurementPictures::Image6() const { return impl_->image6; }
QWidget* MeasurementPictures::Image5() const { return impl_->image5; }
QWidget* MeasurementPictures::Panel13() const { return impl_->panel13; }
QWidget* MeasurementPictures::GB_analysis() const { return impl_->gb_analysis; }

}  // namespace tessaran
