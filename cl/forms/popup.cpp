/*
 * Builds the program's one shared popup menu and shows it, with ready-made groups of entries for
 * attachments and users. Entries from the adding functions end in GeneralPopupAddOption, which
 * makes the menu if there is none, drops a doubled separator and marks where a new column starts.
 * An entry carries its meaning to its click handler in its Tag: an attachment's index and action
 * packed in one number, or a position in the list of users the menu was built for. Handlers get
 * these back through PopupAttachmentTag and GetSelectedUser. A caller clears the menu, adds
 * entries, then shows it; the cached row height is kept between menus.
 */
#include "forms/popup.h"

#include "core/address.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/prefs.h"
#include "core/main_calls.h"
#include "core/text.h"
#include "core/times.h"
#include "core/trace.h"
#include "forms/form.h"
#include "forms/menu_guard.h"
#include "forms/menustyle.h"
#include "forms/qtext.h"
#include "forms/window_kit.h"
#include "forms/textprint.h"
#include "net/capabilities.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <cstdlib>
#include <ctime>

namespace cl {

namespace {

// One menu serves the whole program. The QPointer turns null if the menu is destroyed elsewhere,
// so code here tests it before use and makes a new one when needed.
struct PopupState {
    QPointer<QMenu> menu;
    // 0 means not measured yet; PopupMenuItemHeight fills it in.
    int cached_item_height = 0;
    // The fonts the cached height is of.
    QString cached_for;
    // Above 0 it stands in for the primary screen's height when columns are worked out; at 0 the
    // real screen is asked.
    int test_screen_height = 0;
} popup;

// Destroys the shared menu on the core's UtilitiesFree.
void FreeHook() { PopupFree(); }

// With a parent the entry goes into that parent's submenu, made here on first use; menu then plays
// no part.
QMenu* MenuOf(QMenu* menu, MMenuItem* parent) {
    if (parent) return parent->SubMenu();
    return menu;
}

}  // namespace

// ---- MMenuItem

MMenuItem::MMenuItem(QObject* owner) : QAction(owner) {
    // The handler gets the entry itself, as the class library's sender.
    connect(this, &QAction::triggered, this, [this] {
        // OnClick is read at the click, not when the entry is made, so it can be set or replaced
        // afterwards. An entry without a handler does nothing.
        if (OnClick) OnClick(this);
    });
}

// The caption is kept as given, "-" included, though the action's own text is then blank. Setting
// another caption later turns the separator back into an ordinary entry.
void MMenuItem::SetCaption(const std::string& caption) {
    caption_ = caption;
    setSeparator(caption == "-");
    // A separator with a text is a section heading to the styles and to the
    // tray's own menus: it showed the "-".
    setText(caption == "-" ? QString() : QStr(caption));
}

// Makes the submenu on the first call and returns the same one after that. Code that only wants to
// look should test menu() instead, or it would turn a plain entry into one with a submenu.
QMenu* MMenuItem::SubMenu() {
    if (!menu()) {
        auto* sub = new QMenu(qobject_cast<QWidget*>(parent()));
        // A submenu is painted like its popup.
        auto* owner = qobject_cast<QMenu*>(parent());
        // Qt does not pass a style set on one widget down to its children, so the submenu must be
        // given it explicitly.
        if (owner && owner->style() == OwnerDrawMenuStyle()) sub->setStyle(OwnerDrawMenuStyle());
        setMenu(sub);
    }
    return menu();
}

// Looks without making a submenu: an entry that has none gives an empty list.
std::vector<MMenuItem*> MMenuItem::Items() const {
    if (!menu()) return {};
    return MenuItems(menu());
}

// Keeps the menu's order and includes hidden entries. Actions that are not MMenuItem are left out,
// so counts taken from this list can be smaller than the menu's own. A null menu gives an empty
// list.
std::vector<MMenuItem*> MenuItems(const QMenu* menu) {
    std::vector<MMenuItem*> out;
    if (!menu) return out;
    for (QAction* a : menu->actions())
        if (auto* m = qobject_cast<MMenuItem*>(a)) out.push_back(m);
    return out;
}

QMenu* SharedPopupMenu() { return popup.menu.data(); }

// ---- Building

void HideMenuItems(QMenu* menu) {
    CL_FN_HERE();
    auto items = MenuItems(menu);
    // Last entry first, each hidden before the entries of its submenu.
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        (*it)->setVisible(false);
        HideMenuItems(*it);
    }
}

void HideMenuItems(MMenuItem* entry) {
    CL_FN_HERE();
    // Tests menu() rather than calling SubMenu(), so that hiding never creates a submenu.
    if (entry && entry->menu()) HideMenuItems(entry->menu());
}

// Replaces the shared menu with a new, empty one rather than emptying it. Pointers to the old menu
// are invalid after this, so callers must fetch SharedPopupMenu() again.
void PopupClear() {
    CL_FN_HERE();
    if (popup.menu) {
        HideMenuItems(popup.menu.data());
        delete popup.menu.data();
    }
    popup.menu = NewTPopupMenu(nullptr);
    // The entries' pictures come from the login window's tray images.
    popup.menu->setProperty("imageList", QVariant::fromValue(static_cast<void*>(&TrayImages())));
    SetPopupFreeHandler(FreeHook);
    LogInfo("count=%d", static_cast<int>(popup.menu->actions().size()));
}

// PopupClear leaves a fresh empty menu behind, so that one is deleted too and the pointer ends
// null. The next entry added makes a menu again.
void PopupFree() {
    CL_FN_HERE();
    PopupClear();
    delete popup.menu.data();
    popup.menu = nullptr;
}

// The way in for the other adding functions. A null menu means the shared one, and a null parent
// means the top level. Returns the new entry, or the existing one when a separator would follow a
// separator; the handler passed is then not used.
MMenuItem* GeneralPopupAddOption(QMenu* menu, MMenuItem* parent, const std::string& caption,
                                 const ClickHandler& handler) {
    CL_FN_HERE();
    if (!menu) menu = SharedPopupMenu();
    if (!menu) {
        PopupClear();
        menu = SharedPopupMenu();
    }
    // Two separators never follow each other.
    if (caption == "-") {
        // Only the list the entry would join is looked at, so a separator ending a submenu does
        // not stop one at the top level.
        auto items = parent ? parent->Items() : MenuItems(menu);
        if (!items.empty() && items.back()->IsSeparator()) return items.back();
    }
    MMenuItem* item = NewTMenuItem(menu);
    item->SetCaption(caption);
    item->OnClick = handler;
    MenuOf(menu, parent)->addAction(item);
    // Must come after addAction: the count it takes includes the entry just added.
    CheckMenuBreak(menu, parent, item);
    return item;
}

MMenuItem* PopupAddOption(const std::string& caption, const ClickHandler& handler) {
    CL_FN_HERE();
    return GeneralPopupAddOption(nullptr, nullptr, caption, handler);
}

MMenuItem* PopupAddSubOption(MMenuItem* parent, const std::string& caption, const ClickHandler& handler) {
    CL_FN_HERE();
    return GeneralPopupAddOption(nullptr, parent, caption, handler);
}

void PopupAddSpace() {
    CL_FN_HERE();
    PopupAddOption("-", nullptr);
}

// The entry keeps the address of the flag, not its value, so the flag must outlive the menu. A
// null flag shows unchecked. Without a handler of its own, a click goes to
// TLogin::TrayChangePref().
MMenuItem* PopupAddPrefCheckOption(const std::string& caption, std::uint8_t* flag, const ClickHandler& handler) {
    CL_FN_HERE();
    MMenuItem* item = PopupAddOption(caption, handler ? handler : TLogin::TrayChangePref());
    item->setCheckable(true);
    item->setChecked(flag && *flag);
    item->PrefFlag = flag;
    return item;
}

// ---- Showing

void PopupShow(QWidget* control, int x, int y) {
    CL_FN_HERE();
    QMenu* menu = SharedPopupMenu();
    // An empty menu is not shown. UserPopup relies on this when no entries were added for the
    // user.
    if (!menu || menu->actions().isEmpty()) return;
    menu->setProperty("popupComponent", QVariant::fromValue(static_cast<QObject*>(control)));
    // x and y count from the control's top left corner; without a control they are screen
    // coordinates.
    QPoint at = control ? control->mapToGlobal(QPoint(0, 0)) : QPoint(0, 0);
    menu->popup(at + QPoint(x, y));
}

void PopupShow3(int x, int y) {
    CL_FN_HERE();
    LogInfo("Popup at (%d,%d)", x, y);
    if (QMenu* menu = SharedPopupMenu()) menu->popup(QPoint(x, y));
}

void PopupShow2() {
    CL_FN_HERE();
    QPoint p = QCursor::pos();
    PopupShow3(p.x(), p.y());
}

// Opens the menu with its top edge just below the button, or above the button when it would run
// off the bottom of the work area.
void PopupShowUnder(QWidget* button) {
    CL_FN_HERE();
    QMenu* menu = SharedPopupMenu();
    if (!menu || menu->actions().isEmpty() || !button) return;
    menu->setProperty("popupComponent", QVariant::fromValue(static_cast<QObject*>(button)));
    const QPoint below = button->mapToGlobal(QPoint(0, button->height()));
    const QSize size = menu->sizeHint();
    QScreen* screen = button->screen() ? button->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    QPoint at = below;
    // QRect::bottom() is the last row inside, hence the + 1. With an area of rows 0 to 1039, a
    // button from 1005 to 1030 and a menu 100 high, 1130 is past 1040, so the menu opens at 1005 -
    // 100 = 905.
    if (!area.isNull() && below.y() + size.height() > area.bottom() + 1)
        at.setY(button->mapToGlobal(QPoint(0, 0)).y() - size.height());
    menu->popup(at);
}

// ---- Heights and columns

void PopupMenuItemHeightReCalculate() {
    CL_FN_HERE();
    // Forces a new measurement at the next call, even where the fonts' key has not changed.
    popup.cached_item_height = 0;
}

// The height of one row, used to work out how many fit in a column. It is measured once and kept
// until the fonts in use change or PopupMenuItemHeightReCalculate is called.
int PopupMenuItemHeight() {
    CL_FN_HERE();
    const bool custom = CustomMenuFontsEnabled();
    // The login window's font is the current font (FontsInit took it).
    const QFont* f = GetCurrentFont();
    const QFont base = f ? *f : QGuiApplication::font();
    // Rows drawn at a font the person chose are as high as its lines; at the
    // forms' own font they keep the height they always had.
    const bool chosen = custom && CustomFontsEnabled();
    QFont drawn = base;
    if (chosen) {
        if (!GetCurrentFontName().empty()) drawn.setFamily(QStr(GetCurrentFontName()));
        // The size can be negative, and setPixelSize needs a positive one: -13 gives 13 pixels. A
        // size of 0 keeps that of the base font.
        if (GetFontSize() != 0) drawn.setPixelSize(std::abs(GetFontSize()));
    }
    // A new choice taking effect measures again.
    const QString key = custom ? base.key() + '|' + drawn.key() : QString();
    // While custom menu fonts are off the key is the same at each call, so a change in the
    // system's own style is measured only after a recalculation.
    if (popup.cached_item_height > 0 && key == popup.cached_for) return popup.cached_item_height;
    int h;
    if (custom) {
        LogDebug("doing custom pop height");
        h = FontItemHeight(base) + 2;
        // The taller of the two fonts decides, so a small chosen font never makes rows lower than
        // the base font's.
        if (chosen) h = std::max(h, FontItemHeight(drawn) + 2);
    } else {
        LogDebug("doing default pop height");
        h = DefaultPopupMenuItemHeight();
    }
    // The floor of 10 also keeps the division in GetPopupMenuItemsPerColumn from ever dividing by
    // zero.
    if (h < 10) h = 10;
    popup.cached_item_height = h;
    popup.cached_for = key;
    return h;
}

// Measures a one-entry menu that is never shown.
int DefaultPopupMenuItemHeight() {
    CL_FN_HERE();
    // The height the system's style gives an entry of a plain menu.
    QMenu probe;
    QAction* a = probe.addAction("Ay");
    // The style has to be applied before measuring, or the geometry could be that of an unpolished
    // menu.
    probe.ensurePolished();
    int h = probe.actionGeometry(a).height();
    return h < 10 ? 10 : h;
}

void SetPopupScreenHeightForTests(int height) { popup.test_screen_height = height; }

// Works from the full height of the primary screen, not its work area. A screen of 1080 and rows
// of 22 give (1080 - 2) / 22 = 49. The result is at least 10, which also covers having no screen
// at all.
int GetPopupMenuItemsPerColumn(bool use_system_height) {
    CL_FN_HERE();
    int h = use_system_height ? DefaultPopupMenuItemHeight() : PopupMenuItemHeight();
    int screen = popup.test_screen_height;
    if (screen <= 0) {
        QScreen* s = QGuiApplication::primaryScreen();
        screen = s ? s->geometry().height() : 0;
    }
    int n = (screen - 2) / h;
    return n < 10 ? 10 : n;
}

// Marks the entry that begins a new column. The entry must already be in its menu; separators and
// hidden entries count as rows.
void CheckMenuBreak(QMenu* menu, MMenuItem* parent, MMenuItem* entry) {
    CL_FN_HERE();
    int per_column = GetPopupMenuItemsPerColumn(false);
    int total = static_cast<int>(parent ? parent->Items().size() : MenuItems(menu).size());
    LogDebug("adding [%s] tot=%d per-col=%d", entry->Caption().c_str(), total, per_column);
    // With 49 to a column, the 50th and 99th entries get the break, as 49 and 98 divide evenly.
    // The first entry would also pass the division, so total > 1 keeps it out.
    if (total > 1 && (total - 1) % per_column == 0) entry->BarBreak = true;
}

// -1 for anything that is not a menu entry, null included.
int GetMenuTag(const QObject* object) {
    CL_FN_HERE();
    auto* item = qobject_cast<const MMenuItem*>(object);
    return item ? item->Tag : -1;
}

// Looks at menu entries and forms first, as they hold the tag in a field. -1 is only given for
// null here, unless a tag was itself set so.
int ComponentTag(const QObject* object) {
    CL_FN_HERE();
    if (!object) return -1;
    if (auto* item = qobject_cast<const MMenuItem*>(object)) return item->Tag;
    if (auto* form = qobject_cast<const TForm*>(object)) return form->Tag;
    // Controls keep theirs in the "Tag" property; a component's tag is 0 until set.
    QVariant v = object->property("Tag");
    return v.isValid() ? v.toInt() : 0;
}

// ---- Attachment entries

void PopupAddAttachmentOptions2(const std::string& name, const ClickHandler& handler, bool as_submenu,
                                bool may_delete, int index, bool save_all) {
    CL_FN_HERE();
    if (!SharedPopupMenu()) PopupClear();
    MMenuItem* parent = nullptr;
    if (as_submenu) parent = PopupAddOption(alang_get("Attachment") + " - " + name, nullptr);
    // The tag is index * 10 plus a digit for the action, so "View as text" on attachment 2 is 25.
    // PopupAttachmentTag takes it apart again. The digits do not follow the order on the menu, and
    // each must stay below 10.
    int base = index * 10;
    auto add = [&](const std::string& caption, int tag) {
        // Without as_submenu the parent is null, and the entries land at the menu's top level.
        MMenuItem* m = PopupAddSubOption(parent, caption, handler);
        m->Tag = tag;
    };
    const char* program = CProgramName();
    add(LangAnsiStringf("Save %s", name.c_str()), base + 0);
    add(LangAnsiStringf("View %s using %s", name.c_str(), program), base + 4);
    PopupAddSubOption(parent, "-", nullptr);
    add(LangAnsiStringf("Open/View %s using default application", name.c_str()), base + 1);
    add(LangAnsiStringf("Open %s with...", name.c_str()), base + 2);
    PopupAddSubOption(parent, "-", nullptr);
    add(LangAnsiStringf("View %s as text", name.c_str()), base + 5);
    add(LangAnsiStringf("View %s using default text viewing application", name.c_str()), base + 3);
    if (save_all) {
        PopupAddSubOption(parent, "-", nullptr);
        // Saving all concerns no single attachment, so its tag is -2, outside the packed numbers.
        add(alang_get("Save all attachments"), -2);
    }
    if (may_delete) {
        PopupAddSubOption(parent, "-", nullptr);
        add(LangAnsiStringf("Delete %s from server", name.c_str()), base + 6);
    }
}

void PopupAddAttachmentOptions(const std::string& name, const ClickHandler& handler) {
    CL_FN_HERE();
    PopupAddAttachmentOptions2(name, handler, false, false, 0, false);
}

void PopupAddMultiAttachmentOptions(const message& m, const ClickHandler& handler) {
    CL_FN_HERE();
    // Offered once at the top and only for two or more attachments; the submenus below are
    // therefore built with save_all off.
    if (m.attachments.size() > 1) PopupAddOption(alang_get("Save All Attachments"), handler)->Tag = -2;
    for (size_t i = 0; i < m.attachments.size(); i++)
        PopupAddAttachmentOptions2(m.attachments[i].name, handler, true, true, static_cast<int>(i), false);
}

// Returns the attachment's index and leaves just the action's digit in the entry's Tag: 25 returns
// 2 and becomes 5. Since it changes the entry, call it once per click; a second call would read 5
// and return 0. -2 means save all and leaves the tag alone; -1 means not a menu entry.
int PopupAttachmentTag(QObject* object) {
    CL_FN_HERE();
    auto* item = qobject_cast<MMenuItem*>(object);
    if (!item) return -1;
    LogError("Tag=%d\n", item->Tag);
    if (item->Tag == -2) return -2;
    int index = item->Tag / 10;
    item->Tag = item->Tag % 10;
    return index;
}

// Also checks the index against this message, giving -1 when it has no such attachment. The
// entry's Tag has been reduced by then all the same.
int PopupAttachmentTag(const message& m, QObject* object) {
    CL_FN_HERE();
    int index = PopupAttachmentTag(object);
    if (index == -2) return -2;
    if (index < 0 || index >= static_cast<int>(m.attachments.size())) return -1;
    return index;
}

// ---- User entries

namespace {

bool IsAccount(const user& u) { return u.uid > 0 && u.hid > 0; }
bool MessagingOn() { return Prefs().UseIM(); }

}  // namespace

// Adds the entries one user gets, depending on messaging, admin rights and whether the user is a
// friend. Returns false, having added nothing, for a user that is neither an account nor an e-mail
// address. A null ignore or stop_ignoring still gives an entry, but one that does nothing; a null
// or unset ban gives none.
bool PopupAddUserOptions2(const user& who, int index, MMenuItem* parent, QWidget* status_bar,
                          const ClickHandler* ignore, const ClickHandler* stop_ignoring, const ClickHandler* ban) {
    CL_FN_HERE();
    // From here on the looked-up record is used, not the caller's, so the names and states shown
    // come from it.
    user u = TMain_Menu::FindIfFriend(who);
    if (!SharedPopupMenu()) PopupClear();
    if (u.uid != kEmailUid && !IsAccount(u)) return false;
    std::string name = u.display;
    if (u.uid == kEmailUid && !u.email.empty()) name = CombineDisplayAndEmail(u.display, u.email);

    auto& users = TMain_Menu::PopupUsers();
    // Index 0 starts the list of users afresh; a higher one adds to what earlier calls put there.
    if (index == 0) users.clear();
    users.push_back(u);
    // The user added last is the current one until GetSelectedUser picks by the clicked entry.
    TMain_Menu::PopupUser() = u;
    TMain_Menu::PopupStatusBar() = status_bar;
    if (index > 0) PopupAddSubOption(parent, "-", nullptr);

    // Only the "Message to" entry shows this longer name, with status and idle time; the others
    // use the plain one.
    std::string long_name = name;
    if (!u.status.empty()) long_name += " (" + u.status + ")";
    if (u.idle > 0 && u.state != 2) {
        // The idle time known when the state was recorded, plus the time passed since: idle 300,
        // recorded 120 seconds ago, gives 420.
        long long age = static_cast<long long>(std::time(nullptr)) - u.state_time + u.idle;
        long_name += " - " + LangAnsiStringf("%s ago", lib_time_approx3(age));
    }

    // Translated formats are filled through LangAnsiStringf's checked rule.
    auto add = [&](const std::string& caption, const ClickHandler& handler) {
        MMenuItem* m = PopupAddSubOption(parent, caption, handler);
        // GetSelectedUser reads this tag as a position in PopupUsers().
        m->Tag = index;
        return m;
    };
    auto fmt = [&](const char* english) { return LangAnsiStringf(english, name.c_str()); };
    auto space = [&] { PopupAddSubOption(parent, "-", nullptr); };

    bool im = MessagingOn();
    bool admin = TMain::IsAdmin();
    if (im) add(LangAnsiStringf("Message to %s", long_name.c_str()), TMain_Menu::SelectUsernameClick());
    // User groups and groups stop here with a single entry of their own, besides the message one;
    // nothing below applies to them.
    if (u.is_user_group) {
        add(fmt("View members of %s"), TMain_Menu::ViewUserDetailsClick());
        return true;
    }
    if (u.is_group) {
        add(fmt("Go to %s"), TMain_Menu::ViewUserDetailsClick());
        return true;
    }
    if (im) add(fmt("Chat with %s"), TMain_Menu::ChatClick());
    // An admin gets the details even with messaging off, but an e-mail address has no account to
    // show.
    bool details = (im || admin) && u.uid != kEmailUid;
    if (details) add(fmt("View user details for %s"), TMain_Menu::ViewUserDetailsClick());
    if (details && admin) add(fmt("Modify user details for %s"), TMain_Menu::ModifyUserDetails());
    if (details && im && Prefs().show_talk_feature) {
        space();
        add(fmt("Talk privately with %s"), TMain_Menu::TalkClick());
    }
    if (im) {
        space();
        add(fmt("View most recent message from %s"), TMain_Menu::MostRecentFrom());
        add(fmt("View most recent message to %s"), TMain_Menu::MostRecentTo());
        add(fmt("View message history with %s"), TMain_Menu::ViewMessageHistoryWith());
        space();
    }
    bool friend_ = TMain_Menu::IsFriend(u);
    if (im && friend_) {
        // The two check marks come from the friend's own record, and stay off if it is not found.
        const user* f = TMain_Menu::FindFriend(u);
        MMenuItem* on = add(fmt("Tell me when %s comes online"), TMain_Menu::TellOnlineClick());
        on->setCheckable(true);
        on->setChecked(f && f->tell_online);
        MMenuItem* off = add(fmt("Tell me when %s goes offline"), TMain_Menu::TellOfflineClick());
        off->setCheckable(true);
        off->setChecked(f && f->tell_offline);
        MMenuItem* recent = PopupAddSubOption(parent, alang_get("Recently contacted"), nullptr);
        auto sub = [&](const char* english, const ClickHandler& handler) {
            MMenuItem* m = PopupAddSubOption(recent, alang_get(english), handler);
            // The submenu's entries need the user's index as well, since the click comes from them
            // and not from their parent.
            m->Tag = index;
            return m;
        };
        sub("Set as not recently contacted", TMain_Menu::SetNotRecentlyContacted());
        sub("Set as contacted now", TMain_Menu::SetRecentlyContacted());
        MMenuItem* always = sub("Flag as always recently contacted", TMain_Menu::FlagAlwaysRecentlyContacted());
        always->setCheckable(true);
        // A contacted value of 3 checks "always" and 2 checks "never", so at most one of the two
        // is checked.
        always->setChecked(u.contacted == 3);
        MMenuItem* never = sub("Flag as never recently contacted", TMain_Menu::FlagNeverRecentlyContacted());
        never->setCheckable(true);
        never->setChecked(u.contacted == 2);
        space();
    }
    if (im && !friend_) add(fmt("Add %s to friends list"), TMain_Menu::Addusernametofriendslist1Click());
    // Compares addresses, not handlers: with messaging off, the entry is left out for callers
    // passing the built-in ignore handler, as PopupAddOneUserOptions does, and kept for those
    // bringing their own.
    if (TMain::IgnoreUsersEnabled() && (im || ignore != &TMain_Menu::AddIgnoreExecute())) {
        if (TMain_Menu::IsIgnoring(u)) {
            // The caption stays "Ignore" and the check mark tells the state; clicking the checked
            // entry runs the handler that stops ignoring.
            MMenuItem* m = add(fmt("Ignore %s"), stop_ignoring ? *stop_ignoring : ClickHandler());
            m->setCheckable(true);
            m->setChecked(true);
        } else {
            add(fmt("Ignore %s"), ignore ? *ignore : ClickHandler());
        }
    }
    if (im && friend_) {
        add(fmt("Hot Key for %s"), TMain_Menu::HotKeyFriendClick());
        add(fmt("Rename %s"), TMain_Menu::ModifyFriendClick());
        // The same handler as "Add to friends list" above, so it has to tell from the user which
        // of the two is meant.
        add(fmt("Remove %s from friends list"), TMain_Menu::Addusernametofriendslist1Click());
    }
    if (ban && *ban) {
        space();
        add(fmt("Ban %s from chat room"), *ban);
    }
    return true;
}

// Needs messaging or admin rights, else adds nothing and returns false. Uses the built-in ignore
// handlers and offers no ban.
bool PopupAddOneUserOptions(const user& who, int index, MMenuItem* parent, QWidget* status_bar) {
    CL_FN_HERE();
    if (!MessagingOn() && !TMain::IsAdmin()) return false;
    return PopupAddUserOptions2(who, index, parent, status_bar, &TMain_Menu::AddIgnoreExecute(),
                                &TMain_Menu::DeleteIgnoreExecute(), nullptr);
}

bool PopupAddUserOptions(const user& who, QWidget* status_bar) {
    CL_FN_HERE();
    if (!MessagingOn() && !TMain::IsAdmin()) return false;
    return PopupAddOneUserOptions(who, 0, nullptr, status_bar);
}

// Stricter than PopupAddUserOptions: admin rights alone are not enough here, messaging must be on.
void PopupAddUserSubOptions(const user& who, QWidget* status_bar) {
    CL_FN_HERE();
    if (!MessagingOn()) return;
    user u = TMain_Menu::FindIfFriend(who);
    MMenuItem* parent = PopupAddOption(u.display, nullptr);
    PopupAddOneUserOptions(u, 0, parent, status_bar);
}

void PopupAddMultiUsersOptions(const std::vector<user>& users, QWidget* status_bar, bool always_as_submenus) {
    CL_FN_HERE();
    // A single user's entries go straight into the menu, unless the caller wants a submenu even
    // then.
    if (users.size() == 1 && !always_as_submenus) {
        PopupAddUserOptions(users[0], status_bar);
        return;
    }
    for (size_t i = 0; i < users.size(); i++) {
        MMenuItem* parent = PopupAddOption(users[i].display, nullptr);
        PopupAddOneUserOptions(users[i], static_cast<int>(i), parent, status_bar);
    }
}

// Builds the user's menu without showing it. With members given, it ends with an entry to add the
// user to that list or delete them from it.
void UserPopupNoPopup(const user& who, QWidget* status_bar, QWidget* /*control*/, int /*x*/, int /*y*/,
                      MembersPopupTarget* members) {
    CL_FN_HERE();
    LogDebug("User popup on %d:%d:%s", who.hid, who.uid, who.display.c_str());
    // Cleared before the check below, so a refused user leaves an empty menu and not the previous
    // user's entries.
    PopupClear();
    if (who.uid != kEmailUid && !IsAccount(who)) return;
    PopupAddUserOptions(who, status_bar);
    if (!members) return;
    // Set before the click can come, so that the add and remove actions can find whom they are
    // for.
    members->popup_user = who;
    if (members->IsMember(who))
        PopupAddOption(LangAnsiStringf("Delete %s from %s", who.display.c_str(), members->title.c_str()),
                       members->RemoveMemberAction);
    else
        PopupAddOption(LangAnsiStringf("Add %s to %s", who.display.c_str(), members->title.c_str()),
                       members->AddMemberAction);
}

namespace TMain_Menu {
// Makes the user of the clicked entry the current one. Called with something other than a menu
// entry, or with a tag outside the list, it returns false and leaves PopupUser() as it was.
bool GetSelectedUser(QObject* sender) {
    auto* entry = qobject_cast<MMenuItem*>(sender);
    if (!entry) return false;
    const std::vector<user>& users = PopupUsers();
    if (entry->Tag < 0 || entry->Tag >= static_cast<int>(users.size())) return false;
    PopupUser() = users[static_cast<size_t>(entry->Tag)];
    return true;
}
}  // namespace TMain_Menu

void UserPopup(const user& who, QWidget* status_bar, QWidget* control, int x, int y, MembersPopupTarget* members) {
    CL_FN_HERE();
    UserPopupNoPopup(who, status_bar, control, x, y, members);
    PopupShow(control, x, y);
}

}  // namespace cl
