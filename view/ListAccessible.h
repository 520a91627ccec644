// What assistive technology sees of the list surface: the surface holds the
// toolbar, the two scroll bars and a list whose items are the document's
// lines, each named as its row reads ("0000012 : text"); the selected line is
// the list's current item. Items are made only when asked for, so nothing here
// costs in proportion to the number of lines.
#pragma once

class QAccessibleEvent;

namespace rowsmith {

class ListSurface;

namespace listaccessible {

// Makes the toolkit ask us for the surface's accessible interface. Once per
// process; later calls do nothing.
void Install();

// Called after every repaint of the rows: when a screen reader is connected
// and the selected line (or its text) is not the one last announced, announces
// it. Costs one test when none is.
void SelectionChanged(ListSurface& Surface);

// Where the announcements go: QAccessible::updateAccessibility by default.
// A listener set here (tests) hears them whether a screen reader is connected
// or not; null restores the default.
using Listener = void (*)(QAccessibleEvent* Event);
void SetListener(Listener NewListener);

} // namespace listaccessible

} // namespace rowsmith
