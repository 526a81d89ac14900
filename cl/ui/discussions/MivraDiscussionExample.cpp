#include "ui/discussions/MivraDiscussionExample.h"

#include "core/controller.h"
#include "core/discussion_frame.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/prefs.h"
#include "core/text.h"
#include "forms/control.h"
#include "forms/file_menus.h"
#include "forms/fonts.h"
#include "forms/lang_forms.h"
#include "forms/layout.h"
#include "forms/linkview.h"
#include "forms/qtext.h"
#include "forms/scrollpage.h"
#include "forms/states.h"
#include "forms/status.h"
#include "forms/textprint.h"
#include "forms/userwin.h"
#include "forms/wutil.h"
#include "ui/discussions/ArticleView.h"
#include "ui/discussions/MivraGroupMessage.h"
#include "ui/login/MivraLogin.h"
#include "ui/main/MivraMain.h"
#include "ui/main/MivraMainPrefs.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QTreeWidgetItem>
#include <QVBoxLayout>
#include <algorithm>

namespace cl {

namespace {

QString T(const char* text) { return QStr(alang_get(text)); }

int StateOf(const QWidget* w) {
    if (w->windowState() & Qt::WindowMinimized) return 1;
    return (w->windowState() & Qt::WindowMaximized) ? 2 : 0;
}

constexpr int kTopRowHeight = 53, kTabsHeight = 160, kSplitterHeight = 9, kHeaderPanelHeight = 19;
constexpr int kArrowsWidth = 29;

void AddSections(IHeaderControl* header, std::initializer_list<std::pair<int, int>> widths) {
    for (auto [width, min] : widths) {
        THeaderControl::Section s;
        s.width = width;
        s.MinWidth = min;
        header->Sections.push_back(s);
    }
    header->FullDrag = false;
}

void SetSectionTexts(IHeaderControl* header, std::initializer_list<const char*> texts) {
    size_t i = 0;
    for (const char* t : texts) {
        if (i < header->Sections.size()) header->Sections[i].text = alang_get(t);
        i++;
    }
    header->update();
}

// The header's row grows with the form's font as its design pixels do.
int HeaderHeight(const QWidget* header) { return FormScaleY(header, kHeaderPanelHeight); }

// A tab's header panel across its top (the header and its pager in it), the list below it.
void PlaceHeader(int w, QWidget* panel, QWidget* header, QWidget* arrows) {
    const int h = HeaderHeight(header);
    panel->setGeometry(0, 0, w, h);
    header->setGeometry(0, 0, std::max(0, w - kArrowsWidth), h);
    arrows->setGeometry(std::max(0, w - kArrowsWidth), 0, kArrowsWidth, h);
}

// The header follows the tab only once its columns were laid out (before
// that it keeps the form's own width, which its first layout starts from).
void LayoutTab(QWidget* tab, const DHeader* columns, QWidget* panel, QWidget* header, QWidget* arrows, QWidget* list) {
    const int w = tab->width(), h = tab->height(), top = HeaderHeight(header);
    if (columns && columns->IsInitDone()) {
        PlaceHeader(w, panel, header, arrows);
    } else {
        for (QWidget* row : {panel, header, arrows}) row->resize(row->width(), top);
    }
    list->setGeometry(0, top, w, std::max(0, h - top));
}

}  // namespace

TDiscussionExample::TDiscussionExample(QWidget* owner)
    : TMivraForm(owner), items(group{}), hid(items.hid), gid(items.gid), group_record(items.group_record) {
    setObjectName("DiscussionExample");
    setWindowTitle("Discussion Example");
    HelpContext = 2500;
    KeyPreview = true;
    MainMenu1->setFixedHeight(MainMenu1->sizeHint().height());
    SetAlign(MainMenu1, alTop);
    MakeControls();
    MakeMenus();
    ConnectPane();
    ConnectCommands();
    SetItemsHooks();
    ConnectFiles();
    SetClientSize(554, 350 + MainMenu1->height());

    // The constructor's own steps.
    log("Discussion Create");
    current_item = nullptr;
    items.min_rating_changed = false;
    if (ArticleItem* intro_item = GetArticleItem(-1)) {
        intro_item->from.display.clear();
        intro_item->date.clear();
    }
    items.items_pending = items.files_pending = items.downloading_all = false;
    items.can_mod = items.can_moderate = items.can_add = items.can_post = false;
    items.max_file_size = 0;
    WordWrapMenu->setChecked(true);
    CheckWordWrap();
    items.search_string.clear();

    OnActivate = [this] { FormActivate(); };
    OnKeyPress = [this](char& key) { FormKeyPress(key); };
    FormCreate();
}

TDiscussionExample::~TDiscussionExample() { FormDestroy(); }

void TDiscussionExample::MakeControls() {
    TopRow = MakeControl<IPanel>(this, "TopRow", 0, 0, 554, kTopRowHeight);
    SetAlign(TopRow, alTop);
    ButtonPanel = MakeControl<IPanel>(TopRow, "ButtonPanel", 0, 0, 125, kTopRowHeight);
    NewItemsButton = MakeControl<IButton>(ButtonPanel, "NewItemsButton", 6, 4, 113, 21);
    MoreButton = MakeControl<IButton>(ButtonPanel, "MoreButton", 6, 28, 113, 21);
    NoDefaultButtons({NewItemsButton, MoreButton});
    GroupBox3 = MakeControl<IGroupBox>(TopRow, "GroupBox3", 125, 0, 429, kTopRowHeight);
    search_for = MakeControl<IEdit>(GroupBox3, "search_for");
    SearchButtonPanel = MakeControl<IPanel>(GroupBox3, "SearchButtonPanel");
    FindButton = MakeControl<IButton>(SearchButtonPanel, "FindButton");
    FTSPanel = MakeControl<IPanel>(GroupBox3, "FTSPanel");
    FTSButton = MakeControl<IButton>(FTSPanel, "FTSButton");
    NoDefaultButtons({FindButton, FTSButton});

    status = MakeControl<IStatusBar>(this, "status", 0, 331, 554, 19);
    SetAlign(status, alBottom);

    Tabs = MakeControl<IPageControl>(this, "Tabs", 0, kTopRowHeight, 554, kTabsHeight);
    SetAlign(Tabs, alTop);
    MessagesTab = MakeControl<ITabSheet>(Tabs, "MessagesTab");
    Tabs->AddPage(MessagesTab);
    FilesTab = MakeControl<ITabSheet>(Tabs, "FilesTab");
    Tabs->AddPage(FilesTab);
    ArticleHeaderPanel = MakeControl<IPanel>(MessagesTab, "ArticleHeaderPanel");
    ArticleHeaderControl = MakeControl<IHeaderControl>(ArticleHeaderPanel, "ArticleHeaderControl");
    AddSections(ArticleHeaderControl, {{300, 50}, {80, 50}, {80, 70}});
    ArticleHeaderArrows = MakeControl<TUpDown>(ArticleHeaderPanel, "ArticleHeaderArrows");
    message_list = MakeControl<ui::ArticleTreeView>(MessagesTab, "message_list");
    message_list->SetTree(&tree);
    message_list->ColumnEnd = [this](int section) {
        return article_header && article_header->IsInitDone() ? article_header->GetColumnEnd(section) : -1;
    };
    message_list->ShowRatings = [this] { return ShowRatings(); };
    FileHeaderPanel = MakeControl<IPanel>(FilesTab, "FileHeaderPanel");
    FileHeaderControl = MakeControl<IHeaderControl>(FileHeaderPanel, "FileHeaderControl");
    AddSections(FileHeaderControl, {{120, 50}, {200, 50}, {70, 50}, {70, 70}});
    FileHeaderArrows = MakeControl<TUpDown>(FileHeaderPanel, "FileHeaderArrows");
    file_list = MakeControl<IListBox>(FilesTab, "file_list");
    file_list->ItemHeight = 13;
    // The form's own widths, where the columns' first layout starts.
    PlaceHeader(546, ArticleHeaderPanel, ArticleHeaderControl, ArticleHeaderArrows);
    PlaceHeader(546, FileHeaderPanel, FileHeaderControl, FileHeaderArrows);
    MessagesTab->installEventFilter(this);
    FilesTab->installEventFilter(this);

    // Over the tab row, at its right: the count and the minimum rating.
    ItemCount = MakeControl<ILabel>(this, "ItemCount");
    ItemCount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    SetLiesOver(ItemCount, Tabs);
    MinRatingPanel = MakeControl<IPanel>(this, "MinRatingPanel");
    SetLiesOver(MinRatingPanel, Tabs);
    MinRatingLabel = MakeControl<ILabel>(MinRatingPanel, "MinRatingLabel");
    MinRatingPaintBox = MakeControl<ui::RatingPaintBox>(MinRatingPanel, "MinRatingPaintBox");

    Splitter1 = MakeControl<TSplitter>(this, "Splitter1", 0, kTopRowHeight + kTabsHeight, 554, kSplitterHeight);
    SetAlign(Splitter1, alTop);

    GroupBox2 = MakeControl<IGroupBox>(this, "GroupBox2", 0, 222, 554, 109);
    SetAlign(GroupBox2, alClient);
    auto* lower = new QVBoxLayout(GroupBox2);
    lower->setContentsMargins(4, 2, 4, 4);
    lower->setSpacing(2);
    MessageTopPanel = MakeControl<IPanel>(GroupBox2, "MessageTopPanel");
    MessageTopPanel->setFixedHeight(50);
    lower->addWidget(MessageTopPanel);
    auto* top = new QHBoxLayout(MessageTopPanel);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(2);
    ArticleHeaders = MakeControl<IListBox>(MessageTopPanel, "ArticleHeaders");
    ArticleHeaders->ItemHeight = 13;
    ArticleHeaders->HideSelection = true;
    top->addWidget(ArticleHeaders, 1);
    const ui::ArticleTopPanels panels = ui::AddArticleTopPanels(MessageTopPanel, top, true, 300);
    ReplyPanel = panels.reply;
    ReplyToSenderButton = panels.to_sender;
    ReplyToGroupButton = panels.to_group;
    RatingPanel = panels.rating;
    AverageRatingLabel1 = panels.average_caption;
    RatingPaintBox = panels.paint;
    AverageRatingLabel = panels.average;
    YourRatingLabel = panels.yours;
    RatingCombo = panels.combo;
    m_data = MakeControl<ZRichEdit>(GroupBox2, "m_data");
    lower->addWidget(m_data, 1);
    ui::SetupArticleText(m_data);

    RatingPaintBox->Level = [this] { return current_item ? current_item->rating : 0; };
    RatingCombo->OnDrawItem = [this](QPainter& canvas, int index, const QRect& r, bool selected, bool disabled) {
        RatingComboDrawItem(canvas, index, r, selected, disabled);
    };
    MinRatingPaintBox->Level = [this] { return items.min_rating; };
}

void TDiscussionExample::LayoutTop() {
    // The top row: the two buttons at the left, the search box filling the rest.
    // Its rows are the form's design pixels, grown with the font.
    const int w = TopRow->width(), row_h = ScaleY(23), box_h = ScaleY(kTopRowHeight);
    // The buttons stand ScaleX(6) in: as far again on their right.
    const int buttons_w = std::max(NewItemsButton->width(), MoreButton->width()) + 2 * ScaleX(6);
    // What the search box's row asks beside the buttons: its two buttons and
    // a few letters of the words.
    const bool fts = FTSPanel->width() > 0 && FTSPanel->isVisibleTo(GroupBox3);
    const int search_w =
        8 + ScaleX(60) + SearchButtonPanel->width() + (fts ? FTSPanel->width() : 0) + 6;
    int top_h = box_h;
    if (buttons_w + search_w <= w) {
        ButtonPanel->setGeometry(0, 0, buttons_w, box_h);
        NewItemsButton->move(ScaleX(6), ScaleY(4));
        MoreButton->move(ScaleX(6), ScaleY(28));
        GroupBox3->setGeometry(buttons_w, 0, std::max(0, w - buttons_w), box_h);
    } else {
        // Too narrow for both at this font: the buttons above the search box,
        // which then spans the window; side by side where they fit so.
        const bool side_by_side = ScaleX(6) + NewItemsButton->width() + ScaleX(6) + MoreButton->width() + 5 <= w;
        const int buttons_h = side_by_side ? ScaleY(4) + NewItemsButton->height() + ScaleY(4) : box_h;
        ButtonPanel->setGeometry(0, 0, w, buttons_h);
        NewItemsButton->move(ScaleX(6), ScaleY(4));
        if (side_by_side) MoreButton->move(NewItemsButton->x() + NewItemsButton->width() + ScaleX(6), ScaleY(4));
        else MoreButton->move(ScaleX(6), ScaleY(28));
        GroupBox3->setGeometry(0, buttons_h, w, box_h);
        top_h = buttons_h + box_h;
    }
    if (TopRow->height() != top_h) {
        TopRow->resize(w, top_h);
        AlignChildren(this);
    }
    const int inner_w = GroupBox3->width(), row_y = ScaleY(20);
    int right = inner_w - 6;
    if (fts) {
        FTSPanel->setGeometry(right - FTSPanel->width(), row_y - 1, FTSPanel->width(), row_h + 2);
        FTSButton->setGeometry(5, 1, std::max(0, FTSPanel->width() - 10), row_h);
        right -= FTSPanel->width();
    }
    SearchButtonPanel->setGeometry(right - SearchButtonPanel->width(), row_y - 1, SearchButtonPanel->width(),
                                   row_h + 2);
    FindButton->setGeometry(5, 1, std::max(0, SearchButtonPanel->width() - 10), row_h);
    right -= SearchButtonPanel->width();
    search_for->setGeometry(8, row_y, std::max(0, right - 8), row_h);
    // The count at the right of the tab row, the minimum rating to its left.
    const int tabs_row = Tabs->tabBar()->height();
    const int count_w = std::max(ItemCount->sizeHint().width(), 120);
    ItemCount->setGeometry(Tabs->x() + Tabs->width() - count_w - 4, Tabs->y(), count_w, tabs_row);
    MinRatingPanel->setGeometry(ItemCount->x() - MinRatingPanel->width(), Tabs->y(), MinRatingPanel->width(),
                                tabs_row);
    MinRatingLabel->setGeometry(0, 0, MinRatingLabel->width(), tabs_row);
    MinRatingPaintBox->move(MinRatingPaintBox->x(), (tabs_row - MinRatingPaintBox->height()) / 2);
    ItemCount->raise();
    MinRatingPanel->raise();
}

bool TDiscussionExample::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::Resize) {
        if (watched == MessagesTab)
            LayoutTab(MessagesTab, article_header.get(), ArticleHeaderPanel, ArticleHeaderControl, ArticleHeaderArrows,
                      message_list);
        else if (watched == FilesTab)
            LayoutTab(FilesTab, file_header.get(), FileHeaderPanel, FileHeaderControl, FileHeaderArrows, file_list);
    }
    return TMivraForm::eventFilter(watched, e);
}

void TDiscussionExample::resizeEvent(QResizeEvent* e) {
    TMivraForm::resizeEvent(e);
    FormResize();
}

void TDiscussionExample::FormCreate() {
    adding_items = false;
    in_do_lang = 0;
    KestrumFormCreate(this, true);
    SetSizeable(true);
    // Its own task-bar button only when the user's preference asks for one.
    OtherCreateParams(this);
    ClearAll();
    log("Creating");
    TMain::RegisterStatus(status);
    article_header = std::make_unique<DHeader>(ArticleHeaderPanel, ArticleHeaderArrows, ArticleHeaderControl, 1);
    file_header = std::make_unique<DHeader>(FileHeaderPanel, FileHeaderArrows, FileHeaderControl, 1);
    first_activate = true;
    items.messages_tab = true;
    files_loaded = false;
    article_shown = false;
    items.can_mod = items.can_moderate = items.can_add = items.can_post = false;
    AcceptArticle1->setVisible(false);
    AcceptSeparator->setVisible(false);
    ModifyGroup1->setEnabled(false);
    GroupMembers1->setEnabled(false);
    PostMenu->setEnabled(false);
    // The check marks from the preferences, each with its click.
    ConnectViewOptions();
    AddStayOnTopSystemMenu(this);
    DoLang(true);
}

void TDiscussionExample::ClearAll() {
    // No records, the lists empty, the Messages tab in front; the pane shows the introduction.
    log("Clear Items");
    file_list->clear();
    items.files.clear();
    items.first_file = -1;
    tree.DeleteItems();
    DisplayItem(GetArticleItem(-1));
    Tabs->setCurrentIndex(0);
    items.messages_tab = true;
}

void TDiscussionExample::FormActivate() {
    items.filling_list = false;
    FileMenuWithSave(article_shown);
    GetMenuItems(Edit1, Windows1, Help1);
    if (first_activate) {
        first_activate = false;
        FirstTimeShow();
    }
    ReplyToSenderMenu->setVisible(Prefs().UseIM());
}

void TDiscussionExample::FileMenuWithSave(bool enabled) {
    SaveArticleItem->setEnabled(enabled);
    TMain::GetFileMenuItemsWith(File1, SaveArticleItem);
}

void TDiscussionExample::FirstTimeShow() {
    // The first page may have been listed before the window first showed:
    // its rows take the user's order too.
    const int recent_first = Prefs().discussion_recent_first ? 1 : 0;
    if (tree.recent_first != recent_first) {
        tree.recent_first = recent_first;
        tree.Sort();
        message_list->ResortTree();
    }
    CheckDateArrow();
    const std::vector<int> widths = DiscussionSavedWidths();
    article_header->SetDefaultWidths(widths);
    article_header->Init();
    article_header->OnWidthsChanged = [this] { OnHeaderChange(); };
    // From now on the header follows the tab's width.
    PlaceHeader(MessagesTab->width(), ArticleHeaderPanel, ArticleHeaderControl, ArticleHeaderArrows);
}

void TDiscussionExample::SavePrefs() {
    LogDebug("DISCUSSION EXAMPLE:Disc saveprefs %d,%d state %d split=%d", width(), height(), StateOf(this),
             Splitter1->y());
    std::vector<int> widths;
    if (article_header) widths = article_header->GetCurrentWidths();
    DiscussionSaveLayout(Tabs->height(), [this](window_placement& p) { TMain::SaveWinInfo(this, p); }, widths);
}

void TDiscussionExample::FormResize() {
    LogDebug("DISCUSSION EXAMPLE:Disc resize %d,%d state %d", width(), height(), StateOf(this));
    // The top row first: at a large font it may take two rows, which moves the list down.
    LayoutTop();
    // The height the controls have: on a page that scrolls, the page's and the status bar's below it.
    const ScrollPage* page = ScrollPage::Of(this);
    const int high = page ? page->Body()->height() + status->height() : height();
    // The lower half's 150 pixels grow with the font, as what it holds does;
    // the list's least stays at 100, where its header and first rows still show.
    int tabs_height = DiscussionTabsHeight(high, Tabs->y(), Tabs->height(), ScaleY(150));
    // At a font larger than the forms' own, still too short for the lower
    // half's title, headers and reply buttons and a line of the article (a
    // small screen, the top row in two): the list gives way, down to its tab
    // row, header and two rows. At the forms' own font the list keeps its
    // least and the lower half gives way.
    // The article's box goes down to a line, so that the lower half's least
    // is what its layout can hold without laying one control over another.
    m_data->setMinimumHeight(QFontMetrics(m_data->font()).lineSpacing() + 2 * m_data->frameWidth());
    const int lower = Splitter1->height() + GroupBox2->minimumSizeHint().height() + status->height();
    // Four rows whole, each as high as the view draws it, below the tab row
    // and the header as the font has them: the design's height at a larger
    // font left one and a half.
    int row = message_list->sizeHintForRow(0);
    if (row <= 0) row = std::max(QFontMetrics(message_list->font()).lineSpacing(), 16) + 2;
    const int above = Tabs->tabBar()->height() + ArticleHeaderPanel->height() + 8 + 2 * message_list->frameWidth();
    const int list = above + 4 * row, least = above + 2 * row;
    if (ScaleY(100) > 100 && Tabs->y() + tabs_height + lower > high)
        tabs_height = std::max(least, high - Tabs->y() - lower);
    // At a larger font no shorter than four rows and the lower half: on a
    // screen too small for them its page scrolls. While the page holds the
    // controls, the least it took stays.
    if (!page) {
        ScrollPage::SetLeast(this, QSize(0, ScaleY(100) > 100 ? Tabs->y() + list + lower : 0));
        // Gone onto a page just now: laid out again for the page's height.
        if (ScrollPage::Of(this)) return FormResize();
    } else if (ScaleY(100) > 100) {
        // The top row gone into two rows since moves the list down: the page
        // grows by it, where else the list gave its rows to the lower half.
        if (const int need = page->y() + Tabs->y() + list + lower; need > ScrollPage::LeastOf(this).height()) {
            ScrollPage::SetLeast(this, QSize(0, need));
            return FormResize();
        }
    }
    // Four rows where the lower half keeps its least beside them; else the
    // list gives way first, so that nothing is laid over anything.
    if (Tabs->y() + list + lower <= high) tabs_height = std::max(tabs_height, list);
    if (tabs_height != Tabs->height()) {
        Tabs->resize(Tabs->width(), tabs_height);
        AlignChildren(this);
    }
    ArticleHeaders->viewport()->update();
}

void TDiscussionExample::FormKeyPress(char& key) {
    if (key != 27) return;
    log("Got an ESC in TDiscussion");
    items.CancelDownloadAll();
}

void TDiscussionExample::FormDestroy() {
    log("Destroying");
    LogDebug("DISCUSSION EXAMPLE:Deleting %d items", static_cast<int>(items.articles.size()));
    // No wait of this window may outlive it: its own and Download All's.
    items.CancelAllGets(&TDiscussionExample::GetItemCallback, this);
    // An article shown in its own window stays with that window.
    TMain::ArticleWindowsTakeOver(items);
    message_list->SetTree(nullptr);
    tree.DeleteItems();
    TMain::CancelStatusWithParent(this, false);
    items.hooks = {};
    article_header.reset();
    file_header.reset();
    current_item = nullptr;
}

void TDiscussionExample::log(const std::string& text) { LogDebug("DISCUSSION EXAMPLE:%s", text.c_str()); }

void TDiscussionExample::LogItem(const ArticleItem* a) {
    for (const std::string& line : ArticleLogLines(a)) LogNmsg(12, "%s", line.c_str());
}

void TDiscussionExample::DoLang(bool) {
    if (!lang_do_change()) return;
    in_do_lang++;
    lang_fix_font(this);
    status_fix_font(status);
    // The bar takes the height of its font, else its menus fold into its overflow.
    MainMenu1->setFixedHeight(MainMenu1->sizeHint().height());
    SetCaption(GroupBox3, alang_get("Search For"));
    SetCaption(FindButton, alang_get("&Subject/From Search"));
    SetCaption(FTSButton, alang_get("Full Text Search"));
    SetCaption(NewItemsButton, alang_get("&Check for new Articles"));
    SetCaption(MoreButton, alang_get("&Get More Articles"));
    SetCaption(GroupBox2, alang_get("Selected Message"));
    SetCaption(AverageRatingLabel1, alang_get("Average Rating:"));
    SetCaption(YourRatingLabel, alang_get("Your Rating:"));
    SetCaption(AverageRatingLabel, alang_get("(1 time)"));
    SetCaption(ReplyToSenderButton, alang_get("Reply To Sender"));
    SetCaption(ReplyToGroupButton, alang_get("Reply To Discussion"));
    Tabs->setTabText(0, T("&Messages"));
    Tabs->setTabText(1, T("F&iles"));
    SetSectionTexts(ArticleHeaderControl, {"Subject", "From", "Date"});
    SetSectionTexts(FileHeaderControl, {"Filenames", "Subject", "From", "Date"});
    SetCaption(ItemCount, alang_get("0 Items (0 unread)"));
    MinRatingPaintBox->setToolTip(
        T("Click on the appropriate star in this image to change the minimum rating. This means that articles "
          "with a rating less than this value will not appear in the article list"));
    SetCaption(MinRatingLabel, alang_get("Minimum Rating:"));
    MenuCaptions();

    FixItemHeight(ArticleHeaders);
    FixItemHeight(RatingCombo);
    FontsFixRichEdit(m_data);
    // The panels fitted to their captions.
    PanelFixWidth(ButtonPanel, true);
    PanelFixWidth(SearchButtonPanel, false);
    // The Full Text Search button only where the server offers the search.
    if (Controller().ser.group_search) {
        FTSPanel->show();
        PanelFixWidth(FTSPanel, false);
    } else {
        FTSPanel->resize(0, FTSPanel->height());
        FTSPanel->hide();
    }

    DoCaptions();
    ui::AlignRatingPanel(AverageRatingLabel1, RatingPaintBox, AverageRatingLabel, YourRatingLabel, RatingCombo);
    MinRatingLabel->resize(LabelWidth(MinRatingLabel), MinRatingLabel->height());
    MinRatingPaintBox->move(MinRatingLabel->width() + 4, MinRatingPaintBox->y());
    MinRatingPanel->resize(MinRatingPaintBox->x() + MinRatingPaintBox->width() + 5, MinRatingPanel->height());
    Panel2ButtonsFill(ReplyPanel, ReplyToSenderButton, ReplyToGroupButton);
    CheckDateArrow();
    LayoutTop();
    in_do_lang--;
    AddItems();
}

void TDiscussionExample::DoCaptions() { items.UpdateCountStatus(); }

}  // namespace cl
