// Window titles as the window manager shows them.
#pragma once

class QWidget;

namespace rowsmith {

namespace platform {

// On X11 the toolkit writes the application's name into the title
// properties of a window whose title is empty, so its title bar would read
// "Rowsmith". This writes the empty title into the window's own properties
// (_NET_WM_NAME and WM_NAME). Call it once the native window exists and
// before it is mapped (from showEvent), and after every change of the title.
// Does nothing for a window with a title, or on any other platform.
void ShowEmptyTitle(QWidget* Window);

} // namespace platform

} // namespace rowsmith
