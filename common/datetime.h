#pragma once
// Date-time values of the records: exact to the second, so equal visits compare
// equal. The epoch is 1899-12-30 00:00:00 (the day count that the files speak
// of); the null date is 100-01-01 00:00:00 and shows as "100年1月1日".
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

namespace common {

struct DateParts {
    int year = 100, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

class DateTime {
public:
    DateTime() = default;  // the null date
    // Outside 100-01-01 00:00:00 .. 9999-12-31 23:59:59 gives the null date.
    static DateTime from_seconds(int64_t seconds_since_epoch);
    // Nullopt-free: an impossible date (month 13, 30 February ...) gives the null date.
    static DateTime from_parts(int year, int month, int day, int hour = 0, int minute = 0,
                               int second = 0);
    static bool valid_parts(int year, int month, int day, int hour, int minute, int second);

    int64_t seconds() const { return seconds_; }  // since 1899-12-30 00:00:00
    DateParts parts() const;
    bool is_null() const { return *this == DateTime(); }

    auto operator<=>(const DateTime&) const = default;

private:
    explicit DateTime(int64_t s) : seconds_(s) {}
    int64_t seconds_ = null_seconds();
    static int64_t null_seconds();
};

// "2026年3月6日14时5分30秒" down to the last part that is not zero:
// 14:05:00 -> "2026年3月6日14时5分", 14:00:00 -> "2026年3月6日14时",
// 00:00:00 -> "2026年3月6日", 00:00:07 -> "2026年3月6日0时0分7秒".
std::string date_time_text(const DateTime& value);
// Date part only: "2026年3月6日".
std::string date_text(const DateTime& value);

// Reads a date-time text as the user types it: "2026年3月6日", "2026年3月6日9时5分0秒",
// also "2026-3-6 9:05:00" and "2026/3/6"; full-width digits and signs read as
// half-width. Years 100 to 9999; an impossible date or time (30 February, 24
// hours ...) or any other text gives the null date.
DateTime parse_date_time(std::string_view text);

// The integer of the leading digits of a text (leading blanks and an optional
// sign first); full-width digits and signs count as their half-width forms; no
// leading number gives 0; a number out of range gives the nearest limit.
int32_t int_from_text(std::string_view text);

}  // namespace common
