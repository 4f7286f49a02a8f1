#pragma once
// The drawing routine of every view, each over (painter, rectangle, data). The rectangle may be
// a whole picture in pixels, a thumbnail, or a printed area in any unit (the report draws in
// 0.1 mm): every coordinate is computed from the rectangle, never from a picture size. Line
// widths are in the rectangle's units (1 = one pixel on screen, 0.1 mm on paper).
//
// Where a pixel column holds several samples, the curves are drawn as the extremes of each
// column instead of one line per sample: the same pixels to the eye, a fraction of the work.
#include <QPainter>
#include <QRect>

#include "views/gui/view_data.h"

namespace tessaran {

// Frequency scale strip: 0 Hz at the left tick to fs/2 at the right one in five steps.
void draw_coherence_scale(QPainter& p, const QRect& r, const ScaleData& d);

// Time signal of one sensor: ±6000 reaches about 5 px from the edges (of a picture; in
// proportion on another rectangle), larger values are clipped.
void zeitsignal_zeichnen(QPainter& p, const QRect& r, const TimeSignalData& d);

// Background and band of the spectrum picture: the band in coherence_filter on coherence_back
// (bandpass), or cut out of a coherence_filter picture (notch).
void spectrum_setup(QPainter& p, const QRect& r, const SpectrumData& d);
// spectrum_setup and the chosen curve(s).
void spektrum_zeichnen(QPainter& p, const QRect& r, const SpectrumData& d);

// Correlation curve with exclusion strip and cursor.
void korrelation_zeichnen(QPainter& p, const QRect& r, const CorrelationData& d);
// The cursor line alone (red, width 2), e.g. after the operator moved it.
void draw_cursor_line(QPainter& p, const QRect& r, const CorrelationData& d);

// Backgrounds of the history pictures: grey floor and wall (3D); correlation_back darkened (2D).
void setup_3d(QPainter& p, const QRect& r);
void setup_2d(QPainter& p, const QRect& r, const HistoryData& d);
// History views of rows 0 … history_rows, coloured with get_color2: the perspective waterfall
// (newest row at the front left) and the strip chart (newest row at the bottom).
void korrelation_3d_zeichnen(QPainter& p, const QRect& r, const HistoryData& d);
void korrelation_2d_zeichnen(QPainter& p, const QRect& r, const HistoryData& d);

// Colour word (Windows byte order) as a QColor.
QColor to_qcolor(ColourWord c);

}  // namespace tessaran
