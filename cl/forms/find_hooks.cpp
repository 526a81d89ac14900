/*
 * Passes find and search-repeat requests on to optional hooks and records the calls by object name
 * in shared lists, which grow until a holder of the reference clears them.
 */
#include "forms/find_hooks.h"

#include "forms/qtext.h"

#include <QPointer>

namespace cl {

find_dialog_hooks& FindDialogHooks() {
    static find_dialog_hooks h;
    return h;
}

std::vector<std::string>& FindDialogCalls() {
    static std::vector<std::string> calls;
    return calls;
}

std::vector<std::string>& SearchRepeatCalls() {
    static std::vector<std::string> calls;
    return calls;
}

namespace {
QPointer<QWidget> last_field;  // the field the dialog was last opened for
}

void MyFindDialog(QWidget* field) {
    if (!field) return;
    last_field = field;
    FindDialogCalls().push_back(StdStr(field->objectName()));
    if (FindDialogHooks().set_search_field) FindDialogHooks().set_search_field(field);
}

void FindDialogCloseIfSearchFormIs(QWidget* form) {
    if (FindDialogHooks().close_if_search_form_is) FindDialogHooks().close_if_search_form_is(form);
    // The hook is told about any form, but the call is recorded only when the form is the window
    // of the last field. A destroyed field leaves the pointer null.
    if (!last_field || !form || last_field->window() != form) return;
    // Cleared so that closing the same form again records nothing.
    last_field = nullptr;
    FindDialogCalls().push_back("CloseIfSearchFormIs(" + StdStr(form->objectName()) + ")");
}

void SearchRepeat(QWidget* field) {
    if (!field) return;
    SearchRepeatCalls().push_back(StdStr(field->objectName()));
    if (FindDialogHooks().search_repeat) FindDialogHooks().search_repeat(field);
}

}  // namespace cl
