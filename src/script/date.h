#pragma once
// Dates: a date is one real, the days since 1899-12-30 00:00 with the time of day as its fraction
// (25569 is 1970-01-01 00:00), standing for a moment in whole seconds since 1970 UTC. Dates are
// taken apart and put together in the date time zone, local time unless date_set_timezone chose
// UTC. The conversions accept the moments from 1970 to the end of the year 3000; putting together
// a moment outside them answers -1 seconds.
#include <cstdint>
#include <ctime>

// The date built-ins' one record.
struct DateState {
    bool utc = false;  // the date time zone: false local time, true UTC
};
extern DateState g_Date;

// Seconds from 1 January 00:00 of the year to the given moment (month 1 to 12); 0 for a negative year.
int64_t Date_DayOfYear(int year, int month, int day, int hour, int minute, int second);
// The current time taken apart in the date time zone (the current_* built-in variables read it).
bool Date_CurrentTime(std::tm* out);

// The date built-ins, registered with the miscellaneous family.
void Date_RegisterBuiltins();
