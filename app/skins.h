#pragma once
// The skins of the program: a few real palettes of the widget style.
#include <QStringList>

class QApplication;

namespace tessaran {

enum Skin : int { skin_fusion_light = 0, skin_fusion_dark = 1, skin_system = 2 };

QStringList skin_names();
// Applies the skin to the whole application; an index outside the list gives the light skin.
void apply_skin(int index);

}  // namespace tessaran
