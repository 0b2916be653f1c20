#include "ui/program_style.h"

#include <QApplication>
#include <QIconEngine>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <utility>

namespace pelmo {

namespace {

// An icon made by `make` the first time it is drawn or measured.
class IconOnDemand final : public QIconEngine {
public:
    explicit IconOnDemand(std::function<QIcon()> make) : make_(std::move(make)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().actualSize(size, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, mode, state);
    }
    // `size` is in device pixels, `scale` device pixels to the logical one.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        return icon().pixmap((QSizeF(size) / scale).toSize(), scale, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return icon().availableSizes(mode, state);
    }
    // The style's icons are never null: no need to make one to say so.
    bool isNull() override { return false; }
    QIconEngine* clone() const override { return new IconOnDemand(*this); }

private:
    const QIcon& icon()
    {
        if (make_) {
            made_ = make_();
            make_ = nullptr;
        }
        return made_;
    }

    std::function<QIcon()> make_;
    QIcon made_;
};

} // namespace

QIcon ProgramStyle::standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const
{
    if (option || (icon != SP_ToolBarHorizontalExtensionButton && icon != SP_ToolBarVerticalExtensionButton))
        return QProxyStyle::standardIcon(icon, option, widget);
    // The widget only says the direction of its arrow; a widget gone by then
    // leaves it to the application's.
    return QIcon(new IconOnDemand(
        [style = QPointer<ProgramStyle>(const_cast<ProgramStyle*>(this)), icon,
         widget = QPointer<QWidget>(const_cast<QWidget*>(widget))] {
            return style ? style->QProxyStyle::standardIcon(icon, nullptr, widget) : QIcon();
        }));
}

void useProgramStyle()
{
    QApplication::setStyle(new ProgramStyle);
}

} // namespace pelmo
