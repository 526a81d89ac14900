// The connection settings dialog: the window of the one TConfig (`Config`,
// core/config.h). Its controls show `Config.controls`; every event first puts
// the user's edits into that record, then runs the settings code, which
// shows its result through ShowControls. Showing the dialog re-reads
// Kestrum.ini; OK (or Enter outside the exception list) saves it, Cancel
// leaves it as it was.
#pragma once

#include "core/config.h"
#include "DComponents/TIForm.h"
#include "forms/window_kit.h"
#include "ui/common/ClientContext.h"

namespace cl::ui {

class TConfigForm : public TIForm, public ConfigView {
    Q_OBJECT
public:
    TConfigForm(ClientContext& context, TConfig& config, QWidget* parent = nullptr);
    ~TConfigForm() override;

    // ConfigView.
    void ShowControls(const ConfigControls& c) override;
    void TakeControls(ConfigControls& c) override;
    bool Visible() const override;

    void OKButtonClick();
    void CancelButtonClick();
    void FormKeyPress(char& key);
    void ColorApplyButtonClick();
    void ColorChangeCallback();
    // Texts, fonts and item heights; CreateCaptions the captions with the
    // program name and the layout fitted to the translated texts.
    void DoLang();
    void CreateCaptions();

    // ---- The controls, by their names in the form.
    IPanel* ButtonPanel;
    IButton *OKButton, *CancelButton;
    IPageControl* AdvancedTabs;
    ITabSheet *GeneralTab, *TabSheet1, *ProxyTab, *MiscTab;
    // General.
    IGroupBox* ServerGroupBox;
    IComboBox* t_host;
    ICheckBox* UseSecureCheckbox;
    ILabel* serverlabel;
    IGroupBox* GroupBox1;
    ICheckBox* Startup;
    ILabel* Label1;
    IRadioButton* StartupChoice[5];  // Startup1 .. Startup5
    ICheckBox* DontAttemptConnections;
    // Appearance.
    IGroupBox* GroupBox3;
    IComboBox *FontName, *FontSize;
    ILabel *FontLabel, *FontSizeLabel;
    ColorSchemeControls scheme;  // ColorCombo1, ColorCombo2, ColorPanel, ColorBox and the image controls
    IButton* ColorRestoreDefaultsButton;
    IButton* ColorApplyButton;
    // Proxy Server.
    ICheckBox* TryNoProxyCheck;
    IRadioButton *UseExplorer, *UseNetscape, *UseCustom;
    ICheckBox* UseProxy;
    ILabel *paddress_label, *pport_label;
    IEdit *p_name, *p_port;
    ICheckBox* ProxyBypass;
    ILabel *plabel1, *plabel4;
    IMemo* ProxyExceptions;
    ICheckBox* proxy_auth;
    ILabel *proxy_user_label, *proxy_pass_label;
    IEdit *proxy_user, *proxy_pass;
    ILabel *refreshlabel, *rlabel2;
    IEdit* t_refresh;
    // Miscellaneous.
    IGroupBox* IGroupBox1;
    ICheckBox *SetLoginName, *SaveToUserProfileDirectory;
    IGroupBox* GroupBox2;
    ILabel *timeoutlabel, *secondslabel;
    IEdit* t_time_out;
    ICheckBox* RunProcessDo;
    IEdit* RunProcess;
    IPanel* Panel6;
    ICheckBox* AltLoginCheck;
    ILabel *AltLoginLabel, *AltLoginLabel1, *AltLoginLabel2, *AltLoginUserLabel;
    IEdit *AltLoginInterval, *AltLoginUser;

private:
    void Build();
    void BuildGeneral();
    void BuildAppearance();
    void BuildProxy();
    void BuildMisc();
    void Connect();
    void SetTexts();
    // Runs a settings handler on the user's edits and shows its result (none
    // while the controls are being shown).
    void Event(void (TConfig::*handler)());
    void FormShow();
    void FormActivate();
    void FormHide();
    // The appearance part of a reading: fonts, colour page, Apply disabled, captions.
    void AfterReading();
    void SchemeRows();

    ClientContext& context_;
    TConfig& config_;
    bool showing_ = false;
    int lang_window_ = 0;
};

}  // namespace cl::ui
