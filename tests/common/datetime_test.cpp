/*
 * Pins down the DateTime value: whole seconds counted from midnight on 1899-12-30, with 1 January
 * of year 100 serving as the null date, the lowest value and the result of any impossible input.
 * Further tests cover round trips between parts and seconds, and the date text that stops after
 * the last non-zero time part. They also cover the parser's accepted forms and its rejects, and
 * int_from_text's reading of leading digits with clamping.
 */
#include "common/datetime.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>

namespace {

using common::date_text;
using common::date_time_text;
using common::DateTime;
using common::int_from_text;
using common::parse_date_time;

TEST(DateTime, EpochAndNullDate) {
    EXPECT_EQ(DateTime::from_parts(1899, 12, 30).seconds(), 0);
    // Days since the epoch, as the original's date-time numbers count them.
    constexpr int64_t day = 86400;
    // 1900-01-01 lies two days on, after 30 and 31 December 1899, which is 2 × 86400 seconds.
    EXPECT_EQ(DateTime::from_parts(1900, 1, 1).seconds(), 2 * day);
    EXPECT_EQ(DateTime::from_parts(2026, 3, 6).seconds(), 46087 * day);
    EXPECT_EQ(DateTime::from_parts(2026, 3, 6, 12).seconds(), 46087 * day + day / 2);
    // Six in the evening of the day before the epoch is six hours short of it, a quarter day below
    // zero.
    EXPECT_EQ(DateTime::from_parts(1899, 12, 29, 18).seconds(), -day / 4);
    // Year 100 on the proleptic Gregorian calendar.
    EXPECT_EQ(DateTime().seconds(), -657434 * day);
    // Only the exact first second of year 100 is null; one second later is an ordinary date.
    EXPECT_TRUE(DateTime::from_parts(100, 1, 1).is_null());
    EXPECT_FALSE(DateTime::from_parts(100, 1, 1, 0, 0, 1).is_null());
    // The null date prints as that date rather than as empty text.
    EXPECT_EQ(date_time_text(DateTime()), "100年1月1日");
    EXPECT_EQ(date_text(DateTime()), "100年1月1日");
}

TEST(DateTime, PartsRoundTripAcrossTheRange) {
    const int dates[][6] = {{100, 1, 1, 0, 0, 0},    {100, 3, 1, 23, 59, 59}, {1600, 2, 29, 1, 2, 3},
                            {1899, 12, 29, 6, 0, 0}, {1900, 2, 28, 0, 0, 0},  {2000, 2, 29, 12, 0, 0},
                            {2026, 3, 6, 14, 5, 30}, {9999, 12, 31, 23, 59, 59}};
    // The rows cover leap days in 1600 and 2000, both leap years as multiples of 400, and the ends
    // of the range in years 100 and 9999.
    for (const auto& d : dates) {
        const DateTime t = DateTime::from_parts(d[0], d[1], d[2], d[3], d[4], d[5]);
        const common::DateParts p = t.parts();
        EXPECT_EQ((std::array{p.year, p.month, p.day, p.hour, p.minute, p.second}),
                  (std::array{d[0], d[1], d[2], d[3], d[4], d[5]}));
        // from_seconds of the stored seconds must give back the same value, so the two conversions
        // are inverse across the range.
        EXPECT_EQ(DateTime::from_seconds(t.seconds()), t);
    }
    // Values compare by their seconds, so one second later orders after.
    EXPECT_LT(DateTime::from_parts(2026, 3, 6, 9, 5), DateTime::from_parts(2026, 3, 6, 9, 5, 1));
}

TEST(DateTime, ImpossiblePartsGiveTheNullDate) {
    const int bad[][6] = {{2026, 2, 29, 0, 0, 0}, {1900, 2, 29, 0, 0, 0}, {2026, 13, 1, 0, 0, 0},
                          {2026, 0, 1, 0, 0, 0},  {2026, 4, 31, 0, 0, 0}, {2026, 3, 0, 0, 0, 0},
                          {2026, 3, 6, 24, 0, 0}, {2026, 3, 6, 0, 60, 0}, {2026, 3, 6, 0, 0, 60},
                          {99, 12, 31, 0, 0, 0},  {10000, 1, 1, 0, 0, 0}, {2026, 3, 6, -1, 0, 0}};
    // 1900 is no leap year, being a multiple of 100 but not of 400. Years outside 100 to 9999,
    // month 0 or 13, day 0, hour 24 or -1, and minute or second 60 all give null.
    for (const auto& d : bad) EXPECT_TRUE(DateTime::from_parts(d[0], d[1], d[2], d[3], d[4], d[5]).is_null());
    // Seconds beyond the range, and one second below the null date, also give null rather than
    // wrapping.
    EXPECT_TRUE(DateTime::from_seconds(std::numeric_limits<int64_t>::max()).is_null());
    EXPECT_TRUE(DateTime::from_seconds(DateTime().seconds() - 1).is_null());
}

TEST(DateTimeText, DownToTheLastPartThatIsNotZero) {
    const struct {
        int h, m, s;
        const char* text;
    } cases[] = {
        {14, 5, 30, "2026年3月6日14时5分30秒"}, {14, 5, 0, "2026年3月6日14时5分"}, {14, 0, 0, "2026年3月6日14时"},
        {0, 0, 0, "2026年3月6日"},              {0, 0, 7, "2026年3月6日0时0分7秒"}, {0, 7, 0, "2026年3月6日0时7分"},
        {9, 0, 5, "2026年3月6日9时0分5秒"},
    };
    for (const auto& c : cases) {
        const DateTime t = DateTime::from_parts(2026, 3, 6, c.h, c.m, c.s);
        // Trailing zero time parts are dropped, but a zero before a non-zero part is kept, as in
        // 0时0分7秒; midnight prints the date alone.
        EXPECT_EQ(date_time_text(t), c.text);
        EXPECT_EQ(date_text(t), "2026年3月6日");
        EXPECT_EQ(parse_date_time(c.text), t) << c.text;  // the text reads back
    }
    EXPECT_EQ(date_time_text(DateTime::from_parts(2026, 11, 1)), "2026年11月1日");
}

TEST(ParseDateTime, AcceptedForms) {
    const DateTime date = DateTime::from_parts(2026, 3, 6);
    const DateTime visit = DateTime::from_parts(2026, 3, 6, 9, 5, 0);
    const struct {
        const char* text;
        DateTime expected;
    } cases[] = {
        {"2026年3月6日", date},
        {"2026年03月06日", date},
        {"2026年3月6日9时5分0秒", visit},
        {"2026年3月6日 9时5分", visit},
        {"2026年3月6日9时", DateTime::from_parts(2026, 3, 6, 9)},
        {"2026-3-6", date},
        {"2026/3/6", date},
        {"2026-03-06 09:05", visit},
        {"2026/3/6 9:05:00", visit},
        {"  2026-3-6  ", date},
        {"２０２６年３月６日９时５分０秒", visit},  // full-width digits
        {"２０２６－３－６　９：０５：００", visit},  // full-width signs and blank
        {"2000年2月29日", DateTime::from_parts(2000, 2, 29)},
        {"100年1月1日", DateTime()},
        {"9999年12月31日23时59分59秒", DateTime::from_parts(9999, 12, 31, 23, 59, 59)},
    };
    // Digits may carry leading zeros or be full width. The date may use 年月日, hyphens or slashes,
    // and the time may use 时分秒 or colons, with minutes or seconds left off. Blanks around the text
    // are ignored.
    for (const auto& c : cases) EXPECT_EQ(parse_date_time(c.text), c.expected) << c.text;
}

TEST(ParseDateTime, InvalidTextsGiveTheNullDate) {
    const char* invalid[] = {
        "",           "abc",          "2026年3月",         "2026年2月30日",     "2026年13月1日",
        "2026-2-29",  "2026/3/6 24:00", "2026年3月6日9时60分", "2026年3月6日9时5分60秒", "26年3月6日",
        "10000年1月1日", "2026-3/6",    "2026年3月6日x",       "2026年3月6日9时5",   "9:05",
        "2026年3月6日9:",  "2026年-3月6日", "1234567890年1月1日",
    };
    // Rejects include mixed separators, a two-digit year, trailing text, a minute number lacking
    // its unit, a time without a date and an over-long year. Each gives the null date, which
    // prints as year 100.
    for (const char* text : invalid) {
        EXPECT_TRUE(parse_date_time(text).is_null()) << text;
        EXPECT_EQ(date_time_text(parse_date_time(text)), "100年1月1日") << text;
    }
}

TEST(IntFromText, LeadingDigits) {
    const struct {
        const char* text;
        int32_t value;
    } cases[] = {
        {"30", 30},        {"007", 7},      {"12abc", 12},  {"abc", 0},        {"", 0},
        {"-5", -5},        {"+8", 8},       {" 42", 42},    {"３０", 30},      {"－１２", -12},
        {"1２3", 123},     {"-", 0},        {"3.9", 3},     {"2147483647", 2147483647},
        {"2147483648", 2147483647},         {"99999999999999999999", 2147483647},
        {"-2147483648", std::numeric_limits<int32_t>::min()},
        {"-99999999999999999999", std::numeric_limits<int32_t>::min()},
    };
    // Reading skips leading blanks, takes an optional sign and then ASCII or full-width digits,
    // mixed freely, up to the first other character. No digits gives 0. Values past the int32
    // range clamp to its limits instead of wrapping, so 2147483648 reads as 2147483647.
    for (const auto& c : cases) EXPECT_EQ(int_from_text(c.text), c.value) << c.text;
}

}  // namespace
