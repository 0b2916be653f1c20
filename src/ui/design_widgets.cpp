/*
 * Makes the fixed-look panels, buttons, check boxes and labels of the design, and gives them the
 * names and descriptions that screen readers speak. Buttons and check boxes share one template
 * that derives the spoken texts from the caption and hint. A label keeps its spoken purpose in
 * dynamic properties, which setSpokenPurpose() writes and setLabelText() reads. Later changes to
 * such a label must therefore go through setLabelText(), or its spoken name falls behind the shown
 * text.
 */
#include "ui/design_widgets.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace pelmo {

QFont designFont(int pixelSize, bool bold)
{
    // The installed font that stands in for the design's goes first: Qt
    // finds it at once, where the design's own name, which no font here
    // has, would first have it look for fallbacks through every font.
    QStringList families = QFont::substitutes(kDesignFontFamily);
    families.append(kDesignFontFamily);
    QFont font;
    font.setFamilies(families);
    // Sized in pixels, not points, so that the text doesn't grow with the screen's reported
    // resolution.
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

void setBackground(QWidget* widget, const QColor& colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
    // Without this a child widget doesn't paint its Window colour, and the palette change alone
    // would not show.
    widget->setAutoFillBackground(true);
}

void useDesktopColours(QWidget* widget)
{
    QPalette desktop = QApplication::palette();
    // Marks every colour as set on purpose. Colours not marked so would be inherited from the
    // parent widget, which may carry the design's own.
    desktop.setResolveMask(~QPalette::ResolveMask(0));
    widget->setPalette(desktop);
}

double contrastRatio(const QColor& a, const QColor& b)
{
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    // The lighter colour is always on top, so the order of the arguments doesn't matter: equal
    // colours give 1, and black with white gives 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor darkEnoughForWhite(QColor colour)
{
    // Against white the ratio is 1.05 / (luminance + 0.05), so 4.6 is reached at a luminance of
    // about 0.178. A colour already that dark is returned unchanged.
    while (contrastRatio(colour, Qt::white) < 4.6 && colour.lightness() > 0)
        colour = colour.darker(110);
    return colour;
}

QFrame* makePanel(QWidget* parent, const char* name, const QColor& colour)
{
    auto* panel = new QFrame(parent);
    panel->setObjectName(QString::fromLatin1(name));
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setLineWidth(1);
    setBackground(panel, colour);
    return panel;
}

namespace {

// Removes every "(&X)" (X any one character but ")") with the blanks before it.
void removeAccessLetterMarks(QString& name)
{
    const auto blank = [](QChar c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); };
    for (qsizetype at = name.indexOf(QStringLiteral("(&")); at >= 0; at = name.indexOf(QStringLiteral("(&"), at)) {
        const qsizetype letter = at + 2;
        // A letter outside the basic plane takes two QChars, and the bracket is looked for after
        // both.
        const qsizetype width = letter + 1 < name.size() && name[letter].isHighSurrogate()
                                        && name[letter + 1].isLowSurrogate()
                                    ? 2
                                    : 1;
        const qsizetype close = letter + width;
        if (close >= name.size() || name[letter] == u')' || name[close] != u')') {
            // No mark here, as in "(&)"; stepping on by one keeps the search from finding the same
            // place forever.
            ++at;
            continue;
        }
        qsizetype begin = at;
        while (begin > 0 && blank(name[begin - 1]))
            --begin;
        // In "開く (&O)" the mark starts at 3 and closes at 6, and the blank moves the start to 2,
        // so five characters go and "開く" is left.
        name.remove(begin, close + 1 - begin);
        at = begin;
    }
}

} // namespace

QString spokenName(const QString& caption)
{
    // "◆再生 (&P)" is read "再生": no access letter, no leading symbol.
    // (Plain string work: a regular expression made for each control cost
    // a millisecond of the start, before the first frame.)
    QString name = caption;
    removeAccessLetterMarks(name);
    // A doubled ampersand stands for a real one, so it is parked as a control character while
    // single ones are removed: "A && &B" becomes "A & B".
    name.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    name.remove(u'&');
    name.replace(u'\x01', u'&');
    qsizetype start = 0;
    // A caption made only of symbols, blanks and punctuation ends up empty.
    while (start < name.size() && (name[start].isSymbol() || name[start].isSpace() || name[start].isPunct()))
        ++start;
    return name.mid(start).trimmed();
}

QString spokenHint(const QString& hint)
{
    QString text = hint;
    if (text.startsWith(QStringLiteral("... ")))
        text.remove(0, 4);
    return text;
}

void setSpokenPurpose(QLabel* label, const QString& purpose, SpokenText spoken)
{
    label->setProperty("spokenPurpose", purpose);
    label->setProperty("spokenTimeOnly", spoken == SpokenText::TimeOnly);
    // Sets the text it already has, so that the spoken name is made at once.
    setLabelText(label, label->text());
}

void setLabelText(QLabel* label, const QString& text)
{
    // An unchanged text isn't set again, but the spoken name below is still renewed, which
    // setSpokenPurpose() depends on.
    if (label->text() != text)
        label->setText(text);
    const QString purpose = label->property("spokenPurpose").toString();
    // A label without a purpose keeps whatever accessible name it has.
    if (purpose.isEmpty())
        return;
    QString words;
    if (label->property("spokenTimeOnly").toBool()) {
        // "Time............. 00:12" is read as its time, "00:12".
        static const QRegularExpression timeAtEnd(QStringLiteral("[0-9][0-9:]*$"));
        const QRegularExpressionMatch time = timeAtEnd.match(text.trimmed());
        words = time.hasMatch() ? time.captured() : QString();
    } else {
        // Rows of dots fill a designed text; they are not read.
        static const QRegularExpression dotRows(QStringLiteral("\\.{2,}"));
        // Only runs of two or more dots go, so "Song.mp3....." is read as "Song.mp3".
        words = QString(text).remove(dotRows).trimmed();
    }
    label->setAccessibleName(words.isEmpty() ? purpose : purpose + u' ' + words);
}

namespace {

template <typename Control>
Control* makeCaptioned(QWidget* parent, const char* name, const QString& caption, const QString& hint,
                       QRect geometry)
{
    auto* control = new Control(caption, parent);
    control->setObjectName(QString::fromLatin1(name));
    control->setFont(designFont(13, true));
    control->setStatusTip(hint);
    control->setAccessibleName(spokenName(caption));
    control->setAccessibleDescription(spokenHint(hint));
    control->setGeometry(geometry);
    // Qt makes a shortcut from the "&" in a caption; this clears it. It must follow the caption,
    // since setting a text makes the shortcut anew.
    control->setShortcut(QKeySequence());
    return control;
}

} // namespace

QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption, const QString& hint,
                        QRect geometry)
{
    auto* button = makeCaptioned<QPushButton>(parent, name, caption, hint, geometry);
    // Keeps a focused button from becoming the default one inside a dialog.
    button->setAutoDefault(false);
    return button;
}

QCheckBox* makeCheckBox(QWidget* parent, const char* name, const QString& caption, const QString& hint,
                        QRect geometry)
{
    return makeCaptioned<QCheckBox>(parent, name, caption, hint, geometry);
}

QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, const QColor& colour,
                  const QColor& textColour, int pixelSize)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setFont(designFont(pixelSize, true));
    QPalette palette = label->palette();
    palette.setColor(QPalette::Window, colour);
    palette.setColor(QPalette::WindowText, textColour);
    label->setPalette(palette);
    label->setAutoFillBackground(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Shown as typed, even when the text looks like markup.
    label->setTextFormat(Qt::PlainText);
    label->setMinimumSize(0, 0);
    // With the zero minimum size, a long text can't force a layout to widen.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    return label;
}

} // namespace pelmo
