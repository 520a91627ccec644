// The window's document as tests and benchmarks reach it: they set up
// documents of any shape and look at what a command left behind. The editor
// itself never uses this.
#pragma once

#include "editor/FormMain.h"

namespace rowsmith {

struct FormMainTestAccess {
    static clsStringArray& Lines(FormMain& W) { return W.Lines; }
    static QString& FileName(FormMain& W) { return W.FileName; }
    static int32_t& SelectedIndex(FormMain& W) { return W.SelectedIndex; }
    static std::u16string& FindText(FormMain& W) { return W.FindText; }
    static clsLongScroll& VScroll(FormMain& W) { return W.VScroll; }
    static ListSurface* Surface(FormMain& W) { return W.m_surface; }
};

} // namespace rowsmith
