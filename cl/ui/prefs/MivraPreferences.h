// The preferences window's frame: a tree of its 30 pages in place of the
// page control's tabs (a caption "X - Y" sits under "X"), a heading over the
// pages, the preference search box and the button row. The window is made
// once and opened through OpenPreferences; the values it edits are held by
// TPreferences (core/prefs.h).
#pragma once

#include "DComponents/DTreeTab.h"
#include "DComponents/IButton.h"
#include "DComponents/IContainers.h"
#include "DComponents/IControls.h"
#include "DComponents/IPageControl.h"
#include "DComponents/IStatusBar.h"
#include "DComponents/TIForm.h"
#include "ui/prefs/PrefsWindowState.h"

#include <QTreeWidget>
#include <memory>
#include <string>
#include <vector>

namespace cl::ui {

class TrayMenuPage;
class HotKeyPage;
class EncryptionPages;
class PrefsPageGroup;

class TPreferencesForm : public TIForm {
    Q_OBJECT
public:
    explicit TPreferencesForm(QWidget* parent = nullptr);
    ~TPreferencesForm() override;

    IPanel* Panel1;
    QTreeWidget* PrefTree;
    IGroupBox* PrefSearchBox;
    IEdit* PrefSearch;
    IButton* PrefSearchButton;
    QWidget* Splitter1;
    IPanel* Panel3;
    IPanel* PrefPanel;
    IPageControl* MainTab;
    IPanel* Panel2;
    // The buttons under the pages in as many rows as the screen's width needs.
    void PlaceButtons();
    IButton *OKButton, *CancelButton, *ApplyButton, *TesIButton, *RestoreDefaultsButton;
    IStatusBar* status;
    // In page-control order; the stored page index counts in it.
    std::vector<ITabSheet*> pages;
    ITabSheet* DetailsTab = nullptr;
    ITabSheet* FeaturesTab = nullptr;
    // "User Details": the server's fields, the confirmation note and the delete button.
    IScrollBox* DetailsScrollBox = nullptr;
    ILabel* DetailsLabel = nullptr;
    IPanel* DetailsButtonPanel = nullptr;
    IButton* DeleteAccountButton = nullptr;
    // "Features To Show".
    ICheckBox *UseInstantMessages = nullptr, *UseDiscussions = nullptr, *UseChatRooms = nullptr,
              *UseUserGroups = nullptr;
    ITabSheet *EncryptionTab = nullptr, *CertTab = nullptr;
    EncryptionPages* encryption = nullptr;  // owned by the window
    std::unique_ptr<DTreeTab> tree_tab;
    int last_tree_width = 0;  // the bounded width the last build gave the tree
    bool fitting_tree_ = false;
    TrayMenuPage* tray_page = nullptr;  // owned by its sheet
    HotKeyPage* hot_key_page = nullptr;
    // The page groups, owned by the window.
    std::vector<PrefsPageGroup*> groups;
    PrefsWindowState state{this};

    void CreateTreeTab();
    void FocusDefaultPage();
    void FocusUserDetailsPage();
    // Activates the page with this caption (English or shown); false when none has it.
    bool FocusPage(const std::string& caption);
    // Opens the window with its saved placement at that page (the one shown last for none).
    void ShowWithPage(ITabSheet* page);
    // Makes the sheet the shown page, the tree following.
    void SetPage(ITabSheet* page);
    // The window widened, as far as the work area lets it, until the page in
    // front is in its view whole, once that page has been laid out.
    void PageInView();
    void DoLang(int flag = 1);
    // The built captions: the window's, the program name on the details
    // page, then every group's.
    void CreateCaptions();

    // Pages, controls and values into the form.
    void FillForm();
    // The form into the values, sent and applied; true when the colour
    // scheme was applied anew.
    bool ParseForm();
    void ParseFormValues();
    // "Apply" (close false) and "Apply and Close": through the server first
    // when the details or features changed or the server asks for them.
    void Apply(bool close);
    bool Apply2();
    static void ApplyCallback(void* context, const std::string& header, const std::string& body);
    // The User Details field list of a reply.
    void ParseUserDetails(const std::string& body);
    void RestoreDefaultsButtonClick();
    static void RestoreDefaultsCallback(void* context, const std::string& header, const std::string& body);
    void DeleteAccountButtonClick();
    static void DeleteUserCallback(void* context, const std::string& header, const std::string& body);
    // The logout after a deleted account, queued so the deletion's reply is done with first.
    void LogoutAfterDeletion(int);
    void TesIButtonClick();
    void CancelButtonClick();
    // The logged-in user's window state forgotten (logout).
    void ClearAll();
    // UseUserGroups only while UseInstantMessages is ticked.
    void CheckUserGroups();
    // The display name the last details request carried ("" for none).
    std::string submitted_display;
    // The window's size, place and state into this account's local block.
    void SaveWindowPositionPrefs();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void MakeControls();
    void MakeDetailsPages();
    // The tree as wide as its nodes within what the page in front leaves.
    void FitTreeWidth();
    void FitTree();
    // The least width of the pages' panel with the page in front whole.
    int PageInFrontLeast() const;
    // The client width the work area leaves the window beside its frame.
    int RoomForWindow() const;
    // The least width of the tree's panel: what its find box needs.
    int FindBoxLeast() const;
    // The delete button's caption whole, or in lines where the Details page
    // would take more than `room`.
    void FitDeleteButton(int room);
    int DetailsMargins() const;
    // The pages' least width with the delete button's caption in one line.
    int PagesLeastWithWholeCaption() const;
    // The find box's title in lines where the box is narrower than it.
    void FitFindBox();
    // The User Details rows with each name above its field where the rows are
    // narrower than `width` needs to hold them side by side, else beside it.
    void StackDetailsRows(int width);
    // The names' panels' width: as wide as the widest name.
    int DetailsNameWidth() const;
    // The User Details rows as wide as the box's view, no narrower than their
    // least, and its content as high as they are.
    void FitDetailsRows();
    void FitHeading();
    void SetVisibility();
    void FillDetails();
    void FillRegistered();
    void ReadRegistered();
    void TranslateFixedCaptions();
    int lang_window_ = -1;
};

// The one preferences window, made on first use.
TPreferencesForm* PreferencesWindow();
// Opens it, at the page with that caption when one is given.
TPreferencesForm* OpenPreferences(const std::string& page = "");
void FreePreferencesWindow();
// The window when it was made, else null.
TPreferencesForm* PreferencesWindowIfMade();
// The main window's logout: the window's user state (when it was made) and
// the received-values flag forgotten.
void PreferencesClearAll();
// A User Details field list read into the window's fields; true when it
// began with "uf_start" (the rows are built again at the next fill).
bool PreferencesParseUserDetails(const std::string& body);
// Asks before the shipped colour schemes replace the page's list (the
// user's own schemes are lost at the next apply); on "&OK" restores them.
void ColorSchemeRestoreDefaultsConfirm(QWidget* owner);

}  // namespace cl::ui
