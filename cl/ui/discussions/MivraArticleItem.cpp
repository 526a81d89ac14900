#include "ui/discussions/MivraArticleItem.h"

#include "core/lang.h"
#include "core/log.h"
#include "forms/dialogs.h"
#include "forms/icons.h"
#include "forms/popup.h"
#include "forms/qtext.h"
#include "forms/status.h"
#include "forms/standins_users.h"
#include "forms/textprint.h"
#include "net/MivraConsManager.h"
#include "net/cons_standins.h"
#include "ui/main/MivraMainAttachments.h"

#include <QListWidget>
#include <QPointer>

namespace cl::ui {

void InstallArticleHooks() {
    article_hooks& h = ArticleHooks();
    h.get = [](int hid, const std::string& args, void* status, ArticleReplyFn fn, void* context) {
        MivraConsManager* m = cons_manager();
        if (!m) {
            fn(context, "", alang_get("Not connected"));
            return;
        }
        m->Get(hid, args, static_cast<StatusBar*>(status), RequestCallback{fn, context});
    };
    h.cancel = [](ArticleReplyFn fn, void* context) { TMain::CancelConnectionWithCallback(fn, context, false); };
    h.status_text = [](void* status, int panel, const std::string& text) {
        auto* bar = static_cast<StatusBar*>(status);
        if (panel == 0) StatusText(bar, text);
        else StatusText2(bar, text);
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
    for (const auto& [text, index] : HeaderItems(article)) {
        auto* row = new QListWidgetItem(QStr(text), list);
        if (index >= 0) row->setData(Qt::UserRole, index);
    }
}

void ViewSavePopup(QWidget* list, ArticleItem* article, int index, int x, int y) {
    if (!article || index < 0 || index >= static_cast<int>(article->attachments.size())) return;
    PopupClear();
    QPointer<QWidget> bar = list ? list->window()->findChild<StatusBar*>() : nullptr;
    ArticleItem* a = article;
    PopupAddAttachmentOptions2(
        article->attachments[static_cast<std::size_t>(index)].name,
        [a, bar](MMenuItem* clicked) { DoAttachment(*a, clicked, bar.data()); }, false, false, index,
        article->attachments.size() > 1);
    PopupShow(list, x, y);
}

void DoAttachment(ArticleItem& article, MMenuItem* clicked, QWidget* bar_widget) {
    auto* bar = qobject_cast<StatusBar*>(bar_widget);
    const int index = PopupAttachmentTag(clicked);
    LogStep("DoAttachment(%d/%d)", index, static_cast<int>(article.attachments.size()));
    if (index == -2) {
        const std::string folder =
            MyChooseFolderDialog(nullptr, "", alang_get("Select folder to save attachments in"));
        if (folder.empty()) return;
        // Each file under its last name component, as a new file in the folder.
        for (const attachment_save& s : SaveAllAttachmentsPlan(article))
            TMain::DownloadAndSaveInFolder(s.name, bar, s.args, false, "", folder);
        return;
    }
    const std::string args = AttachmentArgs(article, index);
    if (args.empty()) return;
    TMain::DownloadAndOpen5(article.attachments[static_cast<std::size_t>(index)].name, bar, args, clicked, false,
                            "");
}

}  // namespace cl::ui
