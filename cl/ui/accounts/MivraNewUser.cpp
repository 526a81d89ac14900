/*
 * Runs the account window, in which a new user signs up, an account is modified, or an
 * administrator adds a user; modify_mode and admin_mode tell these apart. The fields are not
 * fixed: ParseBody reads a server reply, drops the old rows and builds new ones as copies of
 * hidden template controls. Setup requests that reply itself, while DoNewPrepare is handed one.
 * The Create button turns the rows back into request arguments and posts them. Replies arrive in
 * static callbacks, which act only if their context is still the one shared window.
 */
#include "ui/accounts/MivraNewUser.h"

#include "core/args.h"
#include "core/controller.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/reply.h"
#include "core/text.h"
#include "core/trace.h"
#include "core/ugroups_tab.h"
#include "forms/appearance.h"
#include "forms/control.h"
#include "forms/fonts.h"
#include "forms/lang_forms.h"
#include "forms/layout.h"
#include "forms/menustyle.h"
#include "forms/ownerdraw.h"
#include "forms/textprint.h"
#include "forms/pictures.h"
#include "forms/popup.h"
#include "forms/scrollpage.h"
#include "forms/qtext.h"
#include "forms/status.h"
#include "forms/userwin.h"
#include "forms/wutil.h"
#include "net/cons_calls.h"
#include "ui/login/MivraLogin.h"
#include "ui/main/MivraMain.h"

#include <QEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimer>
#include <algorithm>
#include <utility>

namespace cl {

namespace {

// The single window of this kind. The pointer turns null when the window is deleted, whoever
// deletes it, and the reply callbacks depend on that to drop late replies.
QPointer<TNewUser> the_window;
// Name of the Qt property that marks a row's label, so that eventFilter can tell its clicks from
// those on other watched widgets.
const char kRowLabel[] = "kestrum_row_label";

// The scroll box's content, the parent of its rows.
QWidget* Content(IScrollBox* box) { return box->widget(); }

// Rows stack from the top of the content, which is as wide as the box's view.
void FitContent(IScrollBox* box, size_t rows, int row_height) {
    // The content is never lower than the view. Ten rows of 24 need 245 pixels, so a view 242 high
    // scrolls, while with three rows the content takes the view's 242. The children are aligned
    // even if the size stays the same, as a row may have been added.
    QWidget* content = Content(box);
    const int width = box->viewport()->width();
    const int height = std::max(static_cast<int>(rows) * row_height + 5, box->viewport()->height());
    if (content->width() != width || content->height() != height) content->resize(width, height);
    AlignChildren(content);
}

// The row's panels in place: the name on the left, the value filling the rest.
void AlignRow(const INFO_VALUE& row) {
    // Works from the outside in: the row panel first sizes the name and value panels, and then the
    // value panel can lay out its own controls. A row without a value control skips that second
    // step.
    AlignChildren(row.row_panel);
    if (QWidget* value_panel = row.value_control ? row.value_control->parentWidget() : nullptr)
        AlignChildren(value_panel);
    if (row.label) {
        // The label keeps the template's right margin when its panel changes width.
        row.label->resize(std::max(0, row.name_panel->width() - 13), row.label->height());
    }
}

// Fills the program's name into the format, which must have one %s for it.
std::string ProgramText(const char* format) { return LangAnsiStringf(format, CProgramName()); }

}  // namespace

// ---- Copies from the templates.

void ControlCopy(const QWidget* from, QWidget* to) {
    // Ends with the source's place and size, changed one coordinate at a time. Positions are
    // relative to each widget's own parent, so a copy lies in its row where the template lies in
    // the template row.
    to->move(to->x(), from->y());
    to->move(from->x(), to->y());
    to->resize(to->width(), from->height());
    to->resize(from->width(), to->height());
    SetAnchors(to, Anchors(from));
    SetAlign(to, Align(from));
}

// Takes over the geometry and the outer bevel. Children are not copied; AddSettingToBox makes them
// for each row.
void PanelCopy(const IPanel* from, IPanel* to) {
    ControlCopy(from, to);
    to->BevelOuter = from->BevelOuter;
}

// The text itself is not copied, so the caller has to set it.
void StaticTextCopy(const IStaticText* from, IStaticText* to) {
    ControlCopy(from, to);
    to->setWordWrap(from->wordWrap());
    to->setAlignment(from->alignment());
}

// Works in two passes, because the name column can be set only once the widest caption is known. A
// widest caption of 120 gives name panels of 135, and AlignRow then makes the labels 122 wide,
// which leaves 2 pixels to spare. An empty list is left alone.
void FixWidths(std::vector<INFO_VALUE>& rows) {
    int widest = 0;
    for (const INFO_VALUE& row : rows)
        if (row.label) {
            // Measured in the font the label shows, which a new row takes only when first shown.
            FollowFormFont(row.label);
            widest = std::max(widest, TextWidth(row.label, row.label->font(), Caption(row.label)));
        }
    for (INFO_VALUE& row : rows) {
        row.name_panel->resize(widest + 15, row.name_panel->height());
        AlignRow(row);
    }
}

// Reads a row's control back into plain data. The control is of one kind, so at most one of the
// casts succeeds and the other members keep their defaults. A row without a control yields just
// its name and type.
field_input RowInput(const INFO_VALUE& row) {
    field_input in;
    in.name = row.name;
    in.type = row.type;
    if (auto* edit = qobject_cast<QLineEdit*>(row.value_control)) in.text = StdStr(edit->text());
    if (auto* box = qobject_cast<QCheckBox*>(row.value_control)) in.ticked = box->isChecked();
    if (auto* combo = qobject_cast<QComboBox*>(row.value_control)) in.index = combo->currentIndex();
    return in;
}

// ---- The window.

TNewUser::TNewUser(QWidget* parent) : TIForm(parent) {
    CL_FN("TNewUser::TNewUser");
    setObjectName("NewUser");
    setWindowTitle(QStr(alang_get("Create New User")));
    HelpContext = 1400;
    KeyPreview = true;
    const window_menus menus = MakeWindowMenus(this);
    MainMenu1 = menus.bar;
    File1 = menus.file;
    Edit1 = menus.edit;
    Windows1 = menus.windows;
    Help1 = menus.help;

    status = MakeControl<IStatusBar>(this, "status", 0, 342, 470, 19);
    SetAlign(status, alBottom);
    MajorPanel = MakeControl<IPanel>(this, "MajorPanel", 0, 0, 470, 342);
    SetAlign(MajorPanel, alClient);
    ButtonsPanel = MakeControl<IPanel>(MajorPanel, "ButtonsPanel", 0, 270, 470, 72);
    SetAlign(ButtonsPanel, alBottom);
    full_help = MakeControl<ILabel>(ButtonsPanel, "full_help", 0, 4, 470, 41);
    full_help->setWordWrap(true);
    full_help->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    SetAnchors(full_help, akLeft | akTop | akRight | akBottom);
    MainButtonsPanel = MakeControl<IPanel>(ButtonsPanel, "MainButtonsPanel", 0, 47, 470, 25);
    SetAlign(MainButtonsPanel, alBottom);
    CreateButton = MakeControl<IButton>(MainButtonsPanel, "CreateButton", 2, 4, 111, 21);
    CancelButton = MakeControl<IButton>(MainButtonsPanel, "CancelButton", 118, 4, 75, 21);
    DeleteButton = MakeControl<IButton>(MainButtonsPanel, "DeleteButton", 198, 4, 151, 21);
    NoDefaultButtons({CreateButton, CancelButton, DeleteButton});
    Tabs = MakeControl<IPageControl>(MajorPanel, "Tabs", 0, 0, 470, 270);
    SetAlign(Tabs, alClient);
    // Makes one tab page with its scroll box and content widget. The box is handed back through
    // the reference parameter, and the page is the return value.
    auto page = [this](const char* name, const char* box_name, IScrollBox*& box) {
        auto* p = new ITabSheet(Tabs);
        p->setObjectName(name);
        Tabs->AddPage(p);
        box = MakeControl<IScrollBox>(p, box_name, 0, 0, 462, 242);
        box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        box->setFrameShape(QFrame::NoFrame);
        auto* content = new QWidget;
        // Object names are ASCII identifiers of the code, not shown text.
        content->setObjectName(QString::fromLatin1(box_name) + "Content");
        box->setWidget(content);
        // The scroll area must not size the content itself, as FitContent does that from the
        // number of rows.
        box->setWidgetResizable(false);
        SetAlign(box, alClient);
        p->installEventFilter(this);
        // The view is watched as well as the page, because it also changes width when its scroll
        // bar appears, with the page's size unchanged.
        box->viewport()->installEventFilter(this);
        return p;
    };
    DetailsTab = page("DetailsTab", "DetailsScrollBox", DetailsScrollBox);
    AdminDetailsTab = page("AdminDetailsTab", "Details2ScrollBox", Details2ScrollBox);

    // The hidden templates.
    QWidget* details = Content(DetailsScrollBox);
    // These templates sit in the first page's content but serve the rows of both pages. They must
    // outlive the rows, as their sizes are also read for the layout later on.
    sample_panel = MakeControl<IPanel>(details, "sample_panel", 0, 0, 458, 23);
    SetAnchors(sample_panel, akLeft | akTop | akRight);
    sample_name_panel = MakeControl<IPanel>(sample_panel, "sample_name_panel", 0, 0, 217, 23);
    sample_name = MakeControl<IStaticText>(sample_name_panel, "sample_name", 1, 1, 204, 23);
    sample_name->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    SetAnchors(sample_name, akLeft | akTop | akRight | akBottom);
    sample_value_panel = MakeControl<IPanel>(sample_panel, "sample_value_panel", 192, 0, 266, 23);
    sample_edit = MakeControl<IEdit>(sample_value_panel, "sample_edit", 0, 0, 263, 21);
    SetAnchors(sample_edit, akLeft | akTop | akRight | akBottom);
    sample_check = MakeControl<ICheckBox>(sample_value_panel, "sample_check", 0, 0, 321, 17);
    SetAnchors(sample_check, akLeft | akTop | akRight);
    sample_combo = MakeControl<IComboBox>(sample_value_panel, "sample_combo", 0, 0, 327, 19);
    SetAnchors(sample_combo, akLeft | akTop | akRight | akBottom);
    // The template row stays hidden; its copies are shown one by one as they are made.
    sample_panel->hide();
    SetAlign(sample_panel, alTop);
    SetAlign(sample_name_panel, alLeft);

    connect(CreateButton, &QPushButton::clicked, this, [this] { CreateButtonClick(); });
    connect(CancelButton, &QPushButton::clicked, this, [this] { CancelButtonClick(); });
    connect(DeleteButton, &QPushButton::clicked, this, [this] { DeleteButtonClick(); });
    OnShow = [this] { FormShow(); };
    OnActivate = [this] { FormActivate(); };
    OnHide = [this] { MyDestroyHandle(this); };
    // The close box follows the Cancel button's rule. A friend's or the
    // administrator's form is held by the main window, which asks this
    // before it closes the form: answered, never a close begun again.
    OnCloseQuery = [this](bool& can_close) {
        // When modifying or in admin mode the main window does the closing, and calling Close()
        // here would start a second one.
        if (modify_mode || admin_mode) {
            can_close = CanClose();
            return;
        }
        // The sign-up window refuses the close itself. Close() only hides it and brings back the
        // login window.
        can_close = false;
        Close();
    };

    // 361 is the design's 342 for the main panel plus 19 for the status bar; the menu bar's height
    // comes on top.
    SetClientSize(470, 361 + MainMenu1->height());
    // Noted before KestrumFormCreate and DoLang run, so that ParseBody can tell how much taller
    // the tab row has become since.
    designed_tab_row = Tabs->tabBar()->sizeHint().height();
    changes = false;
    LogInfo("changes=false");
    KestrumFormCreate(this, false);
    can_delete = false;
    TMain::RegisterStatus(status);
    DoLang();
    // The callback captures this window, so the handle is kept for the destructor to take the
    // entry out again.
    lang_window_ = LangWindowAdd(LangWindowKind::kNewUser, [this] { DoLang(); });
}

TNewUser::~TNewUser() {
    // The language callback and any request still under way both hold a pointer to this window, so
    // both are withdrawn before it goes.
    LangWindowRemove(lang_window_);
    for (RequestFn fn : {&SetupCallback, &NewUserCallback, &DeleteUserCallback})
        TMain::CancelConnectionWithCallback(fn, this, false);
}

void TNewUser::resizeEvent(QResizeEvent* e) {
    TIForm::resizeEvent(e);
    // The outer panel goes first, because it gives the buttons panel its width. FitHelp comes
    // last, as it wraps the text at that width.
    AlignChildren(MajorPanel);
    AlignChildren(ButtonsPanel);
    FitHelp();
}

// Another text may need another number of lines, so the panel is fitted again each time.
void TNewUser::SetHelp(const std::string& text) {
    full_help->setText(QStr(text));
    FitHelp();
}

// The help's design height and that of the rest of its panel, at the form's font.
int TNewUser::HelpDesign() const { return FormScaleY(this, 41); }
// The buttons row and the gaps round the help: 72 - 41 = 31 in the design. Subtracting the scaled
// heights, not scaling 31, keeps the two parts adding up to the scaled 72 whatever the rounding.
int TNewUser::AroundHelp() const { return FormScaleY(this, 72) - HelpDesign(); }

// The help wraps at the width the window shows of it: on a page that
// scrolls, wrapped at the page's width, its lines ran on past the window's
// edge. Its lines past the design's height.
int TNewUser::HelpGrowth(int& wide) {
    // The width used is handed back through the parameter, because FitHelp must give the label the
    // same width as was measured here.
    wide = ButtonsPanel->width() - full_help->x();
    if (ScrollPage* page = ScrollPage::Of(this)) {
        // The view narrows as its scroll bar shows, the window's size unchanged.
        page->viewport()->installEventFilter(this);
        wide = std::min(wide, page->viewport()->width() -
                                  ButtonsPanel->mapTo(page->Body(), QPoint(full_help->x(), 0)).x());
    }
    // A floor for the width, so that a window that is very narrow or not laid out yet does not ask
    // for the height at zero or less.
    wide = std::max(wide, FormScaleX(this, 100));
    if (full_help->text().isEmpty()) return 0;
    // In the unscaled design a text 67 high gives 26. One that fits into the 41 gives 0, so the
    // panel never shrinks below its design.
    return std::max(0, full_help->heightForWidth(wide) - HelpDesign());
}

// The help's panel grows for its lines, as far as the tabs keep their row
// and a row of their page.
void TNewUser::FitHelp() {
    int wide = 0;
    const int grown = HelpDesign() + HelpGrowth(wide) + AroundHelp();
    const int tabs = Tabs->tabBar()->sizeHint().height() + sample_panel->height() + FormScaleY(this, 8);
    // At most what the main panel can spare, at least the design's height. With 342 in all and 56
    // for the tabs, the limit is 286. In a very low window the design's height wins and the tabs
    // give way.
    const int panel = std::max(AroundHelp() + HelpDesign(), std::min(grown, MajorPanel->height() - tabs));
    // Laid out again only on a real change. The main panel comes first, since it moves the buttons
    // panel and shrinks the tabs; the inner panel follows from its new size.
    if (ButtonsPanel->height() != panel) {
        ButtonsPanel->resize(ButtonsPanel->width(), panel);
        AlignChildren(MajorPanel);
        AlignChildren(ButtonsPanel);
    }
    // The label gets what the panel has left over, which may be less than its lines need if the
    // tabs were held to their minimum.
    full_help->setGeometry(full_help->x(), full_help->y(), wide, panel - AroundHelp());
    // Short of room for its lines, a window at its size grows for them (as
    // far as the work area lets it); a page that scrolls holds its least.
    if (grown > panel && isVisible() && !ScrollPage::Of(this)) SetClientSize(width(), height() + grown - panel);
}

// Reacts to resizes of the scrolling page's view, of the tab pages and of the boxes' views, and to
// clicks on row labels. Nothing is swallowed here: the base class gets the event in each case and
// decides on the result.
bool TNewUser::eventFilter(QObject* watched, QEvent* e) {
    if (const ScrollPage* page = ScrollPage::Of(this);
        page && watched == page->viewport() && e->type() == QEvent::Resize)
        FitHelp();
    if ((watched == DetailsTab || watched == AdminDetailsTab) && e->type() == QEvent::Resize)
        AlignChildren(static_cast<QWidget*>(watched));
    // The rows follow the width of the box's view (less a scroll bar when one shows).
    if (e->type() == QEvent::Resize)
        for (auto [box, rows] : {std::pair{DetailsScrollBox, &detail_rows}, std::pair{Details2ScrollBox, &admin_rows}})
            if (watched == box->viewport()) {
                // The row height has 1 added because AddSettingToBox makes each row 1 higher than
                // the template. The content must be resized before the rows, which take their
                // width from it.
                FitContent(box, rows->size(), sample_panel->height() + 1);
                for (const INFO_VALUE& row : *rows) AlignRow(row);
            }
    // A row label's click shows its help, as the template label's handler does.
    if (e->type() == QEvent::MouseButtonRelease && watched->property(kRowLabel).toBool())
        sample_nameClick(static_cast<QWidget*>(watched));
    return TIForm::eventFilter(watched, e);
}

// ---- Rows.

void TNewUser::AddSettingToBox(TNewUser* t, IScrollBox* box, std::vector<INFO_VALUE>& rows, const UserField& field,
                               std::function<void()> change) {
    CL_FN("TNewUser::AddSettingToBox");
    QWidget* content = Content(box);
    INFO_VALUE row;
    auto* row_panel = new IPanel(content);
    row_panel->setObjectName(QStr("row_" + field.name));
    // Rows 23 high at the forms' font, higher for a larger one; the template
    // takes the height, as the boxes' sizes are counted from it.
    t->sample_panel->resize(t->sample_panel->width(), FontRowHeight(t, 23));
    PanelCopy(t->sample_panel, row_panel);
    auto* name_panel = new IPanel(row_panel);
    PanelCopy(t->sample_name_panel, name_panel);
    auto* label = new IStaticText(name_panel);
    label->setObjectName(QStr("label_" + field.name));
    StaticTextCopy(t->sample_name, label);
    label->setText(QStr(field.caption));
    if (field.required) {
        // A required field is marked by a bold caption. FixWidths measures the label's own font,
        // so the name column allows for the extra width.
        QFont bold = t->font();
        bold.setBold(true);
        label->setFont(bold);
    }
    label->setToolTip(QStr(field.help));
    // The mark and the event filter belong together: the filter passes the release on to this
    // window, and the mark makes it count as a click for help.
    label->setProperty(kRowLabel, true);
    label->installEventFilter(t);

    auto* value_panel = new IPanel(row_panel);
    PanelCopy(t->sample_value_panel, value_panel);
    // The copy brought the template's alignment along; here the value panel is set to fill what
    // the name panel leaves free.
    SetAlign(value_panel, alClient);

    // Stays null for a type the switch does not know. Such a row has a caption but no control, so
    // users of value_control have to expect null.
    QWidget* value = nullptr;
    IButton* pick = nullptr;
    const QString value_name = QStr("value_" + field.name);
    auto edit = [&](bool bold) {
        auto* e = new IEdit(value_panel);
        ControlCopy(t->sample_edit, e);
        // The text goes in before textChanged is connected, so filling the field does not count as
        // a change by the user.
        e->setText(QStr(field.value));
        if (bold) {
            QFont f = e->font();
            f.setBold(true);
            e->setFont(f);
        }
        QObject::connect(e, &QLineEdit::textChanged, t, [change] {
            if (change) change();
        });
        return e;
    };
    // The type picks the control: 0 is an edit in bold, 1 a plain edit, 2 a password edit, 3 a
    // check box and 4 a list to choose from.
    switch (field.type) {
    case 0: value = edit(true); break;
    case 1:
    case 2: {
        IEdit* e = edit(false);
        if (field.type == 2) e->setEchoMode(QLineEdit::Password);
        if (field.type == 1 && field.name == "ugroups") {
            pick = new IButton(value_panel);
            pick->setObjectName(QStr("pick_" + field.name));
            pick->setText(">>");
            NoDefaultButtons({pick});
            // As wide as the design's 35 pixels grown with the font, and its caption.
            FollowFormFont(pick);
            pick->resize(std::max(FormScaleX(t, 35), ButtonWidth(pick)), e->height());
            // The edit gives up the button's width and a gap of 5. From an edit 263 wide and a
            // button of 35, the edit keeps 223 and the button starts at 228.
            e->resize(e->width() - pick->width() - 5, e->height());
            pick->move(e->x() + e->width() + 5, e->y());
            // The handler holds a guarded pointer, so it does nothing once the edit has been
            // deleted.
            QPointer<IEdit> target = e;
            QObject::connect(pick, &QPushButton::clicked, t, [t, target, pick] {
                if (target) t->UGroupMouseDown(target, pick);
            });
        }
        value = e;
        break;
    }
    case 3: {
        auto* c = new ICheckBox(value_panel);
        ControlCopy(t->sample_check, c);
        QObject::connect(c, &QCheckBox::toggled, t, [change] {
            if (change) change();
        });
        // The signal is already connected, so a ticked value reports a change here. ParseBody sets
        // changes back to false once its rows are made.
        c->setChecked(UserFieldTicked(field.value));
        value = c;
        break;
    }
    case 4: {
        auto* c = new IComboBox(value_panel);
        ControlCopy(t->sample_combo, c);
        c->setEditable(false);
        // Qt sends activated only for a choice made by the user, so setting the index further down
        // does not count as a change.
        QObject::connect(c, QOverload<int>::of(&QComboBox::activated), t, [change] {
            if (change) change();
        });
        value = c;
        break;
    }
    }
    if (value) {
        value->setObjectName(value_name);
        // The value fills its panel, and a pick button, where there is one, takes the right edge
        // of the same panel.
        SetAlign(value, alClient);
        value->setEnabled(field.editable);
        value->setToolTip(QStr(field.help));
    }
    if (pick) {
        SetAlign(pick, alRight);
        pick->setEnabled(field.editable);
        pick->show();
    }
    row.caption = field.caption;
    row.help = field.help;
    row.name = field.name;
    row.type = field.type;
    // Null except for the user groups field.
    row.pick_button = pick;
    row.value_control = value;
    row.row_panel = row_panel;
    row.name_panel = name_panel;
    row.label = label;
    row.click_label = label;
    row.editable = field.editable;

    // Placed below the rows already there, then stacked from the top.
    SetAlign(row_panel, alNone);
    row_panel->resize(box->viewport()->width() - 5, row_panel->height());
    SetAnchors(row_panel, Anchors(t->sample_panel));
    // The new row is not in the list yet, so the count gives the rows above it. With rows 23 high
    // the third one starts at 2 x 23 + 5 = 51.
    row_panel->move(row_panel->x(), static_cast<int>(rows.size()) * row_panel->height() + 5);
    // Keeps the place worked out here, since the top alignment set next may move the row.
    row_panel->setProperty("placed_top", row_panel->y());
    SetAlign(row_panel, alTop);
    // The extra pixel separates the rows. It is added after the place was worked out, and
    // eventFilter adds the same 1 when it sizes the content.
    row_panel->resize(row_panel->width(), row_panel->height() + 1);

    // Has to come before FitContent, which is given the number of rows with this one included.
    rows.push_back(row);
    row_panel->show();
    FitContent(box, rows.size(), row_panel->height());
    ApplyColors(row_panel);
    ApplyTransparencyAndBackgroundImage(row_panel);

    if (auto* combo = qobject_cast<IComboBox*>(value)) {
        // The items go in first, because the index is worked out from the number of items in the
        // list.
        for (const std::string& item : UserFieldOptions(field.options)) combo->addItem(QStr(item));
        combo->setCurrentIndex(UserFieldIndex(field.value, combo->count()));
    }
    AlignRow(row);
    // The label centred in its panel by the template window's line height.
    const int h = GetLineHeight(t->font());
    // With a name panel 23 high and a line height of 16, the label starts at 11 - 8 = 3. This
    // follows AlignRow, which lays out the panels and sets the label's width.
    label->setGeometry(label->x(), name_panel->height() / 2 - h / 2, label->width(), h);
    if (auto* combo = qobject_cast<IComboBox*>(value)) FixItemHeight(combo);
}

void TNewUser::SubmitField(std::string& args, const INFO_VALUE& row) {
    // The names go in and come back, so a row that carries one updates the member. NewUserCallback
    // later puts user_name into the login window. The cl:: is needed, as the plain name would mean
    // this method.
    submitted_names names{user_name, display_name};
    cl::SubmitField(args, RowInput(row), names);
    user_name = names.user_name;
    display_name = names.display_name;
}

void TNewUser::AddSetting(const UserField& field) {
    if (field.admin_only)
        AddSettingToBox(this, Details2ScrollBox, admin_rows, field, [this] { PropertyChange(); });
    else
        AddSettingToBox(this, DetailsScrollBox, detail_rows, field, [this] { PropertyChange(); });
}

// Deleting a row's panel deletes the controls inside it, so the records hold dead pointers until
// the lists are cleared.
void TNewUser::RemoveSettings() {
    for (std::vector<INFO_VALUE>* rows : {&detail_rows, &admin_rows}) {
        for (INFO_VALUE& row : *rows) {
            row.row_panel->hide();
            delete row.row_panel;  // with every control of the row
        }
        rows->clear();
    }
}

void TNewUser::ParseBody(const std::string& reply) {
    CL_FN("TNewUser::ParseBody");
    // The boxes stay hidden while the rows are replaced and come back once the window has its new
    // size.
    DetailsScrollBox->hide();
    Details2ScrollBox->hide();
    RemoveSettings();
    SetHelp("");
    can_delete = false;
    account_reply r = ParseAccountReply(reply);
    // A reply without these ids leaves the earlier ones in place; DeleteButtonClick sends whatever
    // is held here.
    if (r.has_hid) account_hid = r.hid;
    if (r.has_uid) account_uid = r.uid;
    can_delete = r.can_delete;
    // Deleting is offered only for an existing account, and only if the reply allows it. The mode
    // must therefore be set before this method runs.
    DeleteButton->setVisible(modify_mode && can_delete);
    if (r.has_message) SetHelp(r.message);
    for (const UserField& f : r.fields) AddSetting(f);
    // Done after the last row is in, as the column's width depends on the widest caption of its
    // page.
    FixWidths(detail_rows);
    FixWidths(admin_rows);
    // The Details box just tall enough for its rows.
    // The box is the client area less what is around it (361 - 242 of the form's design), so
    // the window changes by the difference, whether or not the box has been laid out yet.
    // A larger font's taller tab row takes its height from the box too.
    const int h = static_cast<int>(detail_rows.size()) * sample_panel->height() + 22;
    const int tab_growth = std::max(0, Tabs->tabBar()->sizeHint().height() - designed_tab_row);
    // The help's lines past its design height make the window taller too.
    int wide = 0;
    const int help_growth = HelpGrowth(wide);
    SetClientSize(width(), h + (361 - 242) + tab_growth + help_growth + MainMenu1->height());
    // A reply with many fields can make the window taller than the screen, so it is fitted to the
    // work area; the rest of the rows can be scrolled.
    FitToDesktop(this);
    DetailsScrollBox->show();
    Details2ScrollBox->show();
    // Ticked boxes reported a change while the rows were being made, so the flag is cleared only
    // now.
    changes = false;
    // Goes through the second page and ends on Details, whichever page was open before.
    Tabs->SetActivePage(AdminDetailsTab);
    Tabs->SetActivePage(DetailsTab);
    // Comes last, so this request replaces a help text that the reply may have brought.
    if (AccountPermissions().details_required)
        SetHelp(alang_get("Please enter the following details before continuing"));
}

void TNewUser::SetPagesVisible(bool on) {
    Tabs->setTabVisible(Tabs->indexOf(DetailsTab), on);
    Tabs->setTabVisible(Tabs->indexOf(AdminDetailsTab), on);
}

// ---- Modes.

void TNewUser::Setup(int hid, int uid) {
    CL_FN("TNewUser::Setup");
    // Both modes are set before the request goes out, since handling the reply depends on them.
    modify_mode = true;
    admin_mode = false;
    std::string args;
    AddArgs(args, "uid", uid);
    AddArgs(args, "hid", hid);
    AddArgs(args, "cmd", "u_modify");
    // The pages stay hidden and the buttons disabled until SetupCallback has the details, so an
    // empty form cannot be sent.
    SetPagesVisible(false);
    EnableAll(false);
    StatusText(status, alang_get("Getting current details"));
    user who;
    who.hid = hid;
    who.uid = uid;
    // Decides later on the wording of the delete question, whether the language is sent along, and
    // whether deleting logs the user out.
    own_account = TMain::IsMe(who);
    TMain::Get(args, status, SetupCallback, this);
}

// The context is only compared with the shared pointer and not followed, so a reply for a window
// deleted meanwhile is harmless and ignored.
void TNewUser::SetupCallback(void* context, const std::string& header, const std::string& body) {
    TNewUser* w = the_window == context ? the_window.data() : nullptr;
    if (!w) return;
    // An empty header means that the request failed, and the body then holds the text to show. The
    // rows go and the buttons stay disabled, as there is nothing to save.
    if (header.empty()) {
        w->DetailsScrollBox->hide();
        w->Details2ScrollBox->hide();
        w->RemoveSettings();
        w->EnableAll(false);
        StatusText2(w->status, body);
        return;
    }
    // Success2 is given a copy to work on, while ParseBody reads the reply as it came. If it
    // reports failure, the pages stay hidden as Setup left them.
    std::string reply = body;
    if (!Success2(reply, w->status)) return;
    w->ParseBody(body);
    w->SetPagesVisible(true);
    w->EnableAll(true);
}

void TNewUser::DoNewPrepare(const std::string& reply, bool admin) {
    CL_FN("TNewUser::DoNewPrepare");
    // The modes come before ParseBody, which reads modify_mode for the Delete button. No request
    // is needed here, as the caller already has the reply.
    modify_mode = false;
    admin_mode = admin;
    own_account = false;
    ParseBody(reply);
    SetPagesVisible(true);
    StatusText(status, "");
    StatusText2(status, "");
}

// ---- Buttons.

void TNewUser::EnableAll(bool on) {
    for (IButton* b : {CreateButton, CancelButton, DeleteButton}) b->setEnabled(on);
}

void TNewUser::CreateButtonClick() {
    CL_FN("TNewUser::CreateButtonClick");
    std::string args;
    AddArgs(args, "is_must_exist", "true");
    // Besides adding its argument, a row can update user_name and display_name. The rows of both
    // pages are sent, whichever page is showing.
    for (const INFO_VALUE& row : detail_rows) SubmitField(args, row);
    for (const INFO_VALUE& row : admin_rows) SubmitField(args, row);
    // Admin mode is tested first, so it wins if both modes are set. The argument added in each
    // branch tells the server which action is meant.
    if (admin_mode) {
        StatusText(status, alang_get("Creating New User"));
        AddArgs(args, "r_newuser_admin", "r_newuser_admin");
    } else if (modify_mode) {
        StatusText(status, alang_get("Modifying Details"));
        AddArgs(args, "r_setuser", "Modify account details");
        // The language goes along only with the user's own account; another user's account is
        // changed without it.
        if (own_account) lang_add_args(args);
    } else {
        StatusText(status, alang_get("Creating New User"));
        AddArgs(args, "r_newuser", "Create account");
    }
    // Keeps a second click from sending the request again; NewUserCallback enables the buttons
    // when the reply comes.
    EnableAll(false);
    TMain::Post(args, status, NewUserCallback, this);
}

void TNewUser::NewUserCallback(void* context, const std::string& header, const std::string& body) {
    TNewUser* w = the_window == context ? the_window.data() : nullptr;
    if (!w) return;
    // Enabled before the result is known, so that after a failure the user can correct the fields
    // and try again.
    w->EnableAll(true);
    auto done = [] { LogDebug("End of NewUser htmlsuccess"); };
    if (header.empty()) return;
    std::string reply = body;
    if (!Success2(reply, w->status)) return done();
    // A reply that passed the check above can still carry an error item. The rows and the changes
    // flag are then left as they are.
    const std::string error = GetItem(body, "error");
    if (!error.empty()) {
        StatusText(w->status, alang_get("Error"));
        StatusText2(w->status, error);
        return;
    }
    // Cleared only on success, so that closing the window after a failure still asks about the
    // changes.
    w->changes = false;
    AccountPermissions().details_required = false;
    LogInfo("changes=false");
    // If the reply brings the details back, the rows are built again from it, which also drops
    // what was typed. Admin mode keeps its rows.
    if (!w->admin_mode && !GetItem(body, "giving_back_user_details").empty()) w->ParseBody(body);
    lang_parse_body(body);
    const std::string language = GetItem(body, "cur_language");
    if (!language.empty()) lang_set_name_if_changed(language);
    // Follows the language change above, so that the captions and button widths are those of the
    // new language.
    w->GetCaptions();
    if (w->admin_mode) {
        StatusText(w->status, alang_get("User created successfully"));
    } else if (w->modify_mode) {
        StatusText(w->status, alang_get("User details successfully modified"));
    } else {
        w->hide();
        // The hidden window stays made: the password it was typed into goes.
        for (std::vector<INFO_VALUE>* rows : {&w->detail_rows, &w->admin_rows})
            for (const INFO_VALUE& row : *rows)
                if (auto* edit = qobject_cast<QLineEdit*>(row.value_control); edit && row.type == 2) {
                    // Clearing the field would otherwise send textChanged and mark the hidden
                    // window as changed.
                    const QSignalBlocker quiet(edit);
                    edit->clear();
                }
        ui::TLoginForm* login = ui::Login();
        if (login) {
            TMain::SetActivePage(login);
            if (!login->isVisible()) login->show();
            // The name comes from the rows just submitted, so only the password is left to type;
            // the focus goes there.
            login->c_username->setEditText(QStr(w->user_name));
            login->t_password->clear();
            MySetFocus(login->t_password);
        }
        w->ok_title = alang_get("Create New User Succeeded");
        w->ok_text = ProgramText("Your %s account has been successfully created") + "\r\n" + GetItem(body, "message");
        // Outside the check on purpose: the message is shown even if there is no login window, and
        // the parent is then null.
        TMain::OkWindow2(login, w->ok_title, w->ok_text);
    }
    done();
}

void TNewUser::DeleteButtonClick() {
    CL_FN("TNewUser::DeleteButtonClick");
    LogInfo("DeleteButtonClicked");
    const std::string question =
        own_account ? ProgramText("Are you sure you want to delete your %s account? This will permanently remove all "
                                  "your old instant messages.")
                    : ProgramText("Delete this user's %s account?");
    // The cautious answer first: it is what a dismissed box gives too.
    if (TMain::ShowConfirm(this, question, alang_get("&No"), alang_get("&Yes")) != 1) {
        // "No" is the first answer, so 1 stands for "Yes" and any other result leaves the account
        // alone.
        LogInfo("Delete Aborted");
        return;
    }
    LogInfo("Doing Delete");
    std::string args;
    AddArgs(args, "r_delete_user", "r_delete_user");
    // These are the ids from the latest reply that had them, not values read from the rows.
    AddArgs(args, "hid", account_hid);
    AddArgs(args, "uid", account_uid);
    EnableAll(false);
    StatusText(status, alang_get("Deleting User Account"));
    TMain::Post(args, status, DeleteUserCallback, this);
}

void TNewUser::DeleteUserCallback(void* context, const std::string& header, const std::string& body) {
    TNewUser* w = the_window == context ? the_window.data() : nullptr;
    if (!w) return;
    // Comes before the check of the result, so the buttons work again after a failed deletion too.
    w->EnableAll(true);
    if (!Success3(header, body, w->status)) return;
    StatusText(w->status, alang_get("User Account Deleted"));
    // Logged out without a question, once this reply is done with.
    if (w->own_account)
        QTimer::singleShot(0, [] {
            // Runs from the event loop after this callback has returned, because logging out may
            // delete this window. Nothing is captured, and the main window is looked up afresh as
            // it may be gone by then.
            if (ui::Main()) ui::Main()->LogoutNow();
        });
}

void TNewUser::CancelButtonClick() { Close(); }

// In modify or admin mode the main window closes the form, which leads to the question in
// CanClose. In sign-up mode the window is only hidden, without a question, and the login window
// takes its place.
void TNewUser::Close() {
    if (modify_mode || admin_mode) {
        TMain::CloseWindow(this);
        return;
    }
    hide();
    if (ui::TLoginForm* login = ui::Login()) {
        TMain::SetActivePage(login);
        if (!login->isVisible()) login->show();
    }
}

// Asks only if there are unsaved changes. Once the user agrees the flag is cleared, so that asking
// again during the same close does not bring up a second box.
bool TNewUser::CanClose() {
    if (changes) {
        // "&Cancel Close" first; no answer (a modal box showing) keeps the window too.
        if (TMain::ShowConfirm(this) != 1) return false;
    }
    changes = false;
    return true;
}

// Called by the controls of the rows; it also runs while ParseBody fills ticked boxes, which
// resets the flag afterwards.
void TNewUser::PropertyChange() { changes = true; }

void TNewUser::ChangesMade() {
    changes = true;
    LogInfo("changes=true");
}

// The help is emptied first, so a sender that belongs to no row leaves it blank and not with the
// text of the last label.
void TNewUser::sample_nameClick(QWidget* sender) {
    SetHelp("");
    LogInfoText("Sender name=" + StdStr(sender->objectName()));
    for (const std::vector<INFO_VALUE>* rows : {&detail_rows, &admin_rows})
        for (const INFO_VALUE& row : *rows)
            if (row.click_label == sender) {
                SetHelp(row.help);
                return;
            }
}

// ---- The user-group picker.

void TNewUser::UGroupMouseDown(IEdit* edit, QWidget* button) {
    PopupClear();
    // The main window's user groups, as its User Groups tab lists them.
    const std::vector<ugroup>& groups = TMain_Menu::UGroups();
    // The menu can stay open while a new reply replaces the rows, so its entries hold a guarded
    // pointer to the edit.
    QPointer<IEdit> target = edit;
    for (size_t i = 0; i < groups.size(); i++) {
        MMenuItem* item = PopupAddOption(UGroupEntryText(groups[i]), [this, target](MMenuItem* sender) {
            if (target) UGroupSelect(target, GetMenuTag(sender));
        });
        // The entry keeps the group's index and not its text, so UGroupSelect reads the list again
        // when the entry is chosen.
        item->Tag = static_cast<int>(i);
    }
    // Without a button to hang under, the menu is shown by PopupShow2.
    if (button) PopupShowUnder(button);
    else PopupShow2();
}

void TNewUser::UGroupSelect(IEdit* edit, int index) {
    const std::vector<ugroup>& groups = TMain_Menu::UGroups();
    // The list may have become shorter since the menu was built, so the index is checked against
    // its present size.
    if (index < 0 || static_cast<size_t>(index) >= groups.size()) return;
    std::string text = StdStr(edit->text());
    // The field is set only if the helper reports that it added the entry. Setting it sends
    // textChanged, which marks the form as changed.
    if (UGroupEntryAdd(text, UGroupEntryText(groups[static_cast<size_t>(index)]))) edit->setText(QStr(text));
}

// ---- Showing, captions, menus.

void TNewUser::GetCaptions() {
    // The sign-up captions are set first, and modify mode then replaces them, so going back from
    // it needs no step of its own.
    SetCaption(CreateButton, alang_get("&Create Account"));
    setWindowTitle(QStr(alang_get("Create New User")));
    if (modify_mode) {
        SetCaption(CreateButton, alang_get("&Save Changes"));
        setWindowTitle(QStr(alang_get("Modify User Details")));
        if (!admin_mode)
            SetCaption(DeleteButton, ProgramText(own_account ? "Delete your %s Account" : "Delete %s Account"));
    }
    // The widths are set first, because the buttons are then lined up next to each other by them.
    for (IButton* b : {CreateButton, CancelButton, DeleteButton}) b->resize(ButtonWidth(b), b->height());
    ControlsAlign({CreateButton, CancelButton, DeleteButton});
}

void TNewUser::FillMenus() {
    for (QMenu* m : {File1, Edit1, Windows1, Help1}) m->menuAction()->setVisible(true);
    GetMenuItems(File1, Edit1, Windows1, Help1);
}

void TNewUser::FormShow() {
    LogDebug("New User Show");
    GetCaptions();
    // Hidden at first in each mode; only modify mode shows it again, and only if the reply allowed
    // deleting.
    DeleteButton->hide();
    if (!detail_rows.empty() && detail_rows[0].value_control) MySetFocus(detail_rows[0].value_control);
    if (modify_mode || admin_mode) {
        FillMenus();
        if (modify_mode) DeleteButton->setVisible(can_delete);
    } else {
        // Sign-up happens before there is a main window to work with, so the Windows menu is
        // hidden and File has just the exit entry.
        Windows1->menuAction()->setVisible(false);
        for (QMenu* m : {File1, Help1, Edit1}) m->menuAction()->setVisible(true);
        GetEditMenuItems(Edit1);
        GetHelpMenuItems(Help1);
        // The menu is filled again at each showing, so without this a second exit entry would be
        // added.
        File1->clear();
        File1->setTitle(QStr(alang_get("&File")));
        QAction* exit = File1->addAction(QStr(ProgramText("E&xit %s")));
        exit->setObjectName("ExitMivra1");
        exit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
        // Leaving the program goes through the login window's own close, not through this window.
        connect(exit, &QAction::triggered, this, [] {
            if (ui::TLoginForm* login = ui::Login()) login->close();
        });
    }
    EnableAll(true);
    // Whatever was set before the window was shown does not count as a change by the user.
    changes = false;
    LogInfo("changes=false");
}

void TNewUser::FormActivate() {
    // The shared menus are filled again whenever the window becomes active. The sign-up window
    // keeps the menus that FormShow gave it.
    if (modify_mode || admin_mode) FillMenus();
}

void TNewUser::DoLang() {
    if (!lang_do_change()) return;
    // The font comes before the captions and heights below, as these are measured with it.
    lang_fix_font(this);
    status_fix_font(status);
    SetCaption(CreateButton, alang_get("Create Account"));
    SetCaption(CancelButton, alang_get("Ca&ncel"));
    SetCaption(DeleteButton, ProgramText("Delete %s Account"));
    SetCaption(DetailsTab, alang_get("Details"));
    SetCaption(sample_name, alang_get("test"));
    SetCaption(sample_check, alang_get("test"));
    SetCaption(AdminDetailsTab, alang_get("Additional Details (can only be changed by administrator)"));
    FixItemHeight(sample_combo);
    File1->setTitle(QStr(alang_get("&File")));
    Edit1->setTitle(QStr(alang_get("&Edit")));
    Windows1->setTitle(QStr(alang_get("&Windows")));
    Help1->setTitle(QStr(alang_get("&Help")));
    menu_fix_font(MainMenu1);
    // The bar as high as its items in the language's menu font.
    MainMenu1->setFixedHeight(MainMenu1->sizeHint().height());
    AlignChildren(this);
    // Replaces the Create and Delete captions set above by those of the present mode, and fits the
    // buttons to the new texts.
    GetCaptions();
    if (modify_mode || admin_mode) FillMenus();
    if (!isVisible()) MyDestroyHandle(this);
}

// Makes the window at first use and then returns the same one, until it is deleted and the pointer
// turns null.
TNewUser* NewUserWindow() {
    if (!the_window) the_window = new TNewUser;
    return the_window;
}

// Returns null if there is no window, for callers that must not create one just by asking.
TNewUser* NewUserIfMade() { return the_window.data(); }

// Does nothing if there is no window. The shared pointer clears itself, so the next NewUserWindow
// call makes a new one.
void FreeNewUser() { delete the_window.data(); }

}  // namespace cl
