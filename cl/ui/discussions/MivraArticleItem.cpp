/*
 * Connects articles to the widgets and the network. InstallArticleHooks fills the shared
 * ArticleHooks() table, so an article's requests, status texts and window updates arrive in these
 * lambdas and go on to the connection manager or the open windows. A status bar travels through
 * the hooks as a bare address and is looked up again by LiveBar each time it is needed. The
 * remaining functions serve the article views directly; a click in the menu built by ViewSavePopup
 * ends in DoAttachment.
 */
#include "ui/discussions/MivraArticleItem.h"

#include "core/lang.h"
#include "core/log.h"
#include "forms/dialogs.h"
#include "forms/icons.h"
#include "forms/popup.h"
#include "forms/qtext.h"
#include "forms/status.h"
#include "forms/user_action.h"
#include "forms/textprint.h"
#include "net/MivraConsManager.h"
#include "net/cons_calls.h"
#include "ui/discussions/MivraComposeMessage.h"
#include "ui/discussions/MivraDiscussionExample.h"
#include "ui/discussions/MivraGroupMessage.h"
#include "ui/main/MivraMain.h"
#include "ui/main/MivraMainAttachments.h"

#include <QApplication>

#include <QListWidget>
#include <QPointer>

namespace cl::ui {

namespace {

// The status bar's window may have closed since the request started: only
// a bar that still exists is written to (compared by address, never read).
StatusBar* LiveBar(void* status) {
    if (!status) return nullptr;
    for (QWidget* w : QApplication::allWidgets())
        if (auto* bar = qobject_cast<StatusBar*>(w); bar && static_cast<void*>(bar) == status) return bar;
    return nullptr;
}

// A vanished status bar does not stop the request: it is then sent with a null bar. Without a
// connection manager fn is called before Send returns, so a caller must have its context ready
// beforehand.
void Send(bool post, int hid, const std::string& args, void* status, ArticleReplyFn fn, void* context) {
    MivraConsManager* m = cons_manager();
    if (!m) {
        // A failure is told as an empty header with the reason in the body, the form
        // TComposeMessage::PostCallback also tests for.
        if (fn) fn(context, "", alang_get("Not connected"));
        return;
    }
    if (post) m->Post(hid, args, LiveBar(status), RequestCallback{fn, context});
    else m->Get(hid, args, LiveBar(status), RequestCallback{fn, context});
}

}  // namespace

void InstallArticleHooks() {
    article_hooks& h = ArticleHooks();
    h.get = [](int hid, const std::string& args, void* status, ArticleReplyFn fn, void* context) {
        Send(false, hid, args, status, fn, context);
    };
    h.post = [](int hid, const std::string& args, void* status, ArticleReplyFn fn, void* context) {
        Send(true, hid, args, status, fn, context);
    };
    h.cancel = [](ArticleReplyFn fn, void* context) { TMain::CancelConnectionWithCallback(fn, context, false); };
    // Panel 0 is the first text; every other number goes to the second one.
    h.status_text = [](void* status, int panel, const std::string& text) {
        StatusBar* bar = LiveBar(status);
        if (!bar) return;
        if (panel == 0) StatusText(bar, text);
        else StatusText2(bar, text);
    };
    h.confirm = [](const std::string& question, const std::string& first, const std::string& second) {
        return TMain::ShowConfirm(QApplication::activeWindow(), question, first, second);
    };
    h.edit = [](ArticleItem* a) { TMain::EditGroupMessage(a->group_record, a); };
    // The result tells whether a window for this hid and gid is open, not whether the selection in
    // it changed.
    h.reselect = [](int hid, int gid) {
        TDiscussionExample* w = TMain::GetGroupWindow(hid, gid);
        if (w) w->ReselectMessage();
        return w != nullptr;
    };
    h.deleted_list = [](int hid, int gid, const std::string& list) {
        TDiscussionExample* w = TMain::GetGroupWindow(hid, gid);
        if (w) w->SetDeletedList(list);
        return w != nullptr;
    };
    h.viewer_refresh = [](ArticleItem* a) {
        TGroupMessage* viewer = TMain::FindArticleWindow(a);
        if (viewer) viewer->DisplayItem();
        return viewer != nullptr;
    };
}

void SaveArticle(const ArticleItem& article, QWidget* owner) {
    if (!article.Downloaded()) {
        LogDebug("Article Item - Can't save until message downloaded");
        return;
    }
    LogDebug("ArticleItem - Saving");
    SaveData(owner, article.title, article.SaveText());
}

void PrintArticle(const ArticleItem& article, QWidget* owner, int font_size) {
    if (!article.Downloaded()) {
        LogDebug("Article Item - Can't print until message downloaded");
        return;
    }
    LogDebug("ArticleItem - Printing");
    DoPrintLines(owner, article.ArticleToLines(), font_size);
}

void AddHeaderItems(QListWidget* list, const ArticleItem* article) {
    list->clear();
    // Rows with a negative index get no Qt::UserRole data. Reading such a row with toInt() gives
    // 0, the same as the first attachment, so a reader has to test the QVariant's isValid() first.
    for (const auto& [text, index] : HeaderItems(article)) {
        auto* row = new QListWidgetItem(QStr(text), list);
        if (index >= 0) row->setData(Qt::UserRole, index);
    }
}

// With two attachments the indexes 0 and 1 open the popup, while -1 and 2 return before the
// present popup is cleared.
void ViewSavePopup(QWidget* list, ArticleItem* article, int index, int x, int y) {
    if (!article || index < 0 || index >= static_cast<int>(article->attachments.size())) return;
    PopupClear();
    // The click comes later, when the bar may be gone; the QPointer then yields null. The article
    // is captured as a plain pointer and has to outlive the popup.
    QPointer<QWidget> bar = list ? list->window()->findChild<StatusBar*>() : nullptr;
    ArticleItem* a = article;
    PopupAddAttachmentOptions2(
        article->attachments[static_cast<std::size_t>(index)].name,
        [a, bar](MMenuItem* clicked) { DoAttachment(*a, clicked, bar.data()); }, false, false, index,
        article->attachments.size() > 1);
    PopupShow(list, x, y);
}

// The clicked entry's tag selects the action: -2 saves all attachments into one folder, another
// value is taken as the index of a single attachment to open.
void DoAttachment(ArticleItem& article, MMenuItem* clicked, QWidget* bar_widget) {
    auto* bar = qobject_cast<StatusBar*>(bar_widget);
    const int index = PopupAttachmentTag(clicked);
    LogStep("DoAttachment(%d/%d)", index, static_cast<int>(article.attachments.size()));
    if (index == -2) {
        const std::string folder =
            MyChooseFolderDialog(nullptr, "", alang_get("Select folder to save attachments in"));
        // No folder chosen means nothing is downloaded.
        if (folder.empty()) return;
        // Each file under its last name component, as a new file in the folder.
        for (const attachment_save& s : SaveAllAttachmentsPlan(article))
            TMain::DownloadAndSaveInFolder(s.name, bar, s.args, false, "", folder, article.hid);
        return;
    }
    const std::string args = AttachmentArgs(article, index);
    // Has to stay ahead of the indexing below, which makes no range check of its own.
    if (args.empty()) return;
    TMain::DownloadAndOpen5(article.attachments[static_cast<std::size_t>(index)].name, bar, args, clicked, false,
                            "", article.hid);
}

}  // namespace cl::ui
