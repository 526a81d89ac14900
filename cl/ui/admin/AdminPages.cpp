// The administration window's "Log Files" and "Manager Commands" pages.
#include "core/args.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/reply.h"
#include "core/text.h"
#include "forms/qtext.h"
#include "forms/status.h"
#include "ui/admin/MivraMainConfig.h"
#include "ui/main/MivraDataView.h"
#include "ui/main/MivraMain.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace cl::ui {

namespace {
const char* const kLogNames[] = {"error.log",     "warning.log",    "users.log",    "actions.log", "messages.log",
                                 "discussion.log", "chat.log",      "talk.log",     "stats.log",   "info.log",
                                 "debug.log",     "tcp_info.log",   "tcp_data.log", "email_in.log", "email_out.log",
                                 "fts.log",       "ex_process.log"};
const char* const kSizes[] = {"2K", "5K", "10K", "50K", "100K", "1000K", "2000K"};
}  // namespace

void TMainConfig::MakeLogPage() {
    auto* v = new QVBoxLayout(PageBody(LogTab));
    auto* memo = new QPlainTextEdit(LogTab);
    memo->setObjectName("LogMemo");
    memo->setReadOnly(true);
    memo->setFixedHeight(45);
    memo->setPlainText(QStr(alang_get("This page is for viewing and searching server log files. Note that not all log "
                                      "files are enabled by default. You can enable and disable log files on the "
                                      "Configuration Settings page.")));
    v->addWidget(memo);
    auto* row = new QHBoxLayout;
    auto* search_box = new QGroupBox(QStr(alang_get("Search For")), LogTab);
    auto* sh = new QHBoxLayout(search_box);
    SearchFor = new QLineEdit(search_box);
    SearchFor->setObjectName("SearchFor");
    SearchButton = new QPushButton(QStr(alang_get("Search / Show")), search_box);
    SearchButton->setObjectName("SearchButton");
    sh->addWidget(SearchFor, 1);
    sh->addWidget(SearchButton);
    row->addWidget(search_box, 1);
    auto* show_box = new QGroupBox(QStr(alang_get("Show Log File")), LogTab);
    auto* lh = new QHBoxLayout(show_box);
    LogName = new QComboBox(show_box);
    LogName->setObjectName("LogName");
    LogName->setEditable(true);
    LogName->setMaxVisibleItems(20);
    // The server's log names, ASCII words of the code.
    for (const char* n : kLogNames) LogName->addItem(QString::fromLatin1(n));
    lh->addWidget(LogName);
    auto* last_box = new QGroupBox(QStr(alang_get("Show/Search Last")), show_box);
    auto* bh = new QHBoxLayout(last_box);
    ShowLast = new QComboBox(last_box);
    ShowLast->setObjectName("ShowLast");
    ShowLast->setEditable(true);
    // Sizes in digits, ASCII.
    for (const char* n : kSizes) ShowLast->addItem(QString::fromLatin1(n));
    bh->addWidget(ShowLast);
    lh->addWidget(last_box);
    row->addWidget(show_box);
    v->addLayout(row);
    DataBox = new QLabel(LogTab);
    DataBox->setObjectName("DataBox");
    v->addWidget(DataBox);
    Data = new QPlainTextEdit(LogTab);
    Data->setObjectName("Data");
    Data->setReadOnly(true);
    Data->setLineWrapMode(QPlainTextEdit::NoWrap);
    v->addWidget(Data, 1);
    connect(SearchButton, &QPushButton::clicked, this, [this] { ShowLog(); });
    connect(SearchFor, &QLineEdit::returnPressed, this, [this] { ShowLog(); });
}

void TMainConfig::LogEnabled(bool enable) {
    for (QWidget* w : std::initializer_list<QWidget*>{SearchFor, SearchButton, LogName, ShowLast})
        w->setEnabled(enable);
}

void TMainConfig::ShowLog() {
    std::string args;
    AddArgs(args, "cmd", "cmd_admin_logs");
    AddArgs(args, "log_size", LogSizeKilobytes(StdStr(ShowLast->currentText())));
    AddArgs(args, "log_name", StdStr(LogName->currentText()));
    AddArgs(args, "log_search", StdStr(SearchFor->text()));
    LogEnabled(false);
    StatusText(status, alang_get("Downloading log file"));
    Send(false, args, ShowLogCallback);
}

void TMainConfig::ShowLogCallback(void* context, const std::string& header, const std::string& body) {
    auto* w = static_cast<TMainConfig*>(context);
    ++w->replies;
    w->LogEnabled(true);
    if (!Success3(header, body, w->status)) return;
    w->DataBox->setText(w->LogName->currentText());
    w->Data->setPlainText(QStr(LogBodyShown(body)));
}

void TMainConfig::MakeCommandsPage() {
    auto* v = new QVBoxLayout(PageBody(ManagerTab));
    auto* label = new QLabel(QStr(alang_get("Select Command")), ManagerTab);
    label->setObjectName("Label7");
    v->addWidget(label);
    CommandsBox = new QComboBox(ManagerTab);
    CommandsBox->setObjectName("CommandsBox");
    // As wide as 600 design pixels where the window has room (grown with the
    // font), narrower where a large font leaves a small screen less: neither
    // it nor its longest command sets the window's least width.
    CommandsBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    CommandsBox->setMinimumContentsLength(10);
    CommandsBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    CommandsBox->setMaximumWidth(600);
    v->addWidget(CommandsBox);
    CommandMemo = new QPlainTextEdit(ManagerTab);
    CommandMemo->setObjectName("CommandMemo");
    CommandMemo->setReadOnly(true);
    CommandMemo->setFixedHeight(81);
    v->addWidget(CommandMemo);
    CommandButton = new QPushButton(QStr(alang_get("Do Selected Command")), ManagerTab);
    CommandButton->setObjectName("CommandButton");
    auto* h = new QHBoxLayout;
    h->addWidget(CommandButton);
    h->addStretch(1);
    v->addLayout(h);
    v->addStretch(1);
    connect(CommandsBox, &QComboBox::currentIndexChanged, this, [this] { CommandSelected(); });
    connect(CommandButton, &QPushButton::clicked, this, [this] { CommandButtonClick(); });
}

void TMainConfig::LoadCommands() {
    std::string args;
    AddArgs(args, "cmd_manager_commands");
    StatusText(status, alang_get("Loading manager commands"));
    Send(false, args, LoadCommandsCallback);
}

void TMainConfig::LoadCommandsCallback(void* context, const std::string& header, const std::string& body) {
    auto* w = static_cast<TMainConfig*>(context);
    ++w->replies;
    w->commands.clear();
    w->CommandsBox->clear();
    if (header.empty() || !Success2(body, w->status)) return;
    StatusText(w->status, "");
    w->commands = ParseCommands(body).commands;
    {
        QSignalBlocker quiet(w->CommandsBox);
        for (const admin_command& c : w->commands) w->CommandsBox->addItem(QStr(c.name));
        if (w->CommandsBox->count()) w->CommandsBox->setCurrentIndex(0);
    }
    w->CommandSelected();
}

void TMainConfig::CommandSelected() {
    int i = CommandsBox->currentIndex();
    if (i < 0 || i >= static_cast<int>(commands.size())) return;
    CommandMemo->setPlainText(QStr(commands[static_cast<size_t>(i)].help));
    CommandButton->setText(QStr(commands[static_cast<size_t>(i)].name));
    CommandButton->adjustSize();
}

void TMainConfig::CommandButtonClick() {
    int i = CommandsBox->currentIndex();
    if (i >= 0 && i < static_cast<int>(commands.size())) DoCommand(commands[static_cast<size_t>(i)]);
}

void TMainConfig::CommandsEnable(bool enable) {
    CommandsBox->setEnabled(enable);
    CommandButton->setEnabled(enable);
}

void TMainConfig::DoCommand(const admin_command& c) {
    current_command = c;
    std::string args;
    AddArgs(args, c.cmd);
    StatusText(status, LangAnsiStringf("Doing \"%s\"...", c.name.c_str()));
    CommandsEnable(false);
    Send(false, args, DoCommandCallback);
}

void TMainConfig::DoCommandCallback(void* context, const std::string& header, const std::string& body) {
    auto* w = static_cast<TMainConfig*>(context);
    ++w->replies;
    if (w->current_command.type == 2) {
        // A report is shown as it came, a failure text included.
        TMain::DataViewWindowWW(CommandReportTitle(header, w->current_command.name), "text", body, false, true);
        StatusText(w->status, "");
        StatusText2(w->status, "");
    } else if (!header.empty() && Success2(body, w->status)) {
        StatusText(w->status, GetItem(body, "message"));
    }
    w->CommandsEnable(true);
}

}  // namespace cl::ui
