#include "ui/lyrics_edit.h"

#include <QMimeData>

namespace pelmo {

namespace {

bool bringsText(const QMimeData* source)
{
    return source && source->hasText() && !source->text().isEmpty();
}

} // namespace

LyricsEdit::LyricsEdit(QWidget* parent) : QPlainTextEdit(parent) {}

bool LyricsEdit::canInsertFromMimeData(const QMimeData* source) const
{
    return bringsText(source) && QPlainTextEdit::canInsertFromMimeData(source);
}

void LyricsEdit::insertFromMimeData(const QMimeData* source)
{
    // Only text is pasted into lyrics, and only when there is some.
    if (bringsText(source))
        insertPlainText(source->text());
}

} // namespace pelmo
