#include <gtest/gtest.h>

#include <cctype>

#include "JsonStrict.h"
#include "JsonWriter.h"
#include "MiniJson.h"

using namespace tarnwick;

namespace {

TEST(JsonQuote, EscapesAndEncodes) {
    struct STCase {
        std::u16string input;
        std::string expected;
    };
    const STCase cases[] = {
        {u"", "\"\""},
        {u"plain", "\"plain\""},
        {u"a\"b\\c/", "\"a\\\"b\\\\c/\""},
        {u"\r\n\t\b\f", "\"\\r\\n\\t\\b\\f\""},
        {std::u16string(u"\x01\x1F\x7F", 3), "\"\\u0001\\u001F\\u007F\""},
        {std::u16string(1, u'\0'), "\"\\u0000\""},
        {u"\u00e9\u20ac", "\"\xC3\xA9\xE2\x82\xAC\""},       // 2- and 3-byte UTF-8
        {u"\U0001F600", "\"\xF0\x9F\x98\x80\""},             // a surrogate pair is one code point
        {std::u16string(1, char16_t(0xD800)) + u"x", "\"\xEF\xBF\xBDx\""},  // lone high surrogate
        {std::u16string(1, char16_t(0xDC00)), "\"\xEF\xBF\xBD\""},          // lone low surrogate
        {std::u16string(1, char16_t(0xD83D)), "\"\xEF\xBF\xBD\""},          // high surrogate at the end
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        const std::string quoted = JsonQuote(c.input);
        EXPECT_EQ(quoted, c.expected);
        EXPECT_TRUE(clitest::CStrictJson::IsValid(quoted));
    }
}

TEST(JsonQuote, Utf8InputIsCheckedToo) {
    EXPECT_EQ(JsonQuoteUtf8("caf\xC3\xA9 \"x\"\n"), "\"caf\xC3\xA9 \\\"x\\\"\\n\"");
    // A file name that is not UTF-8: each stray byte is replaced, the rest kept.
    EXPECT_EQ(JsonQuoteUtf8("a\xE9z"), "\"a\xEF\xBF\xBDz\"");
    EXPECT_EQ(JsonQuoteUtf8("\xC0\xAF"), "\"\xEF\xBF\xBD\xEF\xBF\xBD\"");  // overlong
    EXPECT_EQ(JsonQuoteUtf8("\xED\xA0\x80"), "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"");  // encoded surrogate
    EXPECT_EQ(JsonQuoteUtf8("\xE2\x82"), "\"\xEF\xBF\xBD\xEF\xBF\xBD\"");  // cut short
}

TEST(JsonWriter, NestsWithCommasInTheRightPlaces) {
    CJsonWriter json;
    json.BeginObject();
    json.Number("a", -1).BeginArray("list");
    json.BeginObject().String("n", u"x").EndObject();
    json.BeginObject().EndObject();
    json.Unsigned("", 7).Null("").Bool("", false);
    json.EndArray().BeginObject("inner").Bool("t", true).EndObject().BeginArray("empty").EndArray();
    json.EndObject();
    EXPECT_EQ(json.GetText(),
              "{\"a\":-1,\"list\":[{\"n\":\"x\"},{},7,null,false],\"inner\":{\"t\":true},\"empty\":[]}");
    EXPECT_TRUE(clitest::CStrictJson::IsValid(json.GetText()));
}

TEST(JsonWriter, StrictCheckRejectsWhatItShould) {
    for (const char* bad : {"{", "{\"a\":1,}", "[1 2]", "\"a\nb\"", "\"\\x\"", "{} {}", "01", "\"\xFF\""})
        EXPECT_FALSE(clitest::CStrictJson::IsValid(bad)) << bad;
}

}  // namespace
