#pragma once
// The window's building blocks, in the design's fonts and colours.

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>

class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;
class QWidget;

namespace pelmo {

// The design's font family; the application maps it to an installed font.
inline const QString kDesignFontFamily = QStringLiteral("ＭＳ Ｐゴシック");

[[nodiscard]] QFont designFont(int pixelSize, bool bold);
void setBackground(QWidget* widget, const QColor& colour);
// A panel: a raised one-pixel bevel around its own colour.
[[nodiscard]] QFrame* makePanel(QWidget* parent, const char* name, const QColor& colour);
// Buttons and check boxes take their access letters from the window, not from Qt.
[[nodiscard]] QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption,
                                      const QString& hint, QRect geometry);
[[nodiscard]] QCheckBox* makeCheckBox(QWidget* parent, const char* name, const QString& caption,
                                      const QString& hint, QRect geometry);
// Labels keep their box, clip their text and paint their own background.
[[nodiscard]] QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, const QColor& colour,
                                const QColor& textColour, int pixelSize);

} // namespace pelmo
