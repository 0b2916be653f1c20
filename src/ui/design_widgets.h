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
// What assistive technology reads for a caption: its words without the
// leading symbol and the access letter ("◆再生 (&P)" gives "再生").
[[nodiscard]] QString spokenName(const QString& caption);
// A hint without the three full stops that open it.
[[nodiscard]] QString spokenHint(const QString& hint);
void setBackground(QWidget* widget, const QColor& colour);
// Gives a control the desktop's colours, every one of them, where the design
// leaves it to the system: its face and its text then always go together,
// whatever the window around it fixes.
void useDesktopColours(QWidget* widget);
// The contrast ratio of two colours, 1 to 21, as legibility rules measure it.
[[nodiscard]] double contrastRatio(const QColor& a, const QColor& b);
// The colour, darkened as far as white text on it needs to be legible.
[[nodiscard]] QColor darkEnoughForWhite(QColor colour);
// A panel: a raised one-pixel bevel around its own colour.
[[nodiscard]] QFrame* makePanel(QWidget* parent, const char* name, const QColor& colour);
// Buttons and check boxes take their access letters from the window, not from Qt.
[[nodiscard]] QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption,
                                      const QString& hint, QRect geometry);
[[nodiscard]] QCheckBox* makeCheckBox(QWidget* parent, const char* name, const QString& caption,
                                      const QString& hint, QRect geometry);
// Labels keep their box, clip their text and paint their own background.
// A label read as what it is and then what it shows ("経過時間 00:12"): all
// of it, or only the time at its end.
enum class SpokenText { Whole, TimeOnly };
void setSpokenPurpose(QLabel* label, const QString& purpose, SpokenText spoken = SpokenText::Whole);
// Sets a label's text, and the name it is read by with it.
void setLabelText(QLabel* label, const QString& text);
[[nodiscard]] QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, const QColor& colour,
                                const QColor& textColour, int pixelSize);

} // namespace pelmo
