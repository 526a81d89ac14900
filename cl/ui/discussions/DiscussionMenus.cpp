// The discussion window's menus: made once with their shortcuts, captioned
// by the language, and set up each time one opens; the group commands, the
// subscription options and word wrap.
#include "core/discussion_frame.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/prefs.h"
#include "core/main_calls.h"
#include "forms/linkview.h"
#include "forms/qtext.h"
#include "ui/discussions/ArticleView.h"
#include "ui/discussions/MivraDiscussionExample.h"
#include "ui/groups/MivraCreateGroup.h"
#include "ui/groups/MivraGroupMembers.h"
#include "ui/main/MivraMain.h"

#include <QTreeWidgetItem>

namespace cl {

namespace {

// Describes menu items as table rows, which MakeMenus turns into actions stored in the window's
// own fields through member pointers. MenuCaptions then looks up the translated texts; it changes
// nothing but text, so it can run again on a language change. The Discussion, Options and Article
// menus bring their items' state up to date each time they open, not when the state changes.
// MakeMenus has to run before any code that reads the action fields, and it needs the menu bar,
// its Windows1 menu and the window's buttons to be there already.
struct menu_item {
    QAction* TDiscussionExample::*member;
    const char* name;
    const char* caption;
    QKeySequence key;
    bool checkable;
};

}  // namespace

void TDiscussionExample::MakeMenus() {
    using D = TDiscussionExample;
    // Each new menu goes in just before Windows1, so the menus stand in the order they are made:
    // Group1, OptionsMenu, PostMenu, Article1.
    auto menu = [this](const char* name) {
        auto* m = new QMenu(this);
        // Object names are ASCII identifiers of the code, not shown text.
        m->setObjectName(QString::fromLatin1(name));
        MainMenu1->insertMenu(Windows1->menuAction(), m);
        return m;
    };
    // Rows are appended to what the menu already holds, so one menu can be filled in several goes,
    // as Article1 is.
    auto fill = [this](QMenu* m, std::initializer_list<menu_item> entries) {
        for (const menu_item& e : entries) {
            // A row without a name is a separator. Its member pointer is null as well, so this
            // test must come before the action is stored through it.
            if (!e.name) {
                m->addSeparator();
                continue;
            }
            // The action starts without text; MenuCaptions supplies it once all the actions exist.
            QAction* a = m->addAction(QString());
            // Object names are ASCII identifiers of the code, not shown text.
            a->setObjectName(QString::fromLatin1(e.name));
            // An empty key sequence, written {} in the rows, means the item has no shortcut.
            if (!e.key.isEmpty()) a->setShortcut(e.key);
            a->setCheckable(e.checkable);
            // The member pointer picks the window's field for this action. A new row therefore
            // needs a field of its own, since two rows naming the same field would leave the first
            // action unreachable through it.
            this->*e.member = a;
        }
    };
    const auto ctrl = [](Qt::Key k) { return QKeySequence(Qt::CTRL | k); };
    const auto ctrl_shift = [](Qt::Key k) { return QKeySequence(Qt::CTRL | Qt::SHIFT | k); };
    Group1 = menu("Group1");
    fill(Group1, {{&D::IntroductionMenu, "IntroductionMenu", "View &Introduction", {}, false},
                  {nullptr, nullptr, nullptr, {}, false},
                  {&D::CheckForNewItemsMenu, "CheckForNewItemsMenu", "&Check for New Items", ctrl(Qt::Key_G), false},
                  {&D::GetMoreItemsMenu, "GetMoreItemsMenu", "&Get More Items", ctrl(Qt::Key_M), false},
                  {&D::DownloadAllMenu, "DownloadAllMenu", "&Download All Articles", ctrl(Qt::Key_D), false},
                  {nullptr, nullptr, nullptr, {}, false},
                  {&D::ModifyGroup1, "ModifyGroup1", "&Modify Discussion...", ctrl(Qt::Key_E), false},
                  {&D::GroupMembers1, "GroupMembers1", "Discussion Mem&bers...", ctrl(Qt::Key_B), false},
                  {nullptr, nullptr, nullptr, {}, false},
                  {&D::MarkAllReadMenu, "MarkAllReadMenu", "Mark All Items As &Read", ctrl_shift(Qt::Key_I), false},
                  {&D::MarkAllUnreadMenu, "MarkAllUnreadMenu", "Mark All Items as &Unread", ctrl_shift(Qt::Key_U),
                   false},
                  {nullptr, nullptr, nullptr, {}, false},
                  {&D::ExpandAllMenu, "ExpandAllMenu", "Expand All Threads Now", ctrl_shift(Qt::Key_E), false},
                  {&D::ContractAllMenu, "ContractAllMenu", "Contract All Threads Now", ctrl_shift(Qt::Key_C),
                   false}});
    OptionsMenu = menu("OptionsMenu");
    fill(OptionsMenu,
         {{&D::EmailCopiesMenu, "EmailCopiesMenu", "Email me copies of new articles posted", {}, true},
          {&D::InstantMessageCopiesMenu, "InstantMessageCopiesMenu", "Instant message me copies of new articles posted",
           {}, true},
          {&D::AutoOpenMenu, "AutoOpenMenu", "Automatically open this discussion group on startup", {}, true},
          {nullptr, nullptr, nullptr, {}, false},
          {&D::ShowUnreadOnlyMenu, "ShowUnreadOnlyMenu", "Show Unread Articles Only", ctrl_shift(Qt::Key_A), true},
          {&D::ShowUnmoderatedMenu, "ShowUnmoderatedMenu", "Show Un-Moderated Articles Only", ctrl_shift(Qt::Key_D),
           true},
          {&D::UnreadThreadsOnlyMenu, "UnreadThreadsOnlyMenu", "Show Threads With Unread Articles Only",
           ctrl_shift(Qt::Key_T), true},
          {&D::WatchedThreadsOnlyMenu, "WatchedThreadsOnlyMenu", "Show Watched Threads Only", ctrl_shift(Qt::Key_H),
           true},
          {&D::ShowIgnoredMenu, "ShowIgnoredMenu", "Show Ignored Threads", ctrl_shift(Qt::Key_G), true},
          {nullptr, nullptr, nullptr, {}, false},
          {&D::ShowRatingsMenu, "ShowRatingsMenu", "Show Ratings", {}, true},
          {nullptr, nullptr, nullptr, {}, false},
          {&D::StartExpandedMenu, "StartExpandedMenu", "Start With All Threads Expanded", {}, true},
          {&D::ExpandOnDoubleClickMenu, "ExpandOnDoubleClickMenu", "Expand Threads On Double Click", {}, true}});
    PostMenu = menu("PostMenu");
    fill(PostMenu, {{&D::NewPostMenu, "NewPostMenu", "&New Post", ctrl(Qt::Key_N), false},
                    {&D::ReplyMenu, "ReplyMenu", "&Reply to discussion group", ctrl(Qt::Key_R), false},
                    {&D::ReplyToSenderMenu, "ReplyToSenderMenu", "Reply to &sender", ctrl_shift(Qt::Key_R), false}});
    Article1 = menu("Article1");
    fill(Article1, {{&D::AcceptArticle1, "AcceptArticle1", "Accept Article", ctrl(Qt::Key_H), false}});
    // Made outside fill, which keeps no pointer to its separators. This one has to be reachable
    // because rights_changed shows it together with AcceptArticle1.
    AcceptSeparator = Article1->addSeparator();
    fill(Article1, {{&D::NextArticleMenu, "NextArticleMenu", "Next Article", ctrl(Qt::Key_I), false},
                    {&D::NextThreadMenu, "NextThreadMenu", "Next Thread", ctrl(Qt::Key_J), false},
                    {nullptr, nullptr, nullptr, {}, false},
                    {&D::WatchThreadMenu, "WatchThreadMenu", "Watch Thread", {}, false},
                    {&D::ReadMenu, "ReadMenu", "Mark As Unread", {}, false},
                    {&D::IgnoreThreadMenu, "IgnoreThreadMenu", "Ignore Thread", {}, false},
                    {nullptr, nullptr, nullptr, {}, false},
                    {&D::SelectSenderMenu, "SelectSenderMenu", "Se&lect Sender", ctrl(Qt::Key_U), false},
                    {&D::EditArticleMenu, "EditArticleMenu", "Edit Article", {}, false},
                    {&D::DeleteMenu, "DeleteMenu", "&Delete from Server", {}, false},
                    {nullptr, nullptr, nullptr, {}, false},
                    {&D::WordWrapMenu, "WordWrapMenu", "&Word Wrap", ctrl(Qt::Key_W), true}});
    // This action is put in no menu here. Adding it to the window itself is what lets its shortcut
    // work there, and it starts disabled because no article is shown yet.
    SaveArticleItem = new QAction(this);
    SaveArticleItem->setObjectName("SaveArticleItem");
    SaveArticleItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    SaveArticleItem->setEnabled(false);
    addAction(SaveArticleItem);
    // Must come after the last action is made, because MenuCaptions calls setText through every
    // pointer in its table without a null check.
    MenuCaptions();

    // State that depends on the group or the selected article is worked out at the moment a menu
    // opens, so the code that changes it need not know about the menu.
    connect(Group1, &QMenu::aboutToShow, this, [this] { Group1Click(); });
    connect(OptionsMenu, &QMenu::aboutToShow, this, [this] { OptionsMenuClick(); });
    connect(Article1, &QMenu::aboutToShow, this, [this] { Article1Click(); });
    // The parameter type also chooses between overloads: NextArticle and NextThread each have a
    // second form that takes an article and returns one, and only the form without arguments fits
    // here.
    auto on = [this](QAction* a, void (TDiscussionExample::*handler)()) {
        connect(a, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    };
    on(IntroductionMenu, &D::IntroductionMenuClick);
    connect(CheckForNewItemsMenu, &QAction::triggered, this, [this] { items.CheckForNewItems(); });
    connect(GetMoreItemsMenu, &QAction::triggered, this, [this] { items.MoreButtonClick(); });
    connect(DownloadAllMenu, &QAction::triggered, this, [this] { items.DownloadAll(); });
    // The buttons make the same calls as their menu items, so both ways in share one path through
    // items.
    connect(NewItemsButton, &QPushButton::clicked, this, [this] { items.CheckForNewItems(); });
    connect(MoreButton, &QPushButton::clicked, this, [this] { items.MoreButtonClick(); });
    on(ModifyGroup1, &D::ModifyGroup1Click);
    on(GroupMembers1, &D::GroupMembers1Click);
    on(EmailCopiesMenu, &D::EmailCopiesMenuClick);
    on(InstantMessageCopiesMenu, &D::InstantMessageCopiesMenuClick);
    on(AutoOpenMenu, &D::AutoOpenMenuClick);
    on(WordWrapMenu, &D::WordWrapMenuClick);
    on(NextArticleMenu, &D::NextArticle);
    on(NextThreadMenu, &D::NextThread);
    on(SelectSenderMenu, &D::SelectSenderMenuClick);
    on(SaveArticleItem, &D::SaveArticle);
    // The search box is read at the click, so the window gets the words as they stand then.
    connect(FTSButton, &QPushButton::clicked, this, [this] { TMain::FTSWindow(group_record.title, StdStr(search_for->text())); });
}

// The English caption is the lookup key for alang_get, so a caption changed here needs the same
// change in the language data. The ampersand marking the access key is part of that key.
void TDiscussionExample::MenuCaptions() {
    const std::pair<QMenu*, const char*> menus[] = {
        {Group1, "Discussion"}, {OptionsMenu, "Options"}, {PostMenu, "&Post"}, {Article1, "&Article"}};
    for (auto [m, caption] : menus) m->setTitle(QStr(alang_get(caption)));
    // For ReadMenu, WatchThreadMenu and IgnoreThreadMenu these are only starting texts;
    // Article1Click replaces them according to the state of the current article.
    const std::pair<QAction*, const char*> actions[] = {
        {IntroductionMenu, "View &Introduction"},
        {CheckForNewItemsMenu, "&Check for New Items"},
        {GetMoreItemsMenu, "&Get More Items"},
        {DownloadAllMenu, "&Download All Articles"},
        {ModifyGroup1, "&Modify Discussion..."},
        {GroupMembers1, "Discussion Mem&bers..."},
        {MarkAllReadMenu, "Mark All Items As &Read"},
        {MarkAllUnreadMenu, "Mark All Items as &Unread"},
        {ExpandAllMenu, "Expand All Threads Now"},
        {ContractAllMenu, "Contract All Threads Now"},
        {EmailCopiesMenu, "Email me copies of new articles posted"},
        {InstantMessageCopiesMenu, "Instant message me copies of new articles posted"},
        {AutoOpenMenu, "Automatically open this discussion group on startup"},
        {ShowUnreadOnlyMenu, "Show Unread Articles Only"},
        {ShowUnmoderatedMenu, "Show Un-Moderated Articles Only"},
        {UnreadThreadsOnlyMenu, "Show Threads With Unread Articles Only"},
        {WatchedThreadsOnlyMenu, "Show Watched Threads Only"},
        {ShowIgnoredMenu, "Show Ignored Threads"},
        {ShowRatingsMenu, "Show Ratings"},
        {StartExpandedMenu, "Start With All Threads Expanded"},
        {ExpandOnDoubleClickMenu, "Expand Threads On Double Click"},
        {NewPostMenu, "&New Post"},
        {ReplyMenu, "&Reply to discussion group"},
        {ReplyToSenderMenu, "Reply to &sender"},
        {AcceptArticle1, "Accept Article"},
        {NextArticleMenu, "Next Article"},
        {NextThreadMenu, "Next Thread"},
        {WatchThreadMenu, "Watch Thread"},
        {ReadMenu, "Mark As Unread"},
        {IgnoreThreadMenu, "Ignore Thread"},
        {SelectSenderMenu, "Se&lect Sender"},
        {EditArticleMenu, "Edit Article"},
        {DeleteMenu, "&Delete from Server"},
        {WordWrapMenu, "&Word Wrap"},
        {SaveArticleItem, "&Save Article"}};
    for (auto [a, caption] : actions) a->setText(QStr(alang_get(caption)));
}

void TDiscussionExample::Group1Click() {
    // count_status sets the buttons when the list changes, and the menu items take over that state
    // here.
    CheckForNewItemsMenu->setEnabled(NewItemsButton->isEnabled());
    GetMoreItemsMenu->setEnabled(MoreButton->isEnabled());
    // Kept off while a full download is under way, so the menu cannot start a second one on top of
    // it.
    DownloadAllMenu->setEnabled(!items.downloading_all);
}

void TDiscussionExample::IntroductionMenuClick() {
    // With no node selected ShowItem falls back to the item numbered -1, for which DisplayItem
    // shows the group's introduction.
    message_list->setCurrentItem(nullptr);
    message_list->clearSelection();
    // Clearing the current node emits a change only if there was one. The direct call covers the
    // case where nothing was selected but the pane still has to be filled.
    ShowItem();
}

void TDiscussionExample::ModifyGroup1Click() { ModifyGroup(); }
void TDiscussionExample::ModifyGroup() { TMain::ModifyGroupWindow(hid, gid, false); }

void TDiscussionExample::GroupMembers1Click() { TMain::NewMembersWindow(hid, gid, group_record.title, false); }

void TDiscussionExample::OptionsMenuClick() {
    // The decisions are made in DiscussionOptionsView from the ids and rights; this method just
    // applies the result to the actions, so a new rule about visibility belongs there.
    const discussion_options_view v = DiscussionOptionsView(hid, gid, items.can_moderate, items.show_ratings);
    ShowUnmoderatedMenu->setVisible(v.unmoderated_visible);
    ShowRatingsMenu->setVisible(v.ratings_visible);
    // ShowRatingsMenuClick flips the preference without looking at the check mark, so the mark is
    // set afresh from the view at each opening.
    ShowRatingsMenu->setChecked(v.ratings_checked);
    EmailCopiesMenu->setVisible(v.email_visible);
    InstantMessageCopiesMenu->setVisible(v.im_visible);
    // Without a subscription there are no flags to show. The three items are hidden, overriding
    // the visibility just set for the two copy items, and their check marks are left as they were.
    if (!v.subscribed) {
        // Hidden once, the automatic-opening item stays hidden.
        for (QAction* a : {EmailCopiesMenu, InstantMessageCopiesMenu, AutoOpenMenu}) a->setVisible(false);
        return;
    }
    EmailCopiesMenu->setChecked(v.email_checked);
    InstantMessageCopiesMenu->setChecked(v.im_checked);
    AutoOpenMenu->setChecked(v.auto_open_checked);
    AutoOpenMenu->setEnabled(v.auto_open_enabled);
}

// This and the two handlers below say which flag to toggle, not the value wanted. The check mark
// that Qt flipped on the click is not consulted; OptionsMenuClick sets it from the subscription
// view at the next opening.
void TDiscussionExample::EmailCopiesMenuClick() { ToggleSubscriptionFlag(hid, gid, subscription_flag::email_copies); }
void TDiscussionExample::InstantMessageCopiesMenuClick() {
    ToggleSubscriptionFlag(hid, gid, subscription_flag::im_copies);
}
void TDiscussionExample::AutoOpenMenuClick() { ToggleSubscriptionFlag(hid, gid, subscription_flag::auto_open); }

void TDiscussionExample::WordWrapMenuClick() {
    // The action flipped its own check mark already.
    CheckWordWrap();
}

// Reads the wrap state from the action's check mark, so it can also be called apart from a click
// to apply the current setting to the article text.
void TDiscussionExample::CheckWordWrap() { ui::SetArticleWordWrap(m_data, WordWrapMenu->isChecked()); }

}  // namespace cl
