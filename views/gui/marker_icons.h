#pragma once
// The small pictures of the correlation result: the leak marker in three qualities (icon 0
// good, 1 medium, 2 poor) and the two arrows that say the peak lies outside the window.
#include <QColor>
#include <QPixmap>

namespace tessaran {

inline constexpr int kMarkerIconSize = 18;  // px; the tip is at the horizontal centre

QPixmap leak_marker_icon(int icon);
// Fill of icon 0 (clear result, green), 1 (doubtful, amber), 2 (no distinct peak, grey).
QColor leak_marker_colour(int icon);
QPixmap arrow_icon(bool left);

}  // namespace tessaran
