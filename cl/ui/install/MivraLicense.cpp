#include "ui/install/MivraLicense.h"

#include "core/install.h"
#include "core/lang.h"
#include "core/startconfig.h"
#include "core/text.h"
#include "core/trace.h"
#include "forms/control.h"
#include "forms/fonts.h"
#include "forms/icons.h"
#include "forms/lang_forms.h"
#include "forms/layout.h"
#include "forms/qtext.h"
#include "forms/wutil.h"

namespace cl {

TLicense::TLicense(QWidget* parent) : TIForm(parent) {
    setObjectName("License");
    SetClientSize(366, 410);
    SetWindowIcon(this);
    MainPanel = MakeControl<IPanel>(this, "MainPanel", 0, 0, 366, 410);
    SetAlign(MainPanel, alClient);
    MainPanel->setContentsMargins(5, 5, 5, 5);
    BottomPanel = MakeControl<IPanel>(MainPanel, "BottomPanel", 5, 342, 356, 63);
    SetAlign(BottomPanel, alBottom);
    ButtonPanel = MakeControl<IPanel>(BottomPanel, "ButtonPanel", 0, 32, 356, 31);
    SetAlign(ButtonPanel, alBottom);
    QuestionLabel = MakeControl<ILabel>(BottomPanel, "QuestionLabel", 0, 0, 356, 32);
    SetAlign(QuestionLabel, alTop);
    QuestionLabel->setWordWrap(true);
    text = MakeControl<QPlainTextEdit>(MainPanel, "text", 5, 5, 356, 337);
    SetAlign(text, alClient);
    text->setReadOnly(true);
    text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    text->setFocusPolicy(Qt::NoFocus);
    YesButton = MakeControl<IButton>(ButtonPanel, "YesButton", 100, 3, 75, 25);
    YesButton->ModalResult = mrOk;
    YesButton->setDefault(true);
    NoButton = MakeControl<IButton>(ButtonPanel, "NoButton", 184, 3, 75, 25);
    NoButton->ModalResult = mrCancel;
    connect(YesButton, &QPushButton::clicked, this, [this] { YesButtonClick(); });
    OnShow = [this] { FormShow(); };
    lang_id_ = LangWindowAdd(LangWindowKind::kLicense, [this] { DoLang(); });
    hide();
}

TLicense::~TLicense() { LangWindowRemove(lang_id_); }

void TLicense::FormShow() {
    CL_FN_HERE();
    CreateCaptions();
    DoLang();
}

void TLicense::YesButtonClick() { CL_FN_HERE(); }

void TLicense::CreateCaptions() {
    if (!lang_do_change()) return;
    setWindowTitle(QStr(LangAnsiStringf("%s License", CProgramName())));
}

void TLicense::DoLang() {
    CL_FN_HERE();
    if (!lang_do_change()) return;
    lang_fix_font(this);
    FontsFixMemo(text);
    QuestionLabel->setText(QStr(alang_get("Have you read and agreed to the above license? (make sure you have "
                                          "scrolled all the way down to then bottom using the arrows on the right)")));
    YesButton->setText(QStr(alang_get("Yes")));
    NoButton->setText(QStr(alang_get("No")));
    ControlsAlign({YesButton, NoButton});
    // The question takes the lines it wraps to.
    int question = QuestionLabel->heightForWidth(BottomPanel->width());
    if (question < 0) question = QuestionLabel->sizeHint().height();
    // A few pixels between the last line and the buttons.
    question += 4;
    QuestionLabel->resize(QuestionLabel->width(), question);
    BottomPanel->resize(BottomPanel->width(), ButtonPanel->height() + question);
    AlignChildren(MainPanel);
    AlignChildren(BottomPanel);
}

bool LicenseShow(TLicense* license, const std::string& path) {
    CL_FN_HERE();
    std::vector<std::string> lines;
    long long total = 0;
    if (!LicenseLines(path, lines, total)) return true;
    // Paragraphs, which the text wraps to its width: the file's own line
    // breaks wrapped again into ragged half-lines.
    for (const auto& paragraph : LicenseParagraphs(lines)) license->text->appendPlainText(QStr(paragraph));
    if (total <= 1) return true;
    CentreToDesktop(license);
    return MyShowModal(license) == mrOk;
}

}  // namespace cl
