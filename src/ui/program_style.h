#pragma once
// The program's style: the desktop's own, every call passed on to it, with
// the icon of a bar's overflow button made only once the button is drawn.
// A menu bar asks for that icon as it is made; the icon is read from PNG
// files through Qt's image plugins, which would cost the window's first
// frame a scan of the plugins' folder for a button that shows only in a
// window too narrow for its menus.

#include <QProxyStyle>

namespace pelmo {

class ProgramStyle final : public QProxyStyle {
public:
    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
};

// Makes ProgramStyle the application's style; before the first widget.
void useProgramStyle();

} // namespace pelmo
