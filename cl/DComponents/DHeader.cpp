/*
 * Holds the column widths last settled in old_sizes and derives new ones from them when the panel,
 * the header, a divider or the up-down changes. A panel resize runs from eventFilter through
 * PanelCanResize and FollowPanel to the header, whose OnResize hook leads to MainResizeCheck; a
 * finished divider drag goes through SectionTrack to ResizeCheck. ProportionalChange does the
 * sharing, except for drags. The busy flag stops one handler from answering changes that another
 * is making. Header resizes, drags and FixWidth2 have no effect until Init has run.
 */
#include "DComponents/DHeader.h"

#include "core/log.h"
#include "core/trace.h"
#include "forms/qtext.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QToolButton>
#include <algorithm>
#include <cstdlib>

namespace cl {

// ---- TUpDown

TUpDown::TUpDown(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    Prev = new QToolButton(this);
    Prev->setArrowType(Qt::LeftArrow);
    Next = new QToolButton(this);
    Next->setArrowType(Qt::RightArrow);
    row->addWidget(Prev);
    row->addWidget(Next);
    // The position moves before OnClick runs, and OnClick runs even when the position is stuck at
    // an end. btPrev is the one that raises it: at 100 in a range of 0 to 100 it stays at 100, or
    // goes to 0 with Wrap set.
    auto press = [this](TUDBtnType b) {
        if (b == btPrev) Position = Wrap && Position >= Max ? Min : std::min(Max, Position + Increment);
        else Position = Wrap && Position <= Min ? Max : std::max(Min, Position - Increment);
        if (OnClick) OnClick(b);
    };
    connect(Prev, &QToolButton::clicked, this, [press] { press(btPrev); });
    connect(Next, &QToolButton::clicked, this, [press] { press(btNext); });
}

void TUpDown::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    Prev->setFixedSize(width() / 2, height());
    // The right button takes the odd pixel: a width of 33 gives 16 and 17.
    Next->setFixedSize(width() - width() / 2, height());
}

// ---- The shared arithmetic

int ProportionalChange(int* widths, int first, int last, int dx, const int* limits) {
    LogDebug("Prop Change from %d to %d dx=%d", first, last, dx);
    if (dx == 0) return 0;
    const bool growing = dx > 0;
    int d = std::abs(dx);
    int taking = 0, sum = 0;
    // A column already at its limit takes no part, so its width is kept out of the sum that the
    // shares are based on.
    for (int i = first; i <= last; i++)
        if (widths[i] != limits[i]) {
            taking++;
            sum += widths[i];
        }
    if (taking == 0) return dx;
    int overflow = 0;
    for (int i = first; i <= last; i++) {
        if (widths[i] == limits[i]) continue;
        // Dividing what is left of d by what is left of sum carries the rounding on to later
        // columns, so no pixel is lost: 60 over widths 100, 200 and 300 gives 10, then 200 * 50 /
        // 500 = 20, then 30. The product is formed in long long because it could overflow int. If
        // the widths sum to zero the shares are 0 and d goes back to the caller.
        const int share = sum == 0 ? 0 : static_cast<int>(static_cast<long long>(widths[i]) * d / sum);
        sum -= widths[i];
        d -= share;
        if (growing) {
            if (widths[i] + share > limits[i]) {
                // Only the part beyond the limit is collected: width 100, limit 110 and share 20
                // add 10. A width already past its limit is pulled back to it, and that surplus is
                // added as well.
                overflow += share - (limits[i] - widths[i]);
                widths[i] = limits[i];
            } else {
                widths[i] += share;
            }
        } else if (widths[i] - share < limits[i]) {
            overflow += share - (widths[i] - limits[i]);
            widths[i] = limits[i];
        } else {
            widths[i] -= share;
        }
    }
    // A round that overflows has put at least one more column at its limit, so the recursion ends.
    // Widths 100 and 100 with limits 110 and 200, grown by 40, become 110 and 120; the 10 left
    // over then takes the second to 130.
    if (overflow > 0) return ProportionalChange(widths, first, last, growing ? overflow : -overflow, limits);
    return growing ? d : -d;
}

int SectionNum(const THeaderControl* header, int section) {
    return section >= 0 && section < static_cast<int>(header->Sections.size()) ? section : -1;
}

// ---- DHeader

DHeader::DHeader(QWidget* panel_, TUpDown* up_down_, THeaderControl* header_, int min_visible_)
    : panel(panel_), up_down(up_down_), header(header_), min_visible(min_visible_) {
    CL_FN_HERE();
    LogDebug("Creating new DHeader");
    header->FullDrag = false;
    // The hooks capture a bare this, so the destructor has to clear them, and the panel, the
    // up-down and the header must still be alive at that point.
    header->OnResize = [this] { HcResize(); };
    panel->installEventFilter(this);
    header->OnSectionResize = [this](int section) { SectionResize(section); };
    header->OnSectionTrack = [this](int section, int& width, TSectionTrackState state) {
        SectionTrack(section, width, state);
    };
    up_down->OnClick = [this](TUDBtnType b) { UpDownClick(b); };
    num = static_cast<int>(header->Sections.size());
    if (num > kMaxColumns) {
        // The arrays hold 40 columns: the others are left as they are.
        for (int i = kMaxColumns; i < num; i++)
            LogError("DHeader takes %d columns: column %d (%s) is left out", kMaxColumns, i,
                     header->Sections[size_t(i)].text.c_str());
        num = kMaxColumns;
    }
    num_visible = num;
    panel_width_ = panel->width();
    up_down->Min = 0;
    up_down->Max = 32000;
    // Half way between the ends, so the position has the same room in both directions.
    up_down->Position = 16000;
    up_down->Increment = 1;
    up_down->Wrap = false;
}

DHeader::~DHeader() {
    LogDebug("Destroying DHeader");
    header->OnResize = nullptr;
    panel->removeEventFilter(this);
    header->OnSectionResize = nullptr;
    header->OnSectionTrack = nullptr;
    up_down->OnClick = nullptr;
}

void DHeader::FollowPanel(int dx) {
    if (dx) header->resize(header->width() + dx, header->height());
    up_down->move(panel->width() - up_down->width(), up_down->y());
}

bool DHeader::eventFilter(QObject* watched, QEvent* e) {
    // Changes of height alone pass by, and so does a late resize event whose width Init has
    // already dealt with by hand.
    if (watched == panel && e->type() == QEvent::Resize && panel->width() != panel_width_) {
        // The panel's new width stands; the header takes only what its columns can.
        const int wanted = panel->width();
        const int allowed = busy ? wanted : PanelCanResize(wanted);
        const int dx = allowed - panel_width_;
        panel_width_ = wanted;
        FollowPanel(dx);
    }
    return QObject::eventFilter(watched, e);
}

// Columns paged out keep the width in their section. They lie past the header's right edge as long
// as the visible ones fill it.
void DHeader::ApplyVisible() {
    for (int i = 0; i < num_visible; i++) header->Sections[size_t(i)].width = old_sizes[i];
    header->update();
}

// Settles the columns at a header width of 500 first, then sends the panel back towards its former
// width so that the ordinary resize path scales them. With a header of 420 in a panel of 460,
// delta is 80: the panel goes to 540 and the header to 500, then the panel asks for 460 again.
bool DHeader::Init() {
    CL_FN_HERE();
    if (init_done) return false;
    const TAlign align = Align(panel);
    SetAlign(panel, alNone);
    const int delta = 500 - header->width();
    busy = 1;
    panel->resize(panel->width() + delta, panel->height());
    // If the event filter has already run, panel_width_ is equal here and the header is not moved
    // twice.
    if (panel->width() != panel_width_) {  // the resize event waits while the panel is hidden
        panel_width_ = panel->width();
        FollowPanel(delta);
    }
    busy = 0;
    // Set before the panel is resized back, because HcResize ignores the header until then.
    init_done = 1;
    for (int i = 0; i < num; i++) {
        THeaderControl::Section& s = header->Sections[size_t(i)];
        min_sizes[i] = s.MinWidth ? s.MinWidth : 30;
        max_sizes[i] = fit_max_sizes[i] = s.MaxWidth;
        // The limits that count are now in the arrays; the section's own are opened wide so that
        // they do not stand in the way of the widths worked out here.
        s.MinWidth = 0;
        s.MaxWidth = 10000;
        if (s.text.empty()) {
            // With width and limits all 0, a column without a caption is passed over by the
            // sharing.
            min_sizes[i] = max_sizes[i] = fit_max_sizes[i] = 0;
            s.width = 0;
        }
        // The types are cleared here, so SetHeaderType has to be called after Init.
        header_types[i] = 0;
    }
    SetOldSizes(header);
    busy = 1;
    const int dx = header->width() - tot_old_size;
    int remainder = 0;
    if (dx > 0) remainder = ProportionalChange(old_sizes, 0, num_visible - 1, dx, fit_max_sizes);
    if (dx < 0) remainder = ProportionalChange(old_sizes, 0, num_visible - 1, dx, min_sizes);
    if (remainder) LogError("Not enough room to set up the header's properly");
    ApplyVisible();
    busy = 0;
    const int new_width = PanelCanResize(panel_width_ - delta);
    panel->resize(new_width, panel->height());
    if (panel->width() != panel_width_) {
        FollowPanel(PanelCanResize(panel->width()) - panel_width_);
        panel_width_ = panel->width();
    }
    // If the header's resize event has not come through, old_width still differs and the sharing
    // is started by hand.
    if (header->width() != old_width) HcResize();
    SetAlign(panel, align);
    Redraw();
    return true;
}

// From 1 up, FixHeaderWidths makes the fitted width the column's limit for proportional growth.
// From 2 up, the number is also the least fitted width: type 80 turns a fit of 50 into 80.
void DHeader::SetHeaderType(int index, int type) {
    if (index >= 0 && index < kMaxColumns) header_types[index] = type;
}

void DHeader::FixWidth2() {
    LogDebug("FixWidth2.0");
    if (!init_done) return;
    LogDebug("FixWidth2.1");
    // FixHeaderWidths works on old_sizes, so the sections are read into it first. They are read
    // again after the widths are written back, which brings tot_old_size up to date.
    SetOldSizes(header);
    FixHeaderWidths();
    busy = 1;
    for (int i = 0; i < num; i++) header->Sections[size_t(i)].width = old_sizes[i];
    header->update();
    busy = 0;
    SetOldSizes(header);
    if (OnWidthsChanged) OnWidthsChanged();
}

void DHeader::FixHeaderWidths() {
    if (reduce_ind < 0 || reduce_ind >= num) return;
    int spare = old_sizes[reduce_ind] - min_sizes[reduce_ind];
    const QFontMetrics metrics(header->font());
    for (int i = 0; i < num; i++) {
        if (i == reduce_ind) continue;
        THeaderControl::Section& s = header->Sections[size_t(i)];
        int fit = std::max(30, metrics.horizontalAdvance(QStr(s.text)) + 12);
        if (header_types[i] >= 2 && fit < header_types[i]) fit = header_types[i];
        int hard_max = 1000;
        if (s.text.empty()) {
            fit = 0;
            min_sizes[i] = fit_max_sizes[i] = 0;
            s.width = s.MinWidth = 0;
            hard_max = 0;
        } else {
            s.MaxWidth = 1000;
            s.MinWidth = 30;
            min_sizes[i] = fit;
        }
        // The column at reduce_ind pays for the others, so the total stays the same. At width 200
        // with a minimum of 50 it can spare 150; a column going from 60 to a fit of 100 takes 40,
        // leaving 160 and a spare of 110. A column wider than its fit gives a negative change,
        // which adds to the spare.
        const int change = std::min(fit - old_sizes[i], spare);
        spare -= change;
        if (header_types[i] >= 1) {
            min_sizes[i] = fit;
            max_sizes[i] = hard_max;
            fit_max_sizes[i] = fit;
        }
        old_sizes[i] += change;
        old_sizes[reduce_ind] -= change;
    }
}

int DHeader::GetColumnEnd(int index) const {
    if (index < 0 || index >= num_visible) return -1;
    int end = 0;
    for (int i = 0; i <= index; i++) end += header->Sections[size_t(i)].width;
    return end;
}

bool DHeader::SetDefaultWidths(const std::vector<int>& widths) {
    for (size_t i = 0; i < widths.size() && i < header->Sections.size(); i++) {
        THeaderControl::Section& s = header->Sections[i];
        int w = widths[i];
        // The first width of 0 or less ends the list: 120, 0, 80 sets the first column only, and
        // the rest keep their widths.
        if (w <= 0) break;
        w = std::min({std::max(w, s.MinWidth), s.MaxWidth, 2000});
        s.width = w;
    }
    return true;
}

std::vector<int> DHeader::GetCurrentWidths() const {
    std::vector<int> widths;
    for (const THeaderControl::Section& s : header->Sections) widths.push_back(std::clamp(s.width, 0, 2000));
    return widths;
}

void DHeader::Redraw() {
    header->update();
    if (OnWidthsChanged) OnWidthsChanged();
}

// Takes the sections as the new starting point. The widths cover paged-out columns too, but the
// total counts only the visible ones.
void DHeader::SetOldSizes(THeaderControl* hc) {
    for (int i = 0; i < num; i++) old_sizes[i] = hc->Sections[size_t(i)].width;
    old_width = hc->width();
    tot_old_size = 0;
    for (int i = 0; i < num_visible; i++) tot_old_size += old_sizes[i];
}

void DHeader::GetAltMaxSizes2(int n) {
    // A column may already be wider than its fitted maximum, for instance after a drag. Using the
    // larger of the two keeps ProportionalChange from pulling it back while the header grows.
    for (int i = 0; i < n; i++) alt_max_sizes[i] = std::max(old_sizes[i], fit_max_sizes[i]);
}

void DHeader::HcResize() {
    LogDebug("HC Resize");
    if (init_done) MainResizeCheck(header);
}

void DHeader::MainResizeCheck(THeaderControl* hc) {
    if (busy) return;
    busy = 1;
    // The change is measured against the header width in the last snapshot, so several resizes add
    // up correctly only because SetOldSizes runs at the end.
    const int dx = hc->width() - old_width;
    LogDebug("Main Resize tot_old_size=%d dx=%d", tot_old_size, dx);
    for (int i = 0; i < num_visible; i++) LogDebug("item %d has width %d", i, hc->Sections[size_t(i)].width);
    if (dx > 0) {
        GetAltMaxSizes2(num_visible);
        ProportionalChange(old_sizes, 0, num_visible - 1, dx, alt_max_sizes);
    } else if (dx < 0) {
        ProportionalChange(old_sizes, 0, num_visible - 1, dx, min_sizes);
    }
    for (int i = 0; i < num_visible; i++) {
        LogDebug("Setting item %d to width %d", i, old_sizes[i]);
        hc->Sections[size_t(i)].width = old_sizes[i];
    }
    hc->update();
    SetOldSizes(hc);
    LogDebug("End of mainresize");
    busy = 0;
    if (OnWidthsChanged) OnWidthsChanged();
}

int DHeader::PanelCanResize(int new_width) {
    if (busy) return new_width;
    const int dx = new_width - panel_width_;
    LogDebug("Can Resize with %d dx=%d", new_width, dx);
    // This is a trial run on old_sizes, which is put back afterwards. If a panel of 600 is asked
    // to take 400 and the columns can give only 150, the remainder is -50 and the answer is 450.
    int saved[kMaxColumns];
    std::copy(old_sizes, old_sizes + kMaxColumns, saved);
    int remainder = 0;
    if (dx > 0) {
        GetAltMaxSizes2(num_visible);
        remainder = ProportionalChange(old_sizes, 0, num_visible - 1, dx, alt_max_sizes);
    } else if (dx < 0) {
        remainder = ProportionalChange(old_sizes, 0, num_visible - 1, dx, min_sizes);
    }
    std::copy(saved, saved + kMaxColumns, old_sizes);
    LogDebug("Ending with %d", new_width - remainder);
    return new_width - remainder;
}

void DHeader::SectionResize(int section) {
    LogDebug("Section %s Resize", SectionNum(header, section) >= 0 ? header->Sections[size_t(section)].text.c_str() : "");
    if (!init_done) return;
    // Widths the control has set by itself are replaced, so a divider drag takes effect only
    // through ResizeCheck, which stores its result in old_sizes.
    for (int i = 0; i < num; i++) header->Sections[size_t(i)].width = old_sizes[i];
    header->update();
}

void DHeader::SectionTrack(int section, int& width, TSectionTrackState state) {
    LogDebug("Section track");
    if (state != tsTrackEnd || !init_done) return;
    LogDebug("Section track end");
    const int a = SectionNum(header, section);
    if (a < 0 || a >= num) return;
    ResizeCheck(header, section, a, width - old_sizes[a]);
}

void DHeader::ResizeCheck(THeaderControl* hc, int, int a, int dx) {
    if (busy) return;
    busy = 1;
    LogDebug("ResizeCheck Section %d dx=%d", a, dx);
    // The last visible column has no visible neighbour on its right to trade with, so its old
    // width is put back.
    if (a >= num_visible - 1) {
        LogDebug("Prohibiting resize on that resizer");
        ApplyVisible();
        busy = 0;
        return;
    }
    auto width_of = [hc](int j) -> int& { return hc->Sections[size_t(j)].width; };
    if (dx > 0) {
        dx = std::max(0, std::min(dx, max_sizes[a] - old_sizes[a]));
        int taken = 0;
        // The nearest neighbour gives first, down to its minimum. With widths 100, 80, 120 and
        // minimums of 30, dragging the first divider by 70 takes 50 and then 20, giving 170, 30,
        // 100. The inner max keeps a column already below its minimum from giving a negative
        // amount.
        for (int j = a + 1; j < num_visible; j++) {
            const int t = std::max(0, std::min(old_sizes[j] - min_sizes[j], dx - taken));
            width_of(j) = old_sizes[j] - t;
            taken += t;
        }
        width_of(a) = old_sizes[a] + taken;
    } else {
        // To the left the roles are swapped: the column after the divider grows, up to its
        // maximum, and the columns from a leftwards pay for it.
        const int d = std::max(0, std::min(-dx, max_sizes[a + 1] - old_sizes[a + 1]));
        int taken = 0;
        for (int j = a; j >= 0; j--) {
            const int t = std::max(0, std::min(old_sizes[j] - min_sizes[j], d - taken));
            width_of(j) = old_sizes[j] - t;
            taken += t;
        }
        width_of(a + 1) = old_sizes[a + 1] + taken;
    }
    hc->update();
    SetOldSizes(hc);
    if (OnWidthsChanged) OnWidthsChanged();
    busy = 0;
}

void DHeader::UpDownClick(TUDBtnType button) {
    LogDebug("num_visible is %d num=%d min_visible=%d", num_visible, num, min_visible);
    if (button == btPrev && num_visible < num) {
        LogDebug("btPrev");
        // The copy is taken first, so that a refusal leaves every width as it was.
        int saved[kMaxColumns];
        std::copy(old_sizes, old_sizes + kMaxColumns, saved);
        num_visible++;
        const int k = num_visible - 1;
        // The column comes back at its minimum width and the others shrink to make room: 200 and
        // 300 with a new column of 50 become 180, 270 and 50.
        old_sizes[k] = min_sizes[k];
        busy = 1;
        if (ProportionalChange(old_sizes, 0, k - 1, -old_sizes[k], min_sizes) != 0) {
            LogInfo("Not enough room to add another header");
            std::copy(saved, saved + kMaxColumns, old_sizes);
            num_visible--;
            busy = 0;
            return;
        }
        ApplyVisible();
        busy = 0;
        Redraw();
    } else if (button == btNext && num_visible > min_visible) {
        LogDebug("btNext");
        num_visible--;
        busy = 1;
        const int freed = old_sizes[num_visible];
        LogDebug("dx=%d", freed);
        // Called after num_visible has dropped, so the freed width goes only to the columns that
        // remain.
        GetAltMaxSizes2(num_visible);
        const int left = ProportionalChange(old_sizes, 0, num_visible - 1, freed, alt_max_sizes);
        ApplyVisible();
        if (left) LogError("Left should be zero");
        busy = 0;
        Redraw();
    }
}

}  // namespace cl
