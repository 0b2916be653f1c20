#include "ui/design_widgets.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

namespace pelmo {

QFont designFont(int pixelSize, bool bold)
{
    QFont font(kDesignFontFamily);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

void setBackground(QWidget* widget, const QColor& colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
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

template <typename Control>
Control* makeCaptioned(QWidget* parent, const char* name, const QString& caption, const QString& hint,
                       QRect geometry)
{
    auto* control = new Control(caption, parent);
    control->setObjectName(QString::fromLatin1(name));
    control->setFont(designFont(13, true));
    control->setStatusTip(hint);
    control->setGeometry(geometry);
    control->setShortcut(QKeySequence());
    return control;
}

} // namespace

QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption, const QString& hint,
                        QRect geometry)
{
    auto* button = makeCaptioned<QPushButton>(parent, name, caption, hint, geometry);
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
    label->setTextFormat(Qt::PlainText);
    label->setMinimumSize(0, 0);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    return label;
}

} // namespace pelmo
