// Which visits each query period lists, by the calendar of the clock: day,
// month and year boundaries, leap years, and the custom period's date-times.
#include "tests/advanced_query/query_fixture.h"

namespace {

using cases::PeriodRange;
using cases::QueryPeriod;
using querytest::at;
using querytest::DateTime;
using querytest::QueryTest;

// One row of the calendar table. what labels a failure, now is the clock, and listed is whether
// visit falls in period.
struct PeriodCase {
    const char* what;
    QueryPeriod period;
    DateTime now;
    DateTime visit;
    bool listed;
};

TEST(QueryPeriods, CalendarPeriodsFollowTheClock) {
    // The clock is set at noon, so rows whose visit lies later than now on the same day show that
    // a period is not cut at the current time.
    const DateTime noon = at(2026, 3, 6, 12, 0, 0);
    const PeriodCase table[] = {
        {"today at midnight", QueryPeriod::Today, noon, at(2026, 3, 6), true},
        {"today, last second", QueryPeriod::Today, noon, at(2026, 3, 6, 23, 59, 59), true},
        {"today, later than now", QueryPeriod::Today, at(2026, 3, 6, 0, 0, 1), at(2026, 3, 6, 18, 0, 0), true},
        {"yesterday 23:59 is not today", QueryPeriod::Today, noon, at(2026, 3, 5, 23, 59), false},
        {"tomorrow is not today", QueryPeriod::Today, noon, at(2026, 3, 7), false},
        {"today of another year", QueryPeriod::Today, noon, at(2025, 3, 6, 12, 0, 0), false},
        {"yesterday 23:59", QueryPeriod::Yesterday, noon, at(2026, 3, 5, 23, 59), true},
        {"yesterday at midnight", QueryPeriod::Yesterday, noon, at(2026, 3, 5), true},
        {"today is not yesterday", QueryPeriod::Yesterday, noon, at(2026, 3, 6), false},
        {"two days ago is not yesterday", QueryPeriod::Yesterday, noon, at(2026, 3, 4, 23, 59, 59), false},
        {"day before yesterday", QueryPeriod::DayBeforeYesterday, noon, at(2026, 3, 4, 8, 0, 0), true},
        {"yesterday is not the day before", QueryPeriod::DayBeforeYesterday, noon, at(2026, 3, 5), false},
        // Across a week: Monday's yesterday is Sunday.
        {"Monday: yesterday is Sunday", QueryPeriod::Yesterday, at(2026, 3, 9, 8, 0, 0), at(2026, 3, 8, 20, 0, 0), true},
        {"Monday: the day before is Saturday", QueryPeriod::DayBeforeYesterday, at(2026, 3, 9, 8, 0, 0),
         at(2026, 3, 7, 20, 0, 0), true},
        // Month and year boundaries.
        {"1 March: the day before yesterday is 27 Feb", QueryPeriod::DayBeforeYesterday, at(2026, 3, 1, 9, 0, 0),
         at(2026, 2, 27, 10, 0, 0), true},
        {"1 March: yesterday is 28 Feb", QueryPeriod::Yesterday, at(2026, 3, 1, 9, 0, 0), at(2026, 2, 28, 10, 0, 0), true},
        {"1 March of a leap year: the day before is 28 Feb", QueryPeriod::DayBeforeYesterday, at(2024, 3, 1, 9, 0, 0),
         at(2024, 2, 28, 10, 0, 0), true},
        {"1 March of a leap year: yesterday is 29 Feb", QueryPeriod::Yesterday, at(2024, 3, 1, 9, 0, 0),
         at(2024, 2, 29, 10, 0, 0), true},
        {"1 March of a leap year: 27 Feb is not listed", QueryPeriod::DayBeforeYesterday, at(2024, 3, 1, 9, 0, 0),
         at(2024, 2, 27, 10, 0, 0), false},
        {"New Year's day: yesterday is 31 Dec", QueryPeriod::Yesterday, at(2026, 1, 1, 0, 5, 0),
         at(2025, 12, 31, 23, 0, 0), true},
        {"2 January: the day before is 31 Dec", QueryPeriod::DayBeforeYesterday, at(2026, 1, 2, 0, 5, 0),
         at(2025, 12, 31), true},
        {"this month, first second", QueryPeriod::ThisMonth, noon, at(2026, 3, 1), true},
        {"this month, last second", QueryPeriod::ThisMonth, noon, at(2026, 3, 31, 23, 59, 59), true},
        {"this month of last year", QueryPeriod::ThisMonth, noon, at(2025, 3, 15), false},
        {"this month of next year", QueryPeriod::ThisMonth, noon, at(2027, 3, 15), false},
        {"the month before is not this month", QueryPeriod::ThisMonth, noon, at(2026, 2, 28, 23, 59, 59), false},
        {"the next month is not this month", QueryPeriod::ThisMonth, noon, at(2026, 4, 1), false},
        {"last month", QueryPeriod::LastMonth, noon, at(2026, 2, 28, 23, 59, 59), true},
        {"last month, first day", QueryPeriod::LastMonth, noon, at(2026, 2, 1), true},
        {"this month is not last month", QueryPeriod::LastMonth, noon, at(2026, 3, 1), false},
        {"two months ago", QueryPeriod::LastMonth, noon, at(2026, 1, 31, 23, 59, 59), false},
        {"January: last month is December before", QueryPeriod::LastMonth, at(2026, 1, 20, 9, 0, 0),
         at(2025, 12, 31, 23, 59, 59), true},
        {"January: December of the same year is not", QueryPeriod::LastMonth, at(2026, 1, 20, 9, 0, 0),
         at(2026, 12, 5), false},
        {"January: this month of last year is not", QueryPeriod::ThisMonth, at(2026, 1, 20, 9, 0, 0), at(2025, 1, 20),
         false},
        {"a null visit is in no calendar period", QueryPeriod::Today, noon, DateTime(), false},
    };
    // Each PeriodRange is built from the period and the clock alone, and contains checks one
    // visit. A failing row is named by its label.
    for (const PeriodCase& c : table)
        EXPECT_EQ(PeriodRange(c.period, c.now).contains(c.visit), c.listed) << c.what;
}

TEST(QueryPeriods, CustomPeriodComparesDateTimesInclusively) {
    // now is passed to every custom range. The row with 2020 dates shows that it does not affect
    // the result.
    const DateTime now = at(2026, 3, 6, 12, 0, 0);
    const DateTime today = at(2026, 3, 6), tomorrow = at(2026, 3, 7);
    struct {
        const char* what;
        DateTime start, end, visit;
        bool listed;
    } table[] = {
        {"start and end today: midnight", today, today, at(2026, 3, 6), true},
        {"start and end today: 9:05 is after the end", today, today, at(2026, 3, 6, 9, 5), false},
        {"end one day later: 9:05", today, tomorrow, at(2026, 3, 6, 9, 5), true},
        {"end one day later: the end itself", today, tomorrow, tomorrow, true},
        {"end one day later: after the end", today, tomorrow, at(2026, 3, 7, 0, 0, 1), false},
        {"before the start", today, tomorrow, at(2026, 3, 5, 23, 59, 59), false},
        {"the clock does not matter", at(2020, 1, 1), at(2020, 12, 31), at(2020, 6, 1), true},
        {"start after end lists nothing", tomorrow, today, at(2026, 3, 6, 12, 0, 0), false},
        // A text that does not read as a date gives the null date-time, the
        // earliest of all: an unreadable start lists everything up to the end,
        // an unreadable end lists nothing but null visits.
        {"null start", DateTime(), today, at(1990, 1, 1), true},
        {"null start, after the end", DateTime(), today, at(2026, 3, 6, 0, 0, 1), false},
        {"null end", today, DateTime(), at(2026, 3, 6), false},
        {"both null: a null visit", DateTime(), DateTime(), DateTime(), true},
        {"both null: any other visit", DateTime(), DateTime(), at(2026, 3, 6), false},
    };
    // Both ends are included. Using the next day's midnight as the end therefore also lists a
    // visit at exactly 7 March 00:00.
    for (const auto& c : table)
        EXPECT_EQ(PeriodRange(QueryPeriod::Custom, now, c.start, c.end).contains(c.visit), c.listed) << c.what;
}

TEST(QueryPeriods, LastMonthAtTheFirstMonthOfTheCalendarListsNothing) {
    // At January of year 100, LastMonth does not contain even the 1st of that same January.
    // ThisMonth at December 9999 still reaches the month's last second.
    EXPECT_FALSE(PeriodRange(QueryPeriod::LastMonth, at(100, 1, 15)).contains(at(100, 1, 1)));
    EXPECT_TRUE(PeriodRange(QueryPeriod::ThisMonth, at(9999, 12, 1)).contains(at(9999, 12, 31, 23, 59, 59)));
}

// ---- through the window, with the clock of the services ----

class QueryPeriodWindow : public QueryTest {
protected:
    // One patient with seven cases. The clock is 6 March 2026 9:30, so each calendar period picks
    // a known subset.
    void SetUp() override {
        QueryTest::SetUp();
        add_patient("张三", "13800000001", "K1");
        // Entered out of date order on purpose.
        add_case("K1", at(2026, 3, 6, 9, 5));     // today
        add_case("K1", at(2026, 3, 5, 23, 59));   // yesterday
        add_case("K1", at(2026, 3, 6));           // today at midnight
        add_case("K1", at(2026, 3, 4, 10, 0));    // the day before yesterday
        add_case("K1", at(2026, 2, 28, 8, 0));    // last month
        add_case("K1", at(2025, 3, 6, 9, 5));     // today a year ago
        add_case("K1", at(2026, 3, 7, 0, 0));     // tomorrow
    }
};

TEST_F(QueryPeriodWindow, EachPeriodListsItsVisitsInRecordOrder) {
    open_window();
    // Record order, not date order: record 1 at 9:05 comes before record 3 at midnight. The visit
    // text drops trailing zero parts, so 9:05 becomes 9时5分 and midnight shows the date only.
    EXPECT_EQ(query(QueryPeriod::Today), (QStringList{"2026年3月6日9时5分", "2026年3月6日"}));
    EXPECT_EQ(query(QueryPeriod::Yesterday), (QStringList{"2026年3月5日23时59分"}));
    EXPECT_EQ(query(QueryPeriod::DayBeforeYesterday), (QStringList{"2026年3月4日10时"}));
    // This month also holds the 7 March visit, which lies after now, and leaves out the same date
    // a year earlier.
    EXPECT_EQ(query(QueryPeriod::ThisMonth), (QStringList{"2026年3月6日9时5分", "2026年3月5日23时59分", "2026年3月6日",
                                                          "2026年3月4日10时", "2026年3月7日"}));
    EXPECT_EQ(query(QueryPeriod::LastMonth), (QStringList{"2026年2月28日8时"}));
}

TEST_F(QueryPeriodWindow, TodayIsTakenFromTheClockWhenTheQueryRuns) {
    open_window();
    // The clock is read at each query, not when the window opens. On 7 March at 8:00, Today is
    // record 7 and Yesterday is the two 6 March records.
    services.clock = at(2026, 3, 7, 8, 0, 0);
    EXPECT_EQ(query(QueryPeriod::Today), (QStringList{"2026年3月7日"}));
    EXPECT_EQ(query(QueryPeriod::Yesterday), (QStringList{"2026年3月6日9时5分", "2026年3月6日"}));
    services.clock = at(2026, 4, 1, 8, 0, 0);
    // On 1 April, LastMonth is March, which holds five of the seven visits.
    EXPECT_EQ(query(QueryPeriod::LastMonth).size(), 5);
}

TEST_F(QueryPeriodWindow, CustomPeriodReadsTheDateBoxes) {
    open_window();
    choose(QueryPeriod::Custom);
    // The boxes hold today: only the visit at midnight today.
    window->query_cases_by_period();
    EXPECT_EQ(column(1), (QStringList{"2026年3月6日"}));

    set_dates(QStringLiteral("2026年3月6日"), QStringLiteral("2026年3月7日"));
    window->query_cases_by_period();
    // From 6 March to 7 March 00:00 inclusive, records 1, 3 and 7 are listed in record order.
    EXPECT_EQ(column(1), (QStringList{"2026年3月6日9时5分", "2026年3月6日", "2026年3月7日"}));

    // A visit after the end is skipped and the later records are still listed.
    set_dates(QStringLiteral("2026年3月4日"), QStringLiteral("2026年3月6日"));
    window->query_cases_by_period();
    // Records 2, 3 and 4 are listed. Record 1 at 9:05 lies after the 6 March midnight end, and
    // record 5 from February lies before the start.
    EXPECT_EQ(column(1), (QStringList{"2026年3月5日23时59分", "2026年3月6日", "2026年3月4日10时"}));
}

TEST_F(QueryPeriodWindow, CustomPeriodWithUnreadableDates) {
    open_window();
    choose(QueryPeriod::Custom);
    // 昨天 does not read as a date, so the start is the null date-time and everything up to 5 March
    // 00:00 is listed. Record 2, at 23:59 that day, is left out.
    set_dates(QStringLiteral("昨天"), QStringLiteral("2026年3月5日"));
    window->query_cases_by_period();
    EXPECT_EQ(column(1), (QStringList{"2026年3月4日10时", "2026年2月28日8时", "2025年3月6日9时5分"}));

    // 30 February does not read as a date, so the end is null and no visit, none of them null, is
    // listed.
    set_dates(QStringLiteral("2026年3月1日"), QStringLiteral("2026年2月30日"));
    window->query_cases_by_period();
    EXPECT_TRUE(rows().empty());
    EXPECT_TRUE(services.boxes.empty());  // no count and no message, also when nothing is found
}

TEST_F(QueryPeriodWindow, DateBoxesCountOnlyInTheCustomPeriod) {
    open_window();
    // Outside Custom the boxes are ignored. A range covering every visit still leaves Today with
    // its two visits.
    set_dates(QStringLiteral("2020年1月1日"), QStringLiteral("2030年1月1日"));
    EXPECT_EQ(query(QueryPeriod::Today).size(), 2);
}

}  // namespace
