/*
 * Turns mouse events on the calendar's inner day table into day clicks, week clicks and hover
 * notices, and keeps the bold days in step with the page shown. The event filter maps table points
 * to control coordinates, HitTest turns a point into a date, and MouseDown stores the result in
 * flags that Click reads later. Hovering runs on a single-shot timer that picks up the newest
 * position from LastX and LastY. A page change asks the owner for three months of day bits and
 * writes them as text formats.
 */
#include "DComponents/IMonthCalendar.h"

#include "core/trace.h"

#include <QAbstractItemModel>
#include <QEvent>
#include <QMouseEvent>
#include <QTableView>
#include <QTextCharFormat>
#include <QToolButton>

namespace cl {

namespace {

// Month month + offset of year, with months past 12 in the next years.
void MonthAfter(int year, int month, int offset, int& out_year, int& out_month) {
    // Counting months from year 0 makes a year's end plain arithmetic, also for negative offsets:
    // January 2024 with offset -1 gives 24287, so year 2023 and 11 + 1 = month 12.
    const int index = year * 12 + (month - 1) + offset;
    out_year = index / 12;
    out_month = index % 12 + 1;
}

}  // namespace

IMonthCalendar::IMonthCalendar(QWidget* parent) : SeamControl(parent) {
    setVerticalHeaderFormat(QCalendarWidget::ISOWeekNumbers);
    // Found by the name Qt gives its inner table. If there is none, view_ stays null, HitTest
    // answers HitNowhere and the event filter does nothing of its own.
    view_ = findChild<QTableView*>("qt_calendar_calendarview");
    if (view_) {
        // Without tracking, Qt sends moves only while a button is held, and hovering would go
        // unnoticed.
        view_->setMouseTracking(true);
        view_->viewport()->setMouseTracking(true);
        view_->viewport()->installEventFilter(this);
    }
    // The arrows step by the month delta: the calendar's own step is one.
    const struct {
        const char* name;
        int sign;
    } arrows[] = {{"qt_calendar_prevmonth", -1}, {"qt_calendar_nextmonth", 1}};
    for (const auto& arrow : arrows)
        if (auto* button = findChild<QToolButton*>(arrow.name))
            connect(button, &QToolButton::clicked, this, [this, sign = arrow.sign] {
                if (month_delta_ <= 1) return;
                int y, m;
                // The button's own step supplies one month, so only the rest is added: a delta of
                // 12 adds 11 here.
                MonthAfter(yearShown(), monthShown(), sign * (month_delta_ - 1), y, m);
                setCurrentPage(y, m);
            });
    hover_timer_.setSingleShot(true);
    connect(&hover_timer_, &QTimer::timeout, this, [this] { WMMouseHover(); });
    connect(this, &QCalendarWidget::currentPageChanged, this, [this](int y, int m) { PageChanged(y, m); });
    // The signal was not yet connected when the first page was set up. The owner's callbacks are
    // still empty too, so an owner that sets OnGetBoldDays later calls ReGetBoldDays to mark this
    // page.
    PageChanged(yearShown(), monthShown());
}

QSize IMonthCalendar::MinReqRect() const { return minimumSizeHint(); }

void IMonthCalendar::MakeCorrectSize(int cols, int rows) {
    QSize month = MinReqRect();
    if (month.isEmpty()) month = QSize(100, 100);
    const int w = month.width(), h = month.height();
    if (cols > 1 || rows > 1)
        resize(cols * w + 10 * (cols - 1), rows * h);
    else
        resize(w, h);
    // A grid of 12 or more months steps by a year: 4 by 3 gives 12, 3 by 2 gives 1.
    month_delta_ = cols * rows < 12 ? 1 : 12;
}

IMonthCalendar::HitTestInfo IMonthCalendar::HitTest(int x, int y) const {
    HitTestInfo hit;
    if (!view_) return hit;
    const QPoint at = view_->viewport()->mapFrom(this, QPoint(x, y));
    if (!view_->viewport()->rect().contains(at)) return hit;
    const QModelIndex index = view_->indexAt(at);
    if (!index.isValid()) return hit;
    // The header row and week column are cells of the same table, so they are subtracted to count
    // day rows and columns from 0.
    const int header_rows = horizontalHeaderFormat() == QCalendarWidget::NoHorizontalHeader ? 0 : 1;
    const int week_cols = verticalHeaderFormat() == QCalendarWidget::ISOWeekNumbers ? 1 : 0;
    const int day_row = index.row() - header_rows, day_col = index.column() - week_cols;
    if (day_row < 0) return hit;
    const QAbstractItemModel* model = view_->model();
    // A cell's date from its day number: the first two rows can hold the end
    // of the previous month, the last rows the start of the next.
    auto date_at = [&](int col, HitKind& kind) {
        const int day = model->index(day_row + header_rows, col + week_cols).data().toInt();
        int offset = 0;
        kind = HitDate;
        // The month's own days cannot reach 15 in the first two rows, nor be below 22 from the
        // fifth row on. A 27 in row 0 of June is therefore 27 May.
        if (day_row <= 1 && day >= 15) {
            offset = -1;
            kind = HitDatePrev;
        } else if (day_row >= 4 && day <= 14) {
            offset = 1;
            kind = HitDateNext;
        }
        int year, month;
        MonthAfter(yearShown(), monthShown(), offset, year, month);
        return QDate(year, month, day);
    };
    if (day_col < 0) {
        HitKind ignored;
        hit.kind = HitWeekNum;
        // A week is named by the date in its first day column, even when that day belongs to a
        // neighbouring month.
        hit.date = date_at(0, ignored);
        return hit;
    }
    hit.date = date_at(day_col, hit.kind);
    return hit;
}

bool IMonthCalendar::WeekHitCheck(const HitTestInfo& hit, int x, int y, QDate& date) const {
    if (hit.date.isValid()) {
        date = hit.date;
        return true;
    }
    // The week rows above and below, nearest first.
    for (int i = 1; i <= 40; i++) {
        const bool odd = i % 2 == 1;
        const HitTestInfo probe = HitTest(x, odd ? y + i / 2 : y - i / 2);
        if (probe.kind == HitWeekNum && probe.date.isValid()) {
            date = probe.date.addDays(odd ? -7 : 7);
            return true;
        }
    }
    return false;
}

void IMonthCalendar::MouseDown(int x, int y) {
    // Both flags are cleared first, so a press on neither a day nor a week makes the following
    // Click silent.
    DateClicked = false;
    WeekClicked = false;
    const HitTestInfo hit = HitTest(x, y);
    if (hit.kind == HitWeekNum) {
        QDate date;
        if (WeekHitCheck(hit, x, y, date)) {
            ClickedDate = date;
            WeekClicked = true;
        }
    } else if (hit.kind != HitNowhere && hit.date.isValid()) {
        ClickedDate = hit.date;
        DateClicked = true;
    }
}

void IMonthCalendar::Click() {
    if (DateClicked && OnDateClick) OnDateClick(ClickedDate);
    if (WeekClicked && OnWeekClick) OnWeekClick(ClickedDate);
}

void IMonthCalendar::HoverCallbackDo(int state, const QDate& date) {
    if (!OnHover) return;
    // Hover states are passed on each time, but leaving or moving only once after a hover, so
    // ordinary moves do not flood the owner.
    if (state >= 2) {
        HoverShown = true;
        OnHover(state, date);
    } else if (HoverShown) {
        HoverShown = false;
        OnHover(state, date);
    }
}

void IMonthCalendar::WMMouseMove(int x, int y) {
    if (x != LastX || y != LastY) HoverCallbackDo(1, QDate());
    LastX = x;
    LastY = y;
    // Later moves do not restart a running timer: the hover comes HoverTime after the first move
    // and uses the last position seen.
    if (!TrackingHover) {
        TrackingHover = true;
        leave_tracked_ = true;
        hover_timer_.start(HoverTime);
    }
}

void IMonthCalendar::WMMouseHover() {
    TrackingHover = false;
    const HitTestInfo hit = HitTest(LastX, LastY);
    int state = 2;
    QDate date;
    if (hit.kind == HitWeekNum) {
        if (WeekHitCheck(hit, LastX, LastY, date)) state = 4;
    } else if (hit.kind != HitNowhere && hit.date.isValid()) {
        state = 3;
        date = hit.date;
    }
    HoverCallbackDo(state, state == 2 ? QDate() : date);
}

void IMonthCalendar::WMMouseLeave() {
    // A pending timer would otherwise report a hover after the pointer has gone.
    hover_timer_.stop();
    TrackingHover = false;
    leave_tracked_ = false;
    HoverCallbackDo(0, QDate());
}

void IMonthCalendar::AskBoldDays(int year, int month, std::vector<std::uint32_t>& states) {
    std::fill(states.begin(), states.end(), 0u);
    if (!OnGetBoldDays) return;
    for (size_t i = 0; i < states.size(); i++) {
        int y, m;
        MonthAfter(year, month, int(i), y, m);
        // The handler receives a word already cleared and needs to set only the bits of bold days.
        OnGetBoldDays(this, y, m, states[i]);
    }
}

void IMonthCalendar::SetDayState(int year, int month, const std::vector<std::uint32_t>& states) {
    for (size_t i = 0; i < states.size(); i++) {
        int y, m;
        MonthAfter(year, month, int(i), y, m);
        const int days = QDate(y, m, 1).daysInMonth();
        for (int d = 1; d <= days; d++) {
            QTextCharFormat format;
            if (states[i] & (1u << (d - 1))) format.setFontWeight(QFont::Bold);
            // Plain days are written too, since that is what removes an earlier bold. A word of 5
            // makes days 1 and 3 bold.
            setDateTextFormat(QDate(y, m, d), format);
        }
    }
}

void IMonthCalendar::GetDayState(int year, int month, int count, std::vector<std::uint32_t>& states) {
    CL_FN_HERE();
    states.assign(size_t(std::max(count, 0)), 0u);
    AskBoldDays(year, month, states);
    if (OnMonthRange) {
        int first_year, first_month, last_year, last_month;
        MonthAfter(year, month, 1, first_year, first_month);
        // The first and last months are left out as partly shown: 5 months from January report
        // February to April.
        MonthAfter(year, month, count - 2, last_year, last_month);
        OnMonthRange(first_month, first_year, last_month, last_year);
    }
}

// The page shows its month whole and the ends of the months either side.
void IMonthCalendar::PageChanged(int year, int month) {
    int y, m;
    MonthAfter(year, month, -1, y, m);
    std::vector<std::uint32_t> states;
    // For June this asks for May, June and July, and OnMonthRange hears June to June.
    GetDayState(y, m, 3, states);
    SetDayState(y, m, states);
}

void IMonthCalendar::ReGetBoldDays() {
    if (!OnGetBoldDays) return;
    int y, m;
    MonthAfter(yearShown(), monthShown(), -1, y, m);
    std::vector<std::uint32_t> states(3);
    // The same three months as in PageChanged, but without OnMonthRange, because the page itself
    // has not moved.
    AskBoldDays(y, m, states);
    SetDayState(y, m, states);
}

bool IMonthCalendar::eventFilter(QObject* watched, QEvent* e) {
    if (!view_ || watched != view_->viewport()) return QCalendarWidget::eventFilter(watched, e);
    auto at = [&] { return view_->viewport()->mapTo(this, static_cast<QMouseEvent*>(e)->position().toPoint()); };
    switch (e->type()) {
    case QEvent::MouseMove: {
        const QPoint p = at();
        WMMouseMove(p.x(), p.y());
        break;
    }
    case QEvent::MouseButtonPress:
        if (static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
            const QPoint p = at();
            MouseDown(p.x(), p.y());
            pressed_ = true;
        }
        break;
    case QEvent::MouseButtonRelease:
        // The click is told after the calendar has handled the release.
        if (pressed_ && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
            pressed_ = false;
            // The flags and ClickedDate are read when the queued call runs, not here. With this as
            // its context, the call is dropped if the calendar is destroyed first.
            QMetaObject::invokeMethod(this, [this] { Click(); }, Qt::QueuedConnection);
        }
        break;
    case QEvent::Leave:
        if (leave_tracked_) WMMouseLeave();
        break;
    default:
        break;
    }
    // Each event still goes on to the calendar, so its own selection and paging keep working.
    return QCalendarWidget::eventFilter(watched, e);
}

}  // namespace cl
