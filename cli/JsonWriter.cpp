#include "JsonWriter.h"

#include <cstdio>

namespace tarnwick {

namespace {

void AppendCodePoint(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Escapes below U+0080; everything else is already well-formed UTF-8 when it arrives here.
void AppendEscapedAscii(std::string& out, char c) {
    switch (c) {
        case '"': out += "\\\""; return;
        case '\\': out += "\\\\"; return;
        case '\b': out += "\\b"; return;
        case '\f': out += "\\f"; return;
        case '\n': out += "\\n"; return;
        case '\r': out += "\\r"; return;
        case '\t': out += "\\t"; return;
        default: break;
    }
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\u%04X", u);
        out += buf;
    } else {
        out += c;
    }
}

constexpr char32_t kReplacement = 0xFFFD;

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Length of a well-formed UTF-8 sequence starting at text[i], or 0 when it is not one.
size_t ValidUtf8Length(std::string_view text, size_t i) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    size_t n = 0;
    char32_t cp = 0;
    if (b0 >= 0xC2 && b0 <= 0xDF) { n = 2; cp = b0 & 0x1F; }
    else if (b0 >= 0xE0 && b0 <= 0xEF) { n = 3; cp = b0 & 0x0F; }
    else if (b0 >= 0xF0 && b0 <= 0xF4) { n = 4; cp = b0 & 0x07; }
    else return 0;
    if (i + n > text.size()) return 0;
    for (size_t k = 1; k < n; ++k) {
        const auto b = static_cast<unsigned char>(text[i + k]);
        if ((b & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    const bool overlong = (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000);
    if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

}  // namespace

std::string JsonQuote(std::u16string_view text) {
    std::string out = "\"";
    out.reserve(text.size() + 2);
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c < 0x80) {
            AppendEscapedAscii(out, static_cast<char>(c));
        } else if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            const char32_t cp = 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            AppendCodePoint(out, cp);
            ++i;
        } else if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
            AppendCodePoint(out, kReplacement);
        } else {
            AppendCodePoint(out, c);
        }
    }
    out += '"';
    return out;
}

std::string JsonQuoteUtf8(std::string_view text) {
    std::string out = "\"";
    out.reserve(text.size() + 2);
    for (size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            AppendEscapedAscii(out, text[i]);
            ++i;
            continue;
        }
        const size_t n = ValidUtf8Length(text, i);
        if (n == 0) {
            // A file name need not be UTF-8; its stray bytes are replaced, not passed on.
            AppendCodePoint(out, kReplacement);
            ++i;
        } else {
            out.append(text.substr(i, n));
            i += n;
        }
    }
    out += '"';
    return out;
}

void CJsonWriter::Prefix(std::string_view key) {
    if (!m_bFirstStack.empty()) {
        if (!m_bFirstStack.back()) m_strText += ',';
        m_bFirstStack.back() = false;
    }
    if (!key.empty()) {
        m_strText += JsonQuoteUtf8(key);
        m_strText += ':';
    }
}

CJsonWriter& CJsonWriter::BeginObject(std::string_view key) {
    Prefix(key);
    m_strText += '{';
    m_bFirstStack.push_back(true);
    return *this;
}

CJsonWriter& CJsonWriter::EndObject() {
    m_strText += '}';
    if (!m_bFirstStack.empty()) m_bFirstStack.pop_back();
    return *this;
}

CJsonWriter& CJsonWriter::BeginArray(std::string_view key) {
    Prefix(key);
    m_strText += '[';
    m_bFirstStack.push_back(true);
    return *this;
}

CJsonWriter& CJsonWriter::EndArray() {
    m_strText += ']';
    if (!m_bFirstStack.empty()) m_bFirstStack.pop_back();
    return *this;
}

CJsonWriter& CJsonWriter::String(std::string_view key, std::u16string_view value) {
    Prefix(key);
    m_strText += JsonQuote(value);
    return *this;
}

CJsonWriter& CJsonWriter::StringUtf8(std::string_view key, std::string_view value) {
    Prefix(key);
    m_strText += JsonQuoteUtf8(value);
    return *this;
}

CJsonWriter& CJsonWriter::Number(std::string_view key, int64_t value) {
    Prefix(key);
    m_strText += std::to_string(value);
    return *this;
}

CJsonWriter& CJsonWriter::Integer(std::string_view key, std::string_view digits) {
    const std::string_view magnitude = digits.substr(!digits.empty() && digits[0] == '-' ? 1 : 0);
    const bool number = !magnitude.empty() && (magnitude == "0" || magnitude[0] != '0') &&
                        magnitude.find_first_not_of("0123456789") == std::string_view::npos;
    if (!number) return StringUtf8(key, digits);
    Prefix(key);
    m_strText += digits;
    return *this;
}

CJsonWriter& CJsonWriter::Unsigned(std::string_view key, uint64_t value) {
    Prefix(key);
    m_strText += std::to_string(value);
    return *this;
}

CJsonWriter& CJsonWriter::Bool(std::string_view key, bool value) {
    Prefix(key);
    m_strText += value ? "true" : "false";
    return *this;
}

CJsonWriter& CJsonWriter::Null(std::string_view key) {
    Prefix(key);
    m_strText += "null";
    return *this;
}

}  // namespace tarnwick
