#include <QApplication>

#include "shell/varneth_app.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    return varneth::runVarneth(application);
}
