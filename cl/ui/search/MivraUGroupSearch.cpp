/*
 * Sends the words typed and the member-only choice as a request and lists the user groups that the
 * reply names. Search starts afresh and continues through OldSearch, while the More button calls
 * OldSearch alone, so that a further page is added from next_from. SearchDone takes a reply only
 * if it bears the number in search_generation. The ugroups vector and the list box are filled and
 * emptied together, so a line of the list is an index into ugroups; the double click and the
 * pop-up both rest on that.
 */
#include "ui/search/MivraUGroupSearch.h"

#include "core/args.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/text.h"
#include "core/ugroup_search.h"
#include "forms/fonts.h"
#include "forms/lang_forms.h"
#include "forms/layout.h"
#include "forms/menustyle.h"
#include "forms/popup.h"
#include "forms/qtext.h"
#include "forms/user_action.h"
#include "forms/status.h"
#include "forms/textprint.h"
#include "forms/wutil.h"
#include "net/MivraConsManager.h"
#include "ui/friends/FriendWindows.h"
#include "ui/main/MivraMain.h"
#include "ui/search/SearchParts.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <cstdint>

namespace cl {

namespace {
using search::Caption;
using search::Made;

// Comes before each use of a list line as an index into ugroups. It also turns down -1, which
// stands for no line, and with an empty list it turns down everything.
bool LineHolds(const TUGroupSearch& w, int line) {
    return line >= 0 && line < static_cast<int>(w.ugroups.size());
}
}  // namespace

TUGroupSearch::TUGroupSearch(QWidget* parent) : TMivraForm(parent) {
    setObjectName("UGroupSearch");
    MakeControls();
    resize(420, 400);
    // Has to follow MakeControls, since it registers the status bar, empties the list and captions
    // controls that must exist by then.
    FormCreate();
}

TUGroupSearch::~TUGroupSearch() {
    if (ui::TMainForm* main = ui::Main(); main && main->cons) main->cons->CancelStatusWithParent(this, false);
}

void TUGroupSearch::MakeControls() {
    QVBoxLayout* v = search::FormColumn(this);
    GroupBox2 = Made<IGroupBox>(this, "GroupBox2");
    search_text = Made<IEdit>(GroupBox2, "search_text", 8, 18, 380, 21);
    MemberOnly = Made<ICheckBox>(GroupBox2, "MemberOnly", 8, 44, 300, 17);
    SearchButton = Made<IButton>(GroupBox2, "SearchButton", 8, 66, 90, 23);
    MoreButton = Made<IButton>(GroupBox2, "MoreButton", 104, 66, 100, 23);
    GroupBox2->setFixedHeight(97);
    v->addWidget(GroupBox2);

    ResultsPanel = Made<IGroupBox>(this, "ResultsPanel");
    auto* r = new QVBoxLayout(ResultsPanel);
    r->setContentsMargins(6, 16, 6, 6);
    results = Made<IListBox>(ResultsPanel, "results");
    results->ItemHeight = 13;
    r->addWidget(results);
    v->addWidget(ResultsPanel, 1);

    status = search::StatusAtBottom(this, v);

    connect(SearchButton, &QPushButton::clicked, this, [this] { Search(); });
    connect(MoreButton, &QPushButton::clicked, this, [this] { OldSearch(); });
    connect(results, &QListWidget::itemDoubleClicked, this, [this] { SelectUGroup(results->ItemIndex()); });
    search_text->installEventFilter(this);
    // Qt delivers mouse presses in a list to its viewport, so a filter on the list itself would
    // miss the right button.
    results->viewport()->installEventFilter(this);
    GroupBox2->installEventFilter(this);
}

void TUGroupSearch::FormCreate() {
    KestrumFormCreate(this, true);
    TMain::RegisterStatus(status);
    ClearResults();
    searching = false;
    MemberOnly->setChecked(false);
    first_paint = true;
    OnActivate = [this] {
        // The base's activation is called by hand because this handler would otherwise replace it;
        // the focus is set last so that it ends in the search box.
        TMivraForm::FormActivate();
        MySetFocus(search_text);
    };
    DoLang(1);
}

void TUGroupSearch::paintEvent(QPaintEvent* e) {
    TMivraForm::paintEvent(e);
    // Later paints stop here, so the window searches by itself once, when it first appears.
    if (!first_paint) return;
    first_paint = false;
    // Not inside the paint: the search changes the controls.
    QMetaObject::invokeMethod(this, [this] { FirstTime(); }, Qt::QueuedConnection);
}

void TUGroupSearch::FirstTime() {
    first_paint = false;
    Search();
}

bool TUGroupSearch::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::KeyPress && watched == search_text) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Search();
            return true;
        }
    } else if (e->type() == QEvent::MouseButtonPress && watched == results->viewport()) {
        auto* m = static_cast<QMouseEvent*>(e);
        ResultsMouseDown(m->position().toPoint(), m->button());
    } else if (e->type() == QEvent::Resize && watched == GroupBox2) {
        // The 16 is the 8 pixels left of the box and 8 on its right: a panel 420 wide gives a box
        // of 404. Below 56 the box stays at 40.
        search_text->resize(std::max(40, GroupBox2->width() - 16), search_text->height());
    }
    return TMivraForm::eventFilter(watched, e);
}

void TUGroupSearch::ResultsMouseDown(const QPoint& at, Qt::MouseButton button) {
    if (button != Qt::RightButton) return;
    const QListWidgetItem* item = results->itemAt(at);
    const int line = item ? results->row(item) : -1;
    // A right click below the last line gives -1 and leaves the current row as it was, so the
    // pop-up then speaks of the group chosen before, if there is one.
    if (LineHolds(*this, line)) results->setCurrentRow(line);
    UGPopup();
}

// ---- Searching.

void TUGroupSearch::EnableAll(bool on) {
    SearchButton->setEnabled(on);
    // More needs a known further page as well as no request under way, hence the second condition.
    MoreButton->setEnabled(on && has_more);
}

void TUGroupSearch::ClearResults() {
    has_more = false;
    MoreButton->setEnabled(false);
    ugroups.clear();
    results->clear();
    Caption(ResultsPanel, "Results");
    // Back to a new window's value, so the next request does not go on from where the former
    // search stopped.
    next_from = -1;
}

void TUGroupSearch::Search() {
    // Tested before the clearing: while a request is outstanding, the list it will add to is left
    // alone.
    if (searching) return;
    ClearResults();
    StatusText(status, alang_get("Searching for User Groups"));
    OldSearch();
}

void TUGroupSearch::OldSearch() {
    if (searching) return;
    searching = true;
    EnableAll(false);
    const std::string args = UGroupSearchArgs(StdStr(search_text->text()), MemberOnly->isChecked(), next_from);
    StatusText(status, alang_get("Searching"));
    // Numbered across windows, so that a window made anew never takes an earlier one's reply.
    static int next_generation = 1;
    search_generation = next_generation++;
    // The context is the request's number cast to a pointer, not an address, so it must never be
    // dereferenced. SearchCallback casts it back and looks up the window only then, as the one
    // that asked may be gone.
    TMain::Post(args, status, &TUGroupSearch::SearchCallback,
                reinterpret_cast<void*>(static_cast<std::intptr_t>(search_generation)));
}

void TUGroupSearch::SearchCallback(void* context, const std::string& header, const std::string& body) {
    if (TUGroupSearch* w = UGroupSearchWindow())
        w->SearchDone(static_cast<int>(reinterpret_cast<std::intptr_t>(context)), header, body);
}

void TUGroupSearch::SearchDone(int generation, const std::string& header, const std::string& body) {
    // With request 5 outstanding, a reply numbered 4 returns here and leaves searching set,
    // because that flag now belongs to request 5.
    if (generation != search_generation) {
        LogDebug("An earlier user-group search's reply (%d, now %d) is dropped", generation, search_generation);
        return;
    }
    // Cleared before the reply is checked, or a failed request would block every later search.
    // Since has_more is false when EnableAll runs, More stays off until the reply announces more.
    searching = false;
    has_more = false;
    EnableAll(true);
    if (!Success3(header, body, status)) return;
    const ugroup_search_reply r = ReadUGroupSearchReply(body);
    for (const std::string& line : r.log) LogDebug("%s", line.c_str());
    // The request went to the main server (TMain::Post), so its host lines may be taken.
    search::AddHostStrings(r.host_data);
    if (r.has_from) next_from = r.from;
    for (const ugroup& g : r.groups) {
        // Both are added in the same step to keep list lines and indexes equal.
        ugroups.push_back(g);
        results->addItem(QStr(UGroupResultLine(g)));
    }
    if (r.more) {
        has_more = true;
        MoreButton->setEnabled(true);
    }
    // Counts what all pages have brought so far: 20 groups and then 5 more make a caption for 25.
    const std::string caption = UGroupResultsCaption(static_cast<int>(ugroups.size()));
    SetCaption(ResultsPanel, caption);
    LogDebug("User group results: %s", caption.c_str());
}

// ---- Acting on a result.

void TUGroupSearch::SelectUGroup(int line) {
    if (!LineHolds(*this, line)) return;
    const ugroup g = ugroups[static_cast<std::size_t>(line)];  // a copy: the editor may start a new search
    // A group whose hid is not the main server's is joined through the main server. The post has
    // no status bar and no callback, so the window opens below without waiting for the outcome.
    if (g.hid != TMain::GetMainHid()) {
        std::string args;
        AddArgs(args, "cmd", "cmd_ugroup_join");
        AddArgs(args, "hid", g.hid);
        AddArgs(args, "ugid", g.ugid);
        TMain::Post(args, nullptr, nullptr, nullptr);
    }
    TMain::OpenUGroupDetailsWindow(g.hid, g.ugid, g.name, true);
    if (ui::TMainForm* main = ui::Main(); main && main->cons) main->cons->GroupSubReload();
}

void TUGroupSearch::UGroupDo(bool send) {
    const int line = results->ItemIndex();
    if (!LineHolds(*this, line)) return;
    const ugroup g = ugroups[static_cast<std::size_t>(line)];
    if (!send) return TMain::OpenUGroupDetailsWindow(g.hid, g.ugid, g.name, false);
    if (ui::TMainForm* main = ui::Main()) main->OpenUGroupWindow(g.hid, g.ugid, g.name);
}

void TUGroupSearch::UGPopup() {
    // Emptied before the line is checked, so that options for an earlier group do not linger when
    // no line is chosen.
    PopupClear();
    const int line = results->ItemIndex();
    if (!LineHolds(*this, line)) return;
    // Points into ugroups and serves only while the captions are built. The handlers capture just
    // the window and read the current line again when an option is picked.
    const char* name = ugroups[static_cast<std::size_t>(line)].name.c_str();
    PopupAddOption(LangAnsiStringf("Add \"%s\" to user group list", name),
                   [this](MMenuItem*) { SelectUGroup(results->ItemIndex()); });
    PopupAddOption(LangAnsiStringf("Properties and members of \"%s\"", name), [this](MMenuItem*) { UGroupDo(false); });
    PopupAddOption(LangAnsiStringf("Send message to \"%s\"", name), [this](MMenuItem*) { UGroupDo(true); });
    PopupShow2();
}

// ---- Languages.

void TUGroupSearch::DoLang(int) {
    if (!lang_do_change()) return;
    lang_fix_font(this);
    status_fix_font(status);
    Caption(ResultsPanel, "Results");
    FixItemHeight(results);
    Caption(GroupBox2, "Search For");
    Caption(MemberOnly, "User groups I am a member of only");
    Caption(SearchButton, "Search");
    Caption(MoreButton, "More Results");
    menu_fix_font(MainMenu1);
    search::MenuTitles(this);
    // Left until the font and captions are set, because it lines up the buttons by their new
    // sizes.
    DoCaptions();
    if (!isVisible()) MyDestroyHandle(this);
}

void TUGroupSearch::DoCaptions() {
    if (!lang_do_change()) return;
    setWindowTitle(QStr(alang_get("User Group Search")));
    ControlsAlign({SearchButton, MoreButton});
}

}  // namespace cl
