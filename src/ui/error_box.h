#pragma once

#include <string>

class QWidget;

namespace pelmo {

// The error box: title "PelmoPlayer", error icon, one OK button; the message
// with the full-stop rule applied.
void showErrorBox(QWidget* parent, const std::string& message);

// "リストをクリアしますか？" with "はい(&Y)" (Enter) and "いいえ(&N)" (Esc); true for Yes.
bool askClearQuestion(QWidget* parent);

} // namespace pelmo
