// The one application object of the widget tests (headless, see main.cpp).
#pragma once

#include <QApplication>

namespace cltest {

inline QApplication& TestApp() {
    static int argc = 1;
    static char name[] = "client_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* a = new QApplication(argc, argv);
    return *a;
}

}  // namespace cltest
