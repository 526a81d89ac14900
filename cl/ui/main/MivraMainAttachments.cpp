/*
 * Turns a click on an attachment's menu entry into a server request and carries it through to a
 * saved file, a started program, a viewer or a deletion. OpenAttachmentForMessage splits the
 * clicked entry into index and action and builds the request from mid, aid and cmd;
 * DownloadAndOpen4 then picks a progress window or the data viewer by mode. Delete requests carry
 * a heap-allocated AttachmentRef that the reply callback takes over. DownloadCompleted works on
 * the same request text and rewrites it into a deletion when the setting or the user asks for one.
 */
#include "ui/main/MivraMainAttachments.h"

#include "core/address.h"
#include "core/args.h"
#include "core/attachments.h"
#include "core/files.h"
#include "core/handoff_files.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/message_list.h"
#include "core/message_view.h"
#include "core/prefs.h"
#include "core/reply.h"
#include "core/shell_exec.h"
#include "core/main_calls.h"
#include "core/sizes.h"
#include "core/startconfig.h"
#include "core/text.h"
#include "forms/dialogs.h"
#include "forms/popup.h"
#include "forms/status.h"
#include "net/capabilities.h"
#include "net/deferred.h"
#include "ui/main/MivraDataView.h"
#include "ui/main/MivraMain.h"
#include "ui/main/MivraMainMenu.h"
#include "ui/main/MivraProgress.h"

#include <QPointer>
#include <filesystem>
#include <unistd.h>

namespace cl {

namespace {

// The context of a delete request. It is allocated at the call and owned by the callback's
// unique_ptr, so the callback must take it exactly once. Both fields are -1 when the request
// covers all attachments.
struct AttachmentRef {
    int mid, aid;
};

// Compared word for word with the server's message, so a changed letter here would make an
// attachment that is already gone count as a failed deletion.
const char* const kAlreadyDeleted = "That attachment has already been deleted";

// The integer after the first "key=" of a request, up to "&"; 0 when none.
int RequestInt(const std::string& request, const std::string& key) {
    const std::size_t at = request.find(key + "=");
    if (at == std::string::npos) return 0;
    // In mid=12&aid=3&cmd=x, the key aid is found at 7 and the next & at 12, so the length is 12 -
    // 7 - 3 - 1 = 1 and the text is 3. Without a following & the length becomes huge, and substr
    // stops at the end of the request.
    const int n = WholeNumber(request.substr(at + key.size() + 1, request.find('&', at) - at - key.size() - 1));
    return n < 0 ? 0 : n;
}

// Success, or the server's word that it is gone already: the mark is true either way.
bool DeletedOnServer(const std::string& header, const std::string& body) {
    // Without a header no reply came, so nothing is known about the server's copy and the mark
    // must stay off.
    if (header.empty()) return false;
    if (IsSuccess(body)) return true;
    const std::string text = GetItem(body, "message");
    // The message may come in English or in the user's language, so both forms count.
    return text == kAlreadyDeleted || text == alang_get(kAlreadyDeleted);
}

// A reply after the session's end makes no main window.
void RefreshMessageView() {
    if (Main_MenuExists()) Main_Menu()->SelectMessage();
}

// Reply to the deletion that DownloadCompleted asks for. It has no status bar, so a refusal goes
// to the log alone; the quota and the message view are refreshed either way.
void DeleteAttachmentCallback(void* context, const std::string& header, const std::string& body) {
    std::unique_ptr<AttachmentRef> ref(static_cast<AttachmentRef*>(context));
    if (DeletedOnServer(header, body)) TMain_Menu::DeleteMessageAttachmentFromServer(ref->mid, ref->aid);
    else LogInfo("Attachment %d of %d not deleted", ref->aid, ref->mid);
    TMain_Menu::RefreshQuotaUsed();
    RefreshMessageView();
}

// The share of the quota the download takes, with the quota in use; nothing
// while the quota display shows nothing (no quota, or none read yet).
std::string QuotaSentence(long long size) {
    const std::string& used = TMain_Menu::OldMessagesState().quota_text;
    if (used.empty()) return "";
    // Widened before the multiplication: 2097152 KB times 1024 is 2^31, which a 32-bit int cannot
    // hold.
    const long long quota = static_cast<long long>(TMain::Capabilities().quota_kb) * 1024;
    // Adding 0.5 before the cast rounds to the nearest whole: 3 MB of a 200 MB quota is 1.5
    // percent and gives 2. The test for 1024 also keeps a quota of zero out of the division.
    const int percent = quota >= 1024 ? static_cast<int>(static_cast<double>(size) * 100.0 / quota + 0.5) : -1;
    LogInfo("pc_this=%d", percent);
    // The leading space joins this to the sentence before it; the early return above adds nothing,
    // so no stray space is left.
    std::string out(1, ' ');
    return out + LangAnsiStringf("It is using %s (%d%%) of your disk space quota on the server. You are currently "
                                 "using %s%% of your quota of %s.",
                                 lib_bytes_string(size).c_str(), percent, used.c_str(),
                                 lib_bytes_string(quota).c_str());
}

std::string SignerOf(const message& m) { return m.signature.empty() ? "" : GetGlobalUserName(m.from); }

// A progress window of its own for each download, freed with the controller at the latest.
// hid: the file's host, the main server when host_id is 0.
ui::TProgress* NewProgress(int& hid, int host_id) {
    auto* p = new ui::TProgress();
    ui::TMainForm* main = ui::Main();
    if (main) main->AdoptWindow(p);
    // A host_id other than 0 wins; otherwise the main server's id is used, or 0 when there is no
    // controller or no connection object to ask.
    hid = host_id ? host_id : main && main->cons ? main->cons->GetMainHid() : 0;
    return p;
}

}  // namespace

void TMain_Menu::OpenAttachment4(MMenuItem* sender) {
    const int i = CurIndex();
    // No message has the focus, so there is nothing to act on.
    if (i < 0) return;
    OpenAttachmentForMessage(Main_MenuExists() ? Main_Menu()->status : nullptr, messagesi(i), sender);
}

void TMain_Menu::OpenAttachmentForMessage(StatusBar* bar, message m, QObject* item) {
    // The tag is index * 10 + action, so 26 means action 6 on attachment 2. This call yields the
    // index and has to come before entry->Tag is used below, where the tag is expected to be the
    // action alone.
    const int a = PopupAttachmentTag(m, item);
    LogError("Got aid=%d", a);
    if (a == -2) {
        const std::string folder =
            MyChooseFolderDialog(nullptr, "", alang_get("Select folder to save attachments in"));
        // An empty folder means that the choice was cancelled, and nothing is requested.
        if (folder.empty()) return;
        for (size_t k = 0; k < m.attachments.size(); k++) {
            // AddArgs appends, so each attachment starts from an empty request. Its aid is its
            // position in m.attachments.
            std::string args;
            AddArgs(args, "mid", m.mid);
            AddArgs(args, "aid", static_cast<long long>(k));
            AddArgs(args, "cmd", "msg_attachment");
            TMain::DownloadAndSaveInFolder(m.attachments[k].name, bar, args, m.is_encrypted, SignerOf(m), folder);
        }
        return;
    }
    // Any other negative value names no attachment; from here on a is used as an index.
    if (a < 0) return;
    std::string args;
    AddArgs(args, "mid", m.mid);
    AddArgs(args, "aid", a);
    auto* entry = qobject_cast<MMenuItem*>(item);
    const int action = entry ? entry->Tag : 4;
    if (action == 6) {
        QWidget* owner = bar ? qobject_cast<TIForm*>(bar->window()) : nullptr;
        const std::string text = TMain::ConfirmWrapMessageToWidth(
            alang_get("Are you sure you want to permanently delete this message attachment from the server?"), 400);
        // 1 stands for the second button, OK. Any other result leaves the attachment on the
        // server.
        if (TMain::ShowConfirm(owner, text, alang_get("Cancel"), alang_get("OK")) != 1) return;
        AddArgs(args, "cmd", "del_msg_attachment");
        // Marked when the server has said so (DeleteActionCallback), not before.
        TMain::Get2(args, bar, DeleteActionCallback, new AttachmentRef{m.mid, a});
        return;
    }
    AddArgs(args, "cmd", "msg_attachment");
    TMain::DownloadAndOpen5(m.attachments[static_cast<size_t>(a)].name, bar, args, item, m.is_encrypted, SignerOf(m));
}

void TMain_Menu::DeleteAllMessageAttachments(StatusBar* bar) {
    std::string args;
    AddArgs(args, "cmd", "del_all_msg_attachments");
    // The pair of -1 reaches DeleteMessageAttachmentFromServer through the shared callback and
    // stands for all attachments instead of one.
    TMain::Get2(args, bar, DeleteActionCallback, new AttachmentRef{-1, -1});
}

void TMain_Menu::DeleteActionCallback(void* context, StatusBar* bar, const std::string& header,
                                      const std::string& body) {
    // Owned from the first line, so the context is freed on the refusal path too.
    std::unique_ptr<AttachmentRef> ref(static_cast<AttachmentRef*>(context));
    if (DeletedOnServer(header, body)) {
        DeleteMessageAttachmentFromServer(ref->mid, ref->aid);
        const std::string text = GetItem(body, "message");
        // A reply without a message leaves the status line as it was.
        if (!text.empty()) StatusText(bar, text);
        RefreshQuotaUsed();
    } else {
        Success3(header, body, bar);  // the server's text, or the transport's
    }
    RefreshMessageView();
}

bool TMain::ConfirmOpen(const std::string& name) {
    // The name alone decides whether the user is asked; the content is not looked at here, which
    // lets the question come before the download.
    if (!IsExecutable(name)) return true;
    const std::string text = LangAnsiStringf("WARNING - The attachment (%s) is a program file.\n", name.c_str()) +
                             alang_get("You should only run this if you trust the sender of the attachment.\n") +
                             alang_get("Do you want to run this program?");
    // Yes is the second button and gives 1, so any other way out of the dialog counts as No.
    return ShowConfirm(GetCurrentPage(), text, alang_get("&No"), alang_get("&Yes")) == 1;
}

void TMain::DownloadAndOpen5(const std::string& name, StatusBar* bar, const std::string& request, QObject* starter,
                             bool encrypted, const std::string& signer, int host_id) {
    auto* entry = qobject_cast<MMenuItem*>(starter);
    DownloadAndOpen4(name, bar, request, entry ? entry->Tag : 4, encrypted, signer, host_id);
}

void TMain::DownloadAndOpen4(const std::string& name, StatusBar* bar, const std::string& request, int mode,
                             bool encrypted, const std::string& signer, int host_id) {
    LogDebug("DownloadAndOpen4(%s,%d)", name.c_str(), mode);
    switch (mode) {
    case 0: DownloadAndSave(name, bar, request, encrypted, signer, host_id); return;
    case 1:
    case 2: {
        // Asked before the transfer: no question inside a socket callback.
        if (!ConfirmOpen(name)) return;
        int hid = 0;
        // The window is made after the question, so a declined program leaves no progress window
        // behind.
        ui::TProgress* p = NewProgress(hid, host_id);
        if (mode == 1) p->DownloadAndOpen(hid, request, name, encrypted, signer);
        else p->DownloadAndOpenWith(hid, request, name, encrypted, signer);
        return;
    }
    case 3: {
        int hid = 0;
        NewProgress(hid, host_id)->DownloadAndOpenAsText(hid, request, name, encrypted, signer);
        return;
    }
    case 4:
    // Viewing uses no progress window, so the fallback to the main server is worked out here
    // instead of in NewProgress. The flag asks for the text view.
    case 5: DownloadAndView2(name, host_id ? host_id : GetMainHid(), request, mode == 5, encrypted, signer); return;
    // An action that is no download, such as 6, does nothing here.
    default: return;
    }
}

void TMain::DownloadAndSave(const std::string& name, StatusBar*, const std::string& request, bool encrypted,
                            const std::string& signer, int host_id) {
    int hid = 0;
    NewProgress(hid, host_id)->DownloadAndSave(hid, request, name, encrypted, signer);
}

void TMain::DownloadAndSaveInFolder(const std::string& name, StatusBar*, const std::string& request,
                                    bool encrypted, const std::string& signer, const std::string& folder,
                                    int host_id) {
    std::string target;
    // The target is settled before the transfer starts, so a folder that cannot take the file is
    // reported without downloading anything.
    if (!ReserveNewFile(folder, name, target)) {
        TMain_Menu::AddOKMessageWrapped(LangAnsiStringf("Failed to save data (%s)", (folder + "/" + name).c_str()));
        return;
    }
    int hid = 0;
    NewProgress(hid, host_id)->DownloadAndSaveAs(hid, request, name, encrypted, signer, target);
}

bool TMain::DownloadFailed(const std::string& header, const std::string& body, std::string& text) {
    if (header.empty()) {
        text = body;
        return true;
    }
    // A reply page is a text answer with a result field. It is a failure when that result is not
    // success, while a downloaded text file without such a field passes as data.
    const bool page = GetHeaderItem(header, "Content-Type") == "text" && !GetItem(body, "result").empty();
    if (!IsTrue(GetHeaderItem(header, "X-Not-Found")) && !(page && !IsSuccess(body))) return false;
    text = FetchMessage(body);
    return true;
}

bool TMain::OpenData(const std::string& name, const std::string& data, bool confirm, bool open_with) {
    // The confirm argument lets a caller that has already asked skip a second question.
    if (confirm && !ConfirmOpen(name)) return false;
    const std::string safe = SafeAttachmentName(name);
    // The last dot splits the name: report.tar.gz becomes report.tar and gz. The extension goes
    // along because the desktop commonly picks the program by it; a name without a dot passes an
    // empty one.
    const std::size_t dot = safe.rfind('.');
    const std::string path = dot == std::string::npos
                                 ? WriteHandOffFile(safe, "", data)
                                 : WriteHandOffFile(safe.substr(0, dot), safe.substr(dot + 1), data);
    if (path.empty()) {
        TMain_Menu::AddOKMessageWrapped(LangAnsiStringf("Failed to save data (%s)", (HandOffFolder() + safe).c_str()));
        return false;
    }
    // The desktop's opener has no "open with" choice: both open with the default program.
    if (open_with) LogDebug("Open with (%s): the default program", path.c_str());
    LogError("Before ShellExecute(%s)", path.c_str());
    const bool ok = platform::shell().open(path);
    LogError("After ShellExecute(%s)=%d", path.c_str(), ok ? 1 : 0);
    if (!ok)
        TMain_Menu::AddOKMessageWrapped(LangAnsiStringf(
            "Failed to view data (%s).\nMaybe you don't have the necessary application installed on your computer to "
            "view it.",
            path.c_str()));
    return ok;
}

void TMain::DownloadCompleted(const std::string& request, const std::string& name, long long size) {
    // Other downloads have no copy attached to a message, so the question of deleting it does not
    // arise.
    if (request.find("msg_attachment") == std::string::npos) return;
    std::string del = request;
    // 14 is the length of msg_attachment. Just the command changes, so the deletion names the same
    // mid and aid as the download did.
    del.replace(del.find("msg_attachment"), 14, "del_msg_attachment");
    const int mid = RequestInt(request, "mid"), aid = RequestInt(request, "aid");
    // RequestInt gives 0 for a missing number. For mid that ends the matter, but aid 0 is the
    // first attachment and has to pass.
    if (mid <= 0) return;
    // The list may have changed during the download: the message can be gone, the index out of
    // range or the attachment already marked deleted. Each of these ends here without a question.
    message* m = TMain_Menu::GetMessageByID(mid);
    if (!m || aid >= static_cast<int>(m->attachments.size()) || m->attachments[static_cast<size_t>(aid)].deleted)
        return;
    if (m->msg_type == 1 && !Prefs().sent_attachments) return;
    // 0 asks, 1 deletes without asking, and other values keep the file. The three radio texts
    // below stand in that same order.
    int choice = Prefs().auto_delete_attachments;
    bool remove = choice == 1;
    if (choice == 0) {
        std::string text = LangAnsiStringf(
            "The instant message attachment (%s) you have just downloaded is saved on the server so that you can "
            "download it again from anywhere you use %s from.",
            name.c_str(), ProgramName().c_str());
        LogDebug("DownloadCompleted(%s,%lld)", name.c_str(), size);
        text += QuotaSentence(size);
        text = ConfirmWrapMessageToWidth(text, 400) + "\n \n" +
               alang_get("Would you like to delete this attachment from the server?");
        // The button decides about this file and the radio choice about later ones. Pressing the
        // delete button with Never selected still deletes this attachment, and the choice is
        // stored even when the file is kept.
        remove = ShowConfirmRadio(GetCurrentPage(), text, alang_get("Keep on server"), alang_get("Delete from sever"),
                                  alang_get("Ask this question for future attachment downloads"),
                                  alang_get("Always delete attachments from server after downloading them"),
                                  alang_get("Never delete attachments from server after downloading them"),
                                  &choice) == 1;
        Prefs().auto_delete_attachments = static_cast<decltype(Prefs().auto_delete_attachments)>(choice);
    }
    if (!remove) return;
    // No status bar goes along, so the outcome shows in the message view and the quota instead of
    // a status line.
    Get(del, nullptr, DeleteAttachmentCallback, new AttachmentRef{mid, aid});
}

}  // namespace cl
