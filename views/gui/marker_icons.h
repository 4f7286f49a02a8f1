#pragma once
// The small pictures of the correlation result: the leak marker in three qualities (icon 0
// good, 1 medium, 2 poor) and the two arrows that say the peak lies outside the window.
#include <QPixmap>

namespace tessaran {

inline constexpr int kMarkerIconSize = 18;  // px; the tip is at the horizontal centre

QPixmap leak_marker_icon(int icon);
QPixmap arrow_icon(bool left);

}  // namespace tessaran
