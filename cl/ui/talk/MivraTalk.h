// The private talk window: what the other party said and what the user said,
// each list ending in grey with the text that party is typing, an input row
// and the talk's options. The talk lives on its host as (host id, talk id);
// the controller opens the window, feeds it the talk's numbered events and
// closes it. Lines go out as cmd_talk_say, typing as cmd_talk_saying.
#pragma once

#include "DComponents/IButton.h"
#include "DComponents/IContainers.h"
#include "DComponents/IControls.h"
#include "DComponents/IListBox.h"
#include "DComponents/IPageControl.h"
#include "DComponents/IStatusBar.h"
#include "DComponents/TIForm.h"
#include "core/records.h"
#include "core/talk_lines.h"

#include <QMenu>
#include <QMenuBar>
#include <cstdint>
#include <string>
#include <vector>

class QTimer;

namespace cl {

class MMenuItem;

class TTalk : public TIForm {
    Q_OBJECT
public:
    explicit TTalk(QWidget* owner = nullptr);
    ~TTalk() override;

    // ---- Controls, by their names in the form.
    IGroupBox *he_said_panel, *you_said_panel;
    IListBox *he_said, *you_said;
    TSplitter* Splitter1;
    IPanel *BottomPanel, *BottomPanelInput, *Panel1, *ButtonsPanel;
    IEdit* submit_text;
    IButton *submiIButton, *RefreshButton;
    ICheckBox *alwaystop, *FocusCheck, *TalkPlaySound, *ShowTyping;
    IStatusBar* status;
    QMenuBar* MainMenu1;
    QMenu *File1, *Edit1, *View1, *Windows1, *Help1;
    QAction *OnTopMenu, *NotifyMenu, *NotifyPartialMenu, *ShowMyTypingMenu, *PlaySoundMenu, *ShowOptionsMenu;
    // The File menu's own items (the controller builds the rest).
    QAction *SaveTranscriptItem = nullptr, *ReconnectItem = nullptr;

    // ---- State.
    user talk_to;
    int tid = 0, hid = 0;
    bool connected = false, reconnecting = false, sending = false;
    int request_counter = 1;
    talk_side me, him;
    std::vector<std::string> transcript;
    std::string last_saying_sent, line_being_sent;
    QTimer* saying_timer = nullptr;
    std::int64_t created_at = 0;
    bool just_shown = false, menu_updating = false;

    // ---- What the controller and the main window call.
    void ClearAll();
    void SetTalkTo(const user& u);
    void AddMessageMe(int line, const std::string& text);
    void AddMessageHim(int line, const std::string& text);
    void AddMessageMeSaying(const std::string& text);
    void AddMessageHimSaying(const std::string& text);
    void ClearMessages();
    void TalkFailure(const std::string& text);
    void SetConnected(bool on);
    void ReconnectToTalk();
    std::string FocusMessage() const;
    void SavePrefs();
    void DoLang(bool flag = false);
    void DoCaptions();
    void CopyMessageToClipboard();
    void DoPaste();
    // The system menu's stay-on-top choice, shown in the box without storing it again.
    void SetOnTopBox(bool on);

    // ---- Sending.
    void Send();
    static void SendCallback(void* self, const std::string& header, const std::string& body);
    void SendSayingTime();
    void SendSaying();
    static void SendSayingCallback(void* self, const std::string& header, const std::string& body);
    void SendEnabled(bool on);

    // ---- The lists.
    void SetFinalLines(IListBox* list, const std::string& text, int& typing_count, bool finished, bool lock);
    void AddAllAgain();
    void SaidDrawItem(IListBox* list, int typing_count, QPainter& canvas, int index, const QRect& r);
    bool LinkCheck(IListBox* list);
    void TalkNotify(bool partial);

    // ---- Menus, options, saving.
    void FileMenuItems();
    void ReconnectExecute();
    void SaveExecute();
    void View1Click();
    void ShowOptionsMenuClick();
    void FormActivate();
    void log(const std::string& text);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void BuildMenus();
    void OptionBoxClicked(ICheckBox* box);
    void SetBottomPanelHeight();
    bool created_ = false;
};

}  // namespace cl
