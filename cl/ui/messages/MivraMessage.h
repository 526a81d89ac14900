// The message reader: one message of the list in a window of its own, with
// its header lines, its text and a row of buttons. It keeps a copy of the
// message; every change or answer goes back to the message list, which finds
// the live record again by the id, and every way out is a code handed to
// TMain_Menu::MessageDisplayDone.
#pragma once

#include "DComponents/IButton.h"
#include "DComponents/IContainers.h"
#include "DComponents/IListBox.h"
#include "DComponents/IStatusBar.h"
#include "core/records.h"
#include "ui/common/MivraBaseForm.h"

#include <string>
#include <vector>

namespace cl {

class MMenuItem;
class ZRichEdit;

class TMivraMessageForm : public ui::TMivraForm {
    Q_OBJECT
public:
    explicit TMivraMessageForm(QWidget* owner = nullptr);
    ~TMivraMessageForm() override;

    // ---- Controls, by their names in the form.
    IListBox* Headers;
    ZRichEdit* data;
    IPanel *ButtonBox, *Panel3, *Panel1;
    IStatusBar* status;
    IButton *PreviousMessageButton, *NextMessageButton, *PreviousMessageButton2, *NextMessageButton2,
        *CloseButton, *RespondButton, *FriendsButton, *DeleteButton, *ForwardButton, *FileButton,
        *RemindButton, *OptionsButton;

    // ---- State.
    int mid = 0;
    message msg;  // the copy SetMessage took
    bool sent = false;
    // Reply rights: to the sender and all recipients, in the discussion
    // group, moderating the article. False until the first SetMessage.
    bool reply_all = false, reply_group = false, reply_moderate = false;
    // The modifier keys at the last mouse-down on the row or key-down in the window.
    bool shift_state = false, ctrl_state = false, alt_state = false;
    bool stay_on_top = false;

    void SetMessage(const message& m);
    void DoCaptions();
    void DoLang(bool);
    // Refills the header lines from the live record; nothing when it is gone.
    void ReAddHeaders();
    void CheckPreviousAndNexIButtons();
    void SavePrefs() {}
    // The row of buttons, each fitted to its caption, in as many lines as the window's width needs.
    void AlignButtons();

    // ---- Actions.
    void RespondButtonClick();
    void ReplySender();
    void ReplyAll();
    void ReplyGroup();
    void ReplyGroupAccept();
    void ReplyGroupDelete();
    void CloseButtonClick();
    void DeleteButtonClick();
    void DeleteMessageAction();
    void MessageMark();
    void FileButtonMouseDown();
    void FriendsButtonClick();
    void AddForwardOptions(MMenuItem* parent);
    void ForwardUserSelect(MMenuItem* entry);
    void ForwardButtonClick();
    void MessagePrint();
    void MessageViewAsText();
    void MessageSave();
    void MessageOnTop();
    void HeadersCheckPopup(int row, int x, int y);

    // ---- Moving through the list, keys and the row's menus.
    // To the neighbouring message (step -1 or +1), drafts skipped, with
    // same_contact only one of the same contact; nothing at an end.
    void GoToNextMessage(int step, bool same_contact);
    // Ctrl+F, Ctrl+A, Ctrl+C (or Ctrl+Insert), F3; the key is not consumed.
    void CheckKeyDown(int key, Qt::KeyboardModifiers modifiers);
    // "-" and "+" on the buttons step back and on, and are consumed.
    void CheckKey(char& key);
    void ShowButtonsPopup();
    void RemindButtonMouseDown();
    void OptionsButtonMouseDown();
    // The reminder entries' handler; a reminder taken closes the reader.
    void LaterButtonClick(MMenuItem* entry);
    static void LaterCallback(void* context, const std::string& header, const std::string& body);
    void FileToFolder(MMenuItem* item);

    // ---- Form events.
    void FormShow();
    void FormActivate();
    // The close box, Alt+F4 and Escape close as Close does.
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    struct key_down {
        const QEvent* event = nullptr;
        int key = 0;
        Qt::KeyboardModifiers modifiers;
    } key_down_seen;  // the key press CheckKeyDown had last
    void SaveShiftStates(Qt::KeyboardModifiers modifiers);
    void ForwardButtonMouseDown();
    void HeadersMouseDown(const QPoint& at);
    void HeadersDblClick();
    void FillHeaders(const message& m);
};

namespace TMain_Menu {
// The reader's way out: MessageDisplayDone2 with no forward recipient.
void MessageDisplayDone(TMivraMessageForm* reader, int code);
// The reader's answer (0 reply, 1 reply to the user group, 2 forward to
// the friend at friend_index or, with -1, to an address to be typed in,
// 3 close, 4 delete, 5 and 6 the two replies to all, 7 reply in the
// discussion group, 8 and 9 accept or delete the moderated article): the
// message is marked read (received and sent ones), the reader closed, and
// then the action starts. Ignored while the reader's status request waits.
void MessageDisplayDone2(TMivraMessageForm* reader, int code, int friend_index);
// A message window forwarding the message to the user, always as a plain
// user, deleting the message afterwards when delete_after_forward is on.
void OpenForwardWindow(user to, const message& m);
// The focused message forwarded to the friend whose index the item's tag is.
void ForwareMessageExecute(MMenuItem* item);
// The message commands the list's keys and menu run by name, each recorded
// in order.
void MessageCommand(const std::string& name);
std::vector<std::string>& MessageCommands();
}  // namespace TMain_Menu

}  // namespace cl
