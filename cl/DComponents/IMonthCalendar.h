// A month calendar that tells its owner which day or week (a press in the
// week-number column) was clicked, reports hovering over days and weeks,
// asks the owner which days of each shown month are bold, tells the range of
// fully shown months, and sizes itself for a grid of months.
#pragma once

#include "forms/control.h"

#include <QCalendarWidget>
#include <QDate>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <vector>

class QTableView;

namespace cl {

class IMonthCalendar : public SeamControl<QCalendarWidget> {
    Q_OBJECT
public:
    explicit IMonthCalendar(QWidget* parent = nullptr);

    // What lies under a point of the control; the date may be invalid.
    enum HitKind { HitNowhere, HitWeekNum, HitDate, HitDatePrev, HitDateNext };
    struct HitTestInfo {
        HitKind kind = HitNowhere;
        QDate date;
    };

    bool DateClicked = false;
    bool WeekClicked = false;
    bool TrackingHover = false;
    bool HoverShown = false;
    int LastX = 0, LastY = 0;
    int HoverTime = 200;
    // Bit d-1 of the day bits set: day d of the month is bold.
    std::function<void(IMonthCalendar* sender, int year, int month, std::uint32_t& days)> OnGetBoldDays;
    std::function<void(const QDate& date)> OnWeekClick;
    std::function<void(const QDate& date)> OnDateClick;
    std::function<void(int first_month, int first_year, int last_month, int last_year)> OnMonthRange;
    // States: 0 left, 1 moved, 2 hovering elsewhere, 3 over a day, 4 over a week number.
    std::function<void(int state, const QDate& date)> OnHover;
    QDate ClickedDate;

    void MakeCorrectSize(int cols, int rows);
    int MonthDelta() const { return month_delta_; }
    void ReGetBoldDays();
    bool WeekHitCheck(const HitTestInfo& hit, int x, int y, QDate& date) const;
    void HoverCallbackDo(int state, const QDate& date);
    // The control asks for the day states of count months from year/month
    // (the first and last shown only in part); states gets one word each.
    void GetDayState(int year, int month, int count, std::vector<std::uint32_t>& states);

    // Press and click handling, and the mouse handlers (control coordinates).
    void MouseDown(int x, int y);
    void Click();
    void WMMouseMove(int x, int y);
    void WMMouseHover();
    void WMMouseLeave();

    virtual HitTestInfo HitTest(int x, int y) const;

protected:
    // The smallest size one month fits in; empty when unknown.
    virtual QSize MinReqRect() const;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void AskBoldDays(int year, int month, std::vector<std::uint32_t>& states);
    void SetDayState(int year, int month, const std::vector<std::uint32_t>& states);
    void PageChanged(int year, int month);
    QTableView* view_ = nullptr;
    QTimer hover_timer_;
    int month_delta_ = 1;
    bool pressed_ = false;
    // A hover notice ends the hover request only: leave stays asked for.
    bool leave_tracked_ = false;
};

}  // namespace cl
