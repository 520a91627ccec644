#include "editor/FormMain.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    FormMain form;
    form.StartUp(QString());
    form.show();
    return app.exec();
}
