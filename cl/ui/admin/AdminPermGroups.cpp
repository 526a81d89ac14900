// The administration window's "Permission Groups" page: all groups come in
// one reply and go back in one save; one shared set of controls edits the
// group chosen in the list.
#include "core/admin_perms.h"
#include "core/args.h"
#include "core/lang.h"
#include "forms/qtext.h"
#include "forms/status.h"
#include "ui/admin/MivraMainConfig.h"

#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace cl::ui {

void TMainConfig::MakePermissionGroupsPage() {
    auto* v = new QVBoxLayout(PageBody(PermissionGroupsPage));
    PMemo = new QPlainTextEdit(PermissionGroupsPage);
    PMemo->setObjectName("PMemo");
    PMemo->setReadOnly(true);
    PMemo->setFixedHeight(80);
    v->addWidget(PMemo);
    auto* pick = new QHBoxLayout;
    pick->addWidget(new QLabel(QStr(alang_get("Select Permission Group:")), PermissionGroupsPage));
    PGroupsBox = new QComboBox(PermissionGroupsPage);
    PGroupsBox->setObjectName("PGroupsBox");
    PGroupsBox->setMinimumWidth(250);
    pick->addWidget(PGroupsBox);
    pick->addStretch(1);
    v->addLayout(pick);
    PGroupBox = new QGroupBox(QStr(alang_get("Selected Permission Group")), PermissionGroupsPage);
    PGroupBox->setObjectName("PGroupBox");
    auto* g = new QVBoxLayout(PGroupBox);
    PGDefault = new QCheckBox(QStr(alang_get("Is Default Permission Group")), PGroupBox);
    PGDefault->setObjectName("PGDefault");
    PGDefault2 = new QCheckBox(QStr(alang_get("Is Default Permission Group For Invited Users")), PGroupBox);
    PGDefault2->setObjectName("PGDefault2");
    g->addWidget(PGDefault);
    g->addWidget(PGDefault2);
    auto* fields = new QHBoxLayout;
    PGName = new QLineEdit(PGroupBox);
    PGName->setObjectName("PGName");
    PGQuota = new QLineEdit(PGroupBox);
    PGQuota->setObjectName("PGQuota");
    fields->addWidget(new QLabel(QStr(alang_get("Name")), PGroupBox));
    fields->addWidget(PGName, 2);
    fields->addWidget(new QLabel(QStr(alang_get("Quota")), PGroupBox));
    fields->addWidget(PGQuota, 1);
    g->addLayout(fields);
    PGChecks = new QListWidget(PGroupBox);
    PGChecks->setObjectName("PGChecks");
    g->addWidget(PGChecks, 1);
    v->addWidget(PGroupBox, 1);
    auto* buttons = new QHBoxLayout;
    SavePGroupsButton = new QPushButton(QStr(alang_get("Save Changes")), PermissionGroupsPage);
    SavePGroupsButton->setObjectName("SavePGroupsButton");
    buttons->addWidget(SavePGroupsButton);
    buttons->addStretch(1);
    v->addLayout(buttons);

    auto edited = [this] { groups_changed = true; };
    connect(PGDefault, &QCheckBox::clicked, this, edited);
    connect(PGDefault2, &QCheckBox::clicked, this, edited);
    connect(PGName, &QLineEdit::textEdited, this, edited);
    connect(PGQuota, &QLineEdit::textEdited, this, edited);
    connect(PGChecks, &QListWidget::itemChanged, this, [this] {
        if (!pg_filling) groups_changed = true;
    });
    connect(PGroupsBox, &QComboBox::currentIndexChanged, this, [this] { PGGroupSelect(); });
    connect(SavePGroupsButton, &QPushButton::clicked, this, [this] { SavePGroupsButtonClick(); });
}

void TMainConfig::EnablePermissionGroups(bool enabled) {
    for (QWidget* w : std::initializer_list<QWidget*>{PGDefault, SavePGroupsButton, PGroupBox, PGroupsBox, PMemo})
        w->setEnabled(enabled);
}

void TMainConfig::GetPermissionGroups() {
    EnablePermissionGroups(false);
    StatusText(status, alang_get("Downloading permission groups"));
    std::string args;
    AddArgs(args, "cmd", "cmd_get_permissions");
    Send(false, args, GetPermissionGroupsCallback);
}

void TMainConfig::GetPermissionGroupsCallback(void* context, const std::string& header, const std::string& body) {
    auto* w = static_cast<TMainConfig*>(context);
    w->EnablePermissionGroups(true);
    if (Success3(header, body, w->status)) w->SetPermissionGroupsData(body);
    ++w->replies;
}

void TMainConfig::SavePermissionGroupsCallback(void* context, const std::string& header, const std::string& body) {
    auto* w = static_cast<TMainConfig*>(context);
    const int shown = w->PGroupsBox->currentIndex();
    GetPermissionGroupsCallback(context, header, body);
    // A failed save keeps the page as it was, the group shown included: edits
    // made after it are stored on the next switch or save, not dropped.
    if (w->current_group < 0 && shown >= 0 && shown < static_cast<int>(w->groups.size())) w->current_group = shown;
}

void TMainConfig::SetPermissionGroupsData(const std::string& body) {
    groups.clear();
    current_group = -1;
    pgroups_listing listing = ParsePermissionGroups(body);
    {
        const QSignalBlocker block(PGroupsBox);
        pg_filling = true;
        PGroupsBox->clear();
        PGChecks->clear();
        PMemo->setPlainText(QStr(listing.top_help));
        for (const std::string& label : listing.labels) {
            auto* item = new QListWidgetItem(QStr(label), PGChecks);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
        }
        groups = std::move(listing.groups);
        for (const PGType& g : groups) PGroupsBox->addItem(QStr(g.name));
        pg_filling = false;
    }
    if (!groups.empty()) {
        const QSignalBlocker block(PGroupsBox);
        PGroupsBox->setCurrentIndex(0);
    }
    if (!groups.empty()) PGGroupSelect();
    groups_changed = false;
}

void TMainConfig::PGGroupSelect() {
    int i = PGroupsBox->currentIndex();
    if (i != current_group) FetchPGFromForm();
    if (i >= 0 && i < static_cast<int>(groups.size())) {
        PGToForm(groups[static_cast<size_t>(i)]);
        current_group = i;
    }
}

void TMainConfig::PGToForm(const PGType& g) {
    pg_filling = true;
    PGDefault->setChecked(g.is_default);
    PGDefault2->setChecked(g.is_default_invited);
    PGName->setText(QStr(g.name));
    PGQuota->setText(QStr(g.quota));
    for (size_t i = 0; i < g.values.size() && static_cast<int>(i) < PGChecks->count(); ++i)
        PGChecks->item(static_cast<int>(i))->setCheckState(g.values[i].on ? Qt::Checked : Qt::Unchecked);
    pg_filling = false;
}

void TMainConfig::FormToPG(PGType& g) {
    g.is_default = PGDefault->isChecked();
    g.is_default_invited = PGDefault2->isChecked();
    g.name = StdStr(PGName->text());
    g.quota = StdStr(PGQuota->text());
    for (size_t i = 0; i < g.values.size() && static_cast<int>(i) < PGChecks->count(); ++i)
        g.values[i].on = PGChecks->item(static_cast<int>(i))->checkState() == Qt::Checked;
}

void TMainConfig::FetchPGFromForm() {
    int s = current_group;
    if (s >= 0 && s < static_cast<int>(groups.size())) {
        FormToPG(groups[static_cast<size_t>(s)]);
        KeepOneDefault(groups, static_cast<size_t>(s));
        PGroupsBox->setItemText(s, QStr(groups[static_cast<size_t>(s)].name));
    }
    current_group = -1;
}

void TMainConfig::SavePGroupsButtonClick() {
    FetchPGFromForm();
    std::string args = PermissionGroupsSaveArgs(groups);
    EnablePermissionGroups(false);
    StatusText(status, alang_get("Saving Permission Groups"));
    Send(true, args, SavePermissionGroupsCallback);
}

}  // namespace cl::ui
