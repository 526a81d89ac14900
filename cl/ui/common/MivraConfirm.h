// The one shared question box: every question, notice, text prompt, choice
// from a list and three-way choice of the client. The box owns its option
// checks (which change a preference or a friend setting at the click),
// focus, Enter and Escape, the Cancel button, the picture's place and the
// delivery of the answer; the controller's dialog operations fill its
// fields and lay it out (ui/main/MivraMainDialogs.cpp).
#pragma once

#include "DComponents/IButton.h"
#include "DComponents/IContainers.h"
#include "DComponents/IControls.h"
#include "DComponents/TIForm.h"
#include "core/records.h"
#include "forms/ImageAnimator.h"

#include <QFont>
#include <QLabel>
#include <QTextEdit>
#include <memory>
#include <string>

namespace cl {

class TConfirm : public TIForm {
    Q_OBJECT
public:
    explicit TConfirm(QWidget* parent = nullptr);

    // From the bottom of the form up: ButtonPanel, Check1Panel, Check2Panel,
    // RadioPanel; Panel1 fills the rest with the framed text (MessageBox2)
    // and the picture frame beside it (ImagePanel). In the frame from the
    // bottom up: ComboPanel, TextPanel, the text. A part is hidden by its
    // panel's height 0 (width 0 for ImagePanel).
    IPanel *ButtonPanel, *Check1Panel, *Check2Panel, *RadioPanel, *Panel1, *RichEditPanel, *TextPanel, *ComboPanel,
        *ImPanel;
    IGroupBox *MessageBox2, *ImagePanel;
    IButton *FirsIButton, *SecondButton;
    ICheckBox *ConnectionMessagesCheck, *GiveAlertsCheck;
    IRadioButton *Radio1, *Radio2, *Radio3;
    QTextEdit* message;
    IEdit* edit;
    IComboBox* combo;
    QLabel* image;
    // Plays the picture in image, which takes the picture's size.
    std::unique_ptr<ImageAnimator> animator;
    // The text frame's margins: the box is this much wider and higher than its text.
    static constexpr int kFrameSide = 8, kFrameTop = 6, kFrameBottom = 6;
    QFont message_font;

    bool layout_done = false;
    int image_width = 0, image_height = 0;
    user about_user;
    std::string check1_caption;
    bool* check1_value = nullptr;
    bool check1_invert = false;
    int* radio_value = nullptr;
    std::string check2_caption;
    bool* check2_value = nullptr;
    bool check2_invert = false;
    bool can_resize = true;
    int otc = 0;
    bool focus_first = true;
    // A question about trust: the second, accepting button takes a click;
    // Tab never reaches it and Return presses the first.
    bool second_needs_click = false;
    // Escape and the close box answer with the first button, which is then the Cancel button.
    bool escape_first = false;
    bool modal = true;
    void (*callback)(void* context, int result) = nullptr;
    void* callback_data = nullptr;

    void SetFriend(const user& u);
    // The picture beside the text; false (and no picture) when the data is none.
    bool SetImage(int width, int height, const std::string& content_type, const std::string& data);
    // The checks or radio buttons set by the option kind; the first showing ends the first layout.
    void DoShowStuff();
    void CenterImage();
    void DoCaptions();
    void DoLang(bool flag);
    // Enter and Escape in the edit and the list; a consumed key becomes 0.
    void KeyPressCheck(char& key);
    // The button Escape clicks, null when there is none.
    IButton* CancelButton() const { return cancel_button_; }
    // The answer Escape and the close box give.
    int EscapeResult() const;

    void FormShow();
    void FormActivate();
    void FirsIButtonClick();
    void SecondButtonClick();
    void FormClose();
    void ConnectionMessagesCheckClick();
    void GiveAlertsCheckClick();
    void Radio1Click();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void Answer(IButton* button);
    IButton* cancel_button_ = nullptr;
};

// The one question box, made on first use and kept to the end.
TConfirm* Confirm();
void FreeConfirm();

}  // namespace cl
