#pragma once
// A strict JSON syntax check for what the command line prints: one value, nothing after it,
// no raw control characters in strings, only the escapes JSON defines, valid UTF-8.
#include <string>

namespace clitest {

class CStrictJson {
public:
    static bool IsValid(const std::string& text) {
        CStrictJson check(text);
        if (!check.Value()) return false;
        check.Space();
        return check.m_pos == text.size();
    }

private:
    explicit CStrictJson(const std::string& text) : m_text(text) {}
    bool More() const { return m_pos < m_text.size(); }
    char Peek() const { return More() ? m_text[m_pos] : '\0'; }
    void Space() {
        while (More() && (Peek() == ' ' || Peek() == '\n' || Peek() == '\r' || Peek() == '\t')) ++m_pos;
    }
    bool Literal(const char* word) {
        const std::string w(word);
        if (m_text.compare(m_pos, w.size(), w) != 0) return false;
        m_pos += w.size();
        return true;
    }
    bool Utf8Tail(int n) {
        for (int i = 0; i < n; ++i, ++m_pos)
            if (!More() || (static_cast<unsigned char>(Peek()) & 0xC0) != 0x80) return false;
        return true;
    }
    bool String() {
        ++m_pos;
        while (More()) {
            const auto c = static_cast<unsigned char>(m_text[m_pos]);
            if (c == '"') { ++m_pos; return true; }
            if (c < 0x20) return false;
            if (c == '\\') {
                ++m_pos;
                const char e = Peek();
                ++m_pos;
                if (e == 'u') {
                    for (int i = 0; i < 4; ++i, ++m_pos)
                        if (!More() || !std::isxdigit(static_cast<unsigned char>(Peek()))) return false;
                } else if (std::string("\"\\/bfnrt").find(e) == std::string::npos || e == '\0') {
                    return false;
                }
            } else if (c < 0x80) {
                ++m_pos;
            } else {
                ++m_pos;
                const int tail = c >= 0xF0 && c <= 0xF4 ? 3 : c >= 0xE0 ? 2 : c >= 0xC2 ? 1 : -1;
                if (tail < 0 || c > 0xF4 || !Utf8Tail(tail)) return false;
            }
        }
        return false;
    }
    bool Number() {
        const size_t start = m_pos;
        if (Peek() == '-') ++m_pos;
        if (!std::isdigit(static_cast<unsigned char>(Peek()))) return false;
        if (Peek() == '0') ++m_pos;
        else while (std::isdigit(static_cast<unsigned char>(Peek()))) ++m_pos;
        if (Peek() == '.') {
            ++m_pos;
            if (!std::isdigit(static_cast<unsigned char>(Peek()))) return false;
            while (std::isdigit(static_cast<unsigned char>(Peek()))) ++m_pos;
        }
        return m_pos > start;
    }
    bool Value() {
        Space();
        const char c = Peek();
        if (c == '{') {
            ++m_pos;
            Space();
            if (Peek() == '}') { ++m_pos; return true; }
            for (;;) {
                Space();
                if (Peek() != '"' || !String()) return false;
                Space();
                if (Peek() != ':') return false;
                ++m_pos;
                if (!Value()) return false;
                Space();
                if (Peek() == ',') { ++m_pos; continue; }
                if (Peek() == '}') { ++m_pos; return true; }
                return false;
            }
        }
        if (c == '[') {
            ++m_pos;
            Space();
            if (Peek() == ']') { ++m_pos; return true; }
            for (;;) {
                if (!Value()) return false;
                Space();
                if (Peek() == ',') { ++m_pos; continue; }
                if (Peek() == ']') { ++m_pos; return true; }
                return false;
            }
        }
        if (c == '"') return String();
        if (c == 't') return Literal("true");
        if (c == 'f') return Literal("false");
        if (c == 'n') return Literal("null");
        return Number();
    }
    const std::string& m_text;
    size_t m_pos = 0;
};

}  // namespace clitest
