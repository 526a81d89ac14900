#include "forms/colorpage.h"

#include "DComponents/TIForm.h"
#include "DComponents/drawing.h"
#include "core/colors.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/looks.h"
#include "core/trace.h"
#include "forms/appearance.h"
#include "forms/control.h"
#include "forms/dialogs.h"
#include "forms/layout.h"
#include "forms/pictures.h"
#include "forms/popup.h"
#include "forms/qtext.h"
#include "net/deferred.h"

#include <QPointer>
#include <QSignalBlocker>
#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace cl {

namespace {

// The module's one page: the controls last bound, and the preview's state.
struct Page {
    ColorSchemeControls c;
    QPointer<IGroupBox> box;  // the controls live as long as their group
    QPointer<TIForm> owner;
    int entry = 0;
    std::function<void()> changed;
    BackgroundImageType images;  // the preview image settings
    bool bound = false;
    int in_change = 0;  // fills raise it; handlers then do nothing
    std::int32_t key = 0;
    // A target for the pending-calls queue.
    struct Soon {
        void Colours(int) { DoPreviewColors(); }
    } soon;
};
Page page;

bool Live() { return page.bound && page.box; }

void Changed() {
    if (page.changed) page.changed();
}

void ImagesDue(void*, std::int32_t*) { DoPreviewImages(); }

struct InChange {
    InChange() { page.in_change++; }
    ~InChange() { page.in_change--; }
};

std::array<IEdit*, 3> TintBoxes(const ColorSchemeControls& c, int group) {
    if (group == 0) return {c.a_red, c.a_green, c.a_blue};
    if (group == 1) return {c.bi_red, c.bi_green, c.bi_blue};
    return {c.t_red, c.t_green, c.t_blue};
}

ICheckBox* TintFlag(const ColorSchemeControls& c, int group) {
    return group == 0 ? c.ImageAdjustCheckbox : group == 1 ? c.ButtonImageCheckbox : c.TextAdjustCheckbox;
}

bool FirstBinding(QWidget* w) {
    if (!w || w->property("cl_scheme_bound").toBool()) return false;
    w->setProperty("cl_scheme_bound", true);
    return true;
}

// Only the group bound last answers; an older window's controls stay quiet.
template <class F>
auto Guarded(QWidget* w, F f) {
    return [w, f] {
        if (!Live() || page.in_change || !page.box->isAncestorOf(w)) return;
        f();
    };
}

// Each control is connected once; later bindings reach it through the page.
template <class W, class Signal>
void BindOnce(W* w, Signal signal, void (*handler)()) {
    if (FirstBinding(w)) QObject::connect(w, signal, w, Guarded(w, handler));
}

void FillSchemeNames() {
    const QSignalBlocker quiet(page.c.ColorCombo1);
    page.c.ColorCombo1->clear();
    for (const KestrumColorScheme& s : ColorSchemesPreview()) page.c.ColorCombo1->addItem(QStr(alang_get(s.name)));
    page.c.ColorCombo1->setCurrentIndex(ColorSchemePreviewIndex());
}

TColor PreviewColour(int entry) {
    const ColorSchemeList& list = ColorSchemesPreview();
    const int i = ColorSchemePreviewIndex();
    if (i < 0 || i >= static_cast<int>(list.size()) || entry < 0 || entry >= kColorEntries) return 0;
    return list[i].colors[entry];
}

constexpr int kEdit = 21, kCheck = 17, kButton = 25, kGroupHeight = 236, kTitle = 18;

// One control of a row: its designed top and height.
struct RowPart {
    QWidget* w;
    int top, height;
};

// The group's rows from top to bottom, at their designed places.
std::vector<std::vector<RowPart>> GroupRows(const ColorSchemeControls& s, IButton* restore) {
    std::vector<std::vector<RowPart>> rows = {
        {{s.ColorCombo1, 20, kEdit}, {restore, 18, kButton}},
        {{s.ColorCombo2, 48, kEdit}, {s.ColorPanel, 46, kButton}},
        {{s.BackgroundImageCheckbox, 82, kCheck}, {s.BackgroundImageFileName, 80, kEdit},
         {s.BackgroundImageBrowse, 78, kButton}}};
    const std::array<ICheckBox*, 3> flags = {s.ImageAdjustCheckbox, s.ButtonImageCheckbox, s.TextAdjustCheckbox};
    for (int g = 0; g < 3; g++) {
        const int top = 110 + 26 * g;
        std::vector<RowPart> row = {{flags[g], top + 2, kCheck}};
        for (IEdit* e : TintBoxes(s, g)) row.push_back({e, top, kEdit});
        rows.push_back(row);
    }
    rows.push_back({{s.ApplyTextImage, 190, kCheck}});
    rows.push_back({{s.TileCheckbox, 212, kCheck}});
    return rows;
}

// A part's height at its font; a caption that wraps adds its further lines.
int RowHeight(const RowPart& p) {
    const int one_line = FontRowHeight(p.w, p.height);
    auto* box = qobject_cast<ICheckBox*>(p.w);
    if (!box || !box->WordWrap) return one_line;
    return one_line + std::max(0, box->CaptionHeight() - box->fontMetrics().height());
}

}  // namespace

void ColorSchemeGroupRows(const ColorSchemeControls& c, IButton* restore) {
    if (!c.ColorBox) return;
    // The group's title and every row grow with their font's lines; what
    // lies below moves down by as much, and a row's parts stay centred on it.
    int shift = FontRowHeight(c.ColorBox, kTitle) - kTitle;
    for (const std::vector<RowPart>& row : GroupRows(c, restore)) {
        int grow = 0;
        for (const RowPart& p : row)
            if (p.w) grow = std::max(grow, RowHeight(p) - p.height);
        for (const RowPart& p : row) {
            if (!p.w) continue;
            const int h = RowHeight(p);
            p.w->setGeometry(Left(p.w), p.top + shift + (grow - (h - p.height)) / 2, Width(p.w), h);
        }
        shift += grow;
    }
    // A page that lays the group out keeps room for all of it.
    c.ColorBox->setMinimumHeight(kGroupHeight + shift);
    c.ColorBox->resize(Width(c.ColorBox), kGroupHeight + shift);
}

namespace {

constexpr int kGroupWidth = 428, kMargin = 12, kSwatch = 22, kMinName = 60;

// The group's places across: the buttons at their captions' widths on the
// right, each combo ending 5 pixels before its button, the name box between
// its check box and its button, the check boxes at their captions' widths;
// the group as wide as its widest row needs, so a large font cuts nothing.
void GroupWidths(const ColorSchemeControls& c, IButton* restore) {
    QWidget* box = c.ColorBox;
    if (!box || !restore || !c.ColorPanel || !c.BackgroundImageBrowse) return;
    for (QWidget* w : std::initializer_list<QWidget*>{restore, c.ColorPanel, c.BackgroundImageBrowse})
        SetWidth(w, ButtonWidth(w));
    int need = kGroupWidth;
    auto reach = [&need](int right) { need = std::max(need, right); };
    reach(Left(c.ColorCombo1) + ComboBoxWidth(c.ColorCombo1) + 5 + Width(restore) + kMargin);
    reach(Left(c.ColorCombo2) + ComboBoxWidth(c.ColorCombo2) + kSwatch + 5 + Width(c.ColorPanel) + kMargin);
    if (c.BackgroundImageCheckbox)
        reach(Left(c.BackgroundImageCheckbox) + CheckBoxWidth(c.BackgroundImageCheckbox) + 5 + kMinName + 5 +
              Width(c.BackgroundImageBrowse) + 5);
    for (int g = 0; g < 3; g++) {
        ICheckBox* flag = TintFlag(c, g);
        if (!flag) continue;
        reach(Left(flag) + CheckBoxWidth(flag) + 8);
        for (IEdit* e : TintBoxes(c, g))
            if (e) reach(Left(e) + Width(e) + 8);
    }
    // The two last check boxes run across the group as designed: they take
    // what the rows above leave them.
    // A page that lays the group out gives it that width and no more, so its
    // buttons stay where its rows end; a window placed by hand (the
    // connection settings) keeps the group as designed, inside its page.
    const bool laid_out = box->parentWidget() && box->parentWidget()->layout();
    if (laid_out) box->setFixedWidth(need);
    // No check box reaches past the group's frame.
    auto fit = [box, laid_out](QWidget* w, int margin) {
        if (w) SetWidth(w, laid_out ? CheckBoxWidth(w) : std::min(CheckBoxWidth(w), Width(box) - Left(w) - margin));
    };
    fit(c.BackgroundImageCheckbox, kMargin);
    for (QWidget* w : std::initializer_list<QWidget*>{c.ApplyTextImage, c.TileCheckbox})
        if (w) SetWidth(w, Width(box) - Left(w) - (w == c.ApplyTextImage ? 4 : kMargin));
    const int right = Width(box) - kMargin;
    SetLeft(restore, right - Width(restore));
    SetLeft(c.ColorPanel, right - Width(c.ColorPanel));
    SetLeft(c.BackgroundImageBrowse, Width(box) - Width(c.BackgroundImageBrowse) - 5);
    SetWidth(c.ColorCombo1, Left(restore) - 5 - Left(c.ColorCombo1));
    SetWidth(c.ColorCombo2, Left(c.ColorPanel) - 5 - Left(c.ColorCombo2));
    if (c.BackgroundImageCheckbox && c.BackgroundImageFileName) {
        SetLeft(c.BackgroundImageFileName, Left(c.BackgroundImageCheckbox) + Width(c.BackgroundImageCheckbox) + 5);
        SetWidth(c.BackgroundImageFileName, Left(c.BackgroundImageBrowse) - 5 - Left(c.BackgroundImageFileName));
    }
    // A tint caption runs across the group, its boxes inside it.
    for (int g = 0; g < 3; g++)
        if (ICheckBox* flag = TintFlag(c, g)) {
            const int room = Width(box) - Left(flag) - 8;
            SetWidth(flag, laid_out ? std::max(CheckBoxWidth(flag), room) : room);
        }
}

}  // namespace

void MakeColorSchemeGroup(QWidget* parent, int x, int y, ColorSchemeControls& s, IButton*& restore) {
    const int edit = kEdit, check = kCheck, button = kButton;
    s.ColorBox = MakeControl<IGroupBox>(parent, "ColorBox", x, y, 428, kGroupHeight);
    QWidget* box = s.ColorBox;
    s.ColorCombo1 = MakeControl<IComboBox>(box, "ColorCombo1", 12, 20, 220, edit);
    restore = MakeControl<IButton>(box, "ColorRestoreDefaultsButton", 236, 18, 180, button);
    SetAnchors(restore, akTop | akRight);
    s.ColorCombo2 = MakeControl<IComboBox>(box, "ColorCombo2", 12, 48, 300, edit);
    s.ColorCombo2->setMaxVisibleItems(20);
    s.ColorPanel = MakeControl<IButton>(box, "ColorPanel", 316, 46, 100, button);
    SetAnchors(s.ColorPanel, akTop | akRight);
    s.BackgroundImageCheckbox = MakeControl<ICheckBox>(box, "BackgroundImageCheckbox", 12, 82, 130, check);
    s.BackgroundImageFileName = MakeControl<IEdit>(box, "BackgroundImageFileName", 146, 80, 196, edit);
    s.BackgroundImageBrowse = MakeControl<IButton>(box, "BackgroundImageBrowse", 346, 78, 70, button);
    const char* names[3][4] = {{"ImageAdjustCheckbox", "a_red", "a_green", "a_blue"},
                               {"ButtonImageCheckbox", "bi_red", "bi_green", "bi_blue"},
                               {"TextAdjustCheckbox", "t_red", "t_green", "t_blue"}};
    ICheckBox** flags[3] = {&s.ImageAdjustCheckbox, &s.ButtonImageCheckbox, &s.TextAdjustCheckbox};
    IEdit** tints[3][3] = {{&s.a_red, &s.a_green, &s.a_blue}, {&s.bi_red, &s.bi_green, &s.bi_blue},
                           {&s.t_red, &s.t_green, &s.t_blue}};
    for (int g = 0; g < 3; g++) {
        const int top = 110 + 26 * g;
        *flags[g] = MakeControl<ICheckBox>(box, names[g][0], 12, top + 2, 130, check);
        for (int i = 0; i < 3; i++)
            *tints[g][i] = MakeControl<IEdit>(box, names[g][1 + i], 146 + 50 * i, top, 44, edit);
    }
    s.ApplyTextImage = MakeControl<ICheckBox>(box, "ApplyTextImage", 8, 190, 416, check);
    // Its long caption takes as many lines as the group's width leaves it.
    s.ApplyTextImage->WordWrap = true;
    s.TileCheckbox = MakeControl<ICheckBox>(box, "TileCheckbox", 12, 212, 404, check);
}

void ColorSchemeGroupTexts(const ColorSchemeControls& c, IButton* restore) {
    const std::pair<QWidget*, const char*> texts[] = {
        {c.ColorBox, "Color Scheme"},
        {restore, "Restore Default Color Schemes"},
        {c.ColorPanel, "Change Color"},
        {c.BackgroundImageCheckbox, "Background Image"},
        {c.BackgroundImageBrowse, "Browse"},
        {c.ImageAdjustCheckbox, "Adjust Image"},
        {c.ButtonImageCheckbox, "Button Image"},
        {c.TextAdjustCheckbox, "Text Image"},
        {c.ApplyTextImage, "Apply background image to text areas (slow and causes flickering on some computers)"},
        {c.TileCheckbox, "Tile background image"}};
    for (const auto& [w, english] : texts)
        if (w) SetCaption(w, alang_get(english));
}

void ColorSchemeGroupFit(const ColorSchemeControls& c, IButton* restore) {
    // The widths first: a wrapping caption's lines follow its width.
    GroupWidths(c, restore);
    ColorSchemeGroupRows(c, restore);
}

void SetOnColorChanges(const std::string& title, ICheckBox* box, IEdit* red, IEdit* green, IEdit* blue) {
    const std::string pattern = title + ": " + alang_get("Red") + " %s%%   " + alang_get("Green") + ": %s%%   " +
                                alang_get("Blue") + ": %s%%";
    const int width = TextWidth(red, red->font(), "+9999") + 10;
    for (IEdit* e : {red, green, blue}) SetWidth(e, width);
    // The caption runs across the group, its boxes inside it.
    if (QWidget* group = box->parentWidget()) SetWidth(box, std::max(Width(box), Width(group) - Left(box) - 8));
    CheckboxSubEditAlign(box, red, green, blue, pattern);
    SetWidth(box, std::max(Width(box), CheckBoxWidth(box)));
    BindOnce(box, &QCheckBox::clicked, ColorSchemeImagesChange);
    for (IEdit* e : {red, green, blue}) BindOnce(e, &QLineEdit::textEdited, ColorSchemeImageEditKeyPress);
}

void CheckBackgroundImageCheckControlsEnabled() {
    if (!Live()) return;
    const ColorSchemeControls& c = page.c;
    const bool on = c.BackgroundImageCheckbox->isChecked(), text_area = c.ApplyTextImage->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{c.BackgroundImageFileName, c.BackgroundImageBrowse,
                                                       c.ImageAdjustCheckbox, c.ButtonImageCheckbox,
                                                       c.ApplyTextImage, c.TileCheckbox})
        w->setEnabled(on);
    const bool tints[3] = {on && c.ImageAdjustCheckbox->isChecked(), on && c.ButtonImageCheckbox->isChecked(),
                           on && text_area && c.TextAdjustCheckbox->isChecked()};
    for (int g = 0; g < 3; g++)
        for (int i = 0; i < 3; i++) TintBoxes(c, g)[i]->setEnabled(tints[g]);
    c.TextAdjustCheckbox->setEnabled(on && text_area);
}

void ColorSchemeSetComboBox(const ColorSchemeControls& c, std::function<void()> changed) {
    CL_FN_HERE();
    InChange quiet;
    page.c = c;
    page.box = c.ColorBox;
    page.bound = c.ColorBox && c.ColorCombo1 && c.ColorCombo2 && c.ColorPanel && c.BackgroundImageCheckbox &&
                 c.BackgroundImageFileName && c.BackgroundImageBrowse && c.ImageAdjustCheckbox && c.a_red &&
                 c.a_green && c.a_blue && c.ButtonImageCheckbox && c.bi_red && c.bi_green && c.bi_blue &&
                 c.TextAdjustCheckbox && c.t_red && c.t_green && c.t_blue && c.ApplyTextImage && c.TileCheckbox;
    if (!page.bound) return;
    // The preview starts from the live images.
    const BackgroundImageType& live = GetBackgroundImageInfo();
    if (!BackgroundImageCompare(page.images, live)) {
        page.images = live;
        LogDebug("ColorSchemeSetComboBox()");
        BackgroundImageDataInit(PreviewImages(), page.images, true);
    }
    const BackgroundImageType& b = page.images;
    c.BackgroundImageCheckbox->setChecked(b.on);
    c.BackgroundImageFileName->setText(QStr(b.name));
    for (int g = 0; g < 3; g++) {
        TintFlag(c, g)->setChecked(b.adjust[4 * g] != 0);
        for (int i = 0; i < 3; i++) TintBoxes(c, g)[i]->setText(QStr(AdjText(b.adjust[4 * g + 1 + i])));
    }
    c.ApplyTextImage->setChecked(b.apply_to_text);
    c.TileCheckbox->setChecked(b.tile);
    // The browse button at the group's right edge, the name box between it and its check box.
    CheckControlFix(c.BackgroundImageBrowse);
    SetLeft(c.BackgroundImageBrowse, Width(c.ColorBox) - Width(c.BackgroundImageBrowse) - 5);
    ControlsAlign({c.BackgroundImageCheckbox, c.BackgroundImageFileName});
    SetWidth(c.BackgroundImageFileName, Left(c.BackgroundImageBrowse) - 5 - Left(c.BackgroundImageFileName));
    const char* titles[3] = {"Adjust Image", "Button Image", "Text Image"};
    for (int g = 0; g < 3; g++) {
        const auto t = TintBoxes(c, g);
        SetOnColorChanges(alang_get(titles[g]), TintFlag(c, g), t[0], t[1], t[2]);
    }
    for (ICheckBox* box : {c.ApplyTextImage, c.TileCheckbox, c.BackgroundImageCheckbox})
        BindOnce(box, &QCheckBox::clicked, ColorSchemeImagesChange);
    CheckBackgroundImageCheckControlsEnabled();
    // The working copy of the schemes.
    ColorSchemeSetPreview(ColorSchemesApplied(), ColorSchemeAppliedIndex());
    page.changed = std::move(changed);
    page.owner = qobject_cast<TIForm*>(c.ColorCombo1->window());
    // The lists, filled with the combo boxes quiet.
    {
        const QSignalBlocker quiet1(c.ColorCombo1), quiet2(c.ColorCombo2);
        c.ColorCombo2->SetMyOwnerDraw(true);
        IComboBox* entries = c.ColorCombo2;
        entries->OnDrawItem = [entries](QPainter& canvas, int index, const QRect& r, bool selected, bool) {
            ColorEntryDrawItem(entries, canvas, index, r, selected);
        };
        FillSchemeNames();
        const int remembered = c.ColorCombo2->currentIndex();
        c.ColorCombo2->clear();
        for (int i = 0; i < kColorEntries; i++) c.ColorCombo2->addItem(QStr(alang_get(ColorEntryName(i))));
        c.ColorCombo2->setCurrentIndex(std::clamp(remembered, 0, kColorEntries - 1));
    }
    BindOnce(c.ColorCombo1, &QComboBox::currentIndexChanged, ColorSchemeComboChange);
    BindOnce(c.ColorCombo2, &QComboBox::currentIndexChanged, ColorEntryComboChange);
    BindOnce(c.ColorPanel, &QPushButton::clicked, ColorChangeButtonClick);
    BindOnce(c.BackgroundImageFileName, &QLineEdit::textChanged, ColorSchemeImagesChange);
    BindOnce(c.BackgroundImageBrowse, &QPushButton::clicked, BackgroundImageBrowseClick);
    // The lists' items and the tint captions are in: the widths follow them.
    GroupWidths(c, c.ColorBox->findChild<IButton*>("ColorRestoreDefaultsButton", Qt::FindDirectChildrenOnly));
    DoPreviewColors();
    DoPreviewImages();
}

void DoPreviewColors() {
    if (!ColorSchemeInitialised() || !Live()) return;
    const ColorSchemeControls& c = page.c;
    ColorSchemeSetPreviewIndex(c.ColorCombo1->currentIndex());
    ColorSchemePreviewMode(true);
    ApplyColors(c.ColorBox);
    ColorSchemePreviewMode(false);
    page.entry = std::clamp(c.ColorCombo2->currentIndex(), 0, kColorEntries - 1);
    c.ColorPanel->SetBColor(PreviewColour(page.entry));
    c.ColorPanel->update();
    c.ColorCombo1->update();
    c.ColorCombo2->update();
}

void DoPreviewColorsSoon() { TLogin::MakeCallSoonDo(&Page::Soon::Colours, &page.soon, 0, __FILE__, __LINE__); }

void DoPreviewImages() {
    if (!Live()) return;
    LogDebug(" DoPreviewImages()");
    const ColorSchemeControls& c = page.c;
    BackgroundImageType& b = page.images;
    b.on = c.BackgroundImageCheckbox->isChecked();
    b.name = StdStr(c.BackgroundImageFileName->text());
    for (int g = 0; g < 3; g++) {
        b.adjust[4 * g] = TintFlag(c, g)->isChecked() ? 1 : 0;
        for (int i = 0; i < 3; i++) b.adjust[4 * g + 1 + i] = ParseAdjText(StdStr(TintBoxes(c, g)[i]->text()));
    }
    b.apply_to_text = c.ApplyTextImage->isChecked();
    b.tile = c.TileCheckbox->isChecked();
    CheckBackgroundImageCheckControlsEnabled();
    LogStep("From DoPreviewImages()");
    BackgroundImageDataInit(PreviewImages(), b, true);
    ApplyTransparencyAndBackgroundImage(c.ColorBox, PreviewImages());
    RecursiveComponentInvalidateAndUpdate(c.ColorBox);
    DoPreviewColorsSoon();
}

void DoPreviewImagesSoon() {
    CheckBackgroundImageCheckControlsEnabled();
    CallMeCancel(ImagesDue, &page, &page.key);
    CallMeIn(ImagesDue, &page, 2, &page.key);
}

void ColorSchemeComboChange() {
    DoPreviewColorsSoon();
    Changed();
}

void ColorEntryComboChange() { DoPreviewColorsSoon(); }

void ColorSchemeImagesChange() {
    LogDebug("ColorSchemeImagesChange()");
    DoPreviewImagesSoon();
    Changed();
}

void ColorSchemeImageEditKeyPress() {
    LogDebug("ColorSchemeImageEditKeyPress()");
    DoPreviewImagesSoon();
    Changed();
}

void ColorChangeButtonClick() {
    if (!Live()) return;
    const ColorSchemeControls& c = page.c;
    TColor colour = c.ColorPanel->GetBColor();
    c.ColorPanel->update();
    // "Windows Default" keeps the table's defaults: the edit goes to "Custom".
    if (ColorSchemePreviewIndex() == 0) {
        const int custom = ColorSchemeCustomIndex();
        ColorSchemeSetPreviewIndex(custom);
        {
            const QSignalBlocker quiet(c.ColorCombo1);
            c.ColorCombo1->setCurrentIndex(custom);
        }
        DoPreviewColorsSoon();
    }
    if (!MyColorDialog(page.owner, colour)) return;
    Changed();
    ColorSchemeSetPreviewColour(page.entry, colour);
    DoPreviewColorsSoon();
}

void BackgroundImageBrowseClick() {
    if (!Live()) return;
    const std::string name = MyOpenDialog2(page.owner, StdStr(page.c.BackgroundImageFileName->text()), false, true);
    if (!name.empty()) page.c.BackgroundImageFileName->setText(QStr(name));
}

void ColorEntryDrawItem(IComboBox* combo, QPainter& canvas, int index, const QRect& r, bool selected) {
    if (!combo) return;
    canvas.save();
    ComboColorFix(canvas, selected, combo, r);
    const bool disabled = !combo->isEnabled();
    if (disabled) canvas.setPen(QColorOf(ColorUnimportantText(), combo));
    const QRect swatch(QPoint(r.left() + 2, r.top() + 2), QPoint(r.left() + 20, r.bottom() - 2));
    canvas.fillRect(swatch, QColorOf(PreviewColour(index), combo));
    const QPen text_pen = canvas.pen();
    canvas.setPen(Qt::black);
    canvas.setBrush(Qt::NoBrush);
    canvas.drawRect(swatch);
    canvas.setPen(text_pen);
    const QRect text(r.left() + 22, r.top(), r.width() - 22, r.height());
    canvas.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, combo->itemText(index));
    canvas.restore();
}

void ColorSchemeRestoreDefaults() {
    CL_FN_HERE();
    ColorSchemeRestoreDefaultsList();
    if (!Live()) return;
    FillSchemeNames();
    DoPreviewColors();
}

bool ColorSchemeApply() {
    CL_FN_HERE();
    if (ColorSchemeCancel()) DoPreviewImages();
    bool changed = false;
    BackgroundImageType& live = GetBackgroundImageInfo();
    if (page.bound && !BackgroundImageCompare(page.images, live)) {
        live = page.images;
        LogStep("From ColorSchemeApply()");
        BackgroundImageDataInit(LiveImages(), live, false);
        changed = true;
        // The settings file is written from the settings' own copy.
        Config.background_image = live;
        Config.WriteIni2();
    }
    if (ColorSchemeApplyPreview()) changed = true;
    if (changed) PopupMenuItemHeightReCalculate();
    return changed;
}

bool ColorSchemeCancel() { return CallMeCancel(ImagesDue, &page, &page.key); }

const BackgroundImageType& ColorSchemePreviewImages() { return page.images; }

}  // namespace cl
