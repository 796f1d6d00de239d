/*
 * Keeps date-times as signed seconds since 1899-12-30 and converts them to and from calendar
 * parts, Chinese-style text and typed input. Calendar arithmetic runs through days_from_civil and
 * civil_from_days. parse_date_time first folds full-width characters with to_half_width, then
 * drives a Reader through read_date and read_time. DateTime::from_parts then rejects impossible
 * values.
 */
#include "common/datetime.h"

#include <limits>

#include "common/codepage.h"

namespace common {
namespace {

constexpr int64_t seconds_per_day = 86400;

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar
// (the usual era-of-400-years computation; works for any year).
constexpr int64_t days_from_civil(int64_t y, int m, int d) {
    // Years are counted from March, which puts the leap day at the end, so January and February
    // count to the year before. Example for 1970-03-01: era 4, yoe 370, doy 0, doe 135139, so
    // 584388 + 135139 - 719468 = 59 days.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;                                    // 0 .. 399
    const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;  // 0 .. 365
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;            // 0 .. 146096
    return era * 146097 + doe - 719468;
}

void civil_from_days(int64_t z, int64_t& y, int& m, int& d) {
    z += 719468;
    // Flooring division for negative day counts, so that dates before 0000-03-01 fall into the
    // right era.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // mp counts months from March, so January and February (mp 10 and 11) belong to the next civil
    // year.
    y = yoe + era * 400 + (m <= 2);
}

constexpr int64_t epoch_days = days_from_civil(1899, 12, 30);
static_assert(epoch_days == -25569);

constexpr int64_t seconds_of(int year, int month, int day, int hour, int minute, int second) {
    return (days_from_civil(year, month, day) - epoch_days) * seconds_per_day + hour * 3600 + minute * 60 +
           second;
}

// The year-100 start is also the null date, so a real date-time of 100-01-01 00:00:00 cannot be
// told from null.
constexpr int64_t first_seconds = seconds_of(100, 1, 1, 0, 0, 0);
constexpr int64_t last_seconds = seconds_of(9999, 12, 31, 23, 59, 59);

// 1900 is not a leap year; 2000 is.
constexpr bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int days_in_month(int y, int m) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // m must be 1..12; valid_parts checks the month before it calls this.
    return m == 2 && leap(y) ? 29 : days[m - 1];
}

// Full-width forms (U+FF01..U+FF5E) and the ideographic space read as their
// half-width ASCII characters.
std::string to_half_width(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t begin = pos;
        const char32_t cp = next_code_point(text, pos);
        // U+FF01..U+FF5E lie 0xFEE0 above ASCII 0x21..0x7E, so full-width '１' (U+FF11) becomes
        // '1'. Any other code point, and any invalid byte, is copied as it stood.
        if (cp >= 0xFF01 && cp <= 0xFF5E)
            out += static_cast<char>(cp - 0xFEE0);
        else if (cp == 0x3000)
            out += ' ';
        else
            out.append(text.substr(begin, pos - begin));
    }
    return out;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

class Reader {
public:
    explicit Reader(std::string_view s) : s_(s) {}
    bool at_end() const { return pos_ >= s_.size(); }
    void skip_blanks() {
        while (!at_end() && is_blank(s_[pos_])) ++pos_;
    }
    bool literal(std::string_view word) {
        if (s_.substr(pos_).starts_with(word)) {
            pos_ += word.size();
            return true;
        }
        return false;
    }
    // 1 to 9 digits.
    bool number(int& value) {
        std::size_t n = 0;
        int v = 0;
        while (!at_end() && s_[pos_] >= '0' && s_[pos_] <= '9') {
            // Allowing at most nine digits keeps v below 10^9, inside int. A longer run fails
            // after digits have been consumed, so callers reset the position.
            if (++n > 9) return false;
            v = v * 10 + (s_[pos_] - '0');
            ++pos_;
        }
        value = v;
        return n > 0;
    }
    std::size_t position() const { return pos_; }
    void reset(std::size_t p) { pos_ = p; }

private:
    std::string_view s_;
    std::size_t pos_ = 0;
};

bool read_date(Reader& r, int& y, int& m, int& d) {
    const std::size_t begin = r.position();
    // Each form starts from the same position. A separator must be the same both times, so
    // "2026-3/6" fails.
    if (r.number(y) && r.literal("年") && r.number(m) && r.literal("月") && r.number(d) && r.literal("日"))
        return true;
    for (const char* sep : {"-", "/"}) {
        r.reset(begin);
        if (r.number(y) && r.literal(sep) && r.number(m) && r.literal(sep) && r.number(d)) return true;
    }
    return false;
}

bool read_time(Reader& r, int& h, int& mi, int& s) {
    const std::size_t begin = r.position();
    // With Chinese units the time may stop after any part, but minutes without 分 fail, so "9时5" is
    // rejected.
    if (r.number(h) && r.literal("时")) {
        if (!r.number(mi)) return true;  // "9时"
        if (!r.literal("分")) return false;
        if (!r.number(s)) return true;  // "9时5分"
        return r.literal("秒");
    }
    r.reset(begin);
    if (r.number(h) && r.literal(":") && r.number(mi)) {
        if (!r.literal(":")) return true;  // "9:05"
        // "9:05:" fails here, while "9:05" has already returned.
        return r.number(s);
    }
    return false;
}

}  // namespace

int64_t DateTime::null_seconds() { return first_seconds; }

DateTime DateTime::from_seconds(int64_t s) {
    if (s < first_seconds || s > last_seconds) return DateTime();
    return DateTime(s);
}

bool DateTime::valid_parts(int year, int month, int day, int hour, int minute, int second) {
    return year >= 100 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
           day <= days_in_month(year, month) && hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 &&
           second >= 0 && second <= 59;
}

DateTime DateTime::from_parts(int year, int month, int day, int hour, int minute, int second) {
    if (!valid_parts(year, month, day, hour, minute, second)) return DateTime();
    return DateTime(seconds_of(year, month, day, hour, minute, second));
}

DateParts DateTime::parts() const {
    int64_t day_count = seconds_ / seconds_per_day;
    int64_t rest = seconds_ % seconds_per_day;
    // Division truncates toward zero, so seconds before the epoch need a floor: -1 gives day -1
    // and rest 86399, which is 1899-12-29 23:59:59.
    if (rest < 0) {
        rest += seconds_per_day;
        --day_count;
    }
    DateParts p;
    int64_t year = 0;
    civil_from_days(day_count + epoch_days, year, p.month, p.day);
    p.year = static_cast<int>(year);
    p.hour = static_cast<int>(rest / 3600);
    p.minute = static_cast<int>(rest / 60 % 60);
    p.second = static_cast<int>(rest % 60);
    return p;
}

std::string date_text(const DateTime& value) {
    const DateParts p = value.parts();
    return std::to_string(p.year) + "年" + std::to_string(p.month) + "月" + std::to_string(p.day) + "日";
}

std::string date_time_text(const DateTime& value) {
    const DateParts p = value.parts();
    std::string text = date_text(value);
    if (p.second != 0)
        text += std::to_string(p.hour) + "时" + std::to_string(p.minute) + "分" + std::to_string(p.second) + "秒";
    else if (p.minute != 0)
        text += std::to_string(p.hour) + "时" + std::to_string(p.minute) + "分";
    else if (p.hour != 0)
        text += std::to_string(p.hour) + "时";
    return text;
}

DateTime parse_date_time(std::string_view text) {
    const std::string half = to_half_width(text);
    Reader r(half);
    int y = 0, m = 0, d = 0, h = 0, mi = 0, s = 0;
    r.skip_blanks();
    if (!read_date(r, y, m, d)) return DateTime();
    r.skip_blanks();
    // Only blanks may separate the date from the time, and only blanks may follow. The time is
    // optional.
    if (!r.at_end() && !read_time(r, h, mi, s)) return DateTime();
    r.skip_blanks();
    if (!r.at_end()) return DateTime();
    return DateTime::from_parts(y, m, d, h, mi, s);
}

int32_t int_from_text(std::string_view text) {
    const std::string half = to_half_width(text);
    std::size_t i = 0;
    while (i < half.size() && is_blank(half[i])) ++i;
    bool negative = false;
    if (i < half.size() && (half[i] == '+' || half[i] == '-')) negative = half[i++] == '-';
    int64_t value = 0;
    // The cap is 2^31, one above INT32_MAX. So "-2147483648", and anything more negative, gives
    // INT32_MIN exactly, while larger positive numbers clamp to INT32_MAX below.
    constexpr int64_t limit = int64_t(std::numeric_limits<int32_t>::max()) + 1;
    for (; i < half.size() && half[i] >= '0' && half[i] <= '9'; ++i) {
        value = value * 10 + (half[i] - '0');
        // Clamping after each digit keeps value from overflowing, however many digits follow.
        if (value > limit) value = limit;
    }
    if (negative) return static_cast<int32_t>(-value);
    return static_cast<int32_t>(value > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                                            : value);
}

}  // namespace common
