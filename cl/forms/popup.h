// The one popup menu every context menu of the client is built in: thrown
// away and rebuilt each time (PopupClear, the adding calls, a show call),
// its entries MMenuItem actions with integer tags that tell the one click
// handler what was chosen. The user and attachment entries are built on it.
#pragma once

#include "core/records.h"
#include "forms/user_action.h"

#include <QAction>
#include <QMenu>
#include <cstdint>
#include <string>
#include <vector>

namespace cl {

// Every entry of the shared popup. A parent entry holds its children in its
// own submenu, owned like every entry by the popup menu.
class MMenuItem : public QAction {
    Q_OBJECT
public:
    explicit MMenuItem(QObject* owner);
    std::string Caption() const { return caption_; }
    void SetCaption(const std::string& caption);
    bool IsSeparator() const { return caption_ == "-"; }
    // Children in order (empty without a submenu).
    std::vector<MMenuItem*> Items() const;
    // The submenu that holds the children, made on first use.
    QMenu* SubMenu();

    int Tag = 0;
    int ImageIndex = -1;
    // The class library's shortcut value (key code and scShift, scCtrl, scAlt).
    int ShortCut = 0;
    // Opens a new column (the class library's bar break).
    bool BarBreak = false;
    // The preference flag a check entry shows.
    std::uint8_t* PrefFlag = nullptr;
    ClickHandler OnClick;

private:
    std::string caption_;
};

// The shared menu, none before the first PopupClear.
QMenu* SharedPopupMenu();
// The top-level entries of a menu.
std::vector<MMenuItem*> MenuItems(const QMenu* menu);

void PopupClear();
void PopupFree();
void HideMenuItems(QMenu* menu);
void HideMenuItems(MMenuItem* entry);
MMenuItem* GeneralPopupAddOption(QMenu* menu, MMenuItem* parent, const std::string& caption,
                                 const ClickHandler& handler);
MMenuItem* PopupAddOption(const std::string& caption, const ClickHandler& handler);
MMenuItem* PopupAddSubOption(MMenuItem* parent, const std::string& caption, const ClickHandler& handler);
void PopupAddSpace();
// A check entry bound to the flag; without a handler its click toggles the
// flag and saves the preferences.
MMenuItem* PopupAddPrefCheckOption(const std::string& caption, std::uint8_t* flag,
                                   const ClickHandler& handler = nullptr);
void PopupShow(QWidget* control, int x, int y);
void PopupShow3(int x, int y);
void PopupShow2();
// Under the button that opens it (above it where the screen ends below),
// as a menu button's menu: never over the button itself.
void PopupShowUnder(QWidget* button);

void PopupMenuItemHeightReCalculate();
int PopupMenuItemHeight();
int DefaultPopupMenuItemHeight();
int GetPopupMenuItemsPerColumn(bool use_system_height);
void CheckMenuBreak(QMenu* menu, MMenuItem* parent, MMenuItem* entry);
int GetMenuTag(const QObject* object);
int ComponentTag(const QObject* object);

// ---- Attachment entries: tag = attachment index * 10 + action code
// (0 save, 1 open, 2 open with, 3 view as text outside, 4 view here, 5 view
// as text, 6 delete from server), -2 save all.
void PopupAddAttachmentOptions2(const std::string& name, const ClickHandler& handler, bool as_submenu,
                                bool may_delete, int index, bool save_all);
void PopupAddAttachmentOptions(const std::string& name, const ClickHandler& handler);
void PopupAddMultiAttachmentOptions(const message& m, const ClickHandler& handler);
// The attachment index (-2 save all, -1 none); the entry's tag becomes the
// action code, so each click is decoded once.
int PopupAttachmentTag(QObject* object);
int PopupAttachmentTag(const message& m, QObject* object);

// ---- User entries.
bool PopupAddUserOptions2(const user& who, int index, MMenuItem* parent, QWidget* status_bar,
                          const ClickHandler* ignore, const ClickHandler* stop_ignoring, const ClickHandler* ban);
bool PopupAddOneUserOptions(const user& who, int index, MMenuItem* parent, QWidget* status_bar);
bool PopupAddUserOptions(const user& who, QWidget* status_bar);
void PopupAddUserSubOptions(const user& who, QWidget* status_bar);
void PopupAddMultiUsersOptions(const std::vector<user>& users, QWidget* status_bar, bool always_as_submenus);
void UserPopupNoPopup(const user& who, QWidget* status_bar, QWidget* control, int x, int y,
                      MembersPopupTarget* members = nullptr);
namespace TMain_Menu {
// The user an entry of the last popup stands for becomes PopupUser(), when
// the sender is an entry whose tag is a valid index of PopupUsers(); false
// leaves PopupUser() as it was, and the handlers then do nothing.
bool GetSelectedUser(QObject* sender);
}  // namespace TMain_Menu

void UserPopup(const user& who, QWidget* status_bar, QWidget* control, int x, int y,
               MembersPopupTarget* members = nullptr);

// The screen height the columns are counted for (tests); 0: the primary
// screen's.
void SetPopupScreenHeightForTests(int height);

}  // namespace cl
