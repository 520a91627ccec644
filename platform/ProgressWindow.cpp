#include "platform/ProgressWindow.h"

#include "platform/AppInfo.h"
#include "platform/MsgBox.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace rowsmith {

namespace platform {

namespace {
constexpr int kSteps = 1000; // the bar's resolution
const QString kCancelCaption = QStringLiteral("キャンセル");
const QString kStoppingText = QStringLiteral("キャンセルしています…");
} // namespace

ProgressWindow::ProgressWindow(QWidget* Owner, const QString& Text)
    : QDialog(Owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint) {
    setWindowTitle(AppTitle);
    setObjectName(QStringLiteral("ProgressWindow"));
    // Lets desktop tools (and the end-to-end tests) tell it from the other dialogs.
    setWindowRole(QStringLiteral("ProgressWindow"));

    lblText = new QLabel(Text, this);
    lblText->setObjectName(QStringLiteral("lblText"));
    lblText->setTextFormat(Qt::PlainText);

    barDone = new QProgressBar(this);
    barDone->setObjectName(QStringLiteral("barDone"));
    barDone->setRange(0, kSteps);
    barDone->setValue(0);
    barDone->setAccessibleName(Text);

    cmdCancel = new QPushButton(kCancelCaption, this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setDefault(true);
    cmdCancel->setFocus();
    connect(cmdCancel, &QPushButton::clicked, this, &ProgressWindow::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblText);
    layout->addWidget(barDone);
    layout->addLayout(buttons);
    // Room for the whole caption in a title bar, and a bar long enough to see move.
    setMinimumWidth(std::max(fontMetrics().horizontalAdvance(QStringLiteral("M")) * 28, 320));
    setFixedHeight(sizeHint().height());
}

void ProgressWindow::SetFraction(double Fraction) {
    barDone->setValue(static_cast<int>(std::lround(std::clamp(Fraction, 0.0, 1.0) * kSteps)));
}

void ProgressWindow::reject() {
    if (m_stopping)
        return;
    m_stopping = true;
    lblText->setText(kStoppingText);
    cmdCancel->setEnabled(false);
    emit CancelRequested();
}

// The close box stops the work; the window goes when the work has ended.
void ProgressWindow::closeEvent(QCloseEvent* Event) {
    Event->ignore();
    reject();
}

} // namespace platform

} // namespace rowsmith
