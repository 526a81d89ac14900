/*
 * Builds the File and Windows menus and supplies the item helpers that the Edit menu shares. Each
 * menu carries a menu_build child that remembers what it was last asked to show. The public
 * functions store their arguments there and build at once only when MenuNeedsBuild says so, while
 * every opening of the menu builds it again from the stored values. Clicks reach the controller
 * through the shared hooks, which are looked up at the time of the click.
 */
#include "forms/file_menus.h"

#include "core/controller.h"
#include "core/lang.h"
#include "core/log.h"
#include "forms/qtext.h"

#include <QKeySequence>
#include <QPointer>

namespace cl::TMain {

window_menu_hooks& WindowMenuHooks() {
    static window_menu_hooks hooks;
    return hooks;
}

namespace {
constexpr const char* kBuilt = "kestrum_built_item";
}  // namespace

// A menu holding just two items of its window still counts as not built; from three items on, only
// the stale flag asks for a build.
bool MenuNeedsBuild(const QMenu* menu) { return menu->actions().size() < 3 || Controller().menus_stale; }

void DeleteBuiltItems(QMenu* menu) {
    // actions() returns a list by value, so removing items while walking it is fine.
    for (QAction* a : menu->actions()) {
        menu->removeAction(a);
        // Deleted at once, so a plain pointer to a built item dangles after a rebuild. Items
        // without the mark are only detached and stay with their owner.
        if (a->property(kBuilt).toBool()) delete a;
    }
}

QAction* NewBuiltItem(QMenu* menu, const std::string& caption, const std::string& shortcut) {
    QAction* a = caption == "-" ? new QAction(menu) : new QAction(QStr(caption), menu);
    // This mark is what lets DeleteBuiltItems delete the item later; one without it would be
    // detached and pile up under the menu until the menu goes.
    a->setProperty(kBuilt, true);
    if (caption == "-") a->setSeparator(true);
    if (!shortcut.empty()) a->setShortcut(QKeySequence(QStr(shortcut)));
    menu->addAction(a);
    return a;
}

namespace {

// What a menu was last built with: its next opening builds it again alike.
class menu_build : public QObject {
public:
    // A child of the menu, so it is destroyed with it. The class has no Q_OBJECT, so findChild
    // cannot tell it from another QObject by type: the name is what finds it.
    explicit menu_build(QMenu* menu) : QObject(menu) { setObjectName("menu_build"); }
    bool windows = false;
    // The window owns these and may delete them between two builds; the pointers then turn null
    // and BuildFile leaves the slot out.
    QPointer<QAction> first, second;
    bool full = false, close_window = true, save_enabled = false;
    std::function<void()> extra, save;
    QString extra_caption;
};

// Declared early because the handler connected in BuildOf calls it.
void Build(QMenu* menu, menu_build& b);

menu_build& BuildOf(QMenu* menu) {
    if (auto* b = menu->findChild<menu_build*>("menu_build", Qt::FindDirectChildrenOnly)) return *b;
    auto* b = new menu_build(menu);
    // Connected only when the record is made, so a menu has one such handler however often it is
    // set up.
    QObject::connect(menu, &QMenu::aboutToShow, b, [menu, b] { Build(menu, *b); });
    return *b;
}


void Run(const std::function<void()>& hook, const char* what) {
    if (hook) hook();
    else LogDebug("%s: no controller", what);
}

bool DoGetMenuItems(const QMenu* menu) { return MenuNeedsBuild(menu); }
void DeleteMenuItems(QMenu* menu) { DeleteBuiltItems(menu); }
QAction* NewItem(QMenu* menu, const std::string& caption, const std::string& shortcut) {
    return NewBuiltItem(menu, caption, shortcut);
}

// Gives the handler for a standard entry, or an empty function for the rest, which BuildFile then
// leaves unconnected.
std::function<void()> ActionOf(menu_action action) {
    switch (action) {
    case menu_action::close_window: return [] { Run(WindowMenuHooks().close_window, "Close Window"); };
    case menu_action::restore: return [] { Run(WindowMenuHooks().restore, "Restore"); };
    case menu_action::minimize: return [] { Run(WindowMenuHooks().minimize, "Minimize"); };
    case menu_action::upgrade_logged_in: return [] { Run(WindowMenuHooks().upgrade_logged_in, "Upgrade"); };
    case menu_action::upgrade_logged_out: return [] { Run(WindowMenuHooks().upgrade_logged_out, "Upgrade"); };
    case menu_action::logout: return [] { Run(WindowMenuHooks().logout, "Logout"); };
    case menu_action::exit: return [] { Run(WindowMenuHooks().exit, "Exit"); };
    default: break;
    }
    return nullptr;
}

void BuildFile(QMenu* menu, menu_build& b) {
    LogDebug("GetFileMenuItems()");
    // The extras in slot order: the window's own, or the full variant's two made here.
    std::vector<int> present;
    if (b.full) {
        // Slot 0 is Save or the window's first item, slot 1 the extra or the second item. With
        // only an extra set, present is {1}. An extra entry's tag is read with the same numbering
        // below.
        if (b.save) present.push_back(0);
        if (b.extra) present.push_back(1);
    } else {
        if (b.first) present.push_back(0);
        if (b.second) present.push_back(1);
    }
    DeleteMenuItems(menu);
    menu->setTitle(QStr(alang_get("&File")));
    for (const menu_entry& e : FileMenuEntries(present, CurrentFileMenuFacts())) {
        if (e.action == menu_action::close_window && !b.close_window) continue;
        if (e.action != menu_action::extra) {
            QAction* a = NewItem(menu, e.caption, e.shortcut);
            if (auto run = ActionOf(e.action)) QObject::connect(a, &QAction::triggered, a, run);
            continue;
        }
        if (!b.full) {
            menu->addAction(e.tag == 0 ? b.first.data() : b.second.data());
        } else if (e.tag == 0) {
            QAction* a = NewItem(menu, alang_get("&Save"), "Ctrl+S");
            a->setEnabled(b.save_enabled);
            QObject::connect(a, &QAction::triggered, a, b.save);
        } else {
            QAction* a = NewItem(menu, "", "");
            // Set after creation, so the caption is used as given: passed to NewItem, a caption of
            // "-" would make a separator.
            a->setText(b.extra_caption);
            QObject::connect(a, &QAction::triggered, a, b.extra);
        }
    }
    LogDebug("GetFileMenuItems() End");
}

void BuildWindows(QMenu* menu) {
    const window_menu_hooks& h = WindowMenuHooks();
    DeleteMenuItems(menu);
    menu->setTitle(QStr(alang_get("&Windows")));
    // Without a captions hook the list is built as for no windows.
    for (const menu_entry& e : WinMenuEntries(h.window_captions ? h.window_captions() : std::vector<std::string>{})) {
        QAction* a = NewItem(menu, "", e.shortcut);
        // As with the extra item, a window titled "-" must not turn into a separator.
        a->setText(QStr(e.caption));  // the window's caption as it stands
        // Copied for the handler, since the entry is gone once the loop ends.
        const int index = e.tag;
        QObject::connect(a, &QAction::triggered, a, [index] {
            LogDebug("Win Item Click");
            if (WindowMenuHooks().window_click) WindowMenuHooks().window_click(index);
        });
    }
}

void Build(QMenu* menu, menu_build& b) {
    if (b.windows) BuildWindows(menu);
    else BuildFile(menu, b);
}

// Stores the new settings first and builds second. When no build is due the menu keeps its present
// items, and the stored settings show at its next opening.
void FileVariant(QMenu* file, const std::function<void(menu_build&)>& set) {
    if (!file) return;
    menu_build& b = BuildOf(file);
    set(b);
    if (DoGetMenuItems(file)) Build(file, b);
}

}  // namespace

void GetFileMenuItems(QMenu* file) { GetFileMenuItemsWith(file, nullptr, nullptr); }

void GetFileMenuItemsWith(QMenu* file, QAction* first, QAction* second) {
    FileVariant(file, [first, second](menu_build& b) {
        // save and extra may remain from an earlier full setup; BuildFile ignores them while full
        // is false.
        b.full = false;
        b.close_window = true;
        b.first = first;
        b.second = second;
    });
}

void GetFileMenuItemsFull(QMenu* file, bool close_window, std::function<void()> extra, const QString& extra_caption,
                          std::function<void()> save, bool save_enabled) {
    // Capturing by reference works because FileVariant calls this before it returns, and at most
    // once, so the moved functions are not needed again.
    FileVariant(file, [&](menu_build& b) {
        b.full = true;
        b.close_window = close_window;
        b.first = b.second = nullptr;
        b.extra = std::move(extra);
        b.extra_caption = extra_caption;
        b.save = std::move(save);
        b.save_enabled = save_enabled;
    });
}

void GetWinMenuItems(QMenu* windows) {
    if (!windows) return;
    menu_build& b = BuildOf(windows);
    // Must be set before any build, or the menu would be filled as a File menu.
    b.windows = true;
    if (DoGetMenuItems(windows)) Build(windows, b);
}

}  // namespace cl::TMain
