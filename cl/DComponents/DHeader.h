// Keeps the columns of a header control lying in a panel beside an up-down
// filling the header exactly: a resize is shared among the columns in
// proportion to their widths, a divider drag is given or taken by the
// neighbours, the up-down pages trailing columns out of view and back, and
// columns can be fitted to their captions.
#pragma once

#include "forms/headercontrol.h"

#include <QObject>
#include <QWidget>
#include <functional>
#include <vector>

class QToolButton;

namespace cl {

enum TUDBtnType { btNext, btPrev };

// The class library's up-down: two arrow buttons; its position carries no
// meaning for the header.
class TUpDown : public QWidget {
    Q_OBJECT
public:
    explicit TUpDown(QWidget* parent = nullptr);
    int Min = 0, Max = 100, Position = 0, Increment = 1;
    bool Wrap = false;
    std::function<void(TUDBtnType button)> OnClick;
    // Left: btPrev (pages a column in), right: btNext.
    QToolButton *Prev, *Next;

protected:
    void resizeEvent(QResizeEvent* e) override;
};

// Shares dx among widths[first..last], each on its side of its limit;
// returns the part of dx not applied, with the sign of dx.
int ProportionalChange(int* widths, int first, int last, int dx, const int* limits);
// The index of the section in the header's sections, -1 when absent.
int SectionNum(const THeaderControl* header, int section);

class DHeader : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxColumns = 40;
    DHeader(QWidget* panel, TUpDown* up_down, THeaderControl* header, int min_visible);
    ~DHeader() override;
    // Lays the columns out once; false when already done.
    bool Init();
    bool IsInitDone() const { return init_done; }
    void SetHeaderType(int index, int type);
    void SetReduceInd(int index) { reduce_ind = index; }
    void FixWidth2();
    void FixHeaderWidths();
    // The right edge of the column from the header's left; -1 when not visible.
    int GetColumnEnd(int index) const;
    bool SetDefaultWidths(const std::vector<int>& widths);
    std::vector<int> GetCurrentWidths() const;
    void Redraw();
    void SetOldSizes(THeaderControl* hc);
    void GetAltMaxSizes2(int n);
    void MainResizeCheck(THeaderControl* hc);
    void ResizeCheck(THeaderControl* hc, int section, int a, int dx);
    std::function<void()> OnWidthsChanged;

    // The handlers hooked on the controls.
    void HcResize();
    // The width the panel may take: no more than the visible columns can
    // grow or shrink.
    int PanelCanResize(int new_width);
    void SectionResize(int section);
    void SectionTrack(int section, int& width, TSectionTrackState state);
    void UpDownClick(TUDBtnType button);

    QWidget* panel;
    TUpDown* up_down;
    THeaderControl* header;
    int old_sizes[kMaxColumns] = {};
    int old_width = 0;
    int tot_old_size = 0;
    int min_sizes[kMaxColumns] = {};
    int max_sizes[kMaxColumns] = {};
    int header_types[kMaxColumns] = {};
    int fit_max_sizes[kMaxColumns] = {};
    int alt_max_sizes[kMaxColumns] = {};
    int init_done = 0;
    int busy = 0;
    int num = 0;
    int num_visible = 0;
    int min_visible = 0;
    int reduce_ind = 1;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // The panel's anchoring: the header keeps its left and its gap to the
    // panel's right edge, the up-down stays at the right edge.
    void FollowPanel(int dx);
    void ApplyVisible();
    int panel_width_ = 0;
};

}  // namespace cl
