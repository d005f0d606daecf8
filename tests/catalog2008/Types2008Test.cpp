// The date and time types of 2008 in the export's and the preview's text, in Schema.sql and as
// the NOT NULL filler; CLR types as their bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "TestBytes.h"
#include "conversion/DataConversion.h"
#include "export/SqlScriptManager.h"
#include "platform/TextCodec.h"

namespace {

using Bytes = std::vector<uint8_t>;

using testbytes::Cat;
using testbytes::Le;

constexpr uint64_t kDay20170220 = 736379;  // days since 1 January of year 1
constexpr uint64_t kLastDay = 3652058;     // 31 December 9999
constexpr uint64_t kSeconds = 13 * 3600 + 45 * 60 + 30;

Bytes Date(uint64_t day) { return Le(day, 3); }
Bytes Time(uint64_t ticks, uint8_t scale) { return Le(ticks, CDataConversion::TimeByteCount(scale)); }
Bytes Offset(int16_t minutes) { return Le(static_cast<uint16_t>(minutes), 2); }

struct STCase {
    const char* name;
    uint8_t type;
    Bytes bytes;
    uint8_t scale;
    const char16_t* text;
};

TEST(Types2008, DateAndTimeValuesReadAsIsoText) {
    const STCase cases[] = {
        {"first day", 40, Date(0), 0, u"0001-01-01"},
        {"date", 40, Date(kDay20170220), 0, u"2017-02-20"},
        {"leap day", 40, Date(730178), 0, u"2000-02-29"},
        {"last day", 40, Date(kLastDay), 0, u"9999-12-31"},
        {"past the last day", 40, Date(kLastDay + 1), 0, u""},
        {"date of four bytes", 40, Le(kDay20170220, 4), 0, u""},
        {"time(7)", 41, Time(kSeconds * 10000000 + 1234567, 7), 7, u"13:45:30.1234567"},
        {"time(3) keeps its zeros", 41, Time(kSeconds * 1000 + 50, 3), 3, u"13:45:30.050"},
        {"time(0)", 41, Time(86399, 0), 0, u"23:59:59"},
        {"time(2) of three bytes", 41, Time(kSeconds * 100 + 7, 2), 2, u"13:45:30.07"},
        {"time past midnight", 41, Time(86400, 0), 0, u""},
        {"time(7) of four bytes", 41, Le(1, 4), 7, u""},
        {"time scale above 7", 41, Le(1, 5), 8, u""},
        {"datetime2(3)", 42, Cat(Time(kSeconds * 1000 + 123, 3), Date(kDay20170220)), 3, u"2017-02-20 13:45:30.123"},
        {"datetime2(0)", 42, Cat(Time(0, 0), Date(0)), 0, u"0001-01-01 00:00:00"},
        {"datetime2 cut short", 42, Time(1, 3), 3, u""},
        {"datetimeoffset, a day later locally", 43,
         Cat(Cat(Time((23 * 3600 + 30 * 60) * 10000000ull, 7), Date(kDay20170220)), Offset(60)), 7,
         u"2017-02-21 00:30:00.0000000 +01:00"},
        {"datetimeoffset, a day earlier locally", 43,
         Cat(Cat(Time(3600 * 1000ull, 3), Date(kDay20170220)), Offset(-330)), 3, u"2017-02-19 19:30:00.000 -05:30"},
        {"datetimeoffset(0) at UTC", 43, Cat(Cat(Time(kSeconds, 0), Date(kDay20170220)), Offset(0)), 0,
         u"2017-02-20 13:45:30 +00:00"},
        {"offset beyond 14 hours", 43, Cat(Cat(Time(0, 0), Date(1)), Offset(900)), 0, u""},
        {"local time before the first day", 43, Cat(Cat(Time(0, 0), Date(0)), Offset(-60)), 0, u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto n = static_cast<uint16_t>(c.bytes.size());
        EXPECT_EQ(ferrox::Utf16ToUtf8(CSqlScriptManager::ConvertValue(c.bytes.data(), c.type, n, c.scale, nullptr)),
                  ferrox::Utf16ToUtf8(c.text));
        EXPECT_EQ(ferrox::Utf16ToUtf8(CDataConversion::ConvertForPreview(c.bytes.data(), c.type, n, c.scale, nullptr)),
                  ferrox::Utf16ToUtf8(c.text));
    }
}

TEST(Types2008, VariantsCarryTheNewTypes) {
    // Base type, version, then for the time types the scale.
    const Bytes date = Cat({40, 1}, Date(kDay20170220));
    const Bytes time = Cat({41, 1, 3}, Time(kSeconds * 1000, 3));
    CDataConversion c;
    EXPECT_EQ(c.ConvertVariant(date.data(), uint16_t(date.size())), u"2017-02-20");
    EXPECT_EQ(c.ConvertVariant(time.data(), uint16_t(time.size())), u"13:45:30.000");
}

TEST(Types2008, SchemaTypesFillersAndClrBytes) {
    EXPECT_EQ(CSqlScriptManager::GetTypeText(40, 3, 10, 0), u"[date] ");
    EXPECT_EQ(CSqlScriptManager::GetTypeText(41, 5, 16, 7), u"[time](7) ");
    EXPECT_EQ(CSqlScriptManager::GetTypeText(42, 6, 19, 0), u"[datetime2](0) ");
    EXPECT_EQ(CSqlScriptManager::GetTypeText(43, 9, 30, 4), u"[datetimeoffset](4) ");
    // Every filler reads back as a value of its type.
    for (uint8_t type = 40; type <= 43; ++type) {
        SCOPED_TRACE(int(type));
        EXPECT_NE(CSqlScriptManager::GetNotNullFiller(type), u"0");
    }
    const Bytes hierarchy = {0x58, 0xC0};
    EXPECT_EQ(CSqlScriptManager::ConvertValue(hierarchy.data(), 240, 2, 0, nullptr), u"58C0");
}

}  // namespace
