#include "ui/error_box.h"

#include "base/error.h"
#include "ui/bytes.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

namespace pelmo {

void showErrorBox(QWidget* parent, const std::string& message)
{
    const std::string text = errorBoxText(message);
    QMessageBox box(QMessageBox::Critical, QStringLiteral("PelmoPlayer"),
                    shownText(text), QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("errorBox"));
    box.exec();
}

bool askClearQuestion(QWidget* parent)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("確認"),
                    QStringLiteral("リストをクリアしますか？"), QMessageBox::NoButton, parent);
    box.setObjectName(QStringLiteral("clearQuestion"));
    QPushButton* yes = box.addButton(QStringLiteral("はい(&Y)"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("いいえ(&N)"), QMessageBox::NoRole);
    box.setDefaultButton(yes);
    box.setEscapeButton(no);
    box.adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        box.move(screen->geometry().center() - box.rect().center());
    box.exec();
    return box.clickedButton() == yes;
}

} // namespace pelmo
