// How windows reach the one find dialog: opening it for a text field,
// repeating its search in a field (F3), and a closing window detaching it.
// The dialog sets the hooks when it is made; the calls are recorded in
// FindDialogCalls() and SearchRepeatCalls() (by objectName) either way.
#pragma once

#include <QWidget>
#include <functional>
#include <string>
#include <vector>

namespace cl {

struct find_dialog_hooks {
    std::function<void(QWidget* field)> set_search_field, search_repeat;
    std::function<void(QWidget* form)> close_if_search_form_is;
};
find_dialog_hooks& FindDialogHooks();

void MyFindDialog(QWidget* field);
void SearchRepeat(QWidget* field);
void FindDialogCloseIfSearchFormIs(QWidget* form);
std::vector<std::string>& FindDialogCalls();
std::vector<std::string>& SearchRepeatCalls();

}  // namespace cl
