#include "app/skins.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

namespace tessaran {

namespace {

QPalette dark_palette() {
  QPalette p;
  const QColor window(45, 47, 51);
  const QColor base(30, 32, 35);
  const QColor text(225, 228, 232);
  p.setColor(QPalette::Window, window);
  p.setColor(QPalette::WindowText, text);
  p.setColor(QPalette::Base, base);
  p.setColor(QPalette::AlternateBase, window);
  p.setColor(QPalette::ToolTipBase, base);
  p.setColor(QPalette::ToolTipText, text);
  p.setColor(QPalette::Text, text);
  p.setColor(QPalette::Button, QColor(58, 61, 66));
  p.setColor(QPalette::ButtonText, text);
  p.setColor(QPalette::BrightText, Qt::red);
  p.setColor(QPalette::Link, QColor(90, 160, 240));
  p.setColor(QPalette::Highlight, QColor(60, 120, 200));
  p.setColor(QPalette::HighlightedText, Qt::white);
  p.setColor(QPalette::PlaceholderText, QColor(140, 140, 140));
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    p.setColor(QPalette::Disabled, role, QColor(120, 122, 126));
  return p;
}

}  // namespace

QStringList skin_names() { return {"Fusion light", "Fusion dark", "System"}; }

void apply_skin(int index) {
  if (index == skin_system) {
    // The platform's own style, or Fusion where the platform offers none.
    const QStringList keys = QStyleFactory::keys();
    QApplication::setStyle(QStyleFactory::create(keys.isEmpty() ? QString("Fusion") : keys.first()));
    QApplication::setPalette(QApplication::style()->standardPalette());
    return;
  }
  QApplication::setStyle(QStyleFactory::create("Fusion"));
  QApplication::setPalette(index == skin_fusion_dark ? dark_palette() : QApplication::style()->standardPalette());
}

}  // namespace tessaran
