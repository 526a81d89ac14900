// The account window: creates an account (from the login window, or as an
// administrator), changes or deletes one. Its rows are not built in: every
// time it is prepared it builds one row per field the server lists, copying
// hidden template controls; the preferences' details page builds its rows
// the same way with this window as the template provider.
#pragma once

#include "DComponents/IButton.h"
#include "DComponents/IContainers.h"
#include "DComponents/IControls.h"
#include "DComponents/IPageControl.h"
#include "DComponents/IStatusBar.h"
#include "DComponents/TIForm.h"
#include "core/user_fields.h"

#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <functional>
#include <string>
#include <vector>

namespace cl {

// One built row; the window that owns the box owns its controls.
struct INFO_VALUE {
    std::string caption, help, name;
    int type = 0;
    IButton* pick_button = nullptr;
    QWidget* value_control = nullptr;
    IPanel* row_panel = nullptr;
    IPanel* name_panel = nullptr;
    IStaticText* label = nullptr;
    QWidget* click_label = nullptr;
    bool editable = true;
};

// Geometry copied from a template: top, left, height, width, anchors and
// alignment; a panel also its outer bevel; a static text also its alignment.
void ControlCopy(const QWidget* from, QWidget* to);
void PanelCopy(const IPanel* from, IPanel* to);
void StaticTextCopy(const IStaticText* from, IStaticText* to);
// Every name panel of the rows as wide as the widest label text + 15.
void FixWidths(std::vector<INFO_VALUE>& rows);
// What the row's controls hold, for SubmitField.
field_input RowInput(const INFO_VALUE& row);

class TNewUser : public TIForm {
    Q_OBJECT
public:
    explicit TNewUser(QWidget* parent = nullptr);
    ~TNewUser() override;

    IStatusBar* status;
    IPanel *MajorPanel, *ButtonsPanel, *MainButtonsPanel;
    ILabel* full_help;
    IButton *CreateButton, *CancelButton, *DeleteButton;
    IPageControl* Tabs;
    ITabSheet *DetailsTab, *AdminDetailsTab;
    IScrollBox *DetailsScrollBox, *Details2ScrollBox;
    // The hidden templates of every row.
    IPanel *sample_panel, *sample_name_panel, *sample_value_panel;
    IStaticText* sample_name;
    IEdit* sample_edit;
    ICheckBox* sample_check;
    IComboBox* sample_combo;
    QMenuBar* MainMenu1;
    QMenu *File1, *Edit1, *Windows1, *Help1;

    bool modify_mode = false, admin_mode = false, own_account = false, can_delete = false, changes = false;
    int account_hid = 0, account_uid = 0;
    // The tab row's height in the controls' own font, which the design's sizes hold.
    int designed_tab_row = 0;
    std::string user_name, display_name, ok_title, ok_text;
    std::vector<INFO_VALUE> detail_rows, admin_rows;

    void Setup(int hid, int uid);
    void DoNewPrepare(const std::string& reply, bool admin);
    bool CanClose();
    void DoLang();

    // Builds the field's row in the box (a scroll box's content) with the
    // template window's templates; change fires on every edit of the value.
    static void AddSettingToBox(TNewUser* templates, IScrollBox* box, std::vector<INFO_VALUE>& rows,
                                const UserField& field, std::function<void()> change);
    // Appends the row's two arguments; "user" and "display" are kept.
    void SubmitField(std::string& args, const INFO_VALUE& row);

    void ParseBody(const std::string& reply);
    void AddSetting(const UserField& field);
    void RemoveSettings();
    void GetCaptions();
    void EnableAll(bool on);
    void CreateButtonClick();
    void CancelButtonClick();
    void DeleteButtonClick();
    void PropertyChange();
    void ChangesMade();
    void sample_nameClick(QWidget* sender);
    void FormShow();
    void FormActivate();
    // The user groups to pick from, under the button that opens them (at the
    // cursor without one).
    void UGroupMouseDown(IEdit* edit, QWidget* button = nullptr);
    void UGroupSelect(IEdit* edit, int index);
    static void SetupCallback(void* context, const std::string& header, const std::string& body);
    static void NewUserCallback(void* context, const std::string& header, const std::string& body);
    static void DeleteUserCallback(void* context, const std::string& header, const std::string& body);

protected:
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void Close();
    void FillMenus();
    // The help below the tabs, fitted to the window (FitHelp).
    void SetHelp(const std::string& text);
    void FitHelp();
    int HelpGrowth(int& wide);
    int HelpDesign() const;
    int AroundHelp() const;
    void SetPagesVisible(bool on);
    int lang_window_ = -1;
};

// The program's one account window, made at the first call.
TNewUser* NewUserWindow();
// The account window when it has been made, else null.
TNewUser* NewUserIfMade();
// Frees it (the end of the program, tests).
void FreeNewUser();

}  // namespace cl
