// The user-group editor's save and delete requests and their replies.
#include "ui/ugroups/UGroup.h"

#include "core/lang.h"
#include "core/log.h"
#include "core/reply.h"
#include "core/text.h"
#include "core/trace.h"
#include "forms/qtext.h"
#include "forms/status.h"
#include "forms/wutil.h"
#include "net/MivraConsManager.h"
#include "net/cons_calls.h"
#include "ui/main/MivraMain.h"

namespace cl {

namespace {
// A reply can come back after its editor is gone, so the raw context is only compared by address
// with the editors on the main window's list. It is used as a form only once found there; null
// tells the callback to drop the reply.
TUGroupForm* live(void* context) {
    for (TUGroupForm* e : TMain::UGroupEditors())
        if (e == context) return e;
    return nullptr;
}
// Without a manager, fn runs inside this call with an empty header and body, so the reply handling
// runs on that path too. Both callers therefore post as their last step, after disabling their
// controls; otherwise they would undo what the callback had just set.
void PostTo(int hid, const std::string& args, StatusBar* bar, RequestFn fn, void* context) {
    if (MivraConsManager* cons = cons_manager()) cons->Post(hid, args, bar, {fn, context});
    else fn(context, "", "");
}
}  // namespace

ugroup_save_state TUGroupForm::SaveState() const {
    ugroup_save_state s;
    s.hid = hid;
    s.ugid = ugid;
    s.ugroup_name = ugroup_name;
    s.non_members_can_find = non_members_can_find;
    s.is_add_friends = is_add_friends;
    s.is_restricted_communication = is_restricted_communication;
    s.change_creator = change_creator;
    s.members = members;
    s.saved_members = saved_members;
    return s;
}

void TUGroupForm::SaveCurrentMembers() { saved_members = members; }

// The widgets are copied into the fields first because SaveState reads the fields. The controls
// stay disabled until SaveChangesCallback enables them again.
void TUGroupForm::SaveChanges() {
    CL_FN("TUGroupForm::SaveChanges");
    SetBusy();
    ugroup_name = StdStr(Name->text());
    non_members_can_find = c_non_members_can_find->isChecked();
    is_add_friends = AddAllFriends->isChecked();
    is_restricted_communication = RestrictedCommunication->isChecked();
    SaveButton->setEnabled(false);
    EnableAll(false);
    const std::string args = UGroupSaveArgs(SaveState());
    StatusText(status, alang_get("Saving User Group Details"));
    ClearBusy();
    PostTo(hid, args, status, SaveChangesCallback, this);
}

void TUGroupForm::SaveChangesCallback(void* context, const std::string& header, const std::string& body) {
    TUGroupForm* w = live(context);
    if (!w) return;
    w->EnableAll(true);
    if (!Success3(header, body, w->status)) {
        w->SaveButton->setEnabled(true);
        return;
    }
    // From here on the members just sent are the baseline that the next SaveState passes along as
    // saved_members.
    w->SaveCurrentMembers();
    w->ChangesMade(false);
    const std::string message = GetItem(body, "message");
    // An id of 0 marks a group that was new until this reply. The test must come before ugid is
    // assigned below, or a first save would no longer be recognised.
    if (w->ugid == 0) {
        w->can_me_send_to = true;
        w->SendButton->setEnabled(true);
        w->DeleteButton->setVisible(true);
    }
    // Only a new group takes an id from the reply; a known group keeps its own.
    w->ugid = UGroupIdAfterSave(w->ugid, message);
    w->DoCreatorCaption();
    w->setWindowTitle(QStr(LangAnsiStringf("User Group \"%s\"", w->ugroup_name.c_str())));
}

void TUGroupForm::DeleteUGroup() {
    CL_FN("TUGroupForm::DeleteUGroup");
    // "&No" is the first button, whose answer is 2.
    if (TMain::ShowConfirm(this, alang_get("Are you sure you want to permanently delete this user group"),
                           alang_get("&No"), alang_get("&Yes")) != 1)
        return;
    EnableAll(false);
    DeleteButton->setEnabled(false);
    SaveButton->setEnabled(false);
    const std::string args = UGroupDeleteArgs(SaveState());
    StatusText(status, alang_get("Deleting User Group"));
    PostTo(hid, args, status, DeleteUGroupCallback, this);
}

void TUGroupForm::DeleteUGroupCallback(void* context, const std::string& header, const std::string& body) {
    TUGroupForm* w = live(context);
    if (!w) return;
    w->EnableAll(true);
    if (!Success3(header, body, w->status)) {
        w->DeleteButton->setEnabled(true);
        // DeleteUGroup disabled Save whatever its state was, so after a failure it comes back only
        // if there are unsaved changes.
        w->SaveButton->setEnabled(w->changed);
        return;
    }
    StatusText(w->status, alang_get("User Group Deleted"));
    if (MivraConsManager* cons = cons_manager()) cons->GroupSubReload();
    w->ChangesMade(false);
    w->setWindowTitle(QStr(LangAnsiStringf("User Group \"%s\" (Deleted)", w->ugroup_name.c_str())));
    // This reverses the EnableAll(true) above: the form stays open under its "(Deleted)" title but
    // can no longer be edited, saved or deleted.
    w->EnableAll(false);
    w->DeleteButton->setEnabled(false);
    w->SaveButton->setEnabled(false);
}

}  // namespace cl
