#include "ui/login/MivraApplication.h"

#include "core/exception_report.h"
#include "core/login_state.h"
#include "core/trace.h"
#include "forms/placement.h"
#include "forms/qtext.h"
#include "forms/wutil.h"
#include "ui/login/MivraLogin.h"
#include "ui/main/MivraMain.h"

#include <QGuiApplication>
#include <cstdint>
#include <memory>
#include <stdexcept>

namespace cl::ui {

namespace {

// The hook's three numbers: the event type, an id from the receiver's
// address (low 31 bits, 0 for none) and 0.
void RecordAppMessage(QObject* receiver, QEvent* event) {
    auto& m = TLogin::self().LastAppMessage;
    m.message = event ? static_cast<int>(event->type()) : 0;
    m.wparam = static_cast<int>(reinterpret_cast<std::uintptr_t>(receiver) & 0x7fffffff);
    m.lparam = 0;
}

bool ComponentNames(const void* sender, std::string& name, std::string& owner) {
    const auto* object = static_cast<const QObject*>(sender);
    name = StdStr(object->objectName());
    owner.clear();
    for (const QObject* p = object->parent(); p; p = p->parent())
        if (const auto* form = qobject_cast<const TIForm*>(p)) {
            owner = StdStr(form->objectName());
            break;
        }
    return true;
}

void ShowOn(TIForm* form, IMemo* memo, IButton* button, const std::string& message, const std::string& title,
            const std::string& button_caption) {
    const QString caption = form->windowTitle();
    memo->setPlainText(QStr(message));
    form->setWindowTitle(QStr(title));
    button->setText(QStr(button_caption));
    form->hide();
    form->SetClientSize(400, 250);
    CentreToDesktop(form);
    TMainForm* main = Main();
    if (main) main->ShowingModal(true, form);
    MyShowModal(form);
    // Back to the hidden controller it was.
    WindowPlace::Of(form)->Put(QPoint(-2000, FrameCorner(form).y()), form->size());
    form->SetClientSize(100, form->height());
    form->setWindowTitle(caption);
    form->show();
    form->hide();
    if (main) main->ShowingModal(false, nullptr);
}

}  // namespace

MivraApplication::MivraApplication(int& argc, char** argv) : QApplication(argc, argv) { InstallExceptionReport(); }

bool MivraApplication::notify(QObject* receiver, QEvent* event) {
    RecordAppMessage(receiver, event);
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        // The event that failed, not one handled inside it, is the last one.
        RecordAppMessage(receiver, event);
        ApplicationException(receiver, e);
    } catch (...) {
        RecordAppMessage(receiver, event);
        ApplicationException(receiver, std::runtime_error("Unknown exception"));
    }
    return false;
}

void ApplicationException(QObject* sender, const std::exception& error) {
    fn_trace_enable(false);
    HandleException(sender, error, "", false);
}

void MainMessageBox(const std::string& message, const std::string& title, const std::string& button_caption) {
    CL_FN_HERE();
    if (TMainForm* main = Main()) {
        ShowOn(main, main->Memo1, main->button, message, title, button_caption);
        return;
    }
    // An exception before the controller is made.
    auto form = std::make_unique<TIForm>();
    form->setObjectName("Main");
    IMemo* memo = nullptr;
    IPanel* panel = nullptr;
    IButton* button = nullptr;
    BuildMessageBox(form.get(), memo, panel, button);
    ShowOn(form.get(), memo, button, message, title, button_caption);
}

void InstallExceptionReport() {
    ExceptionReportHooks& h = exception_report_hooks();
    h.show_box = MainMessageBox;
    h.login_window_exists = [] { return Login() != nullptr; };
    h.controller_exists = [] { return Main() != nullptr; };
    h.application_active = [] { return QGuiApplication::applicationState() == Qt::ApplicationActive; };
    h.controller_application_active = [] { return Main() && Main()->application_active; };
    h.my_application_active = [] { return TLogin::MyApplicationActive(); };
    h.component = ComponentNames;
}

}  // namespace cl::ui
