#include "ui/search/MivraGroupSearch.h"

#include "core/controller.h"
#include "core/group_open.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/prefs.h"
#include "core/main_calls.h"
#include "core/text.h"
#include "forms/appearance.h"
#include "forms/fonts.h"
#include "forms/lang_forms.h"
#include "forms/layout.h"
#include "forms/menustyle.h"
#include "forms/qtext.h"
#include "forms/states.h"
#include "forms/status.h"
#include "forms/textprint.h"
#include "forms/wutil.h"
#include "net/capabilities.h"
#include "ui/friends/FriendWindows.h"
#include "ui/main/MivraMain.h"
#include "ui/main/MivraMainPrefs.h"
#include "ui/search/SearchParts.h"

#include <QKeyEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdint>

namespace cl {

namespace {

using search::Caption;
using search::Made;

const char* const kCategoryNames[6] = {"Sports", "Music", "Computers", "Science", "Film/TV", "Social"};
constexpr int kHeaderHeight = 17;

void SetTexts(IHeaderControl* header, std::initializer_list<const char*> texts) {
    std::size_t i = 0;
    for (const char* t : texts)
        if (i < header->Sections.size()) header->Sections[i++].text = alang_get(t);
    header->update();
}

// The server says: neither master nor slave of a federation.
bool Standalone() { return Controller().ser.local_only; }

}  // namespace

TGroupSearch::TGroupSearch(QWidget* parent) : TMivraForm(parent) {
    setObjectName("GroupSearch");
    HelpContext = 1600;
    MakeControls();
    resize(520, 480);
    FormCreate();
}

TGroupSearch::~TGroupSearch() {
    if (ui::TMainForm* main = ui::Main(); main && main->cons) main->cons->CancelStatusWithParent(this, false);
}

void TGroupSearch::MakeControls() {
    QVBoxLayout* v = search::FormColumn(this);

    searchPanel = Made<IGroupBox>(this, "searchPanel");
    search_text = Made<IEdit>(searchPanel, "search_text", 8, 18, 400, 21);
    islocal = Made<ICheckBox>(searchPanel, "islocal", 8, 44, 250, 17);
    CategoriesGroupBox = Made<IGroupBox>(searchPanel, "CategoriesGroupBox", 8, 64, 400, 80);
    ccp1 = Made<IPanel>(CategoriesGroupBox, "ccp1", 2, 14, 200, 64);
    ccp2 = Made<IPanel>(CategoriesGroupBox, "ccp2", 202, 14, 196, 64);
    cc1 = Made<ICheckBox>(ccp1, "cc1", 6, 2, 180, 17);
    cc2 = Made<ICheckBox>(ccp1, "cc2", 6, 22, 180, 17);
    cc3 = Made<ICheckBox>(ccp1, "cc3", 6, 42, 180, 17);
    cc4 = Made<ICheckBox>(ccp2, "cc4", 6, 2, 180, 17);
    cc5 = Made<ICheckBox>(ccp2, "cc5", 6, 22, 180, 17);
    cc6 = Made<ICheckBox>(ccp2, "cc6", 6, 42, 180, 17);
    FindButton = Made<IButton>(searchPanel, "FindButton", 8, 147, 90, 23);
    MoreButton = Made<IButton>(searchPanel, "MoreButton", 104, 147, 100, 23);
    ChatRoomsOnly = Made<ICheckBox>(searchPanel, "ChatRoomsOnly");
    DiscussionGroupsOnly = Made<ICheckBox>(searchPanel, "DiscussionGroupsOnly");
    ChatRoomsOnly->hide();
    DiscussionGroupsOnly->hide();
    searchPanel->setFixedHeight(178);
    v->addWidget(searchPanel);

    GroupBox2 = Made<IGroupBox>(this, "GroupBox2");
    auto* results = new QVBoxLayout(GroupBox2);
    results->setContentsMargins(4, 4, 4, 4);
    Splitter1 = Made<QSplitter>(GroupBox2, "Splitter1");
    Splitter1->setOrientation(Qt::Vertical);
    Splitter1->setChildrenCollapsible(false);
    results->addWidget(Splitter1);
    auto panel = [this](const char* box, const char* header_name, const char* list_name, IHeaderControl*& header,
                        IListBox*& list) {
        auto* p = Made<IGroupBox>(Splitter1, box);
        auto* pv = new QVBoxLayout(p);
        pv->setContentsMargins(4, 4, 4, 4);
        pv->setSpacing(0);
        header = Made<IHeaderControl>(p, header_name);
        header->setFixedHeight(kHeaderHeight);
        pv->addWidget(header);
        list = Made<IListBox>(p, list_name);
        list->ItemHeight = 13;
        pv->addWidget(list, 1);
        Splitter1->addWidget(p);
        return p;
    };
    ChatPanel = panel("ChatPanel", "ChatHeaders", "chat_list", ChatHeaders, chat_list);
    DiscussionPanel = panel("DiscussionPanel", "DiscussionHeaders", "discussion_list", DiscussionHeaders,
                            discussion_list);
    search::AddSections(ChatHeaders, {{140, 20}, {100, 30}, {50, 20}, {9999, 20}});
    search::AddSections(DiscussionHeaders, {{140, 20}, {100, 20}, {50, 20}, {9999, 20}});
    v->addWidget(GroupBox2, 1);

    status = search::StatusAtBottom(this, v);

    chat_list->OnDrawItem = [this](QPainter& c, int i, const QRect& r, bool s) {
        DrawResultItem(c, chat_list, i, r, s, true);
    };
    discussion_list->OnDrawItem = [this](QPainter& c, int i, const QRect& r, bool s) {
        DrawResultItem(c, discussion_list, i, r, s, false);
    };
    ChatHeaders->OnSectionClick = [this](int k) { HeaderSectionClick(true, k); };
    DiscussionHeaders->OnSectionClick = [this](int k) { HeaderSectionClick(false, k); };
    ChatHeaders->OnSectionResize = [this](int) { chat_list->viewport()->update(); };
    DiscussionHeaders->OnSectionResize = [this](int) { discussion_list->viewport()->update(); };
    connect(Splitter1, &QSplitter::splitterMoved, this, [this] {
        chat_list->viewport()->update();
        discussion_list->viewport()->update();
    });
    connect(FindButton, &QPushButton::clicked, this, [this] { Search(); });
    connect(MoreButton, &QPushButton::clicked, this, [this] {
        StatusText(status, alang_get("Getting More Results"));
        OldSearch();
    });
    connect(chat_list, &QListWidget::itemDoubleClicked, this, [this] { SelectChatRoom(); });
    connect(discussion_list, &QListWidget::itemDoubleClicked, this, [this] { SelectDiscussion(); });
    const std::initializer_list<QWidget*> filtered = {search_text, chat_list, discussion_list, searchPanel};
    for (QWidget* w : filtered) w->installEventFilter(this);
}

void TGroupSearch::FormCreate() {
    KestrumFormCreate(this, true);
    first_paint = true;
    sort_value = 0;
    TMain::RegisterStatus(status);
    OnShow = [this] { FormShow(); };
    OnHide = [this] { MyDestroyHandle(this); };
    OnActivate = [this] {
        TMivraForm::FormActivate();
        MySetFocus(search_text);
    };
    DoLang(1);
}

void TGroupSearch::FormShow() {
    // A reply still outstanding from before is no longer waited for.
    searching = false;
    search_generation++;
    FindButton->setEnabled(true);
    MoreButton->setEnabled(false);
    islocal->setVisible(!Standalone());
    searchPanel->setVisible(TMain::Capabilities().show_group_search_options);
    LayoutSearchPanel();
    if (Standalone() && ChatHeaders->Sections.size() >= 4) {
        ChatHeaders->Sections.erase(ChatHeaders->Sections.begin() + 1);
        DiscussionHeaders->Sections.erase(DiscussionHeaders->Sections.begin() + 1);
    }
    CheckArrows();
}

void TGroupSearch::LayoutSearchPanel() {
    const bool categories = Controller().categories_from_server;
    CategoriesGroupBox->setVisible(categories);
    const int y = categories ? CategoriesGroupBox->y() + CategoriesGroupBox->height() + 3 : CategoriesGroupBox->y();
    FindButton->move(FindButton->x(), y);
    MoreButton->move(MoreButton->x(), y);
    searchPanel->setFixedHeight(y + 31);
}

void TGroupSearch::paintEvent(QPaintEvent* e) {
    TMivraForm::paintEvent(e);
    if (!first_paint) return;
    first_paint = false;
    LogDebug("First call in Group Search");
    // Not inside the paint: the search changes the controls.
    QMetaObject::invokeMethod(this, [this] { FirstTime(); }, Qt::QueuedConnection);
}

void TGroupSearch::FirstTime() {
    SetCategoryCaptions();
    Search();
}

void TGroupSearch::SetCategoryCaptions() {
    ICheckBox* boxes[6] = {cc1, cc2, cc3, cc4, cc5, cc6};
    const controller_values& c = Controller();
    for (int i = 0; i < 6; i++)
        SetCaption(boxes[i], c.categories_from_server ? c.categories[i] : alang_get(kCategoryNames[i]));
}

bool TGroupSearch::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == search_text) {
                Search();
                return true;
            }
            if (watched == chat_list) SelectChatRoom();
            if (watched == discussion_list) SelectDiscussion();
        }
    } else if (e->type() == QEvent::Resize && watched == searchPanel) {
        const int w = searchPanel->width();
        search_text->resize(std::max(40, w - 16), search_text->height());
        CategoriesGroupBox->resize(std::max(40, w - 16), CategoriesGroupBox->height());
        ccp1->resize(CategoriesGroupBox->width() / 2, ccp1->height());
        ccp2->setGeometry(ccp1->x() + ccp1->width(), ccp2->y(),
                          std::max(0, CategoriesGroupBox->width() - ccp1->width() - 4), ccp2->height());
    }
    return TMivraForm::eventFilter(watched, e);
}

void TGroupSearch::CloseStuff(int& allow) {
    SaveWindowPositionPrefs();
    TMivraForm::CloseStuff(allow);
}

void TGroupSearch::SaveWindowPositionPrefs() {
    if (local_prefs* block = TMain_Menu::LocalPrefsBlock()) TMain::SaveWinInfo(this, block->group_search_window);
}

// ---- Searching.

void TGroupSearch::Search() {
    if (searching) return;
    ClearGroups();
    StatusText(status, alang_get("Searching for Groups"));
    OldSearch();
}

void TGroupSearch::ClearGroups() {
    chat_index.clear();
    discussion_index.clear();
    groups.clear();
    chat_list->clear();
    discussion_list->clear();
    UpdateResultCount();
}

void TGroupSearch::OldSearch() {
    LogDebug("Group Searching");
    searching = true;
    FindButton->setEnabled(false);
    MoreButton->setEnabled(false);
    group_search_form f;
    f.words = StdStr(search_text->text());
    f.search_shown = searchPanel->isVisibleTo(this);
    f.categories_shown = f.search_shown && CategoriesGroupBox->isVisibleTo(searchPanel);
    ICheckBox* boxes[6] = {cc1, cc2, cc3, cc4, cc5, cc6};
    for (int i = 0; i < 6; i++) f.categories[i] = boxes[i]->isChecked();
    f.islocal = islocal->isVisibleTo(searchPanel) && islocal->isChecked();
    f.sort_value = sort_value;
    // Numbered across windows, so that a window made anew never takes an earlier one's reply.
    static int next_generation = 1;
    search_generation = next_generation++;
    TMain::Get(GroupSearchArgs(f, static_cast<int>(groups.size())), status, &TGroupSearch::GroupSearchCallback,
               reinterpret_cast<void*>(static_cast<std::intptr_t>(search_generation)));
}

void TGroupSearch::GroupSearchCallback(void* context, const std::string& header, const std::string& body) {
    if (TGroupSearch* w = GroupSearchWindow())
        w->SearchDone(static_cast<int>(reinterpret_cast<std::intptr_t>(context)), header, body);
}

void TGroupSearch::SearchDone(int generation, const std::string& header, const std::string& body) {
    if (generation != search_generation) {
        LogDebug("An earlier group search's reply (%d, now %d) is dropped", generation, search_generation);
        dropped_replies++;
        return;
    }
    searching = false;
    if (!header.empty() && Success2(body, status)) {
        LogDebug("Group Search Success");
        MoreButton->setEnabled(false);
        const group_search_reply r = ReadGroupSearchReply(body);
        for (const std::string& line : r.log) LogDebug("%s", line.c_str());
        search::AddHostStrings(r.host_data);
        for (const found_group& g : r.groups) {
            const int at = static_cast<int>(groups.size());
            groups.push_back(g);
            (g.g.is_chat ? chat_index : discussion_index).push_back(at);
            (g.g.is_chat ? chat_list : discussion_list)->addItem(QStr(g.g.title));
        }
        MoreButton->setEnabled(r.more);
    }
    FindButton->setEnabled(true);
    UpdateResultCount();
}

void TGroupSearch::UpdateResultCount() { DoCaptions(); }

void search::AddHostStrings(const std::vector<std::string>& host_data) {
    ui::TMainForm* main = ui::Main();
    for (const std::string& h : host_data)
        if (!h.empty() && main && main->cons) main->cons->AddHostString(h);
}

void TGroupSearch::DoCaptions() {
    if (!lang_do_change()) return;
    SetCaption(islocal, LangAnsiStringf("%s Hosted Groups Only", Controller().ser.local_label.c_str()));
    SetCaption(ChatPanel, LangAnsiStringf("Chat Rooms (%d)", chat_list->count()));
    SetCaption(DiscussionPanel, LangAnsiStringf("Discussions (%d)", discussion_list->count()));
    CheckControlFix(islocal);
    CheckControlFix(FindButton);
    CheckControlFix(MoreButton);
    ControlsAlign({FindButton, MoreButton});
    const bool chat = Prefs().UseChat(), disc = Prefs().UseDisc();
    setWindowTitle(QStr(GroupSearchCaption(chat, disc)));
    ChatPanel->setVisible(chat);
    DiscussionPanel->setVisible(disc);
    // Each search and each reply puts the split back at the middle.
    if (chat && disc) {
        const int h = std::max(2, Splitter1->height());
        Splitter1->setSizes({h / 2, h - h / 2});
    }
}

// ---- Columns and sorting.

void TGroupSearch::DrawResultItem(QPainter& canvas, IListBox* list, int index, const QRect& r, bool selected,
                                  bool chat) {
    const std::vector<int>& at = chat ? chat_index : discussion_index;
    if (index < 0 || index >= static_cast<int>(at.size())) return;
    const found_group& g = groups[static_cast<std::size_t>(at[static_cast<std::size_t>(index)])];
    ListBoxColorFix(canvas, selected, list, r);
    const IHeaderControl* header = chat ? ChatHeaders : DiscussionHeaders;
    const bool host_removed = HostRemoved();
    const QFontMetrics metrics(list->font());
    canvas.setFont(list->font());
    int x = 0;
    for (int k = 0; k < static_cast<int>(header->Sections.size()); k++) {
        const int width = header->Sections[static_cast<std::size_t>(k)].width;
        const std::string shown = MakeTextWidth(metrics, GroupColumnText(g, GroupColumnOf(k, host_removed)), width - 10);
        if (!shown.empty())
            canvas.drawText(QRect(r.left() + x, r.top(), width, r.height()),
                            Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, QStr(shown));
        x += width;
    }
}

void TGroupSearch::HeaderSectionClick(bool chat, int section) {
    IHeaderControl* header = chat ? ChatHeaders : DiscussionHeaders;
    const int k = section >= 0 && section < static_cast<int>(header->Sections.size()) ? section : -1;
    const int key = k < 0 ? -1 : GroupSortKeyOf(chat, k, HostRemoved());
    sort_value = GroupSortAfterClick(sort_value, key);
    CheckArrows();
    Search();
}

void TGroupSearch::CheckArrows() {
    for (bool chat : {true, false}) {
        IHeaderControl* header = chat ? ChatHeaders : DiscussionHeaders;
        for (int k = 0; k < static_cast<int>(header->Sections.size()); k++)
            header->SetArrow(k, GroupArrowOf(sort_value, chat, k, HostRemoved()));
        header->CheckOwnerDraw();
        header->update();
    }
}

// ---- Opening a result.

void TGroupSearch::SelectChatRoom() {
    const int i = chat_list->ItemIndex();
    if (i < 0 || i >= static_cast<int>(chat_index.size())) return;
    LogDebug("Selecting chat room %d", i);
    SelectGroup(groups[static_cast<std::size_t>(chat_index[static_cast<std::size_t>(i)])]);
}

void TGroupSearch::SelectDiscussion() {
    const int i = discussion_list->ItemIndex();
    if (i < 0 || i >= static_cast<int>(discussion_index.size())) return;
    LogDebug("Selecting discussion %d", i);
    SelectGroup(groups[static_cast<std::size_t>(discussion_index[static_cast<std::size_t>(i)])]);
}

void TGroupSearch::SelectGroup(const found_group& r) {
    const group g = r.g;  // a copy: the opener may start a new search of this window
    TMain::ShowGroupWindow(g, false);
    if (ui::TMainForm* main = ui::Main(); main && main->cons) main->cons->GroupSubReload();
}

// ---- Languages.

void TGroupSearch::LocalOnlyCheck() {
    if (!Standalone() || ChatHeaders->Sections.size() <= 3) return;
    ChatHeaders->Sections.erase(ChatHeaders->Sections.begin() + 1);
    DiscussionHeaders->Sections.erase(DiscussionHeaders->Sections.begin() + 1);
}

void TGroupSearch::DoLang(int) {
    if (!lang_do_change()) return;
    if (HostRemoved()) {
        ChatHeaders->Sections.insert(ChatHeaders->Sections.begin() + 1, THeaderControl::Section{});
        DiscussionHeaders->Sections.insert(DiscussionHeaders->Sections.begin() + 1, THeaderControl::Section{});
    }
    lang_fix_font(this);
    Caption(searchPanel, "Find a discussion group or chat room that has this text in it's name");
    Caption(FindButton, "&Search");
    Caption(MoreButton, "&More Results");
    Caption(islocal, "&Locally Hosted Groups Only");
    Caption(ChatRoomsOnly, "Chat Rooms Only");
    Caption(DiscussionGroupsOnly, "Discussion Groups Only");
    Caption(CategoriesGroupBox, "Categories");
    // The server's names, where it sent them, stay on the boxes in every language.
    SetCategoryCaptions();
    status_fix_font(status);
    Caption(GroupBox2, "Search Results");
    Caption(ChatPanel, "Chat Rooms");
    FixItemHeight(chat_list);
    SetTexts(ChatHeaders, {"Name", "Host", "Users", "Last Message"});
    Caption(DiscussionPanel, "Discussions");
    FixItemHeight(discussion_list);
    SetTexts(DiscussionHeaders, {"Name", "Host", "Items", "Last Post"});
    menu_fix_font(MainMenu1);
    search::MenuTitles(this);
    LocalOnlyCheck();
    DoCaptions();
    if (!isVisible()) MyDestroyHandle(this);
}

}  // namespace cl
