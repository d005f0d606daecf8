#include <gtest/gtest.h>

#include "JsonDocument.h"
#include "JsonStrict.h"
#include "platform/TextCodec.h"

using namespace tarnwick;

namespace {

// Catalog text (UTF-16, possibly damaged) and outside text (a file name in any bytes) come out
// as valid JSON whose strings say what the text said.
TEST(JsonDocument, EscapesAndEncodesEveryText) {
    struct STCase {
        std::string text;  // as it reaches the document
        std::string expected;
    };
    const STCase cases[] = {
        {"", "\"\""},
        {"a\"b\\c/", "\"a\\\"b\\\\c/\""},
        {"\r\n\t\b\f", "\"\\r\\n\\t\\b\\f\""},
        {std::string("\x01\x1F", 2), "\"\\u0001\\u001f\""},
        {std::string(1, '\0'), "\"\\u0000\""},
        {ferrox::Utf16ToUtf8(u"\u00e9\u20ac\U0001F600"), "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\""},
        // A lone surrogate of damaged catalog text cannot be UTF-8: it is U+FFFD.
        {ferrox::Utf16ToUtf8(std::u16string(1, char16_t(0xD800)) + u"x"), "\"\xEF\xBF\xBDx\""},
        // A file name that is not UTF-8: its stray bytes are replaced, the rest kept.
        {"a\xE9z", "\"a\xEF\xBF\xBDz\""},
        {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        const std::string dumped = DumpJson(JsonDocument(c.text));
        EXPECT_EQ(dumped, c.expected + "\n");
        EXPECT_TRUE(clitest::CStrictJson::IsValid(dumped.substr(0, dumped.size() - 1)));
    }
}

TEST(JsonDocument, IntegersOfAnySizeKeepTheirDigits) {
    struct STCase {
        const char* digits;
        const char* expected;
    };
    const STCase cases[] = {
        {"0", "0"}, {"-7", "-7"}, {"18446744073709551615", "18446744073709551615"},
        {"-9223372036854775808", "-9223372036854775808"},
        // Beyond 64 bits a JSON reader keeps no number exactly: the digits stay a string.
        {"123456789012345678901234567890", "\"123456789012345678901234567890\""},
        {"007", "\"007\""}, {"1.5", "\"1.5\""}, {"", "\"\""},
    };
    for (const auto& c : cases) EXPECT_EQ(JsonInteger(c.digits).dump(), c.expected) << c.digits;
}

TEST(JsonDocument, StrictCheckRejectsWhatItShould) {
    for (const char* bad : {"{", "{\"a\":1,}", "[1 2]", "\"a\nb\"", "\"\\x\"", "{} {}", "01", "\"\xFF\""})
        EXPECT_FALSE(clitest::CStrictJson::IsValid(bad)) << bad;
}

}  // namespace
