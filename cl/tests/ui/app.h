// The one application object of the widget tests (headless, see main.cpp).
#pragma once

#include <QApplication>
#include <QFont>
#include <optional>

namespace cltest {

// The application font as the application object started with it (none
// before TestApp); a test that changes it is named at its end.
inline std::optional<QFont>& TestAppStartFont() {
    static std::optional<QFont> font;
    return font;
}

inline QApplication& TestApp() {
    static int argc = 1;
    static char name[] = "client_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* a = [] {
        auto* app = new QApplication(argc, argv);
        TestAppStartFont() = QApplication::font();
        return app;
    }();
    return *a;
}

}  // namespace cltest
