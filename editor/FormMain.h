// The main window and its one document.
#pragma once

#include "editor/LineCommands.h"
#include "files/LineFile.h"
#include "lines/clsStringArray.h"
#include "view/clsLongScroll.h"

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <memory>
#include <string>

class QAction;
class QMenu;
class QPainter;
class QPushButton;
class QScrollBar;
class QWidget;
class clsListSurface;

class FormMain : public QMainWindow {
    Q_OBJECT

public:
    explicit FormMain(QWidget* parent = nullptr);
    ~FormMain() override;

    // Start-up, before the window is first shown: binds VScroll to vscData,
    // then opens the start-up file when StartupPath names one, else runs New.
    void StartUp(const QString& StartupPath);

    // ---- Document state -------------------------------------------------
    clsStringArray Lines;
    QString FileName;
    int32_t SelectedIndex = 0;
    std::u16string FindText;
    clsLongScroll VScroll;
    // The character set the document was read in and is saved in: the
    // locale's for a new document, else the one its file was read in.
    const linefile::Codec& DocumentCharset() const { return m_charset; }
    // How many times DrawLines has run (for tests and diagnostics).
    int DrawLinesCount = 0;

    // ---- Operations used across the editor ------------------------------
    void OpenFile(const QString& Name);
    void SaveFile(const QString& Name);
    void DrawLines();
    void Focus();
    std::u16string GetAddValue();

    // ---- Controls (children of the central surface) ---------------------
    clsListSurface* surface = nullptr;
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
    // ---- File menu (editor/FormMain.cpp, files/FormMainFiles.cpp) --------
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

public:
    // ---- Surface notifications, forwarded by clsListSurface -------------
    // Painting (view/FormMainView.cpp).
    void Form_Paint(QPainter& Painter);
    // The scroll-bar layout on resize (view/FormMainView.cpp).
    void Form_Resize();
    // Pointer and keys (view/FormMainSelection.cpp). Y is in pixels from the
    // top of the surface; Button/Buttons are Qt::MouseButton(s).
    void Form_MouseDown(int Button, int Buttons, double Y, const QPoint& GlobalPos);
    void Form_MouseMove(int Buttons, double Y);
    void Form_MouseUp(int Button);
    void Form_KeyDown(int KeyCode);
    // The line under a pointer at height Y (may lie outside the list).
    int32_t HitTest(double Y) const;
    // Double-click: reseed the generator, then Edit (editor/FormMainEdit.cpp).
    void Form_DblClick();

    // ---- Geometry shared by the view and the selection ------------------
    // All in pixels of the surface: toolbar height T, row height h, list width
    // W, list height L, and the whole visible rows n = floor(L / h).
    int ToolBarHeight() const;
    int RowHeight() const;
    int ListWidth() const;
    int ListHeight() const;
    int VisibleRows() const;
    // Twips to pixels with the surface's logical DPI.
    int TwipsToPixelsX(double Twips) const;
    int TwipsToPixelsY(double Twips) const;

protected:
    void closeEvent(QCloseEvent* Event) override;
    void dragEnterEvent(QDragEnterEvent* Event) override;
    void dragMoveEvent(QDragMoveEvent* Event) override;
    void dropEvent(QDropEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    // Focus and DrawLines as a command's outcome asks.
    void updateView(rowsmith::ViewUpdate Update);
    bool askFindText();
    void findNext(rowsmith::SearchDirection Direction);
    void vscData_Change();
    void hscData_Change();
    void createToolBar();
    void createScrollBars();
    void createMenus();
    // The narrowest printable ASCII advance in the window's font, kept with
    // the font it was measured in.
    qreal narrowestAdvance() const;
    mutable QFont narrowestFont_;
    mutable qreal narrowestAdvance_ = 0;
    std::unique_ptr<IScrollBar16> vscAdapter_;
    linefile::Codec m_charset = linefile::LocaleCodec();
    // Key preview bookkeeping (view/FormMainSelection.cpp).
    const QEvent* previewedEvent_ = nullptr;
    quint64 previewedStamp_ = 0;
    QPointer<QWidget> previewedReceiver_;
};
