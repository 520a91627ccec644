// The main window's central widget: the rows are painted on it and its pointer
// events go to FormMain.
#pragma once

#include <QWidget>

class FormMain;

class clsListSurface : public QWidget {
    Q_OBJECT

public:
    explicit clsListSurface(FormMain* Owner);

protected:
    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;

private:
    FormMain* owner_;
};
