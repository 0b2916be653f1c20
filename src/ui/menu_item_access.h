#pragma once
// Menu items and menu titles as assistive technology reads them: by the
// name an item's action carries as its "spokenName" property ("ファイルを追加"
// for "ファイルを追加(&O)" with the key name after it), its hint as the
// description, its key as the accelerator. Items without that property are
// left to Qt.

class QAction;
class QString;

namespace pelmo {

// Makes assistive technology read `item` (in a menu or the menu bar) by `name`
// and `description`. Installs the reader of such items once per program.
void nameMenuItem(QAction* item, const QString& name, const QString& description);

} // namespace pelmo
