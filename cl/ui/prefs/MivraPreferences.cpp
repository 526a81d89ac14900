#include "ui/prefs/MivraPreferences.h"

#include "core/lang.h"
#include "core/local_prefs.h"
#include "core/log.h"
#include "core/prefs.h"
#include "core/prefs_window.h"
#include "core/encrypt_certs.h"
#include "core/looks.h"
#include "core/user_fields.h"
#include "forms/lang_forms.h"
#include "core/main_calls.h"
#include "core/transports.h"
#include "forms/control.h"
#include "forms/colorpage.h"
#include "forms/fonts.h"
#include "forms/layout.h"
#include "forms/placement.h"
#include "forms/qtext.h"
#include "forms/wutil.h"
#include "ui/main/MivraMain.h"
#include "ui/prefs/PrefsTrayMenu.h"
#include "ui/main/MivraMainPrefs.h"
#include "ui/prefs/PrefsHotKeys.h"
#include "ui/prefs/PrefsEncryption.h"
#include "ui/prefs/PrefsPageGroup.h"

#include <QCloseEvent>
#include <QHideEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QStyle>
#include <QTimer>
#include <QLabel>
#include <QPointer>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>
#include <algorithm>

namespace cl::ui {

namespace {

struct page_def {
    const char* name;
    const char* caption;
    int image;
};

const page_def kPages[] = {
    {"DetailsTab", "User Details", 18},
    {"FeaturesTab", "Features To Show", 23},
    {"StatusTab", "Status", 27},
    {"TransportsTab", "ICQ, MSN, etc.", 28},
    {"GettingAttentionTab", "Getting Attention", 10},
    {"AttentionSoundTab", "Getting Attention - Sound", 0},
    {"AttVisual", "Getting Attention - Visual", 6},
    {"AttMisc", "Getting Attention - Miscellaneous", 7},
    {"InstantMessagesTab", "Instant Messages", 15},
    {"IMDeletingTab", "Instant Messages - Deleting", 12},
    {"IMViewingTab", "Instant Messages - Viewing", 19},
    {"IMMiscTab", "Instant Messages - Miscellaneous", 13},
    {"TalkTab", "Private Conversations", 26},
    {"HotKeyPage", "System Wide Hot Keys", 3},
    {"EmailTab", "Email", 11},
    {"Email1", "Email - Incoming", 8},
    {"Email2", "Email - Outgoing", 9},
    {"TaskBarIconsPage", "Appearance", 4},
    {"ComposingMessagesPage", "Composing Messages", 5},
    {"MessagesSendingTab", "Sending Messages", 1},
    {"FriendsTab", "Friends", 17},
    {"ChatRoomTab", "Chat Rooms", 29},
    {"SystemTab", "System", 14},
    {"OtherTab", "Miscellaneous", 2},
    {"PopupTab", "Popup Menus", 19},
    {"PopupLeft", "Popup Menus - Tray Left Click", 21},
    {"PopupRight", "Popup Menus - Tray Right Click", 22},
    {"PopupMisc", "Popup Menus - Miscellaneous", 23},
    {"EncryptionTab", "Encryption", 24},
    {"CertTab", "Encryption - Certificates", 25},
};

QPointer<TPreferencesForm> the_window;

// A page's scrolling column, whose least width the tree gives way to.
const char* const kPageBody = "cl_prefs_page_body";

template <class L>
L* Tight(QWidget* parent = nullptr) {
    auto* l = parent ? new L(parent) : new L;
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    return l;
}

int Depth(const QTreeWidgetItem* node) {
    int d = 0;
    for (const QTreeWidgetItem* p = node->parent(); p; p = p->parent()) d++;
    return d;
}

}  // namespace

TPreferencesForm::TPreferencesForm(QWidget* parent) : TIForm(parent) {
    setObjectName("Preferences");
    prefs_valid = true;
    SetPreferencesFormExists(true);
    MakeControls();
    resize(632, 620);
    CreateTreeTab();
    FocusDefaultPage();
    if (tree_tab) tree_tab->TreeTabChange();
    DoLang(1);
    // Every language change reaches the window, shown or hidden.
    lang_window_ = LangWindowAdd(LangWindowKind::kPreferences, [this] { DoLang(); });
}

TPreferencesForm::~TPreferencesForm() {
    LangWindowRemove(lang_window_);
    tree_tab.reset();
    prefs_valid = false;
    SetPreferencesFormExists(false);
}

void TPreferencesForm::paintEvent(QPaintEvent* e) {
    if (first_paint) {
        LogDebug("first time repaint()");
        PrefTree->viewport()->repaint();
        PrefTree->viewport()->repaint();
        first_paint = false;
    }
    TIForm::paintEvent(e);
    LogDebug("after repaint()");
}

void TPreferencesForm::showEvent(QShowEvent* e) {
    if (!e->spontaneous()) {
        PrefSearch->setFocus();
        FillForm();
        // The work area may have changed since (a window docked to an edge).
        PlaceButtons();
        FitTreeWidth();
        PageInView();
    }
    TIForm::showEvent(e);
}

void TPreferencesForm::hideEvent(QHideEvent* e) {
    if (!e->spontaneous()) {
        encrypt_free_cert_cache();
        ColorSchemeCancel();
    }
    TIForm::hideEvent(e);
}

bool TPreferencesForm::event(QEvent* e) {
    if (e->type() == QEvent::WindowActivate) {
        if (encryption) encryption->EncryptionCertCheck();
        PageInView();
    }
    return TIForm::event(e);
}

void TPreferencesForm::closeEvent(QCloseEvent* e) {
    SaveWindowPositionPrefs();
    TIForm::closeEvent(e);
}

void TPreferencesForm::SaveWindowPositionPrefs() {
    if (local_prefs* block = TMain_Menu::LocalPrefsBlock()) TMain::SaveWinInfo(this, block->prefs_window);
}

bool TPreferencesForm::eventFilter(QObject* watched, QEvent* e) {
    if (watched == MainTab && e->type() == QEvent::Resize && tree_tab) tree_tab->UpdatePanel();
    // The pages' least width changes as they fill, and a page's column with
    // its captions and font: the tree gives way to it.
    if ((watched == Panel3 || watched == MainTab || watched->property(kPageBody).toBool()) &&
        e->type() == QEvent::LayoutRequest) {
        FitTreeWidth();
        // The page in front may have grown wider than its view.
        PageInView();
    }
    // The tree tab places the heading over the tab row alone.
    if (watched == PrefPanel && e->type() == QEvent::Resize) FitHeading();
    if (DetailsScrollBox && watched == DetailsScrollBox->viewport() && e->type() == QEvent::Resize) FitDetailsRows();
    // Narrower than its title, the find box takes the title in lines.
    if (watched == PrefSearchBox && e->type() == QEvent::Resize) FitFindBox();
    if (watched == PrefTree && e->type() == QEvent::KeyPress) selected_by_keyboard = true;
    if (watched == PrefTree->viewport() && e->type() == QEvent::MouseButtonPress) selected_by_keyboard = false;
    return TIForm::eventFilter(watched, e);
}

void TPreferencesForm::MakeControls() {
    auto* column = Tight<QVBoxLayout>(this);
    auto* row = Tight<QHBoxLayout>();
    column->addLayout(row, 1);

    Panel1 = MakeControl<IPanel>(this, "Panel1");
    Panel1->setFixedWidth(137);
    auto* left = Tight<QVBoxLayout>(Panel1);
    PrefTree = MakeControl<QTreeWidget>(Panel1, "PrefTree");
    PrefTree->setHeaderHidden(true);
    left->addWidget(PrefTree, 1);
    PrefSearchBox = MakeControl<IGroupBox>(Panel1, "PrefSearchBox");
    PrefSearchBox->setFixedHeight(44);
    auto* find = new QHBoxLayout(PrefSearchBox);
    find->setContentsMargins(4, 2, 4, 2);
    find->setSpacing(2);
    PrefSearch = MakeControl<IEdit>(PrefSearchBox, "PrefSearch");
    PrefSearch->setFixedHeight(21);
    PrefSearchButton = MakeControl<IButton>(PrefSearchBox, "PrefSearchButton");
    PrefSearchButton->setText(">>");
    PrefSearchButton->setFixedSize(28, 21);
    find->addWidget(PrefSearch, 1);
    find->addWidget(PrefSearchButton);
    left->addWidget(PrefSearchBox);
    row->addWidget(Panel1);

    Splitter1 = MakeControl<QWidget>(this, "Splitter1");
    Splitter1->setFixedWidth(3);
    row->addWidget(Splitter1);

    Panel3 = MakeControl<IPanel>(this, "Panel3");
    auto* right = Tight<QVBoxLayout>(Panel3);
    MainTab = MakeControl<IPageControl>(Panel3, "MainTab");
    // The heading lies over the tab row, placed by the tree tab.
    PrefPanel = MakeControl<IPanel>(Panel3, "PrefPanel");
    PrefPanel->setAutoFillBackground(true);
    PrefPanel->setFrameShape(QFrame::StyledPanel);
    auto* heading = new QHBoxLayout(PrefPanel);
    heading->setContentsMargins(8, 0, 8, 0);
    auto* heading_text = MakeControl<QLabel>(PrefPanel, "PrefPanelText");
    QFont bold = heading_text->font();
    bold.setBold(true);
    heading_text->setFont(bold);
    // Wider than the page at a large font, it wraps: see FitHeading.
    heading_text->setWordWrap(true);
    heading->addWidget(heading_text);
    // The tree tab names the shown page in the panel's caption.
    connect(PrefPanel, &QWidget::windowTitleChanged, heading_text, [this, heading_text](const QString& caption) {
        heading_text->setText(caption);
        FitHeading();
    });
    MainTab->installEventFilter(this);
    PrefPanel->installEventFilter(this);
    PrefTree->installEventFilter(this);
    PrefSearchBox->installEventFilter(this);
    Panel3->installEventFilter(this);
    // The scroll bar comes and goes with the window's height: the tree makes room for it.
    connect(PrefTree->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { FitTreeWidth(); });
    PrefTree->viewport()->installEventFilter(this);
    for (const page_def& d : kPages) {
        auto* sheet = new ITabSheet;
        sheet->setObjectName(d.name);
        sheet->setWindowTitle(QStr(d.caption));
        sheet->Tag = d.image;
        if (std::string(d.name) == "PopupRight") {
            tray_page = new TrayMenuPage(sheet);
        } else {
            // A frame the page groups put their column into.
            auto* frame = new QVBoxLayout(sheet);
            frame->addStretch(1);
        }
        MainTab->AddPage(sheet);
        pages.push_back(sheet);
    }
    DetailsTab = pages.front();
    MakeDetailsPages();
    hot_key_page = new HotKeyPage(findChild<ITabSheet*>("HotKeyPage"), this);
    EncryptionTab = pages[28];
    CertTab = pages[29];
    encryption = new EncryptionPages(this);
    groups = {MakeAttentionPages(this), MakeMessagePages(this), MakeSystemPages(this), MakeTransportPages(this)};
    for (ITabSheet* p : pages)
        if (QScrollArea* view = PageColumnView(p); view && view->widget()) {
            view->widget()->setProperty(kPageBody, true);
            view->widget()->installEventFilter(this);
        }
    // Each page asks its own width of the tree.
    connect(MainTab, &QTabWidget::currentChanged, this, [this] {
        FitTreeWidth();
        PageInView();
    });
    right->addWidget(MainTab, 1);
    row->addWidget(Panel3, 1);

    Panel2 = MakeControl<IPanel>(this, "Panel2");
    // One row, or two where a large font makes one wider than the screen.
    auto* buttons = new QGridLayout(Panel2);
    buttons->setContentsMargins(6, 4, 6, 4);
    buttons->setHorizontalSpacing(6);
    OKButton = MakeControl<IButton>(Panel2, "OKButton");
    CancelButton = MakeControl<IButton>(Panel2, "CancelButton");
    ApplyButton = MakeControl<IButton>(Panel2, "ApplyButton");
    TesIButton = MakeControl<IButton>(Panel2, "TesIButton");
    RestoreDefaultsButton = MakeControl<IButton>(Panel2, "RestoreDefaultsButton");
    SetCaption(OKButton, "Apply and Close");
    SetCaption(CancelButton, "Cancel");
    SetCaption(ApplyButton, "Apply");
    SetCaption(TesIButton, "Test Message");
    SetCaption(RestoreDefaultsButton, "Restore Defaults");
    PlaceButtons();
    column->addWidget(Panel2);
    status = MakeControl<IStatusBar>(this, "status");
    status->setFixedHeight(19);
    column->addWidget(status);
    TMain::RegisterStatus(status);
    setWindowTitle("Kestrum Preferences");

    connect(OKButton, &QPushButton::clicked, this, [this] { Apply(true); });
    connect(ApplyButton, &QPushButton::clicked, this, [this] {
        LogDebug("Width=%d Tree=%d Tabs Width=%d App Tab=%d", width(), PrefTree->width(), MainTab->width(),
                 PrefsSheet(this, "TaskBarIconsPage") ? PrefsSheet(this, "TaskBarIconsPage")->width() : 0);
        Apply(false);
    });
    connect(CancelButton, &QPushButton::clicked, this, [this] { CancelButtonClick(); });
    connect(TesIButton, &QPushButton::clicked, this, [this] { TesIButtonClick(); });
    connect(RestoreDefaultsButton, &QPushButton::clicked, this, [this] { RestoreDefaultsButtonClick(); });
    connect(PrefSearchButton, &QPushButton::clicked, this, [this] {
        if (tree_tab) tree_tab->DoSearch();
    });
}

void TPreferencesForm::CreateTreeTab() {
    LogDebug("Create TreeTab");
    ITabSheet* active = MainTab->ActivePage();
    LogDebug("activepage=%s\n", active ? StdStr(active->objectName()).c_str() : "");
    tree_tab.reset();
    tree_tab = std::make_unique<DTreeTab>(PrefTree, PrefPanel, MainTab);
    tree_tab->SetSearchFields(PrefSearch, PrefSearchBox);
    tree_tab->SetSearchMessages(lang_getf("Result %d of %d"), alang_get("No matching results"));
    LogDebug("activepage2=%s\n", MainTab->ActivePage() ? StdStr(MainTab->ActivePage()->objectName()).c_str() : "");
    FocusDefaultPage();
    if (active) MainTab->SetActivePage(active);
    LogDebug("activepage3=%s\n", MainTab->ActivePage() ? StdStr(MainTab->ActivePage()->objectName()).c_str() : "");
    FocusDefaultPage();
    tree_tab->TreeTabChange();
    FitTreeWidth();
}

void TPreferencesForm::changeEvent(QEvent* e) {
    TIForm::changeEvent(e);
    // A new font reaches the tree before the form, whose growing of its
    // design pixels would otherwise have the last word.
    if (e->type() == QEvent::FontChange) FitTreeWidth();
}

void TPreferencesForm::FitTreeWidth() {
    // Its own changes (the tree's width, its scroll bar) ask for it again.
    if (fitting_tree_) return;
    fitting_tree_ = true;
    FitTree();
    fitting_tree_ = false;
}

void TPreferencesForm::FitTree() {
    // The right edge of a node's text: its indentation and its text's width.
    // The bounds hold at the forms' own font; at a larger one the tree is
    // wider in proportion, so that a node shown whole there still is.
    const QFontMetrics metrics(PrefTree->font()), design(FormDesignFont());
    int widest = 0, widest_design = 0;
    for (QTreeWidgetItemIterator it(PrefTree); *it; ++it) {
        // The item's text margins and focus frame come on top of the text.
        const int indent = PrefTree->indentation() * (Depth(*it) + 1) + 16;
        widest = std::max(widest, indent + metrics.horizontalAdvance((*it)->text(0)));
        widest_design = std::max(widest_design, indent + design.horizontalAdvance((*it)->text(0)));
    }
    LogDebug("max_width=%d", widest);
    const int bounded = TreeWidthBound(widest_design);
    last_tree_width = std::max(bounded, widest_design > 0 ? qRound(double(bounded) * widest / widest_design) : 0);
    // A tree taller than its room shows its scroll bar inside that width.
    if (PrefTree->verticalScrollBar()->maximum() > 0)
        last_tree_width += PrefTree->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, PrefTree);
    const int panel = Panel1->width();
    // The splitter sits directly right of the panel and the tree fills it;
    // its client area is taken without a scroll bar, which comes and goes
    // with the layout.
    const int tree_client = panel - 2 * PrefTree->frameWidth();
    const int whole = std::max(1, TreePanelWidth(panel, last_tree_width, tree_client, panel));
    // Where the work area cannot hold that tree beside the page in front at
    // its least (a large font on a small screen), the tree keeps its rows
    // whole and the page in front scrolls its column: a tree narrowed to the
    // rest cut every row. Only a tree wider than two thirds of the room
    // gives way, down to what its find box needs. The Details page's delete button then
    // takes its caption in lines, which the page's least follows once laid out.
    const int room = RoomForWindow() - Splitter1->width();
    const int least = std::min(whole, FindBoxLeast());
    const int width = std::clamp(room * 2 / 3, least, whole);
    FitDeleteButton(width + PagesLeastWithWholeCaption() > room ? room - width : QWIDGETSIZE_MAX);
    const int pages = PageInFrontLeast();
    LogDebug("tree %d of %d (least %d) beside a page of %d in %d", width, whole, least, pages, room);
    const bool gave_way = width < Panel1->width();
    Panel1->setFixedWidth(width);
    // The one column as wide as the widest row, past the view when the tree
    // is narrower, else filling it.
    QHeaderView* header = PrefTree->header();
    if (width < whole) {
        header->setStretchLastSection(false);
        header->resizeSection(0, widest);
    } else if (!header->stretchLastSection()) {
        header->setStretchLastSection(true);
    }
    // The window the last fit left larger than the work area, its least
    // being more then, is fitted again; one the person moved or sized past
    // its edge stays where it was put.
    if (gave_way && isVisible() && !isMaximized()) {
        const QRect frame = FrameRect(this), area = WindowPlace::WorkArea(this);
        if (frame.width() > area.width() || frame.height() > area.height()) WindowPlace::Of(this)->FitNow();
    }
}

void TPreferencesForm::PageInView() {
    // Once the page shown last has been laid out: its view's width is known then.
    QTimer::singleShot(0, this, [this] {
        QScrollArea* view = PageColumnView(MainTab->ActivePage());
        if (!isVisible() || !view || !view->widget()) return;
        // Asked while the window manager still places it (just shown), the
        // frame went where the client stood; the activation comes after.
        if (WindowPlace::Of(this)->state() != WindowPlace::State::settled) return;
        // A scrolling column tells the layouts nothing of its width: the
        // window stayed at its first size and the page's right end (a Browse
        // button) was cut, with room on the screen beside it.
        QWidget* body = view->widget();
        const int least = std::max({body->minimumWidth(), body->minimumSizeHint().width(), body->width()});
        const int short_by = least - view->viewport()->width();
        if (short_by <= 0) return;
        int wide = width() + short_by;
        // Its frame too stays within the work area (beside a docked window);
        // where it has no room, the column scrolls sideways.
        wide = std::min(wide, RoomForWindow());
        if (wide > width()) AskClientSize(this, QSize(wide, height()));
    });
}

int TPreferencesForm::PageInFrontLeast() const {
    int least = Panel3->minimumSizeHint().width();
    // A page's scrolling column reports no width to the layouts: its body's
    // least, worked out from its controls at the window's font (the
    // Appearance page's colour scheme group as wide as its rows), and what
    // the pages' panel takes beside the column's view (the page control's
    // frame, the page's margins, a vertical scroll bar).
    QScrollArea* view = PageColumnView(MainTab->ActivePage());
    if (view && view->widget())
        least = std::max(least, Panel3->width() - view->viewport()->width() + ColumnLeastWidth(view->widget()));
    return least;
}

void TPreferencesForm::FitDetailsRows() {
    QWidget* content = DetailsScrollBox->widget();
    // The rows keep their least, their names whole above their fields,
    // where the view is narrower: the box scrolls sideways then. Following
    // the view's width, a page the tree left narrow cut the longest name.
    const int width = std::max(DetailsScrollBox->viewport()->width(), DetailsNameWidth() + 5);
    StackDetailsRows(width - 5);
    int rows_height = 5;
    for (const INFO_VALUE& row : state.details_components)
        if (row.row_panel) rows_height += row.row_panel->height();
    content->resize(width, std::max(rows_height, DetailsScrollBox->viewport()->height()));
    AlignChildren(content);
    for (const INFO_VALUE& row : state.details_components) {
        if (!row.row_panel) continue;
        AlignChildren(row.row_panel);
        // The field fills what its row leaves it, the label its name's panel.
        if (row.value_control) AlignChildren(row.value_control->parentWidget());
        if (row.label && row.name_panel)
            row.label->resize(std::max(0, row.name_panel->width() - 13), row.label->height());
    }
}

void TPreferencesForm::StackDetailsRows(int width) {
    // A row narrower than its name beside a field of 120 design pixels puts
    // the name above the field, each on a line as high as the row was.
    // The names' panels as FixWidths makes them: as wide as the widest name.
    const char* const kStacked = "cl_row_stacked";
    const int name = DetailsNameWidth();
    const bool stack = name + ScaleX(120) > width;
    for (const INFO_VALUE& row : state.details_components) {
        if (!row.row_panel || !row.name_panel || !row.label) continue;
        const bool stacked = row.row_panel->property(kStacked).toBool();
        if (stack == stacked) continue;
        row.row_panel->setProperty(kStacked, stack);
        const int line = stacked ? row.row_panel->height() / 2 : row.row_panel->height();
        row.row_panel->resize(row.row_panel->width(), stack ? 2 * line : line);
        SetAlign(row.name_panel, stack ? alTop : alLeft);
        row.name_panel->resize(stack ? row.row_panel->width() : name, line);
        row.label->setAlignment((stack ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
    }
}

int TPreferencesForm::DetailsNameWidth() const {
    int name = 0;
    for (const INFO_VALUE& row : state.details_components)
        if (row.label) name = std::max(name, TextWidth(row.label, row.label->font(), Caption(row.label)) + 15);
    return name;
}

int TPreferencesForm::RoomForWindow() const {
    const TRect area = GetDesktopDimensions();
    const QMargins frame = WindowFrame(this);
    return area.Right - area.Left - frame.left() - frame.right();
}

int TPreferencesForm::FindBoxLeast() const {
    // The longest word of its title, which takes lines where the box is
    // narrower, and the field beside the search button.
    const QFontMetrics m(PrefSearchBox->font());
    int word = 0;
    for (const QString& w : GroupTitle(PrefSearchBox).split(' ', Qt::SkipEmptyParts))
        word = std::max(word, m.horizontalAdvance(QString(w).remove('&')));
    const QMargins find = PrefSearchBox->layout()->contentsMargins();
    const int search = find.left() + find.right() + PrefSearchButton->width() + PrefSearchBox->layout()->spacing() +
                       PrefSearch->minimumSizeHint().width();
    return std::max(word + 2 * 8, search);
}

int TPreferencesForm::DetailsMargins() const {
    // The page's margins, and the button panel's and page control's frames.
    const QMargins page = DetailsTab->layout()->contentsMargins();
    return page.left() + page.right() + 2 * DetailsButtonPanel->frameWidth() + ScaleX(4);
}

int TPreferencesForm::PagesLeastWithWholeCaption() const {
    // Worked out rather than asked of the layouts: a page not in front lays
    // itself out only once it shows.
    int others = 0;
    for (ITabSheet* p : pages)
        if (p != DetailsTab) others = std::max(others, p->minimumSizeHint().width());
    if (DeleteAccountButton->isHidden()) return others;
    QString whole = DeleteAccountButton->text();
    whole.replace('\n', ' ');
    return std::max(others, QFontMetrics(DeleteAccountButton->font()).horizontalAdvance(whole) + 15 + DetailsMargins());
}

void TPreferencesForm::FitDeleteButton(int room) {
    // Broken on a button of its own: a caption set and set back would have
    // the pages laid out again, and the tree fitted again, for nothing.
    QPushButton probe;
    probe.setFont(DeleteAccountButton->font());
    probe.setText(DeleteAccountButton->text());
    BreakCaption(&probe, QWIDGETSIZE_MAX);
    if (ButtonWidth(&probe) + DetailsMargins() > room) BreakCaption(&probe, room - DetailsMargins());
    // As wide as its widest line and the margins ButtonWidth gives.
    const QFontMetrics m(DeleteAccountButton->font());
    const int width = std::max(30, m.size(Qt::TextShowMnemonic, probe.text()).width() + 15);
    const bool changed = probe.text() != DeleteAccountButton->text() || DeleteAccountButton->minimumWidth() != width ||
                         DeleteAccountButton->maximumWidth() != width;
    if (probe.text() != DeleteAccountButton->text()) DeleteAccountButton->setText(probe.text());
    DeleteAccountButton->setFixedWidth(width);
    if (!DeleteAccountButton->isHidden())
        DetailsButtonPanel->setFixedHeight(DeleteAccountButton->sizeHint().height() + 4);
    // The layouts above learn of the new least only from a layout request,
    // which a hidden window never handles, and the pages' least is read next.
    if (changed)
        for (QWidget* w = DetailsButtonPanel; w && w != this; w = w->parentWidget()) w->updateGeometry();
}

void TPreferencesForm::FitHeading() {
    // The heading stands over the tab row. Where its text takes more lines
    // than that row holds, the panel is as high as they are and every page
    // leaves the rest of it free at its top.
    auto* text = PrefPanel->findChild<QLabel*>("PrefPanelText");
    if (!text || !PrefPanel->layout()) return;
    const int row = MainTab->tabBar()->height() + 5;
    const QMargins m = PrefPanel->layout()->contentsMargins();
    const int frame = 2 * PrefPanel->frameWidth();
    const int lines = text->heightForWidth(std::max(1, PrefPanel->width() - m.left() - m.right() - frame));
    const int height = std::max(row, lines + m.top() + m.bottom() + frame);
    if (PrefPanel->height() != height) PrefPanel->resize(PrefPanel->width(), height);
    for (ITabSheet* p : pages)
        if (p->contentsMargins().top() != height - row) p->setContentsMargins(0, height - row, 0, 0);
}

void TPreferencesForm::FocusDefaultPage() {
    const local_prefs* block = TMain_Menu::LocalPrefsBlock();
    const int index = block ? DefaultPageIndex(MainTab->count(), block->prefs_page_count, block->prefs_page) : -1;
    if (index >= 0) {
        MainTab->setCurrentIndex(index);
        LogDebug("Focussing page index %d", index);
        LogDebug("Page NAme=[%s]", StdStr(MainTab->widget(index)->windowTitle()).c_str());
        return;
    }
    LogDebug("Focussing page index -1");
    MainTab->SetActivePage(DetailsTab);
}

void TPreferencesForm::FocusUserDetailsPage() {
    MainTab->SetActivePage(DetailsTab);
    if (tree_tab) tree_tab->TreeTabChange();
}

bool TPreferencesForm::FocusPage(const std::string& caption) {
    for (std::size_t i = 0; i < pages.size(); i++) {
        if (caption != kPages[i].caption && caption != StdStr(pages[i]->windowTitle())) continue;
        MainTab->SetActivePage(pages[i]);
        if (tree_tab) tree_tab->TreeTabChange();
        return true;
    }
    return false;
}

void TPreferencesForm::DoLang(int) {
    if (!lang_do_change()) return;
    ITabSheet* active = MainTab->ActivePage();
    lang_fix_font(this);
    for (std::size_t i = 0; i < pages.size(); i++) {
        const QString caption = QStr(alang_get(kPages[i].caption));
        pages[i]->setWindowTitle(caption);
        MainTab->setTabText(static_cast<int>(i), caption);
    }
    TranslateFixedCaptions();
    if (tray_page) tray_page->DoLang();
    hot_key_page->DoLang();
    encryption->DoLang();
    if (active) MainTab->SetActivePage(active);
    CreateCaptions();
    LogDebug("Prefs::DoLang()");
    CreateTreeTab();
    // The rebuild shows the stored page; a language change keeps the page in view.
    if (active && active != MainTab->ActivePage()) SetPage(active);
    PlaceButtons();
}

void TPreferencesForm::PlaceButtons() {
    auto* grid = qobject_cast<QGridLayout*>(Panel2->layout());
    if (!grid) return;
    const std::initializer_list<IButton*> all = {OKButton, CancelButton, ApplyButton, TesIButton, RestoreDefaultsButton};
    for (IButton* b : all) grid->removeWidget(b);
    // The room the work area leaves beside the window's frame and margins.
    const TRect area = GetDesktopDimensions();
    const QMargins frame = WindowFrame(this);
    const int room = area.Right - area.Left - frame.left() - frame.right() - 12;
    int x = 0, row = 0, column = 0, columns = 0;
    for (IButton* b : all) {
        const int w = std::max(b->minimumWidth(), b->sizeHint().width());
        if (column > 0 && x + w > room) {
            row++;
            column = 0;
            x = 0;
        }
        grid->addWidget(b, row, column++);
        x += w + grid->horizontalSpacing();
        columns = std::max(columns, column);
    }
    for (int c = 0; c <= 5; c++) grid->setColumnStretch(c, c == columns ? 1 : 0);
}

void TPreferencesForm::ShowWithPage(ITabSheet* page) {
    // Opened with the placement it had when it was last closed; showing fills it.
    const local_prefs* block = TMain_Menu::LocalPrefsBlock();
    const window_placement p = block ? block->prefs_window : window_placement{};
    // The tree gives way to the work area before the window is fitted into
    // it: a least width larger then grew the window again as it showed, and
    // the fit that followed raced the window manager framing it.
    if (!isVisible()) {
        PlaceButtons();
        FitTreeWidth();
    }
    TMainForm* main = Main();
    if (!main || main->OpenWindow(this, p.width, p.height, p.left, p.top, p.state) < 0) show();
    if (page) SetPage(page);
    raise();
    activateWindow();
}

void TPreferencesForm::SetPage(ITabSheet* page) {
    MainTab->SetActivePage(page);
    if (tree_tab) tree_tab->TreeTabChange();
}

TPreferencesForm* PreferencesWindow() {
    if (!the_window) the_window = new TPreferencesForm;
    return the_window;
}

TPreferencesForm* OpenPreferences(const std::string& page) {
    TPreferencesForm* w = PreferencesWindow();
    LogDebug("Preferences window at page %s", page.empty() ? "(shown last)" : page.c_str());
    w->ShowWithPage(nullptr);
    if (!page.empty()) w->FocusPage(page);
    return w;
}

void FreePreferencesWindow() { delete the_window.data(); }

TPreferencesForm* PreferencesWindowIfMade() { return the_window.data(); }

void PreferencesClearAll() {
    if (the_window) {
        the_window->ClearAll();
        return;
    }
    Prefs().task_bar_other_applied = -1;
    PrefsUserFields().clear();
    Prefs().prefs_received = false;
    TransportStatusClearAll();
}

}  // namespace cl::ui
