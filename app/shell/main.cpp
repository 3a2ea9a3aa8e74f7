#include <QApplication>
#include <QThreadPool>

#include "platform/open_file_limit.h"
#include "shell/varneth_app.h"

int main(int argc, char** argv) {
    // A lasting shortage of descriptors must end nothing: as many as the
    // system allows, and the threads of Qt's shared pool (QtConcurrent) kept
    // once made, since Qt ends the process when a new thread finds no
    // descriptor for its wake-up.
    tessik::platform::raiseOpenFileLimit();
    QThreadPool::globalInstance()->setExpiryTimeout(-1);
    QApplication application(argc, argv);
    return varneth::runVarneth(application);
}
