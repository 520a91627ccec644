// The main window and its one document.
#pragma once

#include "editor/LineCommands.h"
#include "files/LineFile.h"
#include "lines/Progress.h"
#include "lines/clsStringArray.h"
#include "platform/LongWork.h"
#include "view/ListSurface.h"
#include "view/clsLongScroll.h"

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>

class QAction;
class QMenu;
class QPushButton;
class QScrollBar;
class QWidget;

namespace rowsmith {

// The main window holds the one document (its lines, its file's name and
// character set, the selected line, the last search text and the vertical
// scroll position) and runs the commands on it. The list area (view/),
// the prompts (inputbox/) and the file reading and writing (files/) are its
// collaborators; the list works on the document through ListSurface::Document.
class FormMain : public QMainWindow, private ListSurface::Owner {
    Q_OBJECT

public:
    explicit FormMain(QWidget* parent = nullptr);
    ~FormMain() override;

    // Start-up, before the window is first shown: binds VScroll to vscData,
    // then opens the start-up file when StartupPath names one, else runs New.
    void StartUp(const QString& StartupPath);

    // ---- Operations used across the editor ------------------------------
    void OpenFile(const QString& Name);
    void SaveFile(const QString& Name);
    void DrawLines();
    void Focus();
    std::u16string GetAddValue();

    // The character set the document was read in and is saved in: the
    // locale's for a new document, else the one its file was read in.
    const linefile::Codec& DocumentCharset() const { return m_charset; }

    // ---- Controls (children of the list surface) ------------------------
    QWidget* picToolBar = nullptr;
    QPushButton* cmdEdit = nullptr;
    QPushButton* cmdAdd = nullptr;
    QPushButton* cmdDelete = nullptr;
    QPushButton* cmdUp = nullptr;
    QPushButton* cmdDown = nullptr;
    QScrollBar* vscData = nullptr;
    QScrollBar* hscData = nullptr;

    // ---- Menus ------------------------------------------------------------
    QMenu* mnuFile = nullptr;
    QAction* mnuFileNew = nullptr;
    QAction* mnuFileOpen = nullptr;
    QAction* mnuFileSave = nullptr;
    QAction* mnuFileSaveAs = nullptr;
    QAction* mnuFileExit = nullptr;
    QMenu* mnuEdit = nullptr;
    QAction* mnuEditEdit = nullptr;
    QAction* mnuEditAddBefore = nullptr;
    QAction* mnuEditAddAfter = nullptr;
    QAction* mnuEditAddFirst = nullptr;
    QAction* mnuEditAddLast = nullptr;
    QAction* mnuEditDelete = nullptr;
    QAction* mnuEditMoveUp = nullptr;
    QAction* mnuEditMoveDown = nullptr;
    QAction* mnuEditMoveFirst = nullptr;
    QAction* mnuEditMoveLast = nullptr;
    QAction* mnuEditFind = nullptr;
    QAction* mnuEditFindDown = nullptr;
    QAction* mnuEditFindUp = nullptr;
    QAction* mnuEditSort = nullptr;
    QAction* mnuEditSortReverse = nullptr;
    QAction* mnuSortShuffle = nullptr;
    QMenu* mnuHelp = nullptr;
    QAction* mnuHelpHowTo = nullptr;
    QAction* mnuHelpAbout = nullptr;

public slots:
    // ---- File menu (editor/FormMain.cpp, editor/FormMainFiles.cpp) -------
    void mnuFileNew_Click();
    void mnuFileOpen_Click();
    void mnuFileSave_Click();
    void mnuFileSaveAs_Click();
    void mnuFileExit_Click();

    // ---- Edit menu: line commands (editor/FormMainEdit.cpp) -------------
    void mnuEditEdit_Click();
    void mnuEditAddBefore_Click();
    void mnuEditAddAfter_Click();
    void mnuEditAddFirst_Click();
    void mnuEditAddLast_Click();
    void mnuEditDelete_Click();
    void mnuEditMoveUp_Click();
    void mnuEditMoveDown_Click();
    void mnuEditMoveFirst_Click();
    void mnuEditMoveLast_Click();
    void mnuEditSort_Click();
    void mnuEditSortReverse_Click();
    void mnuSortShuffle_Click();

    // ---- Edit menu: search (editor/FormMainSearch.cpp) ------------------
    void mnuEditFind_Click();
    void mnuEditFindDown_Click();
    void mnuEditFindUp_Click();

    // ---- Help menu (editor/FormMain.cpp) --------------------------------
    void mnuHelpHowTo_Click();
    void mnuHelpAbout_Click();

protected:
    void closeEvent(QCloseEvent* Event) override;
    void dragEnterEvent(QDragEnterEvent* Event) override;
    void dragMoveEvent(QDragMoveEvent* Event) override;
    void dropEvent(QDropEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    // The tests reach the document through this.
    friend struct FormMainTestAccess;

    // ---- Document state -------------------------------------------------
    clsStringArray Lines;
    QString FileName;
    int32_t SelectedIndex = 0;
    std::u16string FindText;
    clsLongScroll VScroll;
    linefile::Codec m_charset = linefile::LocaleCodec();
    // The file FileName names as it was last read or saved: a save asks
    // before it overwrites what another program changed since.
    linefile::FileStamp m_stamp;

    // ListSurface::Owner: a right press pops up the Edit menu; a
    // double-click reseeds the generator, then runs Edit.
    void ShowEditMenu(const QPoint& GlobalPos) override;
    void EditByDoubleClick() override;

    // Focus and DrawLines as a command's outcome asks.
    void updateView(rowsmith::ViewUpdate Update);
    // Runs a long command's work: beside the window (platform/LongWork.h)
    // when its Amount reaches Threshold, else here at once. Work only reads
    // the document. False when it was cancelled or failed: the command then
    // does nothing more. A failure (an exception, or work that ended
    // without being done) is shown as Failed followed by its reason.
    // Runs a command that changes the lines; a failure (no memory or disk
    // left) is a message beginning with Failed, the lines as they were.
    void guarded(const QString& Failed, const std::function<void()>& Command);
    // What a message says of the failure of a piece of work.
    static QString failureReason(const std::exception_ptr& Failure);
    bool runWork(Progress& P, const QString& Text, const QString& Failed, int64_t Amount, int64_t Threshold,
                 const std::function<void()>& Work);
    void sortLines(rowsmith::SortOrder Order);
    // Move to top or Move to bottom, as Plan works it out.
    void moveLine(std::optional<rowsmith::linecommands::MovePlan> (*Plan)(const clsStringArray&, int32_t,
                                                                          Progress*));
    bool askFindText();
    void findNext(rowsmith::SearchDirection Direction);
    void createToolBar();
    void createScrollBars();
    void createMenus();
    int twipsX(double Twips) const;
    int twipsY(double Twips) const;

    ListSurface* m_surface = nullptr;
    platform::LongWork m_longWork{this};
    // Key preview bookkeeping: each key is previewed once.
    const QEvent* m_previewedEvent = nullptr;
    quint64 m_previewedStamp = 0;
    QPointer<QWidget> m_previewedReceiver;
};

} // namespace rowsmith
