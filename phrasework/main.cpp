// Phrasework: the editor of the server's language files, run in the folder
// that holds them.
#include "Phrasework.h"

#include <QApplication>
#include <QMessageBox>
#include <exception>

namespace {

// An exception that reaches the event loop is shown, and the program goes on.
class Application : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* e) override {
        try {
            return QApplication::notify(receiver, e);
        } catch (const std::exception& ex) {
            QMessageBox::critical(nullptr, applicationName(), QString::fromUtf8(ex.what()));
        }
        return false;
    }
};

}  // namespace

int main(int argc, char** argv) {
    Application app(argc, argv);
    app.setApplicationName("Kestrum Language Translation");
    TMainForm main_form;
    main_form.show();
    return app.exec();
}
