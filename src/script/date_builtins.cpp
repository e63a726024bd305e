// The date built-ins: dates as real day counts since 1899-12-30, taken apart and put together in
// local time or UTC, compared, measured and formatted.
#include <locale.h>

#include <cmath>
#include <ctime>

#include "script/arguments.h"
#include "script/builtins.h"
#include "script/date.h"
#include "script/error.h"
#include "script/string_builtins_internal.h"

// Converts dates between day-count reals and calendar fields. Most routines follow one path:
// SecondsOf and TakeApart turn the real into a std::tm, a small lambda reads or changes the
// fields, and PutTogether and DateOf lead back to a real. DateField, DateIncrement and DateRebuild
// hold that path, so a built-in supplies little more than its lambda. The only shared setting is
// g_Date.utc, read at each conversion in either direction, so switching it changes how a date is
// read but not the real itself. Spans and the full comparison work on the raw reals and skip the
// conversion.
DateState g_Date;

namespace {

constexpr double kUnixEpochDay = 25569.0;  // 1970-01-01 00:00 as a date
constexpr double kSecondsPerDay = 86400.0;
// The conversions accept the moments from 1970 up to the end of the year 3000 (UTC).
constexpr int64_t kLastSecond = 32535215999;

// Whole seconds since 1970, cut toward zero: 25570.5 is 1.5 days after the epoch day and gives
// 129600. The limits keep the cast within int64_t, since converting a larger double is undefined.
// A NaN fails both comparisons, so it also answers ok = false.
int64_t SecondsOf(double date, bool* ok)
{
    const double s = std::trunc((date - kUnixEpochDay) * kSecondsPerDay);
    *ok = s >= -9.0e18 && s <= 9.0e18;
    return *ok ? static_cast<int64_t>(s) : 0;
}

// The half second protects the round trip: division by 86400 is inexact, and without it SecondsOf
// could cut a result down to the second before. Second 0 becomes 25569 plus 0.5/86400, which
// SecondsOf turns back into 0. Dates made here are therefore never exact whole days.
double DateOf(int64_t seconds) { return (static_cast<double>(seconds) + 0.5) / kSecondsPerDay + kUnixEpochDay; }

// Takes a moment apart in the date time zone; false for a moment before 1970 or past the range.
bool TakeApart(int64_t seconds, std::tm* out)
{
    // The range is tested in UTC seconds, so in a zone behind UTC the first accepted moments still
    // have local fields in December 1969.
    if (seconds < 0 || seconds > kLastSecond) return false;
    const auto t = static_cast<std::time_t>(seconds);
    // The _r variants fill the caller's record instead of a static one shared by the whole
    // process.
    return (g_Date.utc ? gmtime_r(&t, out) : localtime_r(&t, out)) != nullptr;
}

bool TakeApartDate(double date, std::tm* out)
{
    bool ok = false;
    const int64_t seconds = SecondsOf(date, &ok);
    // When SecondsOf fails, TakeApart is not called and out keeps what the caller put there.
    return ok && TakeApart(seconds, out);
}

// Puts calendar fields together (out-of-range fields roll over); -1 for a moment before 1970 or
// past the range, as the conversion answers.
int64_t PutTogether(std::tm fields)
{
    // The flag copied from the original date may be wrong for the changed one. With -1, mktime
    // works out for itself whether daylight saving applies; a stale flag would shift the clock by
    // an hour when a date moves from winter into summer.
    fields.tm_isdst = -1;
    // Both calls normalise the record they are given, which is why fields is taken by value and
    // the caller's copy stays as it was.
    const std::time_t t = g_Date.utc ? timegm(&fields) : std::mktime(&fields);
    // The test for negatives also catches the -1 with which mktime reports failure, so an accepted
    // answer is always 0 or more.
    if (t < 0 || t > kLastSecond) return -1;
    return static_cast<int64_t>(t);
}

// Centuries are leap years only when 400 divides them: 2000 and 2024 are leap years, 2100 is not.
bool IsLeap(int year) { return year % 4 == 0 && (year % 400 == 0 || year % 100 != 0); }

int DaysInMonth(int year, int month1)
{
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The wrap maps month 0 to December and month 13 to January, keeping such near misses inside
    // the table. February is decided before the table is used.
    return month1 == 2 && IsLeap(year) ? 29 : kDays[(month1 - 1 + 12) % 12];
}

double Date(int argc, RValue* args, int i) { return Arg_GetReal(argc, args, i); }
int32_t Int(int argc, RValue* args, int i) { return Arg_GetInt32(argc, args, i); }

// result = field(fields) for a date that converts, else `failed`.
template <class Field>
void DateField(RValue& result, int argc, RValue* args, double failed, Field field)
{
    std::tm t{};
    // The lambda runs only after a successful conversion, so it may rely on the derived fields
    // tm_wday and tm_yday as well. Integer and real answers alike are widened to a real.
    RValue_FromReal(&result, TakeApartDate(Date(argc, args, 0), &t) ? static_cast<double>(field(t)) : failed);
}

// Adds to one field and puts the date together again; -1 when the date does not convert.
template <class Add>
void DateIncrement(RValue& result, int argc, RValue* args, Add add)
{
    std::tm t{};
    const bool ok = TakeApartDate(Date(argc, args, 0), &t);
    // Read before the failure test, so the second argument is fetched on every call, even when the
    // date does not convert.
    const int32_t amount = Int(argc, args, 1);
    if (!ok) {
        RValue_FromReal(&result, -1.0);
        return;
    }
    // The lambda may push a field out of its range, because PutTogether rolls it over. 31 January
    // plus one month is 31 February, which becomes 3 March, or 2 March in a leap year.
    add(t, amount);
    // If the moment leaves the accepted range, PutTogether's -1 still passes through DateOf. The
    // answer is then a real just under 25569, not the -1 given for a date that does not convert.
    RValue_FromReal(&result, DateOf(PutTogether(t)));
}

// The one-argument sibling of DateIncrement, for changes that overwrite fields with fixed values.
// Failures are answered in the same two ways.
template <class Change>
void DateRebuild(RValue& result, int argc, RValue* args, Change change)
{
    std::tm t{};
    if (!TakeApartDate(Date(argc, args, 0), &t)) {
        RValue_FromReal(&result, -1.0);
        return;
    }
    change(t);
    RValue_FromReal(&result, DateOf(PutTogether(t)));
}

// The distance in days times the number of units in a day, so the order of the two dates does not
// matter. Nothing is rounded: dates 36 hours apart give 1.5 days. As no conversion takes place,
// dates outside 1970 to 3000 can be measured too.
void Span(RValue& result, int argc, RValue* args, double factor)
{
    const double a = Date(argc, args, 0);
    RValue_FromReal(&result, std::fabs(a - Date(argc, args, 1)) * factor);
}

// Equality is exact. With a NaN on either side both tests fail and the answer is -1.
int Order(double a, double b) { return a == b ? 0 : (a > b ? 1 : -1); }

// The fields of a date for the comparisons (zeros when it does not convert).
std::tm FieldsOf(double date)
{
    std::tm t{};
    // The zeros make two dates that do not convert compare as equal, and let such a date count as
    // midnight in date_compare_time.
    if (!TakeApartDate(date, &t)) t = std::tm{};
    return t;
}

// With dayOffset 0 this is the time elapsed since New Year; with 1 it runs a day ahead, so that
// whole days count from 1. For 1 February 00:00, offset 0 gives 2678400 seconds, or 744 hours, and
// offset 1 divided by 86400 gives day 32.
int64_t DayOfYearSeconds(const std::tm& t, int dayOffset)
{
    return Date_DayOfYear(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday + dayOffset, t.tm_hour, t.tm_min, t.tm_sec);
}

// strftime in the user's locale (never the process locale, so other threads are not disturbed).
void FormatDate(RValue& result, int argc, RValue* args, const char* format)
{
    // Made at the first call and kept for the life of the process. It is null when newlocale
    // fails, and the formatting below then falls back to plain strftime.
    static const locale_t userLocale = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(0));
    std::tm t{};
    if (!TakeApartDate(Date(argc, args, 0), &t)) {
        String_SetResult(result, "invalid time");
        return;
    }
    char text[1024];
    const size_t n = userLocale ? strftime_l(text, sizeof text, format, &t, userLocale) : std::strftime(text, sizeof text, format, &t);
    // strftime returns 0 when the text does not fit, leaving the buffer unspecified. Building the
    // view from n gives an empty string in that case instead of reading the buffer.
    String_SetResult(result, std::string_view(text, n));
}

}  // namespace

// Adds the full months before the given one, then day, hour, minute and second. For 1 March 2024
// 00:00 that is 31 + 29 = 60 days, or 5184000 seconds. The day is not checked, and
// DayOfYearSeconds relies on this when it passes 32 for 31 December. Since days is 64-bit, the
// whole sum is worked out in 64 bits.
int64_t Date_DayOfYear(int year, int month, int day, int hour, int minute, int second)
{
    if (year < 0) return 0;
    int64_t days = 0;
    // Stops after December, so a month above 12 counts the whole year and no more.
    for (int m = 1; m < month && m <= 12; ++m) days += DaysInMonth(year, m);
    return (((days + day - 1) * 24 + hour) * 60 + minute) * 60 + second;
}

bool Date_CurrentTime(std::tm* out) { return TakeApart(static_cast<int64_t>(std::time(nullptr)), out); }

void F_DateCurrentDatetime(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    RValue_FromReal(&result, DateOf(static_cast<int64_t>(std::time(nullptr))));
}

void F_DateCreateDatetime(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    std::tm t{};
    const int32_t year = Int(argc, args, 0);
    // std::tm counts years from 1900 and months from 0. A year before 1900 is taken as 1900.
    t.tm_year = year - 1900 < 0 ? 0 : year - 1900;
    t.tm_mon = Int(argc, args, 1) - 1;
    t.tm_mday = Int(argc, args, 2);
    t.tm_hour = Int(argc, args, 3);
    t.tm_min = Int(argc, args, 4);
    t.tm_sec = Int(argc, args, 5);
    const int64_t seconds = PutTogether(t);
    // -1 can only mean failure, since PutTogether accepts nothing below 0. On this path result is
    // not written.
    if (seconds == -1) {
        Error_Report("invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect");
        return;
    }
    RValue_FromReal(&result, DateOf(seconds));
}

void F_DateValidDatetime(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const int32_t y = Int(argc, args, 0), mo = Int(argc, args, 1), d = Int(argc, args, 2);
    const int32_t h = Int(argc, args, 3), mi = Int(argc, args, 4), s = Int(argc, args, 5);
    // The month test must stand before DaysInMonth, whose table lookup expects a month near the
    // range 1 to 12. 29 February passes for 2024 and fails for 2023. The fields are checked as
    // calendar values, without any conversion or time zone.
    const bool valid = y >= 1970 && mo >= 1 && mo <= 12 && d >= 1 && d <= DaysInMonth(y, mo) && h >= 0 && h <= 23 && mi >= 0 && mi <= 59 &&
                       s >= 0 && s <= 59;
    RValue_FromReal(&result, valid ? 1.0 : 0.0);
}

void F_DateDateOf(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Midnight is that of the date time zone, and the answer carries DateOf's half second. In UTC,
    // 25570.75 becomes 25570 plus 0.5/86400.
    DateRebuild(result, argc, args, [](std::tm& t) { t.tm_hour = t.tm_min = t.tm_sec = 0; });
}

void F_DateTimeOf(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Keeps the clock time and moves the day to 1 January 1970 in the date time zone, tm_year 70
    // and tm_mon 0.
    DateRebuild(result, argc, args, [](std::tm& t) {
        t.tm_year = 70;
        t.tm_mon = 0;
        t.tm_mday = 1;
    });
}

void F_DateGetYear(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    DateField(r, argc, args, -1, [](const std::tm& t) { return t.tm_year + 1900; });
}
void F_DateGetMonth(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    DateField(r, argc, args, -1, [](const std::tm& t) { return t.tm_mon + 1; });
}
void F_DateGetDay(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    DateField(r, argc, args, -1, [](const std::tm& t) { return t.tm_mday; });
}
void F_DateGetWeekday(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    // Counts from 0 for Sunday to 6 for Saturday.
    DateField(r, argc, args, -1, [](const std::tm& t) { return t.tm_wday; });
}
void F_DateGetHour(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    DateField(r, argc, args, -1, [](const std::tm& t) { return t.tm_hour; });
}
void F_DateGetMinute(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    DateField(r, argc, args, -1, [](const std::tm& t) { return t.tm_min; });
}
void F_DateGetSecond(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    DateField(r, argc, args, -1, [](const std::tm& t) { return t.tm_sec; });
}

void F_DateGetDayOfYear(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    DateField(r, argc, args, 0, [](const std::tm& t) { return DayOfYearSeconds(t, 1) / 86400; });
}
void F_DateGetHourOfYear(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    DateField(r, argc, args, 0, [](const std::tm& t) { return DayOfYearSeconds(t, 0) / 3600; });
}
void F_DateGetMinuteOfYear(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    DateField(r, argc, args, 0, [](const std::tm& t) { return DayOfYearSeconds(t, 0) / 60; });
}
void F_DateGetSecondOfYear(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    DateField(r, argc, args, 0, [](const std::tm& t) { return DayOfYearSeconds(t, 0); });
}
void F_DateGetWeek(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    // Counts blocks of seven days from New Year, not calendar weeks: 1 to 6 January are week 0, 7
    // January starts week 1, and 31 December is in week 52. The inner division is done in
    // integers, so the time of day has no effect.
    DateField(r, argc, args, -1, [](const std::tm& t) { return std::floor(static_cast<double>(DayOfYearSeconds(t, 1) / 86400) / 7.0); });
}
void F_DateDaysInMonth(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    DateField(r, argc, args, 0, [](const std::tm& t) { return DaysInMonth(t.tm_year + 1900, t.tm_mon + 1); });
}
void F_DateDaysInYear(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    // A date that does not convert is answered as an ordinary year of 365 days, where the
    // neighbouring routines answer 0.
    DateField(r, argc, args, 365, [](const std::tm& t) { return IsLeap(t.tm_year + 1900) ? 366 : 365; });
}
void F_DateLeapYear(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    DateField(r, argc, args, 0, [](const std::tm& t) { return IsLeap(t.tm_year + 1900) ? 1 : 0; });
}

void F_DateIsToday(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    std::tm t{}, now{};
    // Both sides are taken apart in the same zone, so today begins at midnight of the date time
    // zone. A date that does not convert is simply not today.
    const bool same = TakeApartDate(Date(argc, args, 0), &t) && Date_CurrentTime(&now) && t.tm_year == now.tm_year &&
                      t.tm_mon == now.tm_mon && t.tm_yday == now.tm_yday;
    RValue_FromReal(&result, same ? 1.0 : 0.0);
}

void F_DateCompareDate(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const std::tm a = FieldsOf(Date(argc, args, 0));
    const std::tm b = FieldsOf(Date(argc, args, 1));
    auto key = [](const std::tm& t) { return t.tm_year * 366.0 + t.tm_mon * 31.0 + t.tm_mday; };
    RValue_FromReal(&result, Order(key(a), key(b)));
}

void F_DateCompareTime(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const std::tm a = FieldsOf(Date(argc, args, 0));
    const std::tm b = FieldsOf(Date(argc, args, 1));
    // Seconds since midnight; the day plays no part, so 10:00 on two different days compares as
    // equal.
    auto key = [](const std::tm& t) { return t.tm_hour * 3600.0 + t.tm_min * 60.0 + t.tm_sec; };
    RValue_FromReal(&result, Order(key(a), key(b)));
}

void F_DateCompareDatetime(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const double a = Date(argc, args, 0);
    // Compares the reals themselves, so differences below a second count. 25569.0 comes before the
    // date that DateOf makes for second 0, because that one holds the extra half second.
    RValue_FromReal(&result, Order(a, Date(argc, args, 1)));
}

void F_DateIncYear(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    // 29 February 2024 plus one year is 29 February 2025, which rolls over to 1 March.
    DateIncrement(r, argc, args, [](std::tm& t, int n) { t.tm_year += n; });
}
void F_DateIncMonth(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    DateIncrement(r, argc, args, [](std::tm& t, int n) { t.tm_mon += n; });
}
void F_DateIncWeek(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    DateIncrement(r, argc, args, [](std::tm& t, int n) { t.tm_mday += 7 * n; });
}
void F_DateIncDay(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    DateIncrement(r, argc, args, [](std::tm& t, int n) { t.tm_mday += n; });
}
void F_DateIncHour(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    DateIncrement(r, argc, args, [](std::tm& t, int n) { t.tm_hour += n; });
}
void F_DateIncMinute(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    DateIncrement(r, argc, args, [](std::tm& t, int n) { t.tm_min += n; });
}
void F_DateIncSecond(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    DateIncrement(r, argc, args, [](std::tm& t, int n) { t.tm_sec += n; });
}

// The factor is 1/365.25, an average year, so 365 days give about 0.9993 and not 1.
void F_DateYearSpan(RValue& r, CInstance*, CInstance*, int argc, RValue* args) { Span(r, argc, args, 0.0027378507871321013); }
// The factor is 12/365.25, one twelfth of the average year per month, so 30 days give about 0.986.
void F_DateMonthSpan(RValue& r, CInstance*, CInstance*, int argc, RValue* args) { Span(r, argc, args, 0.03285420944558522); }
void F_DateWeekSpan(RValue& r, CInstance*, CInstance*, int argc, RValue* args) { Span(r, argc, args, 0.14285714285714285); }
void F_DateDaySpan(RValue& r, CInstance*, CInstance*, int argc, RValue* args) { Span(r, argc, args, 1.0); }
void F_DateHourSpan(RValue& r, CInstance*, CInstance*, int argc, RValue* args) { Span(r, argc, args, 24.0); }
void F_DateMinuteSpan(RValue& r, CInstance*, CInstance*, int argc, RValue* args) { Span(r, argc, args, 1440.0); }
void F_DateSecondSpan(RValue& r, CInstance*, CInstance*, int argc, RValue* args) { Span(r, argc, args, 86400.0); }

// %x, %X and %c are strftime's date, time and combined forms, whose layout and language follow the
// locale FormatDate uses.
void F_DateDateString(RValue& r, CInstance*, CInstance*, int argc, RValue* args) { FormatDate(r, argc, args, "%x"); }
void F_DateTimeString(RValue& r, CInstance*, CInstance*, int argc, RValue* args) { FormatDate(r, argc, args, "%X"); }
void F_DateDatetimeString(RValue& r, CInstance*, CInstance*, int argc, RValue* args) { FormatDate(r, argc, args, "%c"); }

void F_DateSetTimezone(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Any value but 0 selects UTC. Dates scripts already hold keep their reals and are read in the
    // new zone from the next call on.
    g_Date.utc = Int(argc, args, 0) != 0;
    RValue_FromReal(&result, 0.0);
}

void F_DateGetTimezone(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_FromReal(&result, g_Date.utc ? 1.0 : 0.0); }

void Date_RegisterBuiltins()
{
    struct Row {
        const char* name;
        BuiltinRoutine routine;
        int32_t argumentCount;
    };
    // The routines fetch arguments by position, so each count must be one more than the highest
    // index its routine reads: 6 for date_create_datetime, which reads 0 to 5.
    static const Row kRows[] = {
        {"date_current_datetime", F_DateCurrentDatetime, 0},
        {"date_create_datetime", F_DateCreateDatetime, 6},
        {"date_valid_datetime", F_DateValidDatetime, 6},
        {"date_inc_year", F_DateIncYear, 2},
        {"date_inc_month", F_DateIncMonth, 2},
        {"date_inc_week", F_DateIncWeek, 2},
        {"date_inc_day", F_DateIncDay, 2},
        {"date_inc_hour", F_DateIncHour, 2},
        {"date_inc_minute", F_DateIncMinute, 2},
        {"date_inc_second", F_DateIncSecond, 2},
        {"date_get_year", F_DateGetYear, 1},
        {"date_get_month", F_DateGetMonth, 1},
        {"date_get_week", F_DateGetWeek, 1},
        {"date_get_day", F_DateGetDay, 1},
        {"date_get_hour", F_DateGetHour, 1},
        {"date_get_minute", F_DateGetMinute, 1},
        {"date_get_second", F_DateGetSecond, 1},
        {"date_get_weekday", F_DateGetWeekday, 1},
        {"date_get_day_of_year", F_DateGetDayOfYear, 1},
        {"date_get_hour_of_year", F_DateGetHourOfYear, 1},
        {"date_get_minute_of_year", F_DateGetMinuteOfYear, 1},
        {"date_get_second_of_year", F_DateGetSecondOfYear, 1},
        {"date_year_span", F_DateYearSpan, 2},
        {"date_month_span", F_DateMonthSpan, 2},
        {"date_week_span", F_DateWeekSpan, 2},
        {"date_day_span", F_DateDaySpan, 2},
        {"date_hour_span", F_DateHourSpan, 2},
        {"date_minute_span", F_DateMinuteSpan, 2},
        {"date_second_span", F_DateSecondSpan, 2},
        {"date_compare_datetime", F_DateCompareDatetime, 2},
        {"date_compare_date", F_DateCompareDate, 2},
        {"date_compare_time", F_DateCompareTime, 2},
        {"date_date_of", F_DateDateOf, 1},
        {"date_time_of", F_DateTimeOf, 1},
        {"date_datetime_string", F_DateDatetimeString, 1},
        {"date_date_string", F_DateDateString, 1},
        {"date_time_string", F_DateTimeString, 1},
        {"date_days_in_month", F_DateDaysInMonth, 1},
        {"date_days_in_year", F_DateDaysInYear, 1},
        {"date_leap_year", F_DateLeapYear, 1},
        {"date_is_today", F_DateIsToday, 1},
        {"date_set_timezone", F_DateSetTimezone, 1},
        {"date_get_timezone", F_DateGetTimezone, 0},
    };
    for (const Row& row : kRows) Code_Function_Add(row.name, row.routine, row.argumentCount, false);
}
