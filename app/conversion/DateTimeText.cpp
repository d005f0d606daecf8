// The datetime conversions. Day numbers and times outside what the server can store are
// damaged values and give empty text, so the export never writes a date a server rejects.
#include <algorithm>
#include <charconv>
#include <cstdio>

#include "conversion/DataConversion.h"

namespace {

constexpr int64_t kDaysToEpoch = 693595;          // 1 January of year 1 to 1 January 1900
constexpr int64_t kFirstDateTimeDay = -53690;     // 1 January 1753
constexpr int64_t kLastDateTimeDay = 2958463;     // 31 December 9999
constexpr int64_t kTicksPerDay = 24LL * 60 * 60 * 300;
constexpr int64_t kMinutesPerDay = 24 * 60;

int64_t LoadSigned32(const uint8_t* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

int64_t LoadUnsigned16(const uint8_t* p) { return static_cast<int64_t>(p[0] | p[1] << 8); }

bool ReadDay(const uint8_t* day, uint16_t half, int64_t& d) {
    if (!day) return false;
    if (half == 2) {
        d = LoadUnsigned16(day);
        return true;
    }
    if (half != 4) return false;
    d = LoadSigned32(day);
    return d >= kFirstDateTimeDay && d <= kLastDateTimeDay;
}

struct STTimeOfDay {
    int64_t nHour, nMinute, nSecond, nMillisecond;
};

bool ReadTime(const uint8_t* time, uint16_t half, STTimeOfDay& t) {
    if (!time) return false;
    int64_t minutes = 0;
    t.nSecond = 0;
    t.nMillisecond = 0;
    if (half == 2) {
        minutes = LoadUnsigned16(time);
        if (minutes >= kMinutesPerDay) return false;
    } else if (half == 4) {
        const int64_t ticks = LoadSigned32(time);
        if (ticks < 0 || ticks >= kTicksPerDay) return false;
        const int64_t seconds = ticks / 300;
        // The server shows a tick as the nearest millisecond: .000, .003, .007, .010 ...
        t.nMillisecond = (20 * (ticks % 300) + 3) / 6;
        t.nSecond = seconds % 60;
        minutes = seconds / 60;
    } else {
        return false;
    }
    t.nMinute = minutes % 60;
    t.nHour = minutes / 60;
    return true;
}

std::u16string Ascii(const char* text) { return std::u16string(text, text + std::char_traits<char>::length(text)); }

// Appends a field as printf's "%0Nd" writes it. The export converts millions of dates, and
// formatting through printf was most of its time.
void AppendField(std::u16string& out, int64_t value, int width) {
    char16_t text[48];
    char digits[24];
    const std::to_chars_result r = std::to_chars(digits, digits + sizeof digits, value < 0 ? -value : value);
    const int n = static_cast<int>(r.ptr - digits);
    int length = 0;
    if (value < 0) text[length++] = u'-';
    for (int pad = std::min(width, 24) - n - (value < 0 ? 1 : 0); pad > 0; --pad) text[length++] = u'0';
    for (int i = 0; i < n; ++i) text[length++] = static_cast<char16_t>(digits[i]);
    out.append(text, static_cast<size_t>(length));
}

// "MM/DD/YYYY " of a day number that ReadDay accepted.
void AppendDate(std::u16string& out, int64_t day) {
    const tarnwick::STCivilDate date = tarnwick::CivilFromDayNumber(day);
    AppendField(out, date.nMonth, 2);
    out += u'/';
    AppendField(out, date.nDay, 2);
    out += u'/';
    AppendField(out, date.nYear, 4);
    out += u' ';
}

void AppendTime24(std::u16string& out, const STTimeOfDay& t) {
    AppendField(out, t.nHour, 2);
    out += u':';
    AppendField(out, t.nMinute, 2);
    out += u':';
    AppendField(out, t.nSecond, 2);
}

}  // namespace

namespace tarnwick {

STCivilDate CivilFromDayNumber(int64_t day) {
    int64_t n = day + kDaysToEpoch;
    if (n < 0) n = 0;
    const int64_t a = n / 146097;
    n %= 146097;
    int64_t b = n / 36524;
    if (b > 3) b = 3;
    n -= 36524 * b;
    const int64_t c = n / 1461;
    n %= 1461;
    int64_t e = n / 365;
    if (e > 3) e = 3;
    n -= 365 * e;
    const int64_t year = 400 * a + 100 * b + 4 * c + e + 1;
    const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    static constexpr int kStart[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    int month = 1;
    for (int m = 12; m >= 1; --m) {
        const int start = kStart[m - 1] + (leap && m >= 3 ? 1 : 0);
        if (start <= n) {
            month = m;
            n -= start;
            break;
        }
    }
    return {static_cast<int32_t>(year), static_cast<uint32_t>(month), static_cast<uint32_t>(n + 1)};
}

}  // namespace tarnwick

std::u16string CDataConversion::ConvertDate(const uint8_t* day, uint16_t half) {
    int64_t d = 0;
    if (!ReadDay(day, half, d)) return {};
    std::u16string text;
    text.reserve(12);
    AppendDate(text, d);
    return text;
}

std::u16string CDataConversion::ConvertTime24(const uint8_t* time, uint16_t half) {
    STTimeOfDay t{};
    if (!ReadTime(time, half, t)) return {};
    std::u16string text;
    text.reserve(12);
    AppendTime24(text, t);
    return text;
}

std::u16string CDataConversion::ConvertTime12(const uint8_t* time, uint16_t half) {
    STTimeOfDay t{};
    if (!ReadTime(time, half, t)) return {};
    int64_t hour = t.nHour % 12;
    if (hour == 0) hour = 12;
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d %s", static_cast<int>(hour), static_cast<int>(t.nMinute),
                  static_cast<int>(t.nSecond), t.nHour < 12 ? "AM" : "PM");
    return Ascii(buffer);
}

std::u16string CDataConversion::ConvertDateTime12(const uint8_t* data, uint16_t count) {
    if (!data || (count != 4 && count != 8)) return {};
    const uint16_t half = count / 2;
    const std::u16string date = ConvertDate(data + half, half);
    const std::u16string time = ConvertTime12(data, half);
    if (date.empty() || time.empty()) return {};
    return date + u" " + time;
}

void CDataConversion::AppendDateTime24(std::u16string& out, const uint8_t* data, uint16_t count, bool milliseconds) {
    if (!data || (count != 4 && count != 8)) return;
    const uint16_t half = count / 2;
    int64_t day = 0;
    STTimeOfDay t{};
    if (!ReadDay(data + half, half, day) || !ReadTime(data, half, t)) return;
    AppendDate(out, day);
    out += u' ';
    AppendTime24(out, t);
    if (milliseconds && half == 4) {
        out += u'.';
        AppendField(out, t.nMillisecond, 3);
    }
}

std::u16string CDataConversion::ConvertDateTime24(const uint8_t* data, uint16_t count, bool milliseconds) {
    // One text built in place: the export converts millions of these.
    std::u16string text;
    text.reserve(28);
    AppendDateTime24(text, data, count, milliseconds);
    return text;
}
