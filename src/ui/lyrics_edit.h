#pragma once
// The lyrics editor. Qt 6.4's text edit dies when asked to paste from an
// empty clipboard (right after login, or once the copying program has
// exited); this one ignores a paste that brings nothing.

#include <QPlainTextEdit>

namespace pelmo {

class LyricsEdit final : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit LyricsEdit(QWidget* parent = nullptr);

protected:
    [[nodiscard]] bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
};

} // namespace pelmo
