// The date built-ins: building and taking dates apart in UTC and in a local zone east of UTC,
// calendar rules, spans, comparisons, the range the conversions accept, and formatting.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "core/gc.h"
#include "script/builtins.h"
#include "script/date.h"
#include "support/builtin_call.h"
#include "support/error_capture.h"
#include "support/value_fixtures.h"

namespace date_builtins_test {

// Calls the date built-ins by their script names and checks the numbers and texts that come back.
// The fixture fills the function table anew for each test and switches the shared g_Date.utc to
// UTC; Make builds a stored date through date_create_datetime, and Call reads one back through
// another built-in. A stored date is a count of days in which 25569 is 1 January 1970, with half a
// second added to the time. Results are mostly compared with exact equality, so a routine that
// returns a date must produce the same double as Make.
Value R(double x) { return Value::Real(x); }

class DateBuiltins : public ::testing::Test {
protected:
    void SetUp() override
    {
        Code_Function_Clear();
        Date_RegisterBuiltins();
        g_Date.utc = true;
    }
    void TearDown() override
    {
        // Both g_Date and the function table outlive the fixture, so a mode or a row left here
        // would reach whichever test runs next in the process.
        g_Date.utc = false;
        Code_Function_Clear();
        GC_FullCollect();
    }
    // Returns only the real part of the result, so it suits built-ins that answer with a number;
    // tests that need the kind or the text use Test_Call directly.
    static double Call(const char* name, const std::vector<Value>& args) { return Test_Call(name, args)->real; }
    static double Make(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
    {
        return Call("date_create_datetime", {R(y), R(mo), R(d), R(h), R(mi), R(s)});
    }
};

TEST_F(DateBuiltins, BuildsAndTakesApartInUtc)
{
    ErrorScope errors(true);
    // 946684800 seconds are 10957 whole days, so the expected value is 10957 + 25569 = 36526 plus
    // half a second expressed in days.
    EXPECT_EQ(Make(2000, 1, 1), (946684800 + 0.5) / 86400 + 25569);
    EXPECT_EQ(Make(1970, 1, 1), 25569 + 0.5 / 86400);
    const double d = Make(2024, 2, 29, 13, 45, 30);
    // 29 February is day 31 + 29 = 60, counted from one, while the hours count from zero: 59 * 24
    // + 13 = 1429, then 1429 * 60 + 45 = 85785 minutes and 85785 * 60 + 30 = 5147130 seconds.
    // Weekday 4 is a Thursday with Sunday as 0.
    const struct {
        const char* name;
        double expected;
    } fields[] = {
        {"date_get_year", 2024},
        {"date_get_month", 2},
        {"date_get_day", 29},
        {"date_get_hour", 13},
        {"date_get_minute", 45},
        {"date_get_second", 30},
        {"date_get_weekday", 4},
        {"date_get_day_of_year", 60},
        {"date_get_hour_of_year", 1429},
        {"date_get_minute_of_year", 85785},
        {"date_get_second_of_year", 5147130},
        {"date_get_week", 8},
        {"date_days_in_month", 29},
        {"date_days_in_year", 366},
        {"date_leap_year", 1},
    };
    for (const auto& f : fields) EXPECT_EQ(Call(f.name, {R(d)}), f.expected) << f.name;

    EXPECT_EQ(Call("date_get_day_of_year", {R(Make(2023, 1, 1))}), 1);
    EXPECT_EQ(Call("date_get_hour_of_year", {R(Make(2023, 1, 1, 5))}), 5);
    // The week is the day of the year divided by 7 and truncated: 7 / 7 gives 1, 6 / 7 gives 0,
    // and day 60 above gives 8.
    EXPECT_EQ(Call("date_get_week", {R(Make(2023, 1, 7))}), 1);
    EXPECT_EQ(Call("date_get_week", {R(Make(2023, 1, 6))}), 0);
    EXPECT_EQ(Call("date_days_in_year", {R(Make(2100, 6, 1))}), 365);  // divisible by 100, not by 400
    EXPECT_EQ(Call("date_leap_year", {R(Make(2000, 6, 1))}), 1);
}

TEST_F(DateBuiltins, IncrementsRollOver)
{
    ErrorScope errors(true);
    const double jan31 = Make(2023, 1, 31);
    EXPECT_EQ(Call("date_get_day", {R(Call("date_inc_month", {R(jan31), R(1)}))}), 3);  // 31 February is 3 March
    EXPECT_EQ(Call("date_get_day", {R(Call("date_inc_month", {R(Make(2024, 1, 31)), R(1)}))}), 2);
    EXPECT_EQ(Call("date_inc_week", {R(jan31), R(1)}), Make(2023, 2, 7));
    EXPECT_EQ(Call("date_inc_day", {R(jan31), R(-31)}), Make(2022, 12, 31));
    EXPECT_EQ(Call("date_inc_hour", {R(jan31), R(25)}), Make(2023, 2, 1, 1));
    EXPECT_EQ(Call("date_inc_second", {R(jan31), R(61)}), Make(2023, 1, 31, 0, 1, 1));
    EXPECT_EQ(Call("date_inc_year", {R(Make(2024, 2, 29)), R(1)}), Make(2025, 3, 1));
    EXPECT_EQ(Call("date_inc_year", {R(-5), R(1)}), -1) << "a date before 1970 does not convert";
    EXPECT_EQ(Call("date_date_of", {R(Make(2023, 5, 6, 7, 8, 9))}), Make(2023, 5, 6));
    // The time of day is kept by moving it to 1 January 1970, the first day that converts.
    EXPECT_EQ(Call("date_time_of", {R(Make(2023, 5, 6, 7, 8, 9))}), Make(1970, 1, 1, 7, 8, 9));
}

TEST_F(DateBuiltins, ValidityComparisonsAndSpans)
{
    ErrorScope errors(true);
    auto valid = [](int y, int mo, int d, int h, int mi, int s) {
        return Call("date_valid_datetime", {R(y), R(mo), R(d), R(h), R(mi), R(s)});
    };
    EXPECT_EQ(valid(2024, 2, 29, 23, 59, 59), 1);
    EXPECT_EQ(valid(2023, 2, 29, 0, 0, 0), 0);
    // The day exists in the calendar but lies before 1970, so it is refused for its range.
    EXPECT_EQ(valid(1969, 12, 31, 0, 0, 0), 0);
    EXPECT_EQ(valid(2023, 13, 1, 0, 0, 0), 0);
    EXPECT_EQ(valid(2023, 4, 31, 0, 0, 0), 0);
    EXPECT_EQ(valid(2023, 1, 1, 24, 0, 0), 0);

    const double morning = Make(2023, 3, 4, 8), evening = Make(2023, 3, 4, 20), next = Make(2023, 3, 5, 8);
    EXPECT_EQ(Call("date_compare_date", {R(morning), R(evening)}), 0);
    EXPECT_EQ(Call("date_compare_date", {R(next), R(evening)}), 1);
    EXPECT_EQ(Call("date_compare_time", {R(morning), R(next)}), 0);
    EXPECT_EQ(Call("date_compare_time", {R(morning), R(evening)}), -1);
    EXPECT_EQ(Call("date_compare_datetime", {R(next), R(morning)}), 1);
    EXPECT_EQ(Call("date_compare_datetime", {R(NAN), R(morning)}), -1);
    EXPECT_EQ(Call("date_day_span", {R(morning), R(next)}), 1);
    // The later date comes first here and the span is still positive, so the order of the
    // arguments does not matter.
    EXPECT_EQ(Call("date_hour_span", {R(next), R(morning)}), 24);
    // Day numbers 0 and 14 lie far below 25569, yet the spans accept them: they do not depend on
    // the 1970 limit.
    EXPECT_EQ(Call("date_week_span", {R(0), R(14)}), 2);
    EXPECT_EQ(Call("date_year_span", {R(0), R(365.25)}), 1);
    EXPECT_EQ(Call("date_is_today", {R(Call("date_current_datetime", {}))}), 1);
    EXPECT_EQ(Call("date_is_today", {R(morning)}), 0);
}

TEST_F(DateBuiltins, OutsideTheConvertibleRange)
{
    {
        ErrorScope raising(true);
        EXPECT_EQ(RaisedMessage([] { Make(1969, 12, 31); }), "invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect");
    }
    ErrorScope shown(false);
    EXPECT_EQ(Test_Call("date_create_datetime", {R(1969), R(12), R(31), R(0), R(0), R(0)})->kind, KIND_UNDEFINED);
    // 25568 is the day just before 1 January 1970. Each getter has its own fallback for such
    // values, and none of them raises an error.
    for (double bad : {-1.0, 1e20, static_cast<double>(NAN), 25568.0}) {
        EXPECT_EQ(Call("date_get_year", {R(bad)}), -1) << bad;
        EXPECT_EQ(Call("date_get_day_of_year", {R(bad)}), 0) << bad;
        EXPECT_EQ(Call("date_days_in_year", {R(bad)}), 365) << bad;
        EXPECT_EQ(Test_Call("date_datetime_string", {R(bad)}).Text(), "invalid time") << bad;
    }
}

// A zone east of UTC: the same stored date reads as another hour, and the time of day of an early
// hour falls before 1970 once put together (the value for -1 seconds).
TEST_F(DateBuiltins, LocalZoneChangesTheReadingNotTheValue)
{
    ErrorScope errors(true);
    const char* saved = std::getenv("TZ");
    // The text is copied because setenv may invalidate the pointer from getenv; afterwards the
    // pointer only tells whether TZ was set at all.
    const std::string previous = saved ? saved : "";
    // POSIX zone strings count westwards, so -9 means nine hours ahead of UTC.
    setenv("TZ", "JST-9", 1);
    tzset();
    const double d = Make(2023, 5, 31, 18);  // built in UTC: 03:00 on 1 June in the zone
    EXPECT_EQ(Call("date_get_hour", {R(d)}), 18);
    EXPECT_EQ(Call("date_set_timezone", {R(0)}), 0);
    EXPECT_EQ(Call("date_get_timezone", {}), 0);
    EXPECT_EQ(Call("date_get_hour", {R(d)}), 3);
    EXPECT_EQ(Call("date_get_day", {R(d)}), 1);
    // The time of day is 03:00 local, which on 1 January 1970 is 18:00 UTC of the day before,
    // hence the -1.
    EXPECT_EQ(Call("date_time_of", {R(d)}), (-1 + 0.5) / 86400 + 25569);
    if (saved) setenv("TZ", previous.c_str(), 1);
    else unsetenv("TZ");
    tzset();
}

TEST_F(DateBuiltins, Strings)
{
    ErrorScope errors(true);
    const double d = Make(2023, 6, 1, 3, 4, 5);
    // The checks look for fragments only, since the full layout of date texts can depend on the
    // locale.
    EXPECT_NE(Test_Call("date_date_string", {R(d)}).Text().find("23"), std::string::npos);
    EXPECT_NE(Test_Call("date_time_string", {R(d)}).Text().find("03:04:05"), std::string::npos);
    EXPECT_FALSE(Test_Call("date_datetime_string", {R(d)}).Text().empty());
}

}  // namespace date_builtins_test
