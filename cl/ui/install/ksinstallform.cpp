#include "ui/install/ksinstallform.h"

#include "core/files.h"
#include "core/install.h"
#include "core/lang.h"
#include "core/paths.h"
#include "core/shell.h"
#include "core/startconfig.h"
#include "core/text.h"
#include "core/trace.h"
#include "forms/control.h"
#include "forms/icons.h"
#include "forms/lang_forms.h"
#include "forms/layout.h"
#include "forms/modal.h"
#include "forms/qtext.h"
#include "forms/wutil.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>

namespace cl {

TKSInstall::TKSInstall(QWidget* parent) : TIForm(parent) {
    setObjectName("KSInstall");
    SetClientSize(355, 187);
    SetWindowIcon(this);
    TopPanel = MakeControl<IPanel>(this, "TopPanel", 0, 0, 355, 73);
    SetAlign(TopPanel, alTop);
    BottomPanel = MakeControl<IPanel>(this, "BottomPanel", 0, 155, 355, 32);
    SetAlign(BottomPanel, alBottom);
    MiddlePanel = MakeControl<IPanel>(this, "MiddlePanel", 0, 73, 355, 82);
    SetAlign(MiddlePanel, alClient);
    int top = 4;
    for (ILabel** label : {&line1, &line2, &line3}) {
        const char* name = label == &line1 ? "line1" : label == &line2 ? "line2" : "line3";
        *label = MakeControl<ILabel>(TopPanel, name, 0, top, 355, 20);
        (*label)->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        (*label)->setWordWrap(true);
        SetAnchors(*label, akLeft | akTop | akRight);
        top += 22;
    }
    line4 = MakeControl<ILabel>(MiddlePanel, "line4", 8, 14, 60, 16);
    dest = MakeControl<IEdit>(MiddlePanel, "dest", 72, 10, 275, 21);
    SetAnchors(dest, akLeft | akTop | akRight);
    required = MakeControl<ILabel>(MiddlePanel, "required", 8, 40, 339, 16);
    available = MakeControl<ILabel>(MiddlePanel, "available", 8, 60, 339, 16);
    InstallButton = MakeControl<IButton>(BottomPanel, "InstallButton", 96, 4, 75, 25);
    CancelButton = MakeControl<IButton>(BottomPanel, "CancelButton", 184, 4, 75, 25);
    install = InstallCopyAndRun;
    end_program = [](int status) { QCoreApplication::exit(status); };
    package_wildcard = GetExePath() + "*";
    connect(InstallButton, &QPushButton::clicked, this, [this] { InstallButtonClick(); });
    connect(CancelButton, &QPushButton::clicked, this, [this] { CancelButtonClick(); });
    connect(dest, &QLineEdit::textChanged, this, [this] { destChange(); });
    dest->installEventFilter(this);
    OnShow = [this] { FormShow(); };
    OnClose = [this] { FormClose(); };
    lang_id_ = LangWindowAdd(LangWindowKind::kInstall, [this] { DoLang(); });
    FormCreate();
    hide();
}

TKSInstall::~TKSInstall() { LangWindowRemove(lang_id_); }

void TKSInstall::SetDefaultPath(const std::string& folder) { default_path_ = folder; }

void TKSInstall::FormCreate() { SetSizeable(true); }

void TKSInstall::FormShow() {
    CL_FN_HERE();
    CreateCaptions();
    std::string folder = default_path_.empty() ? ProgramFilesDir() + "/" + ProgramName() : default_path_;
    dest->setText(QStr(folder));
    GetDiskSpace();
}

void TKSInstall::FormClose() {
    CL_FN_HERE();
    if (ending_) return;
    ending_ = true;
    end_program(0);
}

void TKSInstall::InstallButtonClick() { DoInstall(); }

void TKSInstall::CancelButtonClick() {
    CL_FN_HERE();
    close();
    FormClose();
}

void TKSInstall::destChange() { GetDiskSpace(); }

void TKSInstall::destKeyPress(char& key) {
    if (key != '\r') return;
    key = 0;
    DoInstall();
}

bool TKSInstall::eventFilter(QObject* watched, QEvent* e) {
    if (watched == dest && e->type() == QEvent::KeyPress) {
        int k = static_cast<QKeyEvent*>(e)->key();
        if (k == Qt::Key_Return || k == Qt::Key_Enter) {
            char key = '\r';
            destKeyPress(key);
            return key == 0;
        }
    }
    return TIForm::eventFilter(watched, e);
}

void TKSInstall::CreateCaptions() {
    if (!lang_do_change()) return;
    setWindowTitle(QStr(ProgramName() + " " + alang_get("Installation")));
    line1->setText(QStr(LangAnsiStringf("Welcome to %s Installation", CProgramName())));
    line2->setText(QStr(alang_get("Please select the location you wish to")));
    line4->setText(QStr(alang_get("Install To:")));
    required->setText(QStr(alang_get("Disk space required:")));
    available->setText(QStr(alang_get("Disk space available:")));
    InstallButton->setText(QStr(alang_get("Install")));
    CancelButton->setText(QStr(alang_get("Cancel")));
    line3->setText(QStr(LangAnsiStringf("install %s to and press \"Install\"", CProgramName())));
}

void TKSInstall::DoLang() {
    CL_FN_HERE();
    if (!lang_do_change()) return;
    lang_fix_font(this);
    line4->setText(QStr(alang_get("Install To:")));
    required->setText(QStr(alang_get("Disk space required:")));
    available->setText(QStr(alang_get("Disk space available:")));
    line3->setText(QStr(LangAnsiStringf("install %s to and press \"Install\"", CProgramName())));
    line2->setText(QStr(alang_get("Please select the location you wish to")));
    InstallButton->setText(QStr(alang_get("Install")));
    CancelButton->setText(QStr(alang_get("Cancel")));
    line1->setText(QStr(LangAnsiStringf("Welcome to %s Installation.", CProgramName())));
    ControlsAlign({InstallButton, CancelButton});
    LabelControlAlign(line4, dest);
    // The values go again after the captions.
    if (isVisible()) GetDiskSpace();
}

void TKSInstall::GetDiskSpace() {
    CL_FN_HERE();
    const std::string free_text = InstallAvailableText(StdStr(dest->text()));
    const std::string needed = InstallRequiredText(package_wildcard);
    available->setVisible(true);
    required->setText(QStr(alang_get("Disk Space Required:") + " " + needed));
    available->setText(QStr(alang_get("Disk Space Available:") + " " + free_text));
}

void TKSInstall::DoInstall() {
    CL_FN_HERE();
    SetBusy();
    InstallButton->setEnabled(false);
    CancelButton->setEnabled(false);
    auto restore = [this] {
        InstallButton->setEnabled(true);
        CancelButton->setEnabled(true);
        ClearBusy();
    };
    const std::string folder = StdStr(dest->text());
    if (InstallDirectoryOK(folder)) {
        std::string error;
        bool ok = install(folder, default_path_.empty(), error, true, stop);
        restore();
        if (ok) {
            hide();
            ending_ = true;
            end_program(0);
        }
        return;
    }
    restore();
    InstallMessageBox(this, alang_get("Invalid Installation Directory"), alang_get("Error"),
                      {{1, alang_get("OK")}, {2, alang_get("Cancel")}});
}

int InstallMessageBox(QWidget* owner, const std::string& text, const std::string& caption,
                      const std::vector<std::pair<int, std::string>>& buttons) {
    CL_FN_HERE();
    if (auto answer = AskModalHook(ModalQuestion{"question", caption, text, ""})) return answer->result;
    QMessageBox box(QMessageBox::Warning, QStr(caption), QStr(text), QMessageBox::NoButton, owner);
    std::vector<std::pair<QAbstractButton*, int>> made;
    for (const auto& [id, label] : buttons) made.emplace_back(box.addButton(QStr(label), QMessageBox::ActionRole), id);
    box.exec();
    for (const auto& [button, id] : made)
        if (box.clickedButton() == button) return id;
    return buttons.empty() ? 0 : buttons.back().first;
}

}  // namespace cl
