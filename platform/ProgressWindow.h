// The small window that long work shows after about half a second: what is
// being done, a bar with the fraction done, and a キャンセル button. The
// button, Escape and the window's close box all ask for the work to stop;
// the window then says that it is stopping and stays until the work has
// ended, as the work may take a moment to put things back.
#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QProgressBar;
class QPushButton;

namespace rowsmith {

namespace platform {

class ProgressWindow : public QDialog {
    Q_OBJECT

public:
    ProgressWindow(QWidget* Owner, const QString& Text);

    // Fraction: 0 .. 1.
    void SetFraction(double Fraction);
    bool IsStopping() const { return m_stopping; }

    QLabel* lblText = nullptr;
    QProgressBar* barDone = nullptr;
    QPushButton* cmdCancel = nullptr;

signals:
    void CancelRequested();

public slots:
    // Escape, the button and the close box.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* Event) override;

private:
    bool m_stopping = false;
};

} // namespace platform

} // namespace rowsmith
