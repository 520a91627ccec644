#include "platform/MsgBox.h"

#include "platform/AppInfo.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace rowsmith {

namespace platform {

namespace {

MsgBoxHook& hook() {
    static MsgBoxHook h;
    return h;
}

AskHook& askHook() {
    static AskHook h;
    return h;
}

// Which buttons the box has.
enum class Buttons { Ok, YesNo };

// A text longer than this (a search text pasted from a huge line) is shown
// with its middle left out: its start and its end stay.
constexpr qsizetype kMostShown = 20000;

QString shownText(const QString& Text) {
    // The texts end their lines with CR LF; the box breaks lines at LF alone.
    QString shown = Text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (shown.size() <= kMostShown)
        return shown;
    qsizetype head = kMostShown * 3 / 4;
    qsizetype tail = kMostShown / 4;
    if (shown[head - 1].isHighSurrogate())
        --head;
    if (shown[shown.size() - tail].isLowSurrogate())
        --tail;
    return shown.left(head) + QStringLiteral(" … ") + shown.right(tail);
}

// A button of the question that marks the keyboard focus with a dotted frame
// inside it. The style marks the default button and the focused one alike,
// so without it Tab would seem to do nothing.
class AnswerButton : public QPushButton {
public:
    AnswerButton(const QString& Text, const QIcon& Icon) : QPushButton(Icon, Text) {}

protected:
    void paintEvent(QPaintEvent* Event) override {
        QPushButton::paintEvent(Event);
        if (!hasFocus())
            return;
        QStyleOptionButton option;
        initStyleOption(&option);
        const QRect inside = style()->subElementRect(QStyle::SE_PushButtonFocusRect, &option, this);
        QPainter painter(this);
        painter.setPen(QPen(palette().color(QPalette::ButtonText), 1, Qt::DotLine));
        painter.drawRect(inside.adjusted(1, 1, -2, -2));
    }
};

// The message box: OK (or はい and いいえ), no icon, the application's title. Its width
// leaves room for the whole caption in the title bar; a long text wraps,
// inside words too when it has to, and scrolls when the screen cannot hold
// it all.
class MessageBox : public QDialog {
public:
    MessageBox(QWidget* Owner, const QString& Text, Buttons Kind = Buttons::Ok)
        : QDialog(Owner), m_text(Text) {
        setWindowTitle(AppTitle);
        setObjectName(QStringLiteral("msgBox"));
        setWindowRole(QStringLiteral("msgBox"));
        setModal(true);

        m_view = new QTextEdit(this);
        m_view->setObjectName(QStringLiteral("msgText"));
        m_view->setReadOnly(true);
        m_view->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        m_view->setFocusPolicy(Qt::ClickFocus);
        m_view->setFrameShape(QFrame::NoFrame);
        m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_view->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        m_view->setLineWrapMode(QTextEdit::WidgetWidth);
        m_view->viewport()->setBackgroundRole(QPalette::Window);
        m_view->viewport()->setAutoFillBackground(false);
        m_view->document()->setDocumentMargin(0);
        m_view->setPlainText(shownText(Text));

        QDialogButtonBox* buttons = nullptr;
        if (Kind == Buttons::Ok) {
            buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
            QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
            ok->setDefault(true);
            ok->setFocus();
        } else {
            // Alt and the letter, or the letter alone, answers as the button does.
            buttons = new QDialogButtonBox(this);
            auto* yes = new AnswerButton(QStringLiteral("はい(&Y)"),
                                         style()->standardIcon(QStyle::SP_DialogYesButton));
            auto* no = new AnswerButton(QStringLiteral("いいえ(&N)"),
                                        style()->standardIcon(QStyle::SP_DialogNoButton));
            buttons->addButton(yes, QDialogButtonBox::YesRole);
            buttons->addButton(no, QDialogButtonBox::NoRole);
            m_answers = {yes, no};
            yes->setAutoDefault(false);
            no->setDefault(true);
            no->setFocus();
        }
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

        auto* layout = new QVBoxLayout(this);
        layout->addWidget(m_view);
        layout->addWidget(buttons);
        layout->setSizeConstraint(QLayout::SetFixedSize);
        fitText();
    }

protected:
    void showEvent(QShowEvent* Event) override {
        QDialog::showEvent(Event);
        QAccessibleEvent alert(this, QAccessible::Alert);
        QAccessible::updateAccessibility(&alert);
    }
    // Ctrl+C copies the whole message when nothing in it is selected. In
    // the question, a button's letter without Alt answers too.
    void keyPressEvent(QKeyEvent* Event) override {
        if (Event->matches(QKeySequence::Copy) && !m_view->textCursor().hasSelection()) {
            QGuiApplication::clipboard()->setText(m_text);
            return;
        }
        if (!(Event->modifiers() & (Qt::AltModifier | Qt::ControlModifier | Qt::MetaModifier)))
            for (QPushButton* answer : m_answers)
                if (!answer->shortcut().isEmpty() && answer->shortcut()[0].key() == Event->key()) {
                    answer->click();
                    return;
                }
        QDialog::keyPressEvent(Event);
    }

private:
    void fitText() {
        const QRect screen = (parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen())
                                 ->availableGeometry();
        const QFontMetrics fm(font());
        // The title bar: the caption in a bold face a quarter larger than
        // ours (window managers often draw it so), and room for the window
        // manager's icon and up to three buttons, each about two lines high.
        QFont titleFont = font();
        titleFont.setBold(true);
        if (titleFont.pointSizeF() > 0)
            titleFont.setPointSizeF(titleFont.pointSizeF() * 1.25);
        else
            titleFont.setPixelSize(titleFont.pixelSize() * 5 / 4);
        const int captionRoom = QFontMetrics(titleFont).horizontalAdvance(AppTitle) + 10 * fm.height();
        // Room the frame, the margins and the button take around the text.
        const QMargins margins = layout()->contentsMargins();
        const int aroundX = margins.left() + margins.right() + 2 * fm.height();
        const int aroundY = margins.top() + margins.bottom() + layout()->spacing() +
                            QDialogButtonBox(QDialogButtonBox::Ok).sizeHint().height() + 4 * fm.height();

        int natural = 0;
        for (const QString& line : m_view->toPlainText().split(QLatin1Char('\n')))
            natural = std::max(natural, fm.horizontalAdvance(line) + 2);
        const int widest =
            std::max(std::min(screen.width() - aroundX, std::max(480, screen.width() * 3 / 4)), 1);
        int width = std::clamp(natural, std::min(captionRoom, widest), widest);
        // Measured on a document of its own: the view lays its document out for its current size.
        QTextDocument measure;
        measure.setDefaultFont(m_view->font());
        measure.setDocumentMargin(0);
        QTextOption wrap;
        wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        measure.setDefaultTextOption(wrap);
        measure.setPlainText(m_view->toPlainText());
        measure.setTextWidth(width);
        int height = int(measure.size().height()) + 1;
        const int tallest = std::max(screen.height() - aroundY, fm.lineSpacing());
        if (height > tallest) {
            height = tallest;
            width += m_view->verticalScrollBar()->sizeHint().width();
            m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        } else {
            m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        }
        m_view->setFixedSize(width, height);
    }

    QString m_text;
    QTextEdit* m_view = nullptr;
    QList<QPushButton*> m_answers; // the question's buttons
};

} // namespace

void SetMsgBoxHook(MsgBoxHook Hook) {
    hook() = std::move(Hook);
}

namespace {
int g_messageCount = 0;
} // namespace

int MessageCount() {
    return g_messageCount;
}

void MsgBox(QWidget* Owner, const QString& Text) {
    ++g_messageCount;
    if (hook()) {
        hook()(Text);
        return;
    }
    MessageBox box(Owner, Text);
    box.exec();
}

void SetAskHook(AskHook Hook) {
    askHook() = std::move(Hook);
}

Answer AskYesNo(QWidget* Owner, const QString& Text) {
    if (askHook())
        return askHook()(Text);
    MessageBox box(Owner, Text, Buttons::YesNo);
    return box.exec() == QDialog::Accepted ? Answer::Yes : Answer::No;
}

} // namespace platform

} // namespace rowsmith
