#include "editor/FormMain.h"

#include "files/FileCommands.h"
#include "files/LineFile.h"
#include "inputbox/modInputBoxEx.h"

#include "lines/Storage.h"
#include "platform/AppInfo.h"
#include "platform/MsgBox.h"
#include "view/ListAccessible.h"
#include "view/ListSurface.h"

#include <QAction>
#include <QCloseEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>

#include <exception>
#include <new>

namespace rowsmith {

namespace {

// One entry of the menu bar: a menu (Member and Slot null, Menu set), an item,
// or a separator (Caption null).
struct MenuEntry {
    const char* Name;
    const char16_t* Caption;
    QKeySequence Shortcut;
    QAction* FormMain::*Member;
    void (FormMain::*Slot)();
};

// The Help > Version notice, after the title and version line.
constexpr char16_t kMakerNotice[] = u"© Rowsmith の開発者";
constexpr char16_t kHowTo[] = u"大事なファイルを変にしちゃわないようにだけは気をつけろ！\r\n以上。";

} // namespace

FormMain::FormMain(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("FormMain"));
    setWindowTitle(platform::AppTitle);
    setWindowIcon(QIcon(QStringLiteral(":/rowsmith/rowsmith.png")));
    setAcceptDrops(true);

    listaccessible::Install();
    // Every prompt is owned by, and centred on, this window.
    modInputBoxEx::SetOwner(this);
    m_surface = new ListSurface(this, {Lines, SelectedIndex, VScroll, FileName}, *this);
    setCentralWidget(m_surface);

    createToolBar();
    createScrollBars();
    m_surface->SetControls(picToolBar, vscData, hscData);
    createMenus();

    setTabOrder(picToolBar, cmdEdit);
    setTabOrder(cmdEdit, cmdAdd);
    setTabOrder(cmdAdd, cmdDelete);
    setTabOrder(cmdDelete, cmdUp);
    setTabOrder(cmdUp, cmdDown);
    setTabOrder(cmdDown, vscData);
    setTabOrder(vscData, hscData);

    // Key preview: every key pressed in the window passes through eventFilter first.
    for (QWidget* w : std::initializer_list<QWidget*>{this, m_surface, picToolBar, cmdEdit, cmdAdd, cmdDelete,
                                                      cmdUp, cmdDown, vscData, hscData})
        w->installEventFilter(this);

    // The inner area (the surface under the menu bar) starts at 6705 x 5310 twips.
    resize(twipsX(6705), twipsY(5310) + menuBar()->sizeHint().height());
}

// The surface holds the document by reference: it and its controls go
// first, while the document is still whole.
FormMain::~FormMain() {
    delete m_surface;
}

void FormMain::createToolBar() {
    picToolBar = new QWidget(m_surface);
    picToolBar->setObjectName(QStringLiteral("picToolBar"));
    picToolBar->setAutoFillBackground(true);
    picToolBar->setFocusPolicy(Qt::TabFocus);
    picToolBar->setGeometry(0, 0, twipsX(6705), twipsY(495));
    // Presses, moves, double-clicks and wheel turns over the toolbar and its
    // buttons are theirs: whatever they leave (the empty part, a button's
    // right press) must not travel on to the list under them. A drag that
    // began on the list still goes on over them, through the list's capture.
    picToolBar->setAttribute(Qt::WA_NoMousePropagation);

    struct Button {
        QPushButton* FormMain::*Member;
        const char* Name;
        const char16_t* Caption;
        const char16_t* ToolTip;
        int Left;
    };
    const Button buttons[] = {
        {&FormMain::cmdEdit, "cmdEdit", u"E", u"編集", 120},
        {&FormMain::cmdAdd, "cmdAdd", u"+", u"追加", 360},
        {&FormMain::cmdDelete, "cmdDelete", u"-", u"削除", 600},
        {&FormMain::cmdUp, "cmdUp", u"↑", u"上へ", 840},
        {&FormMain::cmdDown, "cmdDown", u"↓", u"下へ", 1080},
    };
    for (const Button& b : buttons) {
        auto* button = new QPushButton(QString::fromUtf16(b.Caption), picToolBar);
        button->setObjectName(QLatin1String(b.Name));
        button->setToolTip(QString::fromUtf16(b.ToolTip));
        button->setAccessibleName(button->toolTip());
        button->setGeometry(twipsX(b.Left), twipsY(120), twipsX(255), twipsY(255));
        this->*b.Member = button;
    }
}

void FormMain::createScrollBars() {
    vscData = new QScrollBar(Qt::Vertical, m_surface);
    vscData->setObjectName(QStringLiteral("vscData"));
    vscData->setGeometry(twipsX(4800), twipsY(1440), twipsX(255), twipsY(1215));
    hscData = new QScrollBar(Qt::Horizontal, m_surface);
    hscData->setObjectName(QStringLiteral("hscData"));
    hscData->setGeometry(twipsX(3600), twipsY(2640), twipsX(1215), twipsY(255));
    for (QScrollBar* bar : {vscData, hscData}) {
        // What the bar leaves (a right press, a move without buttons) stays off the list.
        bar->setAttribute(Qt::WA_NoMousePropagation);
        bar->setRange(0, 32767);
        bar->setSingleStep(1);
        bar->setPageStep(1);
        bar->setFocusPolicy(Qt::StrongFocus);
        // The rows follow the thumb while it is dragged.
        bar->setTracking(true);
    }
}

void FormMain::createMenus() {
    using K = QKeySequence;
    const MenuEntry entries[] = {
        {"mnuFile", u"ファイル(&F)", {}, nullptr, nullptr},
        {"mnuFileNew", u"新規作成(&N)", K(Qt::CTRL | Qt::Key_N), &FormMain::mnuFileNew,
         &FormMain::mnuFileNew_Click},
        {"mnuFileOpen", u"開く(&O)...", K(Qt::CTRL | Qt::Key_O), &FormMain::mnuFileOpen,
         &FormMain::mnuFileOpen_Click},
        {"mnuFileSave", u"上書き保存(&S)", K(Qt::CTRL | Qt::Key_S), &FormMain::mnuFileSave,
         &FormMain::mnuFileSave_Click},
        {"mnuFileSaveAs", u"名前をつけて保存(&A)...", K(Qt::CTRL | Qt::Key_A), &FormMain::mnuFileSaveAs,
         &FormMain::mnuFileSaveAs_Click},
        {"mnuFileS", nullptr, {}, nullptr, nullptr},
        {"mnuFileExit", u"終了(&X)", {}, &FormMain::mnuFileExit, &FormMain::mnuFileExit_Click},
        {"mnuEdit", u"編集(&E)", {}, nullptr, nullptr},
        {"mnuEditEdit", u"選択項目を編集(&E)", {}, &FormMain::mnuEditEdit, &FormMain::mnuEditEdit_Click},
        {"mnuEditEditS", nullptr, {}, nullptr, nullptr},
        {"mnuEditAddBefore", u"選択項目の前に追加(&B)", K(Qt::SHIFT | Qt::Key_Insert),
         &FormMain::mnuEditAddBefore, &FormMain::mnuEditAddBefore_Click},
        {"mnuEditAddAfter", u"選択項目の後に追加(&A)", K(Qt::CTRL | Qt::Key_Insert),
         &FormMain::mnuEditAddAfter, &FormMain::mnuEditAddAfter_Click},
        {"mnuEditAddFirst",
         u"先頭に追加(&T)",
         {},
         &FormMain::mnuEditAddFirst,
         &FormMain::mnuEditAddFirst_Click},
        {"mnuEditAddLast", u"最後に追加(&P)", {}, &FormMain::mnuEditAddLast, &FormMain::mnuEditAddLast_Click},
        {"mnuEditAddS", nullptr, {}, nullptr, nullptr},
        {"mnuEditDelete", u"削除(&D)", K(Qt::Key_Delete), &FormMain::mnuEditDelete,
         &FormMain::mnuEditDelete_Click},
        {"mnuEditDeleteS", nullptr, {}, nullptr, nullptr},
        {"mnuEditMoveUp", u"上へ移動(&U)", {}, &FormMain::mnuEditMoveUp, &FormMain::mnuEditMoveUp_Click},
        {"mnuEditMoveDown",
         u"下へ移動(&N)",
         {},
         &FormMain::mnuEditMoveDown,
         &FormMain::mnuEditMoveDown_Click},
        {"mnuEditMoveFirst",
         u"一番上に移動(&F)",
         {},
         &FormMain::mnuEditMoveFirst,
         &FormMain::mnuEditMoveFirst_Click},
        {"mnuEditMoveLast",
         u"一番下に移動(&L)",
         {},
         &FormMain::mnuEditMoveLast,
         &FormMain::mnuEditMoveLast_Click},
        {"mnuEditMoves", nullptr, {}, nullptr, nullptr},
        {"mnuEditFind", u"検索(&1)", K(Qt::CTRL | Qt::Key_F), &FormMain::mnuEditFind,
         &FormMain::mnuEditFind_Click},
        {"mnuEditFindDown", u"下を検索(2)", K(Qt::Key_F3), &FormMain::mnuEditFindDown,
         &FormMain::mnuEditFindDown_Click},
        {"mnuEditFindUp", u"上を検索(&2)", K(Qt::SHIFT | Qt::Key_F3), &FormMain::mnuEditFindUp,
         &FormMain::mnuEditFindUp_Click},
        {"mnuEditFindS", nullptr, {}, nullptr, nullptr},
        {"mnuEditSort", u"ソート(&S)", {}, &FormMain::mnuEditSort, &FormMain::mnuEditSort_Click},
        {"mnuEditSortReverse",
         u"逆ソート(&R)",
         {},
         &FormMain::mnuEditSortReverse,
         &FormMain::mnuEditSortReverse_Click},
        {"mnuSortShuffle", u"シャッフル(&J)", {}, &FormMain::mnuSortShuffle, &FormMain::mnuSortShuffle_Click},
        {"mnuHelp", u"ヘルプ(&H)", {}, nullptr, nullptr},
        {"mnuHelpHowTo", u"使い方(&H)", {}, &FormMain::mnuHelpHowTo, &FormMain::mnuHelpHowTo_Click},
        {"mnuHelpHowToS", nullptr, {}, nullptr, nullptr},
        {"mnuHelpAbout", u"バージョン(&A)", K(Qt::Key_F1), &FormMain::mnuHelpAbout,
         &FormMain::mnuHelpAbout_Click},
    };

    QMenu* menu = nullptr;
    for (const MenuEntry& e : entries) {
        const QString name = QLatin1String(e.Name);
        if (!e.Caption) {
            menu->addSeparator()->setObjectName(name);
        } else if (!e.Member) {
            menu = menuBar()->addMenu(QString::fromUtf16(e.Caption));
            menu->setObjectName(name);
            menu->menuAction()->setObjectName(name);
            if (name == QLatin1String("mnuFile"))
                mnuFile = menu;
            else if (name == QLatin1String("mnuEdit"))
                mnuEdit = menu;
            else
                mnuHelp = menu;
        } else {
            // Menu items keep the default window-wide shortcut context: the keys work
            // whichever control of the window has the focus.
            QAction* action = menu->addAction(QString::fromUtf16(e.Caption));
            action->setObjectName(name);
            action->setShortcut(e.Shortcut);
            this->*e.Member = action;
            // One command at a time: an item chosen while long work runs (a
            // toolbar button released meanwhile, assistive technology) waits
            // for the work to end, as the window's input does.
            connect(action, &QAction::triggered, this,
                    [this, Slot = e.Slot] { m_longWork.Perform([this, Slot] { (this->*Slot)(); }); });
        }
    }

    // A button does exactly what its menu item does.
    connect(cmdEdit, &QPushButton::clicked, mnuEditEdit, &QAction::trigger);
    connect(cmdAdd, &QPushButton::clicked, mnuEditAddAfter, &QAction::trigger);
    connect(cmdDelete, &QPushButton::clicked, mnuEditDelete, &QAction::trigger);
    connect(cmdUp, &QPushButton::clicked, mnuEditMoveUp, &QAction::trigger);
    connect(cmdDown, &QPushButton::clicked, mnuEditMoveDown, &QAction::trigger);
}

void FormMain::StartUp(const QString& StartupPath) {
    m_surface->BindVScroll();
    if (const auto file = filecommands::StartupFile(this, StartupPath)) {
        OpenFile(*file);
        // A file that exists but cannot be read: after the message, the
        // editor is exactly as after New.
        if (FileName.isEmpty())
            mnuFileNew_Click();
        return;
    }
    mnuFileNew_Click();
}

void FormMain::mnuFileNew_Click() {
    Lines.InitSize(0);
    SelectedIndex = -1;
    FileName.clear();
    m_charset = linefile::LocaleCodec();
    DrawLines();
}

void FormMain::mnuFileExit_Click() {
    close();
}

void FormMain::mnuHelpHowTo_Click() {
    platform::MsgBox(this, QString::fromUtf16(kHowTo));
}

void FormMain::mnuHelpAbout_Click() {
    platform::MsgBox(this, platform::AppTitle + QStringLiteral(" version") +
                               QString::number(platform::AppMajor) + QLatin1Char('.') +
                               QString::number(platform::AppMinor) + QStringLiteral("\r\n") +
                               QString::fromUtf16(kMakerNotice));
}

// Closing never asks: there is no modified flag, and the last window's close ends the process.
void FormMain::closeEvent(QCloseEvent* Event) {
    Event->accept();
}

bool FormMain::runWork(Progress& P, const QString& Text, const QString& Failed, int64_t Amount,
                       int64_t Threshold, const std::function<void()>& Work) {
    bool done = false;
    std::exception_ptr failure;
    if (Amount >= Threshold) {
        done = m_longWork.Run(P, Text, Work);
        failure = m_longWork.Failure();
    } else {
        try {
            Work();
            done = !P.IsCancelled();
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (done || P.IsCancelled()) // a cancel drops the work, whatever it came to
        return done;
    // The work only read the document, so the document is as it was.
    platform::MsgBox(this, Failed + failureReason(failure));
    return false;
}

QString FormMain::failureReason(const std::exception_ptr& Failure) {
    try {
        if (Failure)
            std::rethrow_exception(Failure);
    } catch (const storage::NoRoom&) {
        return QStringLiteral("メモリもディスクの空き容量も足りません。");
    } catch (const std::bad_alloc&) {
        return QStringLiteral("メモリが足りません。");
    } catch (...) {
    }
    return QStringLiteral("予期しないエラーが発生しました。");
}

void FormMain::guarded(const QString& Failed, const std::function<void()>& Command) {
    // A change of the lines that cannot have the memory (or the disk) it needs
    // leaves them as they were.
    try {
        Command();
    } catch (...) {
        platform::MsgBox(this, Failed + failureReason(std::current_exception()));
    }
}

void FormMain::DrawLines() {
    m_surface->DrawLines();
}

void FormMain::Focus() {
    m_surface->Focus();
}

int FormMain::twipsX(double Twips) const {
    return m_surface->TwipsToPixelsX(Twips);
}

int FormMain::twipsY(double Twips) const {
    return m_surface->TwipsToPixelsY(Twips);
}

void FormMain::ShowEditMenu(const QPoint& GlobalPos) {
    mnuEdit->exec(GlobalPos);
}

// Key preview: the window sees every key press meant for it or one of its
// children before that child does, and leaves the key for the child. A key
// that the child ignores travels on to its parents; it is previewed once.
bool FormMain::eventFilter(QObject* Watched, QEvent* Event) {
    if (Event->type() == QEvent::KeyPress && Watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(Watched);
        auto* key = static_cast<QKeyEvent*>(Event);
        if (widget->window() == this) {
            const bool propagated = key == m_previewedEvent && key->timestamp() == m_previewedStamp &&
                                    m_previewedReceiver && widget != m_previewedReceiver &&
                                    widget->isAncestorOf(m_previewedReceiver);
            if (!propagated) {
                m_previewedEvent = key;
                m_previewedStamp = key->timestamp();
                m_previewedReceiver = widget;
                // The Menu key and Shift+F10 open the Edit menu; the key goes no further.
                if (m_surface->MenuKey(key->key(), key->modifiers()))
                    return true;
                m_surface->KeyDown(key->key());
            }
        }
    }
    return QMainWindow::eventFilter(Watched, Event);
}

} // namespace rowsmith
