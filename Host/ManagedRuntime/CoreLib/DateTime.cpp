#include "Host/ManagedRuntime/CoreLib/DateTime.h"
#include <cmath>
#include <ctime>
#include "Host/ManagedRuntime/CoreLib/Char.h"
#include "Host/ManagedRuntime/CoreLib/Number.h"
#include "Runtime/Utilities/GeneratedRegistration.h"

namespace vexrt
{

namespace
{
constexpr int64_t kUnixEpochTicks = 621355968000000000;
constexpr uint64_t kTicksMask = 0x3FFFFFFFFFFFFFFFull;
constexpr uint64_t kKindUtc = 0x4000000000000000ull;
constexpr uint64_t kKindLocal = 0x8000000000000000ull;
constexpr int64_t kMaxOffsetTicks = 14 * kTicksPerHour;

[[noreturn]] void RaiseOutOfRange(const char* paramName, const char* message)
{
    Raise(CreateArgumentException(ClassOf<ArgumentOutOfRangeException>(), message, paramName));
}

[[noreturn]] void RaiseBadText()
{
    Raise<FormatException>("String was not recognized as a valid DateTime.");
}

[[noreturn]] void RaiseBadSpecifier()
{
    Raise<FormatException>("Input string was not in a correct format.");
}

[[noreturn]] void RaiseSpanOverflow()
{
    Raise<OverflowException>("TimeSpan overflowed because the duration is too long.");
}

// Days from 0001-01-01 of a proleptic Gregorian date (month 1-12).
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d)
{
    y -= m <= 2;
    int64_t era = (y >= 0 ? y : y - 399) / 400;
    int64_t yoe = y - era * 400;
    int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468 + 719162;
}

void CivilFromDays(int64_t days, int32_t& year, int32_t& month, int32_t& day)
{
    int64_t z = days - 719162 + 719468;
    int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    int64_t doe = z - era * 146097;
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int64_t mp = (5 * doy + 2) / 153;
    day = int32_t(doy - (153 * mp + 2) / 5 + 1);
    month = int32_t(mp < 10 ? mp + 3 : mp - 9);
    year = int32_t(yoe + era * 400 + (month <= 2));
}

int64_t SystemUtcNow()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return kUnixEpochTicks + int64_t(ts.tv_sec) * kTicksPerSecond + ts.tv_nsec / 100;
}

int64_t SystemUtcOffset(int64_t utcTicks)
{
    time_t seconds = time_t((utcTicks - kUnixEpochTicks) / kTicksPerSecond);
    tm local{};
    if (!localtime_r(&seconds, &local))
        return 0;
    return int64_t(local.tm_gmtoff) * kTicksPerSecond;
}

int64_t UtcNowTicks()
{
    const TimeSource* source = gTimeSource.Get();
    return source && source->utcNowTicks ? source->utcNowTicks() : SystemUtcNow();
}

// Local clock time to UTC: the offset in force at that clock time (the earlier one in a gap).
int64_t OffsetForLocalClock(int64_t localTicks)
{
    int64_t guess = LocalUtcOffsetTicks(localTicks);
    return LocalUtcOffsetTicks(localTicks - guess);
}

int64_t Clamp(int64_t ticks)
{
    return ticks < 0 ? 0 : ticks > kMaxDateTicks ? kMaxDateTicks
                                                 : ticks;
}

int64_t AddChecked(int64_t a, int64_t b)
{
    int64_t r;
    if (__builtin_add_overflow(a, b, &r))
        RaiseSpanOverflow();
    return r;
}

TimeSpan SpanFromUnits(double value, double ticksPerUnit)
{
    if (std::isnan(value))
        Raise(CreateArgumentException(ClassOf<ArgumentException>(), "TimeSpan does not accept floating point Not-a-Number values.", nullptr));
    double millis = std::round(value * (ticksPerUnit / double(kTicksPerMillisecond)));
    if (millis > double(INT64_MAX / kTicksPerMillisecond) || millis < double(INT64_MIN / kTicksPerMillisecond))
        RaiseSpanOverflow();
    return TimeSpan{int64_t(millis) * kTicksPerMillisecond};
}

void AppendDigits(TextSink& out, int64_t value, int32_t minDigits)
{
    char buffer[24];
    int32_t n = 0;
    uint64_t v = value < 0 ? uint64_t(0) - uint64_t(value) : uint64_t(value);
    do
    {
        buffer[n++] = char('0' + v % 10);
        v /= 10;
    } while (v);
    if (value < 0)
        out.Append(u'-');
    for (int32_t i = n; i < minDigits; ++i)
        out.Append(u'0');
    while (n)
        out.Append(char16_t(buffer[--n]));
}

const char* const kMonthNames[] = {"January", "February", "March", "April", "May", "June", "July", "August", "September", "October", "November", "December"};
const char* const kDayNames[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

void AppendOffset(TextSink& out, int64_t offsetTicks, int32_t width)
{
    out.Append(offsetTicks < 0 ? u'-' : u'+');
    int64_t minutes = (offsetTicks < 0 ? -offsetTicks : offsetTicks) / kTicksPerMinute;
    AppendDigits(out, minutes / 60, width == 1 ? 1 : 2);
    if (width >= 3)
    {
        out.Append(u':');
        AppendDigits(out, minutes % 60, 2);
    }
}

// What a date pattern formats: the clock ticks, and the offset its K and z letters show.
struct DateParts
{
    int64_t ticks;
    DateTimeKind kind;
    bool hasOffset; // a DateTimeOffset: K and z show this offset
    int64_t offset;
};

int32_t RepeatCount(const char16_t* p, int32_t i, int32_t n)
{
    int32_t count = 1;
    while (i + count < n && p[i + count] == p[i])
        ++count;
    return count;
}

void FormatCustomDate(const DateParts& d, const char16_t* p, int32_t n, TextSink& out)
{
    int32_t year, month, day;
    CivilFromDays(d.ticks / kTicksPerDay, year, month, day);
    int64_t timeTicks = d.ticks % kTicksPerDay;
    int32_t hour = int32_t(timeTicks / kTicksPerHour);
    for (int32_t i = 0; i < n;)
    {
        char16_t c = p[i];
        int32_t count = RepeatCount(p, i, n);
        switch (c)
        {
            case u'y':
                if (count <= 2)
                    AppendDigits(out, year % 100, count);
                else
                    AppendDigits(out, year, count);
                break;
            case u'M':
                if (count >= 3)
                    out.AppendAscii(kMonthNames[month - 1], count == 3 ? 3 : std::strlen(kMonthNames[month - 1]));
                else
                    AppendDigits(out, month, count);
                break;
            case u'd':
                if (count >= 3)
                {
                    const char* name = kDayNames[(d.ticks / kTicksPerDay + 1) % 7];
                    out.AppendAscii(name, count == 3 ? 3 : std::strlen(name));
                }
                else
                    AppendDigits(out, day, count);
                break;
            case u'H': AppendDigits(out, hour, count > 2 ? 2 : count); break;
            case u'h': AppendDigits(out, hour % 12 == 0 ? 12 : hour % 12, count > 2 ? 2 : count); break;
            case u'm': AppendDigits(out, timeTicks / kTicksPerMinute % 60, count > 2 ? 2 : count); break;
            case u's': AppendDigits(out, timeTicks / kTicksPerSecond % 60, count > 2 ? 2 : count); break;
            case u'f':
            case u'F':
            {
                if (count > 7)
                    RaiseBadSpecifier();
                int64_t fraction = timeTicks % kTicksPerSecond;
                for (int32_t k = count; k < 7; ++k)
                    fraction /= 10;
                if (c == u'F')
                {
                    int32_t digits = count;
                    while (digits > 0 && fraction % 10 == 0)
                    {
                        fraction /= 10;
                        --digits;
                    }
                    if (digits > 0)
                        AppendDigits(out, fraction, digits);
                    else if (out.Length() && out.Data()[out.Length() - 1] == u'.')
                        out.Truncate(out.Length() - 1); // "ss.FFF" drops the point with the digits
                }
                else
                    AppendDigits(out, fraction, count);
                break;
            }
            case u't':
                out.AppendAscii(hour < 12 ? "AM" : "PM", count == 1 ? 1 : 2);
                break;
            case u'K':
                if (d.hasOffset)
                    AppendOffset(out, d.offset, 3);
                else if (d.kind == DateTimeKind::Utc)
                    out.Append(u'Z');
                else if (d.kind == DateTimeKind::Local)
                    AppendOffset(out, OffsetForLocalClock(d.ticks), 3);
                count = 1;
                break;
            case u'z':
                AppendOffset(out, d.hasOffset ? d.offset : OffsetForLocalClock(d.ticks), count > 3 ? 3 : count);
                break;
            case u':':
            case u'/':
                out.Append(c);
                count = 1;
                break;
            case u'\'':
            case u'"':
            {
                int32_t j = i + 1;
                while (j < n && p[j] != c)
                    out.Append(p[j++]);
                if (j >= n)
                    RaiseBadSpecifier();
                count = j - i + 1;
                break;
            }
            case u'\\':
                if (i + 1 >= n)
                    RaiseBadSpecifier();
                out.Append(p[i + 1]);
                count = 2;
                break;
            case u'%':
                count = 1;
                break;
            default:
                out.Append(c);
                count = 1;
                break;
        }
        i += count;
    }
}

const char16_t* StandardDatePattern(char16_t letter)
{
    switch (letter)
    {
        case u'd': return u"MM/dd/yyyy";
        case u'D': return u"dddd, dd MMMM yyyy";
        case u'f': return u"dddd, dd MMMM yyyy HH:mm";
        case u'F':
        case u'U': return u"dddd, dd MMMM yyyy HH:mm:ss";
        case u'g': return u"MM/dd/yyyy HH:mm";
        case u'G': return u"MM/dd/yyyy HH:mm:ss";
        case u'M':
        case u'm': return u"MMMM dd";
        case u'O':
        case u'o': return u"yyyy'-'MM'-'dd'T'HH':'mm':'ss'.'fffffffK";
        case u'R':
        case u'r': return u"ddd, dd MMM yyyy HH':'mm':'ss 'GMT'";
        case u's': return u"yyyy'-'MM'-'dd'T'HH':'mm':'ss";
        case u't': return u"HH:mm";
        case u'T': return u"HH:mm:ss";
        case u'u': return u"yyyy'-'MM'-'dd HH':'mm':'ss'Z'";
        case u'Y':
        case u'y': return u"yyyy MMMM";
        default: return nullptr;
    }
}

size_t Length16(const char16_t* s)
{
    size_t n = 0;
    while (s[n])
        ++n;
    return n;
}

void FormatDate(DateParts d, FormatSpec specifier, TextSink& out, const char16_t* defaultPattern)
{
    if (specifier.length == 0)
    {
        FormatCustomDate(d, defaultPattern, int32_t(Length16(defaultPattern)), out);
        return;
    }
    if (specifier.length == 1)
    {
        char16_t letter = specifier.chars[0];
        const char16_t* pattern = StandardDatePattern(letter);
        if (!pattern)
            RaiseBadSpecifier();
        // The universal forms show the UTC instant.
        if (letter == u'u' || letter == u'U' || letter == u'R' || letter == u'r')
        {
            if (d.hasOffset)
                d.ticks -= d.offset, d.offset = 0;
            else if (letter == u'U' && d.kind != DateTimeKind::Utc)
                d.ticks = Clamp(d.ticks - OffsetForLocalClock(d.ticks));
        }
        if (d.hasOffset && (letter == u'o' || letter == u'O'))
            d.kind = DateTimeKind::Unspecified;
        FormatCustomDate(d, pattern, int32_t(Length16(pattern)), out);
        return;
    }
    FormatCustomDate(d, specifier.chars, specifier.length, out);
}

// ---- Parsing ----
struct Cursor
{
    const char16_t* p;
    int32_t n;
    int32_t i = 0;
    bool AtEnd() const { return i >= n; }
    char16_t Peek() const { return i < n ? p[i] : 0; }
    bool Take(char16_t c)
    {
        if (Peek() != c)
            return false;
        ++i;
        return true;
    }
    void SkipSpaces()
    {
        while (i < n && Char::IsWhiteSpace(p[i]))
            ++i;
    }
    // Up to maxDigits decimal digits; the count read in *digits.
    bool Number(int32_t maxDigits, int64_t& value, int32_t* digits = nullptr)
    {
        int32_t start = i;
        value = 0;
        while (i < n && i - start < maxDigits && Char::IsDigit(p[i]))
            value = value * 10 + (p[i++] - u'0');
        if (digits)
            *digits = i - start;
        return i > start;
    }
};

struct ParsedDate
{
    int64_t clockTicks = 0;
    bool hasZone = false;
    int64_t offset = 0; // clock minus UTC
};

bool ParseFraction(Cursor& c, int64_t& ticks)
{
    int32_t digits = 0;
    int64_t value = 0;
    while (!c.AtEnd() && Char::IsDigit(c.Peek()))
    {
        if (digits < 7)
            value = value * 10 + (c.Peek() - u'0');
        ++digits;
        ++c.i;
    }
    if (digits == 0)
        return false;
    for (int32_t k = digits; k < 7; ++k)
        value *= 10;
    ticks = value;
    return true;
}

bool ParseTime(Cursor& c, int64_t& ticks)
{
    int64_t hour, minute, second = 0, fraction = 0;
    if (!c.Number(2, hour) || !c.Take(u':') || !c.Number(2, minute))
        return false;
    if (c.Take(u':'))
    {
        if (!c.Number(2, second))
            return false;
        if ((c.Peek() == u'.' || c.Peek() == u',') && (++c.i, !ParseFraction(c, fraction)))
            return false;
    }
    int32_t save = c.i;
    c.SkipSpaces();
    if ((c.Peek() | 0x20) == u'a' || (c.Peek() | 0x20) == u'p')
    {
        bool pm = (c.Peek() | 0x20) == u'p';
        ++c.i;
        if ((c.Peek() | 0x20) != u'm' || hour < 1 || hour > 12)
            return false;
        ++c.i;
        hour = hour % 12 + (pm ? 12 : 0);
    }
    else
        c.i = save;
    if (hour > 23 || minute > 59 || second > 59)
        return false;
    ticks = hour * kTicksPerHour + minute * kTicksPerMinute + second * kTicksPerSecond + fraction;
    return true;
}

bool ParseZone(Cursor& c, ParsedDate& out)
{
    c.SkipSpaces();
    if (c.Take(u'Z') || c.Take(u'z'))
    {
        out.hasZone = true;
        out.offset = 0;
        return true;
    }
    if (c.Peek() != u'+' && c.Peek() != u'-')
        return true;
    bool negative = c.Peek() == u'-';
    ++c.i;
    int64_t hours, minutes = 0;
    int32_t digits;
    if (!c.Number(4, hours, &digits))
        return false;
    if (digits == 4)
    {
        minutes = hours % 100;
        hours /= 100;
    }
    else if (digits == 3)
        return false;
    else if (c.Take(u':') && !c.Number(2, minutes))
        return false;
    if (hours > 14 || minutes > 59)
        return false;
    int64_t offset = hours * kTicksPerHour + minutes * kTicksPerMinute;
    if (offset > kMaxOffsetTicks)
        return false;
    out.hasZone = true;
    out.offset = negative ? -offset : offset;
    return true;
}

bool ValidDate(int64_t year, int64_t month, int64_t day)
{
    return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 && day <= DateTime::DaysInMonth(int32_t(year), int32_t(month));
}

bool ParseDateText(const String* s, ParsedDate& out)
{
    if (!s)
        return false;
    Cursor c{s->Chars(), s->Length()};
    c.SkipSpaces();
    int64_t a, b, d;
    int32_t digitsA;
    if (!c.Number(4, a, &digitsA))
        return false;
    int64_t year, month, day;
    if (digitsA == 4 && (c.Peek() == u'-' || c.Peek() == u'/'))
    {
        char16_t sep = c.Peek();
        ++c.i;
        if (!c.Number(2, b) || !c.Take(sep) || !c.Number(2, d))
            return false;
        year = a, month = b, day = d;
    }
    else if (digitsA <= 2 && c.Take(u'/'))
    {
        int32_t yearDigits;
        if (!c.Number(2, b) || !c.Take(u'/') || !c.Number(4, d, &yearDigits) || yearDigits != 4)
            return false;
        month = a, day = b, year = d;
    }
    else
        return false;
    if (!ValidDate(year, month, day))
        return false;
    int64_t time = 0;
    if (c.Peek() == u'T' || c.Peek() == u't')
    {
        ++c.i;
        if (!ParseTime(c, time))
            return false;
    }
    else
    {
        int32_t save = c.i;
        c.SkipSpaces();
        if (c.i > save && Char::IsDigit(c.Peek()))
        {
            if (!ParseTime(c, time))
                return false;
        }
        else
            c.i = save;
    }
    if (!ParseZone(c, out))
        return false;
    c.SkipSpaces();
    if (!c.AtEnd())
        return false;
    out.clockTicks = DaysFromCivil(year, month, day) * kTicksPerDay + time;
    return true;
}

bool DateFromParsed(const ParsedDate& p, DateTime& result)
{
    if (!p.hasZone)
    {
        result = DateTime{uint64_t(p.clockTicks)};
        return true;
    }
    int64_t utc = p.clockTicks - p.offset;
    if (utc < 0 || utc > kMaxDateTicks)
        return false;
    result = DateTime{uint64_t(Clamp(utc + LocalUtcOffsetTicks(utc))) | kKindLocal};
    return true;
}

bool OffsetFromParsed(const ParsedDate& p, DateTimeOffset& result)
{
    int64_t offset = p.hasZone ? p.offset : OffsetForLocalClock(p.clockTicks);
    offset -= offset % kTicksPerMinute;
    int64_t utc = p.clockTicks - offset;
    if (utc < 0 || utc > kMaxDateTicks)
        return false;
    result = DateTimeOffset{DateTime{uint64_t(utc)}, int16_t(offset / kTicksPerMinute)};
    return true;
}
} // namespace

// ---- Clock and zone ----
Slot<const TimeSource> gTimeSource("TimeSource", SlotUse::kOptional);

int64_t LocalUtcOffsetTicks(int64_t utcTicks)
{
    const TimeSource* source = gTimeSource.Get();
    int64_t t = Clamp(utcTicks);
    return source && source->utcOffsetTicks ? source->utcOffsetTicks(t) : SystemUtcOffset(t);
}

// ---- TimeSpan ----
TimeSpan TimeSpan::Create(int32_t hours, int32_t minutes, int32_t seconds)
{
    return Create(0, hours, minutes, seconds, 0);
}

TimeSpan TimeSpan::Create(int32_t days, int32_t hours, int32_t minutes, int32_t seconds, int32_t milliseconds)
{
    // Every part fits in 64 bits on its own; only the sum can leave the range.
    __int128 ms = (__int128(days) * 3600 * 24 + __int128(hours) * 3600 + __int128(minutes) * 60 + seconds) * 1000 + milliseconds;
    __int128 ticks = ms * kTicksPerMillisecond;
    if (ticks > INT64_MAX || ticks < INT64_MIN)
        RaiseOutOfRange(nullptr, "The TimeSpan could not be parsed because at least one of the numeric components is out of range or contains too many digits.");
    return TimeSpan{int64_t(ticks)};
}

TimeSpan TimeSpan::FromMilliseconds(double value) { return SpanFromUnits(value, double(kTicksPerMillisecond)); }
TimeSpan TimeSpan::FromSeconds(double value) { return SpanFromUnits(value, double(kTicksPerSecond)); }
TimeSpan TimeSpan::FromMinutes(double value) { return SpanFromUnits(value, double(kTicksPerMinute)); }
TimeSpan TimeSpan::FromHours(double value) { return SpanFromUnits(value, double(kTicksPerHour)); }
TimeSpan TimeSpan::FromDays(double value) { return SpanFromUnits(value, double(kTicksPerDay)); }

TimeSpan TimeSpan::Add(TimeSpan other) const { return TimeSpan{AddChecked(_ticks, other._ticks)}; }

TimeSpan TimeSpan::Subtract(TimeSpan other) const
{
    int64_t r;
    if (__builtin_sub_overflow(_ticks, other._ticks, &r))
        RaiseSpanOverflow();
    return TimeSpan{r};
}

TimeSpan TimeSpan::Negate() const
{
    if (_ticks == INT64_MIN)
        Raise<OverflowException>("Negating the minimum value of a twos complement number is invalid.");
    return TimeSpan{-_ticks};
}

TimeSpan TimeSpan::Duration() const
{
    if (_ticks == INT64_MIN)
        Raise<OverflowException>("The duration cannot be returned for TimeSpan.MinValue because the absolute value of TimeSpan.MinValue exceeds the value of TimeSpan.MaxValue.");
    return TimeSpan{_ticks < 0 ? -_ticks : _ticks};
}

void TimeSpan::FormatTo(FormatSpec specifier, TextSink& out) const
{
    char16_t letter = specifier.length == 0 ? u'c' : specifier.chars[0];
    if (specifier.length > 1 || (letter != u'c' && letter != u't' && letter != u'T' && letter != u'g' && letter != u'G'))
        RaiseBadSpecifier();
    uint64_t magnitude = _ticks < 0 ? uint64_t(0) - uint64_t(_ticks) : uint64_t(_ticks);
    uint64_t days = magnitude / uint64_t(kTicksPerDay);
    uint64_t rest = magnitude % uint64_t(kTicksPerDay);
    int64_t fraction = int64_t(rest % uint64_t(kTicksPerSecond));
    if (_ticks < 0)
        out.Append(u'-');
    if (letter == u'G' || days)
    {
        AppendDigits(out, int64_t(days), 1);
        out.Append(letter == u'g' || letter == u'G' ? u':' : u'.');
    }
    AppendDigits(out, int64_t(rest / uint64_t(kTicksPerHour)), letter == u'g' ? 1 : 2);
    out.Append(u':');
    AppendDigits(out, int64_t(rest / uint64_t(kTicksPerMinute) % 60), 2);
    out.Append(u':');
    AppendDigits(out, int64_t(rest / uint64_t(kTicksPerSecond) % 60), 2);
    if (letter == u'G' || fraction)
    {
        out.Append(u'.');
        int32_t digits = 7;
        if (letter == u'g')
            while (fraction % 10 == 0)
                fraction /= 10, --digits;
        AppendDigits(out, fraction, digits);
    }
}

String* TimeSpan::ToString(const String* format) const
{
    TextSink out;
    FormatTo(FormatSpec::Of(format), out);
    return out.ToString();
}

namespace
{
// Ok, or Format / Overflow as the platform tells them apart.
ParseResult ParseSpan(const String* s, TimeSpan& result)
{
    if (!s)
        return ParseResult::Format;
    Cursor c{s->Chars(), s->Length()};
    c.SkipSpaces();
    bool negative = c.Take(u'-');
    int64_t parts[5] = {0, 0, 0, 0, 0}; // days, hours, minutes, seconds, fraction ticks
    // Numbers of up to two digits after the first; more digits are out of range.
    auto part = [&](int64_t& v) {
        int32_t d;
        if (!c.Number(9, v, &d))
            return ParseResult::Format;
        return d > 2 || Char::IsDigit(c.Peek()) ? ParseResult::Overflow : ParseResult::Ok;
    };
    int64_t first;
    int32_t digits;
    if (!c.Number(9, first, &digits))
        return ParseResult::Format;
    if (Char::IsDigit(c.Peek()))
        return ParseResult::Overflow;
    int64_t values[4] = {first, 0, 0, 0};
    int32_t count = 1;
    bool dayDot = c.Peek() == u'.';
    if (dayDot)
    {
        ++c.i;
        ParseResult r = part(values[1]);
        if (r != ParseResult::Ok)
            return r;
        count = 2;
        if (c.Peek() != u':')
            return ParseResult::Format;
    }
    while (count < 4 && c.Peek() == u':')
    {
        ++c.i;
        ParseResult r = part(values[count]);
        if (r != ParseResult::Ok)
            return r;
        ++count;
    }
    if (count == 1)
        parts[0] = first;
    else if (dayDot || count == 4)
        for (int32_t k = 0; k < count; ++k)
            parts[k] = values[k];
    else
        for (int32_t k = 0; k < count; ++k)
            parts[1 + k] = values[k];
    bool hasSeconds = dayDot ? count == 4 : count >= 3;
    if (hasSeconds && c.Peek() == u'.')
    {
        ++c.i;
        int32_t start = c.i;
        if (!ParseFraction(c, parts[4]))
            return ParseResult::Format;
        if (c.i - start > 7)
            return ParseResult::Overflow;
    }
    if (parts[1] > 23 || parts[2] > 59 || parts[3] > 59)
        return ParseResult::Overflow;
    c.SkipSpaces();
    if (!c.AtEnd())
        return ParseResult::Format;
    __int128 ticks = __int128(parts[0]) * kTicksPerDay + parts[1] * kTicksPerHour + parts[2] * kTicksPerMinute + parts[3] * kTicksPerSecond + parts[4];
    if (negative)
        ticks = -ticks;
    if (ticks > INT64_MAX || ticks < INT64_MIN)
        return ParseResult::Overflow;
    result = TimeSpan{int64_t(ticks)};
    return ParseResult::Ok;
}
} // namespace

TimeSpan TimeSpan::Parse(const String* s)
{
    if (!s)
        RaiseArgumentNull("input");
    TimeSpan result{0};
    ParseResult r = ParseSpan(s, result);
    if (r == ParseResult::Overflow)
        Raise<OverflowException>("The TimeSpan could not be parsed because at least one of the numeric components is out of range or contains too many digits.");
    if (r != ParseResult::Ok)
        Raise<FormatException>("String was not recognized as a valid TimeSpan.");
    return result;
}

bool TimeSpan::TryParse(const String* s, TimeSpan& result)
{
    TimeSpan parsed{0};
    bool ok = ParseSpan(s, parsed) == ParseResult::Ok;
    result = ok ? parsed : TimeSpan{0};
    return ok;
}

// ---- DateTime ----
DateTime DateTime::FromTicks(int64_t ticks, DateTimeKind kind)
{
    if (ticks < 0 || ticks > kMaxDateTicks)
        RaiseOutOfRange("ticks", "Ticks must be between DateTime.MinValue.Ticks and DateTime.MaxValue.Ticks.");
    if (int32_t(kind) < 0 || int32_t(kind) > 2)
        Raise(CreateArgumentException(ClassOf<ArgumentException>(), "Invalid DateTimeKind value.", "kind"));
    uint64_t bits = kind == DateTimeKind::Utc ? kKindUtc : kind == DateTimeKind::Local ? kKindLocal
                                                                                       : 0;
    return DateTime{uint64_t(ticks) | bits};
}

DateTime DateTime::Create(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second, int32_t millisecond,
                          DateTimeKind kind)
{
    if (!ValidDate(year, month, day))
        RaiseOutOfRange(nullptr, "Year, Month, and Day parameters describe an un-representable DateTime.");
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
        RaiseOutOfRange(nullptr, "Hour, Minute, and Second parameters describe an un-representable DateTime.");
    if (millisecond < 0 || millisecond > 999)
        RaiseOutOfRange("millisecond", "Valid values are between 0 and 999, inclusive.");
    int64_t ticks = DaysFromCivil(year, month, day) * kTicksPerDay + hour * kTicksPerHour + minute * kTicksPerMinute +
                    second * kTicksPerSecond + millisecond * kTicksPerMillisecond;
    return FromTicks(ticks, kind);
}

DateTime DateTime::UtcNow() { return FromTicks(Clamp(UtcNowTicks()), DateTimeKind::Utc); }

DateTime DateTime::Now()
{
    int64_t utc = Clamp(UtcNowTicks());
    return FromTicks(Clamp(utc + LocalUtcOffsetTicks(utc)), DateTimeKind::Local);
}

bool DateTime::IsLeapYear(int32_t year)
{
    if (year < 1 || year > 9999)
        RaiseOutOfRange("year", "Year must be between 1 and 9999.");
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int32_t DateTime::DaysInMonth(int32_t year, int32_t month)
{
    if (month < 1 || month > 12)
        RaiseOutOfRange("month", "Month must be between one and twelve.");
    static const int32_t kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

int32_t DateTime::Year() const
{
    int32_t y, m, d;
    CivilFromDays(get_Ticks() / kTicksPerDay, y, m, d);
    return y;
}

int32_t DateTime::Month() const
{
    int32_t y, m, d;
    CivilFromDays(get_Ticks() / kTicksPerDay, y, m, d);
    return m;
}

int32_t DateTime::Day() const
{
    int32_t y, m, d;
    CivilFromDays(get_Ticks() / kTicksPerDay, y, m, d);
    return d;
}

int32_t DateTime::DayOfYear() const
{
    int32_t y = Year();
    return int32_t(get_Ticks() / kTicksPerDay - DaysFromCivil(y, 1, 1)) + 1;
}

DateTime DateTime::AddTicks(int64_t ticks) const
{
    int64_t result;
    if (__builtin_add_overflow(get_Ticks(), ticks, &result) || result < 0 || result > kMaxDateTicks)
        RaiseOutOfRange("value", "The added or subtracted value results in an un-representable DateTime.");
    return FromTicks(result, Kind());
}

DateTime DateTime::AddMilliseconds(double value) const
{
    if (!(std::fabs(value) < 315537897600000.0))
        RaiseOutOfRange("value", "Value to add was out of range.");
    return AddTicks(int64_t(std::round(value)) * kTicksPerMillisecond);
}

DateTime DateTime::AddMonths(int32_t months) const
{
    if (months < -120000 || months > 120000)
        RaiseOutOfRange("months", "Months value must be between +/-120000.");
    int32_t y, m, d;
    CivilFromDays(get_Ticks() / kTicksPerDay, y, m, d);
    int64_t index = int64_t(y) * 12 + (m - 1) + months;
    int64_t year = index / 12, month = index % 12 + 1;
    if (year < 1 || year > 9999)
        RaiseOutOfRange("months", "The added or subtracted value results in an un-representable DateTime.");
    int32_t days = DaysInMonth(int32_t(year), int32_t(month));
    int64_t ticks = DaysFromCivil(year, month, d > days ? days : d) * kTicksPerDay + get_Ticks() % kTicksPerDay;
    return FromTicks(ticks, Kind());
}

DateTime DateTime::ToUniversalTime() const
{
    if (Kind() == DateTimeKind::Utc)
        return *this;
    return FromTicks(Clamp(get_Ticks() - OffsetForLocalClock(get_Ticks())), DateTimeKind::Utc);
}

DateTime DateTime::ToLocalTime() const
{
    if (Kind() == DateTimeKind::Local)
        return *this;
    return FromTicks(Clamp(get_Ticks() + LocalUtcOffsetTicks(get_Ticks())), DateTimeKind::Local);
}

int64_t DateTime::ToBinary() const
{
    if (Kind() != DateTimeKind::Local)
        return int64_t(_dateData);
    int64_t ticks = get_Ticks() - OffsetForLocalClock(get_Ticks());
    if (ticks < 0)
        ticks += int64_t(1) << 62;
    return int64_t(uint64_t(ticks) | kKindLocal);
}

DateTime DateTime::FromBinary(int64_t data)
{
    uint64_t bits = uint64_t(data);
    int64_t ticks = int64_t(bits & kTicksMask);
    if (bits & kKindLocal)
    {
        int64_t offset;
        if (ticks > (int64_t(1) << 62) - kTicksPerDay)
        {
            ticks -= int64_t(1) << 62;
            offset = LocalUtcOffsetTicks(0);
        }
        else if (ticks > kMaxDateTicks)
            offset = LocalUtcOffsetTicks(kMaxDateTicks);
        else
            offset = LocalUtcOffsetTicks(ticks);
        ticks += offset;
        if (ticks < 0)
            ticks += kTicksPerDay;
        if (ticks < 0 || ticks > kMaxDateTicks)
            Raise(CreateArgumentException(ClassOf<ArgumentException>(), "The binary data must result in a DateTime with ticks between DateTime.MinValue.Ticks and DateTime.MaxValue.Ticks.", "dateData"));
        return DateTime{uint64_t(ticks) | kKindLocal};
    }
    if (ticks > kMaxDateTicks)
        Raise(CreateArgumentException(ClassOf<ArgumentException>(), "The binary data must result in a DateTime with ticks between DateTime.MinValue.Ticks and DateTime.MaxValue.Ticks.", "dateData"));
    return DateTime{bits};
}

void DateTime::FormatTo(FormatSpec specifier, TextSink& out) const
{
    FormatDate(DateParts{get_Ticks(), Kind(), false, 0}, specifier, out, u"MM/dd/yyyy HH:mm:ss");
}

String* DateTime::ToString(const String* format) const
{
    TextSink out;
    FormatTo(FormatSpec::Of(format), out);
    return out.ToString();
}

DateTime DateTime::Parse(const String* s)
{
    if (!s)
        RaiseArgumentNull("s");
    DateTime result{0};
    if (!TryParse(s, result))
        RaiseBadText();
    return result;
}

bool DateTime::TryParse(const String* s, DateTime& result)
{
    ParsedDate parsed;
    DateTime value{0};
    bool ok = ParseDateText(s, parsed) && DateFromParsed(parsed, value);
    result = ok ? value : DateTime{0};
    return ok;
}

// ---- DateTimeOffset ----
DateTimeOffset DateTimeOffset::Create(int64_t clockTicks, TimeSpan offset)
{
    if (offset._ticks % kTicksPerMinute)
        Raise(CreateArgumentException(ClassOf<ArgumentException>(), "Offset must be specified in whole minutes.", "offset"));
    if (offset._ticks < -kMaxOffsetTicks || offset._ticks > kMaxOffsetTicks)
        RaiseOutOfRange("offset", "Offset must be within plus or minus 14 hours.");
    int64_t utc = clockTicks - offset._ticks;
    if (clockTicks < 0 || clockTicks > kMaxDateTicks || utc < 0 || utc > kMaxDateTicks)
        RaiseOutOfRange("offset", "The UTC time represented when the offset is applied must be between year 0 and 10,000.");
    return DateTimeOffset{DateTime{uint64_t(utc)}, int16_t(offset._ticks / kTicksPerMinute)};
}

DateTimeOffset DateTimeOffset::Create(DateTime clock, TimeSpan offset)
{
    if (clock.Kind() == DateTimeKind::Utc && offset._ticks != 0)
        Raise(CreateArgumentException(ClassOf<ArgumentException>(), "The UTC Offset for Utc DateTime instances must be 0.", "offset"));
    if (clock.Kind() == DateTimeKind::Local && offset._ticks != OffsetForLocalClock(clock.get_Ticks()))
        Raise(CreateArgumentException(ClassOf<ArgumentException>(), "The UTC Offset of the local dateTime parameter does not match the offset argument.", "offset"));
    return Create(clock.get_Ticks(), offset);
}

DateTimeOffset DateTimeOffset::Create(DateTime clock)
{
    int64_t offset = clock.Kind() == DateTimeKind::Utc ? 0 : OffsetForLocalClock(clock.get_Ticks());
    return Create(clock.get_Ticks(), TimeSpan{offset - offset % kTicksPerMinute});
}

DateTimeOffset DateTimeOffset::UtcNow() { return Create(DateTime::UtcNow()); }

DateTimeOffset DateTimeOffset::Now() { return Create(DateTime::Now()); }

DateTimeOffset DateTimeOffset::ToOffset(TimeSpan offset) const
{
    DateTimeOffset probe = Create(kMaxOffsetTicks, offset); // checks the offset alone
    (void)probe;
    int64_t clock = UtcTicks() + offset._ticks;
    if (clock < 0 || clock > kMaxDateTicks)
        RaiseOutOfRange("offset", "The UTC time represented when the offset is applied must be between year 0 and 10,000.");
    return DateTimeOffset{_dateTime, int16_t(offset._ticks / kTicksPerMinute)};
}

void DateTimeOffset::FormatTo(FormatSpec specifier, TextSink& out) const
{
    FormatDate(DateParts{Ticks(), DateTimeKind::Unspecified, true, Offset()._ticks}, specifier, out, u"MM/dd/yyyy HH:mm:ss zzz");
}

String* DateTimeOffset::ToString(const String* format) const
{
    TextSink out;
    FormatTo(FormatSpec::Of(format), out);
    return out.ToString();
}

DateTimeOffset DateTimeOffset::Parse(const String* s)
{
    if (!s)
        RaiseArgumentNull("input");
    DateTimeOffset result = MinValue();
    if (!TryParse(s, result))
        RaiseBadText();
    return result;
}

bool DateTimeOffset::TryParse(const String* s, DateTimeOffset& result)
{
    ParsedDate parsed;
    DateTimeOffset value = MinValue();
    bool ok = ParseDateText(s, parsed) && OffsetFromParsed(parsed, value);
    result = ok ? value : MinValue();
    return ok;
}

VX_REGISTER_AT_START(DateFormatters)
{
    RegisterValueType<TimeSpan>();
    RegisterValueType<DateTime>();
    RegisterValueType<DateTimeOffset>();
}

} // namespace vexrt
