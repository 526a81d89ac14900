// The server administration window: one window with six pages ("Log Files"
// first), every page talking to the server through the controller's Get and
// Post with this window's status bar. The settings page lives here; the log
// and command pages in AdminPages.cpp; the slave, permission-group and
// default-preference pages are empty sheets until their own files fill them.
#pragma once

#include "DComponents/IStatusBar.h"
#include "core/admin_config.h"
#include "core/admin_perms.h"
#include "core/admin_prefs.h"
#include "core/admin_slaves.h"
#include "ui/common/MivraBaseForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <functional>
#include <string>
#include <vector>

namespace cl::ui {

struct INISETTING {
    std::string name;
    int type = ini_restart;
    QWidget* value_control = nullptr;  // QLineEdit or QCheckBox; none for a separator
    QWidget* row_panel = nullptr;
    QLabel* description_label = nullptr;
    QLabel* name_label = nullptr;
};

// One slave row; its values live only in the controls.
struct SLAVESETTING {
    QWidget* row_panel = nullptr;
    QPushButton* delete_button = nullptr;
    QLabel* hid_label = nullptr;
    QLineEdit *host_edit = nullptr, *password_edit = nullptr, *maxgroups_edit = nullptr, *ip_edit = nullptr,
              *port_edit = nullptr, *program_edit = nullptr;
};

class TMainConfig : public TMivraForm {
    Q_OBJECT
public:
    explicit TMainConfig(QWidget* parent = nullptr);
    ~TMainConfig() override;

    QTabWidget* Tabs;
    QWidget *LogTab, *IniTab, *ManagerTab, *PermissionGroupsPage, *PrefsTab, *SlaveTab;
    QLabel* AdminTipRichEdit;
    IStatusBar* status;

    // Settings page.
    QLineEdit* FindSetting;
    QPushButton *IButton1, *SaveButton, *ReloadButton;
    QScrollArea* IniSettingsScrollBox;
    QWidget* rows_holder;
    QLabel* ini_heads[3];  // the header's "Name", "Value" and "Description"
    int name_width = 0;  // the names' column: the design's grown with the font, or the widest name
    QPlainTextEdit* full_ini_help;
    std::vector<INISETTING> settings;

    // Log page.
    QLineEdit* SearchFor;
    QPushButton* SearchButton;
    QComboBox *LogName, *ShowLast;
    QLabel* DataBox;
    QPlainTextEdit* Data;
    // Manager commands page.
    QComboBox* CommandsBox;
    QPlainTextEdit* CommandMemo;
    QPushButton* CommandButton;
    std::vector<admin_command> commands;
    admin_command current_command;

    // Permission groups page (AdminPermGroups.cpp).
    QPlainTextEdit* PMemo;
    QComboBox* PGroupsBox;
    QGroupBox* PGroupBox;
    QCheckBox *PGDefault, *PGDefault2;
    QLineEdit *PGName, *PGQuota;
    QListWidget* PGChecks;
    QPushButton* SavePGroupsButton;
    std::vector<PGType> groups;
    int current_group = -1;
    bool pg_filling = false;  // the controls are being filled, not edited
    void GetPermissionGroups();
    static void GetPermissionGroupsCallback(void* context, const std::string& header, const std::string& body);
    static void SavePermissionGroupsCallback(void* context, const std::string& header, const std::string& body);
    void SetPermissionGroupsData(const std::string& body);
    void EnablePermissionGroups(bool enabled);
    void PGGroupSelect();
    void PGToForm(const PGType& g);
    void FormToPG(PGType& g);
    void FetchPGFromForm();
    void SavePGroupsButtonClick();
    void MakePermissionGroupsPage();
    // Default preferences page (AdminDefaultPrefs.cpp).
    QPlainTextEdit *PrefsMemo, *PrefHelp, *MemoPref;
    QLineEdit *FindPref, *TextPref;
    QPushButton *IButton2, *SavePrefsButton;
    QComboBox* PrefsBox;
    QGroupBox* PrefsGroupBox;
    QCheckBox *CheckPref, *UpdateAllPref;
    std::vector<DPrefType> default_prefs;
    int current_pref = -1;

    bool first_time = true;
    bool log_loaded = false, settings_loaded = false, commands_loaded = false, groups_loaded = false,
         prefs_loaded = false, slaves_loaded = false;
    bool settings_changed = false, slaves_changed = false, groups_changed = false, prefs_changed = false;
    int replies = 0;  // replies taken, for callers that wait on one

    // Slave servers page (AdminSlaves.cpp).
    QLabel* Label2;
    QScrollArea* SlaveSettingsScrollBox;
    QWidget* slave_rows_holder;
    QWidget* slave_header;
    std::vector<int> slave_columns;  // each column's width at the window's font
    int slave_row_height = 18;
    QWidget* add_panel;
    QPushButton *AddButton, *SaveSlavesButton, *ReloadSlavesButton;
    QLineEdit *add_hid, *add_host, *add_password, *add_maxgroups, *add_ip, *add_port, *add_program;
    std::vector<SLAVESETTING> slaves;
    std::vector<int> deleted_hids;
    int next_hid = 1;             // the host id the add row offers
    slave_values slave_defaults;  // the default_* texts of the last load; they fill the add row

    void FirstTime();
    void TabsChange(int index);
    bool CanClose();
    void DoLang(bool flag = true);
    void CreateCaptions();
    void SaveWindowPositionPrefs();

    void LoadSlaves(bool reload);
    static void LoadSlavesCallback(void* context, const std::string& header, const std::string& body);
    void SlaveAdd(const slave_values& v);
    void RemoveSlaves();
    void ResetAddSlave();
    void AddButtonClick();
    void DeleteButtonClick(QObject* sender);
    void SaveSlaves();
    static void SaveSlavesCallback(void* context, const std::string& header, const std::string& body);
    void SetSlavesButtons(bool enable);
    slave_values AddRowValues() const;

    void LoadValues(bool reload);
    static void LoadCallBack(void* context, const std::string& header, const std::string& body);
    void SaveValues();
    static void SaveCallBack(void* context, const std::string& header, const std::string& body);
    void AddSetting(const ini_group& g);
    // Each description cut to the room the view shows of its row.
    void FitDescriptions();
    void RemoveSettings();
    void SeIButtons(bool enable);
    void DoFindSetting();
    // Visible matches of the search text among the rows' controls, in row order.
    std::vector<QWidget*> Matches(const std::string& text) const;

    void ShowLog();
    static void ShowLogCallback(void* context, const std::string& header, const std::string& body);
    void LogEnabled(bool enable);
    void LoadCommands();
    static void LoadCommandsCallback(void* context, const std::string& header, const std::string& body);
    void CommandSelected();
    void CommandButtonClick();
    void DoCommand(const admin_command& c);
    static void DoCommandCallback(void* context, const std::string& header, const std::string& body);
    void CommandsEnable(bool enable);

    void GetDefaultPreferences();
    static void GetDefaultPreferencesCallback(void* context, const std::string& header, const std::string& body);
    static void SaveDefaultPreferencesCallback(void* context, const std::string& header, const std::string& body);
    void SetPreferenceData(const std::string& body);
    void PrefsEnabled(bool enabled);
    void PrefsSelect();
    void PrefsToForm(const DPrefType& p);
    void FormToPrefs(DPrefType& p);
    void FetchPrefsFromForm();
    void SavePrefsButtonClick();
    void DoFindPref();

    // Every request as it goes ("GET"/"POST", the arguments); for probes.
    static std::function<void(const char*, const std::string&)>& RequestSeen();

protected:
    void paintEvent(QPaintEvent* e) override;
    // A click on a row's name or description shows the description as help.
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void MakeSettingsPage();
    void MakeLogPage();
    void MakeCommandsPage();
    void MakePrefsPage();
    void Send(bool post, const std::string& args, void (*callback)(void*, const std::string&, const std::string&));
    void SetHelp(const std::string& text);
    void MakeSlavesPage();
    QLineEdit* AddSlaveTextField(QWidget* row, int width);
    QLabel* AddSlaveLabel(QWidget* row, int width);
    QPushButton* AddSlaveButton(QWidget* row, int width);
    void PlaceSlaveRows();
    void PlaceSlaveColumns();
    void PlaceSlaveRow(QWidget* row) const;
    void FitNameColumn();
};

// A page's body, which scrolls where the page is smaller than its controls.
QWidget* PageBody(QWidget* page);

// The one window (made when none is), shown; released after a permitted close.
TMainConfig* OpenMainConfig();
TMainConfig* MainConfigIfMade();
void FreeMainConfig();

}  // namespace cl::ui
