#pragma once
// The playlist and the seek bar as assistive technology operates them, as a
// mouse user does:
// - each line of the list is a check item (checkable, checked when its entry
//   is played); its Toggle action flips the mark as a click on its check
//   box does, through the model, so the counter follows;
// - the list's table interface selects a line as a click does;
// - only the object with the keyboard focus says it has it: the line with
//   the focus frame while the list has the focus, else nothing in the list;
// - a value set on the seek bar is a move of the bar by the user: it seeks.

namespace pelmo {

// Installs the reader of these controls once per program.
void installControlAccess();

} // namespace pelmo
