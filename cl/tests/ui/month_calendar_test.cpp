// The month calendar: sizing for a grid of months, bold days asked per
// shown month, what a point hits, day and week presses, and hover reports.
#include "DComponents/IMonthCalendar.h"
#include "app.h"
#include "pixels.h"

#include <QMouseEvent>
#include <QTableView>
#include <QTest>
#include <QTextCharFormat>
#include <QToolButton>
#include <gtest/gtest.h>
#include <tuple>
#include <utility>
#include <vector>

using namespace cl;

namespace {

void Mouse(QWidget& w, QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::NoButton) {
    QMouseEvent e(type, QPointF(at), w.mapToGlobal(QPointF(at)), button,
                  type == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &e);
}

// A calendar whose month needs a given size.
class Sized : public IMonthCalendar {
public:
    explicit Sized(QSize month) : month_(month) {}

protected:
    QSize MinReqRect() const override { return month_; }

private:
    QSize month_;
};

// A calendar showing March 2024 (weeks from Monday, week numbers on).
struct Calendar {
    bool styled = (cltest::Fusion(), true);  // the application before the calendar
    IMonthCalendar cal;
    QTableView* view;
    Calendar(int year = 2024, int month = 3) {
        cal.setFirstDayOfWeek(Qt::Monday);
        cal.setCurrentPage(year, month);
        cal.resize(360, 260);
        cal.show();
        view = cal.findChild<QTableView*>("qt_calendar_calendarview");
    }
    // Rows 0 to 5 of days, column -1 the week numbers, row -1 the day names.
    QPoint At(int row, int col) const {
        const QRect r = view->visualRect(view->model()->index(row + 1, col + 1));
        return view->viewport()->mapTo(&cal, r.center());
    }
    QPoint Viewport(const QPoint& at) const { return view->viewport()->mapFrom(&cal, at); }
    void Send(QEvent::Type type, int row, int col, Qt::MouseButton button = Qt::NoButton) {
        Mouse(*view->viewport(), type, Viewport(At(row, col)), button);
    }
};

}  // namespace

// Several months: their widths and a gap of 10 between columns; twelve
// months or more scroll a year at a time, and the arrows follow.
TEST(MonthCalendar, MakeCorrectSize) {
    cltest::Fusion();
    struct Case {
        QSize month;
        int cols, rows;
        QSize size;
        int delta;
    } cases[] = {
        {{180, 150}, 3, 4, {560, 600}, 12}, {{180, 150}, 2, 1, {370, 150}, 1}, {{180, 150}, 1, 1, {180, 150}, 1},
        {{}, 1, 1, {100, 100}, 1},          {{}, 4, 3, {430, 300}, 12},     {{180, 150}, 1, 11, {180, 1650}, 1},
    };
    for (const Case& c : cases) {
        Sized cal(c.month);
        cal.MakeCorrectSize(c.cols, c.rows);
        EXPECT_EQ(cal.size(), c.size) << c.cols << "x" << c.rows;
        EXPECT_EQ(cal.MonthDelta(), c.delta) << c.cols << "x" << c.rows;
    }
    Sized cal({180, 150});
    cal.setCurrentPage(2024, 3);
    auto* next = cal.findChild<QToolButton*>("qt_calendar_nextmonth");
    auto* prev = cal.findChild<QToolButton*>("qt_calendar_prevmonth");
    ASSERT_TRUE(next && prev);
    next->click();
    EXPECT_EQ(std::make_pair(cal.yearShown(), cal.monthShown()), std::make_pair(2024, 4));
    cal.MakeCorrectSize(3, 4);
    next->click();
    EXPECT_EQ(std::make_pair(cal.yearShown(), cal.monthShown()), std::make_pair(2025, 4));
    prev->click();
    prev->click();
    EXPECT_EQ(std::make_pair(cal.yearShown(), cal.monthShown()), std::make_pair(2023, 4));
}

// Each shown month is asked with its own year (a December's next month in
// the next year); the fully shown range leaves out the partly shown ends;
// asking again takes the owner's new answer without a range report.
TEST(MonthCalendar, BoldDaysPerShownMonth) {
    Calendar c;
    std::vector<std::pair<int, int>> asked;
    std::vector<std::tuple<int, int, int, int>> ranges;
    std::uint32_t extra = 0;
    c.cal.OnGetBoldDays = [&](IMonthCalendar* sender, int year, int month, std::uint32_t& days) {
        EXPECT_EQ(sender, &c.cal);
        EXPECT_EQ(days, 0u);  // cleared before asking
        asked.push_back({year, month});
        days = (1u << (month - 1)) | extra;  // day "month" of each month, and more
    };
    c.cal.OnMonthRange = [&](int fm, int fy, int lm, int ly) { ranges.push_back({fm, fy, lm, ly}); };
    c.cal.setCurrentPage(2024, 12);
    EXPECT_EQ(asked, (std::vector<std::pair<int, int>>{{2024, 11}, {2024, 12}, {2025, 1}}));
    EXPECT_EQ(ranges, (std::vector<std::tuple<int, int, int, int>>{{12, 2024, 12, 2024}}));
    auto bold = [&](int y, int m, int d) { return c.cal.dateTextFormat(QDate(y, m, d)).fontWeight() == QFont::Bold; };
    EXPECT_TRUE(bold(2025, 1, 1));
    EXPECT_FALSE(bold(2025, 1, 2));
    EXPECT_TRUE(bold(2024, 12, 12));
    EXPECT_TRUE(bold(2024, 11, 11));

    asked.clear();
    ranges.clear();
    std::vector<std::uint32_t> states;
    c.cal.GetDayState(2024, 11, 4, states);
    EXPECT_EQ(asked, (std::vector<std::pair<int, int>>{{2024, 11}, {2024, 12}, {2025, 1}, {2025, 2}}));
    EXPECT_EQ(ranges, (std::vector<std::tuple<int, int, int, int>>{{12, 2024, 1, 2025}}));
    EXPECT_EQ(states, (std::vector<std::uint32_t>{1u << 10, 1u << 11, 1u, 1u << 1}));

    asked.clear();
    ranges.clear();
    extra = 1u << 30;  // day 31
    c.cal.ReGetBoldDays();
    EXPECT_EQ(asked.size(), 3u);
    EXPECT_TRUE(ranges.empty());
    EXPECT_TRUE(bold(2024, 12, 31));
    EXPECT_TRUE(bold(2025, 1, 31));
    EXPECT_TRUE(bold(2024, 12, 12));

    // Without an owner every day is plain again.
    c.cal.OnGetBoldDays = nullptr;
    c.cal.setCurrentPage(2025, 1);
    EXPECT_FALSE(bold(2025, 1, 1));
    EXPECT_FALSE(bold(2024, 12, 31));
}

// Every day cell hits its own date, consecutive along the rows, with the
// kind of its month; a week number hits its row's first day; the day names
// hit nothing. Months starting on a Monday, a Sunday and midweek.
TEST(MonthCalendar, HitTestGivesEachCellsDate) {
    for (auto [year, month] : {std::pair{2024, 1}, std::pair{2024, 9}, std::pair{2024, 3}, std::pair{2021, 2}}) {
        Calendar c(year, month);
        const IMonthCalendar::HitTestInfo first = c.cal.HitTest(c.At(0, 0).x(), c.At(0, 0).y());
        ASSERT_TRUE(first.date.isValid()) << year << "-" << month;
        EXPECT_LE(first.date, QDate(year, month, 1));
        EXPECT_GT(first.date.addDays(7), QDate(year, month, 1).addDays(-7));
        for (int row = 0; row < 6; row++) {
            for (int col = 0; col < 7; col++) {
                const QPoint p = c.At(row, col);
                const IMonthCalendar::HitTestInfo hit = c.cal.HitTest(p.x(), p.y());
                const QDate expected = first.date.addDays(row * 7 + col);
                EXPECT_EQ(hit.date, expected) << year << "-" << month << " " << row << "," << col;
                const auto kind = expected.month() == month ? IMonthCalendar::HitDate
                                  : expected < QDate(year, month, 1) ? IMonthCalendar::HitDatePrev
                                                                     : IMonthCalendar::HitDateNext;
                EXPECT_EQ(hit.kind, kind) << year << "-" << month << " " << row << "," << col;
            }
            const QPoint w = c.At(row, -1);
            const IMonthCalendar::HitTestInfo week = c.cal.HitTest(w.x(), w.y());
            EXPECT_EQ(week.kind, IMonthCalendar::HitWeekNum);
            EXPECT_EQ(week.date, first.date.addDays(row * 7));
        }
        const QPoint names = c.At(-1, 2);
        EXPECT_EQ(c.cal.HitTest(names.x(), names.y()).kind, IMonthCalendar::HitNowhere);
        EXPECT_EQ(c.cal.HitTest(-5, -5).kind, IMonthCalendar::HitNowhere);
    }
}

// A press on a day of the previous or next month, or of the month itself,
// reports that date; a press on a week number reports its week; the day
// names report nothing.
TEST(MonthCalendar, PressesReportDaysAndWeeks) {
    Calendar c;
    std::vector<QDate> days, weeks;
    c.cal.OnDateClick = [&](const QDate& d) { days.push_back(d); };
    c.cal.OnWeekClick = [&](const QDate& d) { weeks.push_back(d); };
    const QPoint first = c.At(0, 0);
    const QDate shown_first = c.cal.HitTest(first.x(), first.y()).date;
    ASSERT_EQ(shown_first.month(), 2);  // March 2024 opens with the end of February

    auto press = [&](int row, int col) {
        c.cal.setCurrentPage(2024, 3);
        c.Send(QEvent::MouseButtonPress, row, col, Qt::LeftButton);
        c.Send(QEvent::MouseButtonRelease, row, col, Qt::LeftButton);
        QApplication::processEvents();
    };
    press(0, 0);
    press(5, 6);
    press(2, 3);
    EXPECT_EQ(days, (std::vector<QDate>{shown_first, shown_first.addDays(41), shown_first.addDays(17)}));
    EXPECT_EQ(days[1].month(), 4);
    EXPECT_TRUE(weeks.empty());
    EXPECT_TRUE(c.cal.DateClicked);
    EXPECT_FALSE(c.cal.WeekClicked);

    days.clear();
    press(3, -1);
    EXPECT_TRUE(days.empty());
    EXPECT_EQ(weeks, std::vector<QDate>{shown_first.addDays(21)});
    EXPECT_EQ(c.cal.ClickedDate, shown_first.addDays(21));
    EXPECT_TRUE(c.cal.WeekClicked);

    weeks.clear();
    press(-1, 3);
    EXPECT_FALSE(c.cal.DateClicked || c.cal.WeekClicked);
    EXPECT_TRUE(days.empty() && weeks.empty());
}

namespace {

// Week numbers everywhere, with a date only on one line of pixels.
class WeekLine : public IMonthCalendar {
public:
    int line = 0;
    bool week = true;
    QDate date{2024, 5, 13};
    HitTestInfo HitTest(int, int y) const override {
        if (y == line) return {week ? HitWeekNum : HitDate, date};
        return {HitWeekNum, QDate()};
    }
};

}  // namespace

// A week hit without a date looks at the lines above and below, nearest
// first, up to 20 pixels: a week found below is the next one (back 7 days),
// above the previous one (on 7 days).
TEST(MonthCalendar, WeekHitLooksAroundForADate) {
    cltest::Fusion();
    struct Case {
        int offset;
        bool week;
        bool found;
        int days;
    } cases[] = {
        {0, true, true, -7},  {-1, true, true, 7},  {1, true, true, -7},    {2, true, true, -7},
        {-3, true, true, 7},  {19, true, true, -7}, {-20, true, true, 7},   {20, true, false, 0},
        {-21, true, false, 0}, {2, false, false, 0},
    };
    for (const Case& c : cases) {
        WeekLine cal;
        cal.line = 100 + c.offset;
        cal.week = c.week;
        QDate date(2000, 1, 1);
        EXPECT_EQ(cal.WeekHitCheck({IMonthCalendar::HitWeekNum, QDate()}, 50, 100, date), c.found) << c.offset;
        EXPECT_EQ(date, c.found ? cal.date.addDays(c.days) : QDate(2000, 1, 1)) << c.offset;
    }
    // The hit's own date wins.
    WeekLine cal;
    QDate date;
    EXPECT_TRUE(cal.WeekHitCheck({IMonthCalendar::HitWeekNum, QDate(2024, 1, 1)}, 0, 0, date));
    EXPECT_EQ(date, QDate(2024, 1, 1));

    // No date anywhere near: a press sets neither flag and the click says nothing.
    cal.line = -1000;
    int told = 0;
    cal.OnDateClick = [&](const QDate&) { told++; };
    cal.OnWeekClick = [&](const QDate&) { told++; };
    cal.DateClicked = cal.WeekClicked = true;
    cal.MouseDown(10, 10);
    cal.Click();
    EXPECT_FALSE(cal.DateClicked || cal.WeekClicked);
    EXPECT_EQ(told, 0);
}

// The first hover over a day tells state 3 with its date; the next move
// tells 1 once, further moves nothing until the next hover; a hover over a
// week number tells 4, elsewhere 2; leaving after a hover tells 0.
TEST(MonthCalendar, HoverStates) {
    Calendar c;
    c.cal.HoverTime = 1;
    std::vector<std::pair<int, QDate>> told;
    c.cal.OnHover = [&](int state, const QDate& d) { told.push_back({state, d}); };
    const QPoint day = c.At(2, 3);
    const QDate day_date = c.cal.HitTest(day.x(), day.y()).date;

    c.Send(QEvent::MouseMove, 2, 3);
    EXPECT_TRUE(told.empty());  // nothing shown yet to take back
    EXPECT_TRUE(c.cal.TrackingHover);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !told.empty(); }));
    ASSERT_EQ(told.size(), 1u);  // no new request until the next move
    EXPECT_EQ(told[0], std::make_pair(3, day_date));
    EXPECT_FALSE(c.cal.TrackingHover);

    c.cal.HoverTime = 100000;
    Mouse(*c.view->viewport(), QEvent::MouseMove, c.Viewport(day) + QPoint(1, 0));
    Mouse(*c.view->viewport(), QEvent::MouseMove, c.Viewport(day) + QPoint(2, 0));
    Mouse(*c.view->viewport(), QEvent::MouseMove, c.Viewport(day) + QPoint(2, 1));
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[1], std::make_pair(1, QDate()));

    struct Case {
        int row, col, state;
    } cases[] = {{4, -1, 4}, {-1, 2, 2}, {0, 0, 3}};
    for (const Case& k : cases) {
        told.clear();
        c.Send(QEvent::MouseMove, k.row, k.col);
        c.cal.WMMouseHover();
        const QPoint p = c.At(k.row, k.col);
        const IMonthCalendar::HitTestInfo hit = c.cal.HitTest(p.x(), p.y());
        ASSERT_FALSE(told.empty());
        EXPECT_EQ(told.back(), std::make_pair(k.state, k.state == 2 ? QDate() : hit.date)) << k.row << "," << k.col;
    }

    told.clear();
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(c.view->viewport(), &leave);
    EXPECT_EQ(told, (std::vector<std::pair<int, QDate>>{{0, QDate()}}));
    EXPECT_FALSE(c.cal.TrackingHover);
    QApplication::sendEvent(c.view->viewport(), &leave);
    EXPECT_EQ(told.size(), 1u);
}
