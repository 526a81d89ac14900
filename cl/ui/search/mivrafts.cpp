/*
 * Runs a full-text search window for discussion group articles: an options box above a result list
 * whose row i shows results[i]. A search gathers the controls into fts_options, FtsSearchArgs
 * turns them into a request, and the reply comes back through a static callback to SearchCallback,
 * which replaces or extends results and refills the list. Changing an option turns MoreButton off,
 * because the next page's offset counts rows of the query already shown. Geometry is computed by
 * hand: PlaceOptions sets the rows for a given width, and Layout divides the height between
 * options and results after a resize, a language change or a mode change.
 */
#include "ui/search/mivrafts.h"

#include "core/article_item.h"
#include "core/controller.h"
#include "core/group_open.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/main_calls.h"
#include "core/text.h"
#include "core/times.h"
#include "forms/appearance.h"
#include "forms/control.h"
#include "forms/fonts.h"
#include "forms/lang_forms.h"
#include "forms/layout.h"
#include "forms/menustyle.h"
#include "forms/qtext.h"
#include "forms/states.h"
#include "forms/status.h"
#include "forms/textprint.h"
#include "forms/wutil.h"
#include "ui/discussions/MivraGroupMessage.h"
#include "ui/main/MivraMain.h"
#include "ui/main/MivraMainPrefs.h"
#include "ui/main/TabHeaderList.h"

#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <algorithm>
#include <ctime>

namespace cl {

namespace {

// Rows of the options box: the words, the buttons, then the advanced options.
constexpr int kMargin = 8, kRowHeight = 21, kButtonHeight = 23;
// Row tops in unscaled pixels, before anything wraps. The advanced rows are 26 apart, a pitch
// PlaceOptions derives again from kGroupsTop and kWithinTop, so those two must keep that distance.
// The full height is the last row's top, its height and a margin: 178 + 21 + 8 = 207.
constexpr int kWordsTop = 18, kButtonsTop = 44, kGroupsTop = 74, kWithinTop = 100, kMatchTop = 126,
              kPeriodTop = 152, kRangeTop = 178, kAdvancedHeight = 207;
constexpr int kHeaderHeight = 17, kArrowsWidth = 29;

// The entries' texts replaced in place (entries added where missing).
void SetEntries(QComboBox* list, std::initializer_list<const char*> texts) {
    // Renaming entries in place keeps the list's selection, which clearing it would lose. Entries
    // beyond the given texts stay as they are.
    int i = 0;
    for (const char* t : texts) {
        if (i < list->count()) list->setItemText(i, QStr(alang_get(t)));
        else list->addItem(QStr(alang_get(t)));
        i++;
    }
}

// Qt gives -1 for a list with no selection; it counts as the first entry here, so the options
// carry no negative index.
int Index(const QComboBox* list) { return std::max(0, list->currentIndex()); }

}  // namespace

// Serves both the first fill and a change of language: once twelve entries exist they are renamed
// and the selection stays. Entry m is month m counted from 0, the same count as tm_mon.
void MonthOptions(QComboBox* list) {
    for (int m = 0; m < 12; m++) {
        if (m < list->count()) list->setItemText(m, QStr(MonthName(m)));
        else list->addItem(QStr(MonthName(m)));
    }
}

// The controls come first because the sizing and FormCreate's layout work on them. The client
// height adds the menu bar to 460, since the menu takes its space from the same client area.
TFTS::TFTS(QWidget* owner) : TMivraForm(owner) {
    setObjectName("FTS");
    setWindowTitle("Full Text Search");
    MainMenu1->setFixedHeight(MainMenu1->sizeHint().height());
    SetAlign(MainMenu1, alTop);
    MakeControls();
    SetClientSize(620, 460 + MainMenu1->height());
    TMain::RegisterStatus(status);
    // Must be set before FormCreate, whose DoLang captions the mode button from it. It also agrees
    // with the full height the options box was made with.
    advanced = true;
    first_group = true;
    OnActivate = [this] { FormActivate(); };
    FormCreate();
}

TFTS::~TFTS() { FormDestroy(); }

// Signals are connected at the end, so the initial checks and list fills run no handlers. Controls
// made without a size get their places from PlaceOptions.
void TFTS::MakeControls() {
    // The options scroll where a large font makes them taller than the window
    // leaves them beside the results.
    OptionsScroll = MakeControl<IScrollBox>(this, "OptionsScroll", 0, 0, 620, kAdvancedHeight);
    OptionsScroll->setFrameShape(QFrame::NoFrame);
    OptionsScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Layout sizes TopBox itself; a resizable widget would be fitted to the scroll area's viewport
    // instead.
    OptionsScroll->setWidgetResizable(false);
    SetAlign(OptionsScroll, alTop);
    TopBox = MakeControl<IGroupBox>(OptionsScroll, "TopBox", 0, 0, 620, kAdvancedHeight);
    OptionsScroll->setWidget(TopBox);
    search_for = MakeControl<IEdit>(TopBox, "search_for");
    SearchButton = MakeControl<IButton>(TopBox, "SearchButton");
    MoreButton = MakeControl<IButton>(TopBox, "MoreButton");
    AdvancedButton = MakeControl<IButton>(TopBox, "AdvancedButton");
    NoDefaultButtons({SearchButton, MoreButton, AdvancedButton});
    // There is no page to continue until a reply reports more results.
    MoreButton->setEnabled(false);
    MatchGroupsLabel = MakeControl<ILabel>(TopBox, "MatchGroupsLabel");
    match_groups = MakeControl<IEdit>(TopBox, "match_groups");
    MatchGroupsExact = MakeControl<ICheckBox>(TopBox, "MatchGroupsExact");
    // Qt makes radio buttons with the same parent exclusive. This panel keeps the sw choices apart
    // from radio1 and radio2, which sit directly in TopBox; without it, choosing a period would
    // clear the choice of where to search.
    Panel1 = MakeControl<IPanel>(TopBox, "Panel1");
    sw0 = MakeControl<IRadioButton>(Panel1, "sw0");
    // sw0 is the row's caption; the three others choose.
    sw0->setEnabled(false);
    sw1 = MakeControl<IRadioButton>(Panel1, "sw1");
    sw2 = MakeControl<IRadioButton>(Panel1, "sw2");
    sw3 = MakeControl<IRadioButton>(Panel1, "sw3");
    sw1->setChecked(true);
    MatchAll = MakeControl<ICheckBox>(TopBox, "MatchAll");
    MatchPartial = MakeControl<ICheckBox>(TopBox, "MatchPartial");
    sort_by = MakeControl<IComboBox>(TopBox, "sort_by");
    radio1 = MakeControl<IRadioButton>(TopBox, "radio1");
    date1 = MakeControl<IComboBox>(TopBox, "date1");
    radio2 = MakeControl<IRadioButton>(TopBox, "radio2");
    f_date = MakeControl<IComboBox>(TopBox, "f_date");
    f_mon = MakeControl<IComboBox>(TopBox, "f_mon");
    f_year = MakeControl<IComboBox>(TopBox, "f_year");
    andlabel = MakeControl<ILabel>(TopBox, "andlabel");
    t_date = MakeControl<IComboBox>(TopBox, "t_date");
    t_mon = MakeControl<IComboBox>(TopBox, "t_mon");
    t_year = MakeControl<IComboBox>(TopBox, "t_year");
    // The index is the day minus one, which DoLang relies on when it selects tomorrow's day.
    for (IComboBox* days : {f_date, t_date})
        for (int d = 1; d <= 31; d++) days->addItem(QString::number(d));
    for (IComboBox* months : {f_mon, t_mon}) MonthOptions(months);
    radio1->setChecked(true);

    status = MakeControl<IStatusBar>(this, "status", 0, 441, 620, 19);
    SetAlign(status, alBottom);
    ResultsBox = MakeControl<IGroupBox>(this, "ResultsBox", 0, kAdvancedHeight, 620, 234);
    SetAlign(ResultsBox, alClient);
    // The column order is a contract: DoLang's captions, the texts drawn for a row, the column
    // ends asked for in a double click and the five saved widths all go by these positions.
    const ui::tab_header_list parts = ui::MakeTabHeaderList(ResultsBox, "ArticleHeader", "result_list",
                                                            {{"Subject", 220, 50, 10000},
                                                             {"From", 100, 50, 10000},
                                                             {"Group", 110, 70, 10000},
                                                             {"Date", 120, 50, 10000},
                                                             {"ID", 50, 30, 10000}});
    ArticleHeaderPanel = parts.panel;
    ArticleHeaderControl = parts.control;
    ArticleHeaderArrows = parts.arrows;
    result_list = parts.list;
    // Rows are painted from results by row number, so the list and the vector must stay in step.
    result_list->OnDrawItem = [this](QPainter& c, int row, const QRect& r, bool sel) {
        result_listDrawItem(c, row, r, sel);
    };

    connect(SearchButton, &QPushButton::clicked, this, [this] { SearchButtonClick(); });
    connect(MoreButton, &QPushButton::clicked, this, [this] { MoreButtonClick(); });
    connect(AdvancedButton, &QPushButton::clicked, this, [this] { AdvancedButtonClick(); });
    search_for->installEventFilter(this);
    for (IEdit* e : {search_for, match_groups})
        connect(e, &QLineEdit::textChanged, this, [this] { match_groupsChange(); });
    connect(sort_by, &QComboBox::activated, this, [this] { match_groupsChange(); });
    for (ICheckBox* b : {MatchGroupsExact, MatchAll, MatchPartial})
        connect(b, &QCheckBox::toggled, this, [this] { match_groupsChange(); });
    // toggled also fires when code checks a button, and for both buttons of a pair. The handler
    // just disables MoreButton, so the repeats do no harm.
    for (IRadioButton* b : {sw1, sw2, sw3, radio1, radio2})
        connect(b, &QRadioButton::toggled, this, [this] { match_groupsChange(); });
    // activated fires for a choice by the user and not for setCurrentIndex. DoLang can therefore
    // reset the lists without date1Change or f_dateChange switching the radio buttons.
    connect(date1, &QComboBox::activated, this, [this] { date1Change(); });
    for (IComboBox* c : {f_date, f_mon, f_year, t_date, t_mon, t_year})
        connect(c, &QComboBox::activated, this, [this] { f_dateChange(); });
    // After the list's own press handling, so the row under the mouse is the selected one.
    connect(result_list, &QAbstractItemView::doubleClicked, this, [this] { result_listDblClick(); });
}

// DoLang writes the section texts before the header object is built over the same control. Until
// then drawing finds header null and paints no texts; the header's widths wait for the first
// FormActivate.
void TFTS::FormCreate() {
    KestrumFormCreate(this, true);
    SetSizeable(true);
    // Its own task-bar button only when the user's preference asks for one.
    OtherCreateParams(this);
    first_activate = true;
    AddStayOnTopSystemMenu(this);
    DoLang(true);
    header = std::make_unique<DHeader>(ArticleHeaderPanel, ArticleHeaderArrows, ArticleHeaderControl, 1);
}

void TFTS::FormDestroy() {
    // No reply may reach a window that is gone.
    TMain::CancelStatusWithParent(this, false);
    // Dropped while the panel, arrows and control it was given still exist, as Qt deletes child
    // widgets later, in the base class destructor.
    header.reset();
}

namespace {
// Controls ControlsAlign has placed in a row, those that run past `limit`
// carried onto rows below, each `pitch` lower, from `indent` (from `left`,
// the first's, where a control is wider than that leaves), 5 pixels apart as
// there. Returns the count of rows.
int WrapRow(std::initializer_list<QWidget*> controls, int limit, int indent, int pitch) {
    // x stays -1 until a visible control is met; that one keeps its place and anchors the row.
    // With limit 200, indent 20, pitch 26 and three controls 80 wide from x 8, the second goes to
    // 93 and ends at 173, the third would start at 178 and end at 258, so it moves to x 20, 26
    // lower, and the result is 2.
    int rows = 1, x = -1, left = 0;
    for (QWidget* c : controls) {
        // A hidden control neither moves nor takes room.
        if (!Visible(c)) continue;
        if (x < 0) {
            left = Left(c);
            x = left + Width(c) + 5;
            continue;
        }
        if (x + Width(c) > limit) {
            rows++;
            x = indent + Width(c) <= limit ? indent : left;
        }
        // The drop is added to the control's present y, so callers must put the controls back at
        // the row's own top before each call; otherwise they would sink further with every layout.
        c->move(x, c->y() + (rows - 1) * pitch);
        x += Width(c) + 5;
    }
    return rows;
}
}  // namespace

// Places every option row for a box w wide and returns the height they need; the caller applies
// that height. Each position is computed afresh from the design tops, so Layout can call it twice
// in a row with different widths.
int TFTS::PlaceOptions(int w) {
    // The rows' design pixels, grown with the form's font as its controls' places are.
    const int margin = ScaleX(kMargin), row_h = ScaleY(kRowHeight), button_h = ScaleY(kButtonHeight);
    const int words_top = ScaleY(kWordsTop), buttons_top = ScaleY(kButtonsTop), groups_top = ScaleY(kGroupsTop),
              within_top = ScaleY(kWithinTop), match_top = ScaleY(kMatchTop), period_top = ScaleY(kPeriodTop),
              range_top = ScaleY(kRangeTop);
    // A row too long for the box goes on below, a row's pitch lower, and the rows after it too.
    const int pitch = within_top - groups_top;
    // The caption in lines where the box is too narrow for it, every row lower by them.
    TopBox->resize(w, TopBox->height());
    // below gathers the extra height of everything wrapped so far and is added to each later row's
    // top. At scale 1, a caption 15 taller and one extra row of buttons (74 - 44 = 30) make it 45,
    // and the groups row moves from 74 to 119.
    int below = GroupTitleInLines(TopBox);
    const int right = w - margin;
    search_for->setGeometry(margin, words_top + below, std::max(0, w - 2 * margin), row_h);
    for (IButton* b : {SearchButton, MoreButton, AdvancedButton})
        b->setGeometry(b->x(), buttons_top + below, ButtonWidth(b), button_h);
    SearchButton->move(margin, buttons_top + below);
    ControlsAlign({SearchButton, MoreButton, AdvancedButton});
    // The buttons too go on below where their row is too long, a row of
    // buttons' pitch lower.
    const int buttons = WrapRow({SearchButton, MoreButton, AdvancedButton}, right, margin, groups_top - buttons_top);
    below += (buttons - 1) * (groups_top - buttons_top);
    // Taken before the advanced rows add to below, because the simple mode's height ends here.
    const int buttons_bottom = buttons_top + below + button_h;

    // Match Groups: label and field in a row, the field ending 5 pixels before
    // the check box; where the row leaves the field less than the label's
    // width, the check box goes on the row below.
    CheckControlFix(MatchGroupsExact);
    MatchGroupsLabel->setGeometry(margin, groups_top + below, LabelWidth(MatchGroupsLabel), row_h);
    const int groups_left = MatchGroupsLabel->x() + MatchGroupsLabel->width() + 4;
    // At scale 1 with a label 90 wide and a check box 180 wide, the field starts at 8 + 90 + 4 =
    // 102. A box 620 wide leaves it 612 - 180 - 5 - 102 = 325, so the row holds; one 360 wide
    // leaves 65, less than 90, and the check box goes below.
    const bool check_below = right - MatchGroupsExact->width() - 5 - groups_left < MatchGroupsLabel->width();
    if (check_below) {
        match_groups->setGeometry(groups_left, groups_top + below, std::max(0, right - groups_left), row_h);
        // Raised between the two placements: the field stays on the first row and the check box
        // takes the next.
        below += pitch;
        MatchGroupsExact->setGeometry(margin, groups_top + below, MatchGroupsExact->width(), row_h);
    } else {
        MatchGroupsExact->setGeometry(right - MatchGroupsExact->width(), groups_top + below,
                                      MatchGroupsExact->width(), row_h);
        match_groups->setGeometry(groups_left, groups_top + below,
                                  std::max(0, MatchGroupsExact->x() - 5 - groups_left), row_h);
    }

    for (IRadioButton* b : {sw0, sw1, sw2, sw3}) {
        CheckControlFix(b);
        b->setGeometry(b->x(), 0, b->width(), row_h);
    }
    sw0->move(0, 0);
    ControlsAlign({sw0, sw1, sw2, sw3});
    // The choices go on under the first one.
    const int within = WrapRow({sw0, sw1, sw2, sw3}, std::max(0, w - 2 * margin), sw1->x(), pitch);
    Panel1->setGeometry(margin, within_top + below, std::max(0, w - 2 * margin), row_h + (within - 1) * pitch);
    below += (within - 1) * pitch;

    // Match all, partial words, and the order stretched to 5 pixels after the
    // last shown box; a box wider than the options takes its caption in lines.
    int match_h = row_h;
    for (ICheckBox* b : {MatchAll, MatchPartial}) {
        BreakCaption(b, std::max(1, right - margin));
        CheckControlFix(b);
        const int h = std::max(row_h, b->sizeHint().height());
        match_h = std::max(match_h, h);
        b->setGeometry(b->x(), match_top + below, b->width(), h);
    }
    MatchAll->move(margin, match_top + below);
    ControlsAlign({MatchAll, MatchPartial});
    // With partial words hidden, the order list follows MatchAll directly.
    const QWidget* last = Visible(MatchPartial) ? static_cast<QWidget*>(MatchPartial) : MatchAll;
    // The order keeps room for its shortest entry on the row it ends.
    sort_by->setGeometry(last->x() + last->width() + 5, match_top + below, ScaleX(120), row_h);
    // The list is still at its provisional width of 120 scaled pixels, which decides whether it
    // fits on the row. Stretching it first would distort that test.
    const int match = WrapRow({MatchAll, MatchPartial, sort_by}, right, margin, pitch + match_h - row_h);
    sort_by->resize(std::max(0, right - sort_by->x()), row_h);
    // Both the extra rows and the taller first row push the rest down. At scale 1 with a box 36
    // high the pitch is 26 + 36 - 21 = 41, so two rows add 41 + 15 = 56.
    below += (match - 1) * (pitch + match_h - row_h) + match_h - row_h;

    // radio1 gets no caption; the period list beside it says what it chooses.
    radio1->setGeometry(margin, period_top + below, ScaleX(18), row_h);
    date1->setGeometry(margin + ScaleX(20), period_top + below,
                       std::min(std::max(ComboBoxWidth(date1), ScaleX(200)), std::max(0, right - margin - ScaleX(20))),
                       row_h);

    CheckControlFix(radio2);
    radio2->setGeometry(margin, range_top + below, radio2->width(), row_h);
    andlabel->setGeometry(0, range_top + below, LabelWidth(andlabel), row_h);
    // The x of 0 is a placeholder; ControlsAlign lines these up after radio2, and WrapRow then
    // carries down those that run past the edge.
    for (IComboBox* c : {f_date, t_date}) c->setGeometry(0, range_top + below, ScaleX(48), row_h);
    for (IComboBox* c : {f_mon, t_mon})
        c->setGeometry(0, range_top + below, std::max(ComboBoxWidth(c), ScaleX(60)), row_h);
    for (IComboBox* c : {f_year, t_year}) c->setGeometry(0, range_top + below, ScaleX(64), row_h);
    ControlsAlign({radio2, f_date, f_mon, f_year, andlabel, t_date, t_mon, t_year});
    // The dates go on under the first day.
    const int range =
        WrapRow({radio2, f_date, f_mon, f_year, andlabel, t_date, t_mon, t_year}, right, f_date->x(), pitch);
    below += (range - 1) * pitch;

    // In simple mode the lower rows are still placed but fall outside the returned height.
    // Unwrapped at scale 1 that is 44 + 23 + 5 = 72, just above the groups row at 74.
    if (!advanced) return buttons_bottom + ScaleY(5);
    return ScaleY(kAdvancedHeight) + below;
}

void TFTS::Layout() {
    // The options as tall as their rows at this width; where that leaves the
    // results too little, they scroll in what the results leave them.
    const int header_h = ScaleY(kHeaderHeight), top = ScaleY(18);
    // The least the results may shrink to: frame, column header and three lines of text.
    const int results = top + header_h + 3 * result_list->fontMetrics().lineSpacing() + ScaleY(12);
    // Qt reports the status bar as not visible while the window itself is hidden, so its height is
    // not counted then; the first activation lays out again.
    const int others = MainMenu1->height() + (status->isVisible() ? status->height() : 0);
    // However low the window, the options keep the height of the caption and the search field.
    const int room = std::max(ScaleY(kWordsTop) + ScaleY(kRowHeight), height() - others - results);
    int w = OptionsScroll->width();
    int tall = PlaceOptions(w);
    // The scroll bar takes width from the rows, and narrower rows may wrap differently, so they
    // are placed again and the height is measured anew.
    if (tall > room) {
        w = std::max(0, w - OptionsScroll->verticalScrollBar()->sizeHint().width());
        tall = PlaceOptions(w);
    }
    TopBox->resize(w, tall);
    // AlignChildren must run before the results are placed, as it gives ResultsBox the space the
    // new height leaves. When the height is unchanged there is nothing to realign.
    if (const int h = std::min(tall, room); OptionsScroll->height() != h) {
        OptionsScroll->resize(OptionsScroll->width(), h);
        AlignChildren(this);
    }

    // The results: the column header over the list.
    const int rw = std::max(0, ResultsBox->width() - 12), rh = ResultsBox->height();
    ArticleHeaderPanel->setGeometry(6, top, rw, header_h);
    ArticleHeaderControl->setGeometry(0, 0, std::max(0, rw - kArrowsWidth), header_h);
    ArticleHeaderArrows->setGeometry(std::max(0, rw - kArrowsWidth), 0, kArrowsWidth, header_h);
    // The size is held at zero or more, since a small window can leave less than the header and
    // the 6 pixel borders need.
    result_list->setGeometry(6, top + header_h, rw, std::max(0, rh - top - header_h - 6));
}

void TFTS::resizeEvent(QResizeEvent* e) {
    TMivraForm::resizeEvent(e);
    FormResize();
}

// AlignChildren goes first because it gives OptionsScroll the new width, which Layout reads.
void TFTS::FormResize() {
    AlignChildren(this);
    Layout();
    result_list->viewport()->update();
}

bool TFTS::eventFilter(QObject* watched, QEvent* e) {
    // Enter in the words searches; the key goes no further.
    if (watched == search_for && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Enter cannot start a second search while one runs: EnableAll(false) disables this
            // field, and with that it loses the keyboard focus.
            DoSearch(true);
            return true;
        }
    }
    return TMivraForm::eventFilter(watched, e);
}

// Clearing also drops the selection, so the caller must choose a year afterwards. DoLang takes the
// first entry for the start and the last for the end.
void TFTS::FillYears() {
    const std::time_t now = static_cast<std::time_t>(ClientNow());
    for (IComboBox* years : {f_year, t_year}) {
        years->clear();
        for (int y : FtsYears(now)) years->addItem(QString::number(y));
    }
}

// Does the first fill as well as later language changes, and puts the order, period and dates back
// to their defaults while the typed words and group stay. Fonts come first and Layout and FitWidth
// last, because those two measure the finished texts.
void TFTS::DoLang(bool) {
    if (!lang_do_change()) return;
    lang_fix_font(this);
    status_fix_font(status);
    MenuLang();
    setWindowTitle(QStr(alang_get("Full Text Search")));
    SetCaption(TopBox, alang_get("Find a discussion group article that has these words in it. Articles posted "
                                 "within the last 10 minutes may not show up here"));
    SetCaption(SearchButton, alang_get("Search"));
    SetCaption(MoreButton, alang_get("More Results"));
    SetCaption(MatchGroupsLabel, alang_get("Match Groups: "));
    SetCaption(MatchGroupsExact, alang_get("Match Group Name Exactly"));
    SetCaption(sw0, alang_get("Search Within:"));
    SetCaption(sw1, alang_get("Entire Article"));
    SetCaption(sw2, alang_get("Article Subject Only"));
    SetCaption(sw3, alang_get("Article Sender Only"));
    SetCaption(MatchAll, alang_get("Match All Words"));
    SetCaption(radio2, alang_get("Posting date between"));
    SetCaption(andlabel, alang_get("and"));
    SetCaption(ResultsBox, alang_get("Results"));
    const char* const columns[] = {"Subject", "From", "Group", "Date", "ID"};
    for (std::size_t i = 0; i < ArticleHeaderControl->Sections.size() && i < 5; i++)
        ArticleHeaderControl->Sections[i].text = alang_get(columns[i]);
    ArticleHeaderControl->update();
    for (QWidget* box : std::initializer_list<QWidget*>{result_list, sort_by, date1, f_date, f_mon, f_year, t_date,
                                                        t_mon, t_year})
        FixItemHeight(box);
    // The caption of the mode button follows the mode.
    SetAdvanced(advanced);

    // Partial words only where the server offers them (100: it does not).
    const int partial = Controller().ser.pref_15;
    // Hiding the box also takes it out of the row's layout and makes Options report partial words
    // as not offered, since both ask Visible(MatchPartial).
    MatchPartial->setVisible(partial != 100);
    // A value of 4 reads "Match Partial Words (4 or more letters only)".
    if (partial != 100)
        SetCaption(MatchPartial, LangAnsiStringf("Match Partial Words (%d or more letters only)", partial));

    SetEntries(sort_by, {"Sort by Relevance", "Sort by Date", "Sort by Group"});
    SetEntries(date1, {"Articles Posted Anytime", "Articles Posted in the previous week",
                       "Articles Posted in the previous month", "Articles Posted in the previous year"});
    MonthOptions(f_mon);
    MonthOptions(t_mon);

    // The defaults: by relevance, any time, from 1 January 1995 to tomorrow.
    sort_by->setCurrentIndex(0);
    date1->setCurrentIndex(0);
    radio1->setChecked(true);
    FillYears();
    for (IComboBox* c : {f_date, f_mon, f_year}) c->setCurrentIndex(0);
    const std::tm tomorrow = FtsTomorrow(static_cast<std::time_t>(ClientNow()));
    t_year->setCurrentIndex(t_year->count() - 1);
    // tm_mon counts from 0 like the list, while tm_mday counts from 1. For 1 March the month index
    // is 2 and the day index 0.
    t_mon->setCurrentIndex(tomorrow.tm_mon);
    t_date->setCurrentIndex(tomorrow.tm_mday - 1);
    Layout();
    FitWidth();
    if (!isVisible()) MyDestroyHandle(this);
}

// Must follow Layout, which gives the boxes the widths added up here.
void TFTS::FitWidth() {
    // As wide as the options' caption and their widest row ask at this font
    // in one line (the order keeps room for its shortest entry), within the
    // screen's work area, where the rows go on below.
    const int margin = ScaleX(kMargin);
    int widest = QFontMetrics(TopBox->font()).horizontalAdvance(GroupTitle(TopBox)) + 2 * margin;
    // The loop adds a gap after each button, one more than there are gaps between them, so 5 is
    // taken off first. Widths of 90, 100, 130 and 130 with margins of 8 come to 450 + 15 + 16 =
    // 481.
    int within = 2 * margin - 5;
    for (QWidget* b : {sw0, sw1, sw2, sw3}) within += b->width() + 5;
    widest = std::max(widest, within);
    int match = 2 * margin + ScaleX(120);
    for (QWidget* b : {MatchAll, MatchPartial})
        if (Visible(b)) match += b->width() + 5;
    widest = std::max(widest, match);
    widest = std::min(widest, WidestClientArea(this));
    // The window is widened but not narrowed, so a larger size the user chose survives a language
    // change. Its height is left alone.
    if (widest > width()) AskClientSize(this, QSize(widest, height()));
}

// The caption is set before the test for a change, because DoLang calls this with the current mode
// just to translate it.
void TFTS::SetAdvanced(bool on) {
    SetCaption(AdvancedButton, alang_get(on ? "Simple Options <<" : "Advanced Options >>"));
    ButtonWidth(AdvancedButton);
    if (advanced == on) return;
    advanced = on;
    // The options' height follows the mode.
    AlignChildren(this);
    Layout();
    result_list->viewport()->update();
}

// A named group is matched exactly in the advanced mode. An empty one selects the simple mode on
// the first call; on later calls it leaves the mode, and any group typed before, as the user has
// them.
void TFTS::SetGroup(const std::string& group) {
    start_group = group;
    if (!group.empty()) {
        match_groups->setText(QStr(group));
        MatchGroupsExact->setChecked(true);
    }
    if (!first_group && group.empty()) return;
    SetAdvanced(!group.empty());
    // Comes after SetAdvanced because Options passes the mode on with the search. Without words
    // the window just waits with the group filled in.
    if (!group.empty() && !search_for->text().isEmpty()) DoSearch(true);
    first_group = false;
}

// The order, period and dates go out as positions in their lists, not as shown values: a year is
// its index among FtsYears' entries. Both the period and the date range are filled in, and
// date_preset tells which one was chosen.
fts_options TFTS::Options() const {
    fts_options o;
    o.search_for = StdStr(search_for->text());
    o.advanced = advanced;
    o.match_groups = StdStr(match_groups->text());
    o.match_groups_exact = MatchGroupsExact->isChecked();
    o.partial_offered = Visible(MatchPartial);
    o.match_partial = MatchPartial->isChecked();
    o.match_all = MatchAll->isChecked();
    o.sort_by = Index(sort_by);
    o.date_preset = radio1->isChecked();
    o.period = Index(date1);
    o.f_day = Index(f_date);
    o.f_mon = Index(f_mon);
    o.f_year = Index(f_year);
    o.t_day = Index(t_date);
    o.t_mon = Index(t_mon);
    o.t_year = Index(t_year);
    // 1 is the whole article and also the fallback when neither sw2 nor sw3 is checked.
    o.search_within = sw2->isChecked() ? 2 : sw3->isChecked() ? 3 : 1;
    return o;
}

// The offset is the number of rows already held: 0 for a new search, 40 for the next page after 40
// rows. When FtsSearchArgs gives nothing to send, the window and its results stay untouched.
void TFTS::DoSearch(bool first_page) {
    const int from = first_page ? 0 : static_cast<int>(results.size());
    const std::string args = FtsSearchArgs(Options(), from);
    if (args.empty()) return;
    appending = !first_page;
    // Must be read before EnableAll(false) turns the button off; a failed request puts this state
    // back.
    more_before_ = MoreButton->isEnabled();
    StatusText(status, "Searching");
    EnableAll(false);
    // The window itself is the callback's context, which is why FormDestroy cancels outstanding
    // requests.
    TMain::Get(args, status, &TFTS::SearchCallbackFn, this);
}

// MoreButton is in the list too, so enabling everything turns it on whether or not a page follows.
// SearchCallback has to set it again afterwards.
void TFTS::EnableAll(bool on) {
    for (QWidget* c : std::initializer_list<QWidget*>{SearchButton, MoreButton, search_for, AdvancedButton,
                                                      match_groups, MatchGroupsExact, MatchAll, MatchPartial, sort_by,
                                                      radio1, radio2, date1, f_date, f_mon, f_year, t_date, t_mon,
                                                      t_year})
        c->setEnabled(on);
}

void TFTS::SearchCallbackFn(void* self, const std::string& header_text, const std::string& body) {
    static_cast<TFTS*>(self)->SearchCallback(header_text, body);
}

void TFTS::SearchCallback(const std::string& header_text, const std::string& body) {
    EnableAll(true);
    if (!Success3(header_text, body, status)) {
        // The results stay, and so does the next page's button.
        MoreButton->setEnabled(more_before_);
        return;
    }
    fts_reply reply = ParseFtsReply(body);
    // Old rows are dropped once a good reply is in hand, so a failed new search leaves the earlier
    // results on screen.
    if (!appending) results.clear();
    results.insert(results.end(), reply.results.begin(), reply.results.end());
    const int count = static_cast<int>(results.size());
    const int total = FtsShownTotal(reply.total, count);
    MoreButton->setEnabled(reply.is_more);
    const std::string caption = FtsResultsCaption(count, total);
    SetCaption(ResultsBox, caption);
    if (FtsNoResults(total)) StatusText2(status, caption, true);
    // The list is rebuilt from the whole vector, for an added page too, which keeps row i and
    // results[i] the same article.
    result_list->clear();
    for (const FTSResult& r : results) result_list->addItem(QStr(FtsEntryText(r)));
    LogDebug("FTS:results %d total %d {%s}", count, total, caption.c_str());
    // Disabling the field took its focus away; this returns it so the next words can be typed at
    // once.
    MySetFocus(search_for);
}

void TFTS::SearchButtonClick() { DoSearch(true); }
void TFTS::MoreButtonClick() { DoSearch(false); }

// The mode is part of the search, so the next page of the old one no longer applies.
void TFTS::AdvancedButtonClick() {
    SetAdvanced(!advanced);
    MoreButton->setEnabled(false);
}

// Shared by the words, group, check boxes, radio buttons and order. With 40 rows shown, continuing
// would ask for the changed query from row 40 and append it to the old one's rows.
void TFTS::match_groupsChange() { MoreButton->setEnabled(false); }

void TFTS::date1Change() {
    radio1->setChecked(true);
    // Needed besides setChecked, which emits nothing when radio1 was already checked.
    MoreButton->setEnabled(false);
}

// Touching any part of a date chooses the date range; Qt unchecks radio1, as both have the same
// parent.
void TFTS::f_dateChange() {
    radio2->setChecked(true);
    MoreButton->setEnabled(false);
}

void TFTS::result_listDrawItem(QPainter& canvas, int index, const QRect& rect, bool selected) {
    ListBoxColorFix(canvas, selected, result_list, rect);
    if (index < 0 || index >= static_cast<int>(results.size()) || !header) return;
    const std::vector<std::string> texts = FtsRowTexts(results[static_cast<std::size_t>(index)], index);
    // Read after ListBoxColorFix, so that it is the pen that call leaves for a selected or plain
    // row.
    const QPen text_pen = canvas.pen();
    int left = 5;
    for (int i = 0; i < 5; i++) {
        const int right = header->GetColumnEnd(i);
        const int span_left = i == 0 ? 5 : left;
        left = right;
        // A column of 10 pixels or less has no room for text beside the 10 pixel gap. With ends at
        // 220 and 320, the first column spans 5 to 220 and its text gets 205 pixels; the second
        // gets 90.
        if (right == -1 || right - span_left <= 10) continue;
        if (i == 4) canvas.setPen(QColorOf(ColorUnimportantText(), result_list));
        else canvas.setPen(text_pen);
        const std::string shown =
            MakeTextWidth(QFontMetrics(canvas.font()), texts[static_cast<std::size_t>(i)], right - span_left - 10);
        canvas.drawText(QRect(rect.left() + span_left, rect.top(), right - span_left, rect.height()),
                        Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, QStr(shown));
    }
    canvas.setPen(text_pen);
}

// The signal's row alone is not enough: the mouse's x decides between opening the group and the
// article. Without a header the article opens.
void TFTS::result_listDblClick() {
    int x = 0, y = 0;
    GetRelativeMousePos(result_list->viewport(), x, y);
    const int row = result_list->ItemAtPos(QPoint(x, y), true);
    if (row < 0 || row >= static_cast<int>(results.size())) return;
    if (header && FtsClickOpensGroup(header->GetColumnEnd(1), x)) ShowGroup(row);
    else ShowResult(row);
}

namespace {

// Joins the result's group number and name with the main host's number, so the group window and
// the article opened from one row name the same group.
group ResultGroup(const FTSResult& r) {
    group g;
    g.hid = TMain::GetMainHid();
    g.gid = r.gid;
    g.title = r.group_name;
    g.is_chat = false;
    return g;
}

}  // namespace

void TFTS::ShowGroup(int index) {
    if (index < 0 || index >= static_cast<int>(results.size())) return;
    TMain::ShowGroupWindow(ResultGroup(results[static_cast<std::size_t>(index)]), false);
}

void TFTS::ShowResult(int index) {
    if (index < 0 || index >= static_cast<int>(results.size())) return;
    const FTSResult& r = results[static_cast<std::size_t>(index)];
    auto* article = new ArticleItem(ResultGroup(r));
    article->item_num = r.item_num;
    article->title = r.subject;
    article->date = r.date;
    // The sender is known only by its text until the article's content names it.
    article->from = user{};
    article->from.hid = -1;
    article->from.uid = -3;
    article->from.display = r.from;
    // Passing true hands the article over: the callee may free it before returning, so it must not
    // be touched after this call.
    TMain::NewArticleWindow(article, true);
}

void TFTS::FormActivate() {
    TMivraForm::FormActivate();
    if (first_activate) {
        first_activate = false;
        // The saved widths have to be in place before Init. Without a preferences block the header
        // starts with the widths it was made with.
        if (const local_prefs* block = TMain_Menu::LocalPrefsBlock())
            header->SetDefaultWidths(std::vector<int>(block->search_headers.begin(), block->search_headers.end()));
        header->Init();
        // Rows are cut at the column ends, so a changed width needs the whole list repainted.
        header->OnWidthsChanged = [this] { result_list->viewport()->update(); };
        Layout();
    }
    MySetFocus(search_for);
}

// The window's position is saved even when the header is gone. Widths are written as a full set of
// five or not at all.
void TFTS::SavePrefs() {
    local_prefs* block = TMain_Menu::LocalPrefsBlock();
    if (!block) return;
    TMain::SaveWinInfo(this, block->search_window);
    if (!header) return;
    const std::vector<int> widths = header->GetCurrentWidths();
    if (widths.size() < 5) return;
    // A width of 2600 is stored as 2000 and a negative one as 0, which keeps odd values from
    // coming back at the next start.
    for (std::size_t i = 0; i < 5; i++) block->search_headers[i] = std::clamp(widths[i], 0, 2000);
}

}  // namespace cl
