// Durations, dates and dates with a UTC offset of the core library (System.TimeSpan, DateTime,
// DateTimeOffset): 100-nanosecond ticks since 0001-01-01 on the proleptic Gregorian calendar.
#pragma once
#include "Host/ManagedRuntime/CoreLib/Format.h"
#include "Runtime/Utilities/Slot.h"

namespace vexrt
{

constexpr int64_t kTicksPerMillisecond = 10000;
constexpr int64_t kTicksPerSecond = 10000000;
constexpr int64_t kTicksPerMinute = 600000000;
constexpr int64_t kTicksPerHour = 36000000000;
constexpr int64_t kTicksPerDay = 864000000000;
constexpr int64_t kMaxDateTicks = 3155378975999999999; // 9999-12-31 23:59:59.9999999

#define VX_MEMBERS_TimeSpan(F, S, M, X) \
    F(int64_t, _ticks, FieldAttr::Private) \
    M("get_Ticks", &TimeSpan::get_Ticks, MethodAttr::Public | MethodAttr::SpecialName)
struct TimeSpan
{
    VX_STRUCT(TimeSpan, "System", "TimeSpan", "mscorlib.dll", TypeAttr::Public | TypeAttr::Serializable)

    static TimeSpan FromTicks(int64_t ticks) { return TimeSpan{ticks}; }
    // Hours, minutes, seconds (and days, milliseconds); out of range: ArgumentOutOfRangeException.
    static TimeSpan Create(int32_t hours, int32_t minutes, int32_t seconds);
    static TimeSpan Create(int32_t days, int32_t hours, int32_t minutes, int32_t seconds, int32_t milliseconds = 0);
    // Rounded to the nearest millisecond, as the platform does; NaN: ArgumentException, too large: OverflowException.
    static TimeSpan FromMilliseconds(double value);
    static TimeSpan FromSeconds(double value);
    static TimeSpan FromMinutes(double value);
    static TimeSpan FromHours(double value);
    static TimeSpan FromDays(double value);
    static constexpr TimeSpan Zero() { return TimeSpan{0}; }
    static constexpr TimeSpan MaxValue() { return TimeSpan{INT64_MAX}; }
    static constexpr TimeSpan MinValue() { return TimeSpan{INT64_MIN}; }

    int64_t get_Ticks() const { return _ticks; }
    int32_t Days() const { return int32_t(_ticks / kTicksPerDay); }
    int32_t Hours() const { return int32_t(_ticks / kTicksPerHour % 24); }
    int32_t Minutes() const { return int32_t(_ticks / kTicksPerMinute % 60); }
    int32_t Seconds() const { return int32_t(_ticks / kTicksPerSecond % 60); }
    int32_t Milliseconds() const { return int32_t(_ticks / kTicksPerMillisecond % 1000); }
    double TotalDays() const { return double(_ticks) / double(kTicksPerDay); }
    double TotalHours() const { return double(_ticks) / double(kTicksPerHour); }
    double TotalMinutes() const { return double(_ticks) / double(kTicksPerMinute); }
    double TotalSeconds() const { return double(_ticks) / double(kTicksPerSecond); }
    double TotalMilliseconds() const { return double(_ticks) / double(kTicksPerMillisecond); }

    TimeSpan Add(TimeSpan other) const;      // OverflowException
    TimeSpan Subtract(TimeSpan other) const; // OverflowException
    TimeSpan Negate() const;                 // OverflowException for MinValue
    TimeSpan Duration() const;               // OverflowException for MinValue
    int32_t CompareTo(TimeSpan other) const { return _ticks < other._ticks ? -1 : _ticks > other._ticks ? 1
                                                                                                        : 0; }
    bool operator==(const TimeSpan& o) const { return _ticks == o._ticks; }
    bool Equals(const TimeSpan& o) const { return _ticks == o._ticks; }
    int32_t GetHashCode() const { return int32_t(uint32_t(uint64_t(_ticks)) ^ uint32_t(uint64_t(_ticks) >> 32)); }
    auto operator<=>(const TimeSpan& o) const { return _ticks <=> o._ticks; }
    TimeSpan operator+(TimeSpan o) const { return Add(o); }
    TimeSpan operator-(TimeSpan o) const { return Subtract(o); }
    TimeSpan operator-() const { return Negate(); }

    // "c" (and null, "t", "T"): [-][d.]hh:mm:ss[.fffffff]; "g": [-][d:]h:mm:ss[.FFFFFFF];
    // "G": [-]d:hh:mm:ss.fffffff. Others: FormatException.
    void FormatTo(FormatSpec specifier, TextSink& out) const;
    String* ToString(const String* format = nullptr) const;
    // [ws][-]{ d | [d.]hh:mm[:ss[.ff]] }[ws]; FormatException, OverflowException for out-of-range parts.
    static TimeSpan Parse(const String* s);
    static bool TryParse(const String* s, TimeSpan& result);
};

#define VX_VALUES_DateTimeKind(V) V(Unspecified, 0) V(Utc, 1) V(Local, 2)
VX_ENUM(DateTimeKind, int32_t, "System", "DateTimeKind", "mscorlib.dll")
#define VX_VALUES_DayOfWeek(V) V(Sunday, 0) V(Monday, 1) V(Tuesday, 2) V(Wednesday, 3) V(Thursday, 4) V(Friday, 5) V(Saturday, 6)
VX_ENUM(DayOfWeek, int32_t, "System", "DayOfWeek", "mscorlib.dll")

// The device's clock and time zone, injectable so that nothing depends on when or where it runs.
struct TimeSource
{
    int64_t (*utcNowTicks)() = nullptr;                    // ticks since 0001-01-01 UTC
    int64_t (*utcOffsetTicks)(int64_t utcTicks) = nullptr; // local minus UTC at that instant
};
// Empty, or a null function, means the system's clock and zone.
extern Slot<const TimeSource> gTimeSource;
int64_t LocalUtcOffsetTicks(int64_t utcTicks); // clamped into the representable range first

#define VX_MEMBERS_DateTime(F, S, M, X) \
    F(uint64_t, _dateData, FieldAttr::Private) \
    M("get_Ticks", &DateTime::get_Ticks, MethodAttr::Public | MethodAttr::SpecialName) \
    M("ToBinary", &DateTime::ToBinary, MethodAttr::Public)
// Ticks in bits 0-61, the kind in bits 62-63.
struct DateTime
{
    VX_STRUCT(DateTime, "System", "DateTime", "mscorlib.dll", TypeAttr::Public | TypeAttr::Serializable)

    // Ticks beyond the range, a bad date or kind: ArgumentOutOfRangeException / ArgumentException.
    static DateTime FromTicks(int64_t ticks, DateTimeKind kind = DateTimeKind::Unspecified);
    static DateTime Create(int32_t year, int32_t month, int32_t day, int32_t hour = 0, int32_t minute = 0, int32_t second = 0,
                           int32_t millisecond = 0, DateTimeKind kind = DateTimeKind::Unspecified);
    static DateTime MinValue() { return DateTime{0}; }
    static DateTime MaxValue() { return DateTime{uint64_t(kMaxDateTicks)}; }
    static DateTime UtcNow();
    static DateTime Now();
    static DateTime Today() { return Now().Date(); }
    static bool IsLeapYear(int32_t year);
    static int32_t DaysInMonth(int32_t year, int32_t month);
    static DateTime SpecifyKind(DateTime value, DateTimeKind kind) { return FromTicks(value.get_Ticks(), kind); }

    int64_t get_Ticks() const { return int64_t(_dateData & 0x3FFFFFFFFFFFFFFFull); }
    DateTimeKind Kind() const { return (_dateData >> 63) ? DateTimeKind::Local : DateTimeKind(int32_t(_dateData >> 62)); }
    int32_t Year() const;
    int32_t Month() const;
    int32_t Day() const;
    int32_t DayOfYear() const;
    DayOfWeek GetDayOfWeek() const { return DayOfWeek(int32_t((get_Ticks() / kTicksPerDay + 1) % 7)); }
    int32_t Hour() const { return int32_t(get_Ticks() / kTicksPerHour % 24); }
    int32_t Minute() const { return int32_t(get_Ticks() / kTicksPerMinute % 60); }
    int32_t Second() const { return int32_t(get_Ticks() / kTicksPerSecond % 60); }
    int32_t Millisecond() const { return int32_t(get_Ticks() / kTicksPerMillisecond % 1000); }
    DateTime Date() const { return FromTicks(get_Ticks() - get_Ticks() % kTicksPerDay, Kind()); }
    TimeSpan TimeOfDay() const { return TimeSpan{get_Ticks() % kTicksPerDay}; }

    // Results outside the range: ArgumentOutOfRangeException.
    DateTime AddTicks(int64_t ticks) const;
    DateTime Add(TimeSpan span) const { return AddTicks(span._ticks); }
    DateTime AddMilliseconds(double value) const;
    DateTime AddSeconds(double value) const { return AddMilliseconds(value * 1000); }
    DateTime AddMinutes(double value) const { return AddMilliseconds(value * 60000); }
    DateTime AddHours(double value) const { return AddMilliseconds(value * 3600000); }
    DateTime AddDays(double value) const { return AddMilliseconds(value * 86400000); }
    DateTime AddMonths(int32_t months) const;
    DateTime AddYears(int32_t years) const { return AddMonths(years * 12); }
    TimeSpan Subtract(DateTime other) const { return TimeSpan{get_Ticks() - other.get_Ticks()}; }
    DateTime Subtract(TimeSpan span) const { return AddTicks(-span._ticks); }

    DateTime ToUniversalTime() const;
    DateTime ToLocalTime() const;
    // The 64-bit form with the kind in the top bits; a local value is stored as its UTC instant.
    int64_t ToBinary() const;
    static DateTime FromBinary(int64_t data); // ArgumentException for ticks out of range

    // Compares ticks only, as the platform does.
    int32_t CompareTo(DateTime other) const { return get_Ticks() < other.get_Ticks() ? -1 : get_Ticks() > other.get_Ticks() ? 1
                                                                                                                            : 0; }
    bool operator==(const DateTime& o) const { return get_Ticks() == o.get_Ticks(); }
    bool Equals(const DateTime& o) const { return get_Ticks() == o.get_Ticks(); }
    int32_t GetHashCode() const { return int32_t(uint32_t(get_Ticks()) ^ uint32_t(uint64_t(get_Ticks()) >> 32)); }
    auto operator<=>(const DateTime& o) const { return get_Ticks() <=> o.get_Ticks(); }
    TimeSpan operator-(const DateTime& o) const { return Subtract(o); }

    // Invariant texts: default "G" = MM/dd/yyyy HH:mm:ss; "d", "D", "s", "u", "O"/"o", "R"/"r",
    // "t", "T", "f", "F", "g", "M", "Y" and custom patterns (yyyy MM dd HH hh mm ss fff tt K z...).
    void FormatTo(FormatSpec specifier, TextSink& out) const;
    String* ToString(const String* format = nullptr) const;
    // ISO 8601 (date, optional time, fraction, Z or offset) and the invariant "M/d/yyyy [H:mm[:ss]]"
    // form. A text with a zone gives the local time of that instant (kind Local); Z as well.
    static DateTime Parse(const String* s); // FormatException
    static bool TryParse(const String* s, DateTime& result);
};

#define VX_MEMBERS_DateTimeOffset(F, S, M, X) \
    F(DateTime, _dateTime, FieldAttr::Private) \
    F(int16_t, _offsetMinutes, FieldAttr::Private)
// The UTC instant in _dateTime and the offset the clock time is shown at.
struct DateTimeOffset
{
    VX_STRUCT(DateTimeOffset, "System", "DateTimeOffset", "mscorlib.dll", TypeAttr::Public | TypeAttr::Serializable)

    // Offset in whole minutes within +-14 hours, else ArgumentException / ArgumentOutOfRangeException.
    static DateTimeOffset Create(int64_t clockTicks, TimeSpan offset);
    static DateTimeOffset Create(DateTime clock, TimeSpan offset); // a UTC clock needs a zero offset
    static DateTimeOffset Create(DateTime clock);                  // the offset of its kind
    static DateTimeOffset MinValue() { return DateTimeOffset{DateTime{0}, 0}; }
    static DateTimeOffset UtcNow();
    static DateTimeOffset Now();

    DateTime ClockDateTime() const { return DateTime{uint64_t(UtcTicks() + Offset()._ticks)}; }
    DateTime get_DateTime() const { return ClockDateTime(); }
    DateTime UtcDateTime() const { return DateTime::FromTicks(UtcTicks(), DateTimeKind::Utc); }
    DateTime LocalDateTime() const { return UtcDateTime().ToLocalTime(); }
    TimeSpan Offset() const { return TimeSpan{int64_t(_offsetMinutes) * kTicksPerMinute}; }
    int64_t Ticks() const { return ClockDateTime().get_Ticks(); }
    int64_t UtcTicks() const { return _dateTime.get_Ticks(); }
    DateTimeOffset ToOffset(TimeSpan offset) const;
    DateTimeOffset ToUniversalTime() const { return ToOffset(TimeSpan{0}); }

    // Instants compare; offsets do not take part.
    int32_t CompareTo(const DateTimeOffset& o) const { return _dateTime.CompareTo(o._dateTime); }
    bool operator==(const DateTimeOffset& o) const { return _dateTime == o._dateTime; }
    bool Equals(const DateTimeOffset& o) const { return _dateTime == o._dateTime; }
    int32_t GetHashCode() const { return _dateTime.GetHashCode(); }
    bool EqualsExact(const DateTimeOffset& o) const { return _dateTime == o._dateTime && _offsetMinutes == o._offsetMinutes; }

    // Default: MM/dd/yyyy HH:mm:ss zzz; "O": yyyy-MM-ddTHH:mm:ss.fffffffzzz; the date patterns otherwise.
    void FormatTo(FormatSpec specifier, TextSink& out) const;
    String* ToString(const String* format = nullptr) const;
    // As DateTime.Parse; a text without a zone takes the local offset at that clock time.
    static DateTimeOffset Parse(const String* s); // FormatException
    static bool TryParse(const String* s, DateTimeOffset& result);
};

} // namespace vexrt
