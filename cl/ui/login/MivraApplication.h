// The client's application object and the windows' part of the exception
// report: every event passes the application's hook (the last one is kept
// for the report), and an exception that escapes an event handler becomes a
// report whose box is the controller's form.
#pragma once

#include <QApplication>
#include <exception>
#include <string>

namespace cl::ui {

class MivraApplication : public QApplication {
public:
    // Puts the report's hooks in place (see InstallExceptionReport).
    MivraApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// The application's exception event: the trace stops where it was, then the report.
void ApplicationException(QObject* sender, const std::exception& error);
// Shows the message modally on the controller's form (a form of the same
// make when there is no controller) and returns when it is closed.
void MainMessageBox(const std::string& message, const std::string& title, const std::string& button_caption);
// The report's box, the window tests and the sender's names.
void InstallExceptionReport();

}  // namespace cl::ui
