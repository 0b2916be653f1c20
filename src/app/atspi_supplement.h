#pragma once
// What Qt's AT-SPI bridge (Qt 6.4) leaves out of what a screen reader sees,
// added on the bridge's own connection to the accessibility bus, in front of
// the bridge's handler of the program's objects; every other call goes to
// Qt's handler unchanged:
// - the checkable state of whatever says it is checkable (so an unchecked
//   item is read as "not checked");
// - the focused state on one object only: the one with the keyboard focus
//   (the deepest focus child of the focus widget); a page tab or a list line
//   that is merely current does not say it;
// - the Selection interface of every object with a table interface, its
//   children selected through the table's rows (as the view's own clicks).

namespace pelmo {

// Watches for the bridge to come up (now or whenever accessibility is
// switched on) and puts the supplement in front of it. Needs the application.
void installAtSpiSupplement();

} // namespace pelmo
