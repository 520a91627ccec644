// Shared by the widget tests of the main window: the window's document, the
// list surface, a shown window, and lines in and out.
#pragma once

#include "editor/FormMain.h"
#include "editor/FormMainTestAccess.h"
#include "view/ListSurface.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTest>

#include <memory>
#include <string>
#include <string_view>

namespace rowsmith {

namespace windowtest {

inline clsStringArray& lines(FormMain& W) {
    return FormMainTestAccess::Lines(W);
}
inline int32_t& selected(FormMain& W) {
    return FormMainTestAccess::SelectedIndex(W);
}
inline QString& fileName(FormMain& W) {
    return FormMainTestAccess::FileName(W);
}
inline std::u16string& findText(FormMain& W) {
    return FormMainTestAccess::FindText(W);
}
inline clsLongScroll& vscroll(FormMain& W) {
    return FormMainTestAccess::VScroll(W);
}
inline ListSurface* surfaceOf(FormMain& W) {
    return FormMainTestAccess::Surface(W);
}
// How many times DrawLines has run in this window.
inline int drawCount(FormMain& W) {
    return surfaceOf(W)->DrawCount();
}

inline QString q(const LineView& S) {
    return QString::fromStdU16String(S.ToU16String());
}

// The document's lines as a list.
inline QStringList linesOf(FormMain& W) {
    QStringList out;
    for (int32_t i = 0; i < lines(W).GetSize(); ++i)
        out << q(lines(W).View(i));
    return out;
}

// Replaces the document's lines.
inline void fill(FormMain& W, const QStringList& Lines) {
    lines(W).InitSize(0);
    for (const QString& l : Lines)
        lines(W).Push(l.toStdU16String());
}

// Replaces the document's lines with Count lines "line 0", "line 1", ...
inline void fill(FormMain& W, int Count) {
    lines(W).InitSize(0);
    for (int i = 0; i < Count; ++i)
        lines(W).Push((QStringLiteral("line ") + QString::number(i)).toStdU16String());
}

// Start-up without a file, then shown and made the active window (window
// shortcuts act only then). False when it did not become active.
inline bool showWindow(FormMain& W) {
    W.StartUp(QString());
    W.show();
    W.activateWindow();
    return QTest::qWaitForWindowActive(&W);
}

// A new window at its design size, after showWindow.
inline std::unique_ptr<FormMain> shownWindow() {
    auto w = std::make_unique<FormMain>();
    if (!showWindow(*w))
        qWarning("window not active");
    return w;
}

// A file's bytes; "<missing>" when it cannot be read.
inline QByteArray readAll(const QString& Path) {
    QFile f(Path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

inline void writeFile(const QString& Path, const QByteArray& Bytes) {
    QFile f(Path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(Bytes), Bytes.size());
}

inline void writeFile(const QString& Path, const std::string& Bytes) {
    writeFile(Path, QByteArray(Bytes.data(), qsizetype(Bytes.size())));
}

inline void writeFile(const QString& Path, const char* Bytes) {
    writeFile(Path, QByteArray(Bytes));
}

} // namespace windowtest

} // namespace rowsmith
