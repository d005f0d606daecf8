#pragma once
// A small streaming JSON writer for the command line's machine-readable summary. Commas and
// nesting are tracked here so the summary code only names keys and values.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

// UTF-16 text as a quoted JSON string: UTF-8, with quote, backslash and every control
// character escaped. An unpaired surrogate (damaged catalog text) becomes U+FFFD so the
// output always stays valid UTF-8.
std::string JsonQuote(std::u16string_view text);
// The same for text that is already UTF-8 (paths, messages of the program itself).
std::string JsonQuoteUtf8(std::string_view text);

class CJsonWriter {
public:
    CJsonWriter() = default;

    // Inside an object every value names its key; inside an array the key is left empty.
    CJsonWriter& BeginObject(std::string_view key = {});
    CJsonWriter& EndObject();
    CJsonWriter& BeginArray(std::string_view key = {});
    CJsonWriter& EndArray();

    CJsonWriter& String(std::string_view key, std::u16string_view value);
    CJsonWriter& StringUtf8(std::string_view key, std::string_view value);
    CJsonWriter& Number(std::string_view key, int64_t value);
    CJsonWriter& Unsigned(std::string_view key, uint64_t value);
    // An integer of any size given as its decimal digits (a "-" before them for a negative
    // one), written as a JSON number; anything else is written as a JSON string.
    CJsonWriter& Integer(std::string_view key, std::string_view digits);
    CJsonWriter& Bool(std::string_view key, bool value);
    CJsonWriter& Null(std::string_view key);

    const std::string& GetText() const { return m_strText; }

private:
    // Writes the separator and, inside an object, the key of the next value.
    void Prefix(std::string_view key);
    std::string m_strText;
    std::vector<bool> m_bFirstStack;  // one entry per open container: nothing written yet
};

}  // namespace tarnwick
