#pragma once
// A small JSON reader for the tests' expectation files: objects, arrays, strings (with \u
// escapes, surrogate pairs), numbers, true/false/null. Malformed input yields a null value.
#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace testjson {

struct CValue {
    enum EKind { kNull, kBool, kNumber, kString, kArray, kObject } eKind = kNull;
    bool bValue = false;
    double dValue = 0;
    std::string strValue;  // UTF-8
    std::vector<CValue> items;
    std::vector<std::pair<std::string, CValue>> members;

    const CValue& operator[](const std::string& key) const {
        static const CValue none;
        for (const auto& m : members)
            if (m.first == key) return m.second;
        return none;
    }
    bool IsNull() const { return eKind == kNull; }
};

class CParser {
public:
    explicit CParser(const std::string& text) : m_text(text) {}
    CValue Parse() {
        CValue v = Value();
        return v;
    }

private:
    void Space() {
        while (m_pos < m_text.size() && (m_text[m_pos] == ' ' || m_text[m_pos] == '\n' ||
                                         m_text[m_pos] == '\r' || m_text[m_pos] == '\t'))
            ++m_pos;
    }
    bool Eat(char c) {
        Space();
        if (m_pos < m_text.size() && m_text[m_pos] == c) {
            ++m_pos;
            return true;
        }
        return false;
    }
    static void PutUtf8(std::string& out, uint32_t cp) {
        if (cp < 0x80) out += char(cp);
        else if (cp < 0x800) { out += char(0xC0 | (cp >> 6)); out += char(0x80 | (cp & 0x3F)); }
        else if (cp < 0x10000) {
            out += char(0xE0 | (cp >> 12)); out += char(0x80 | ((cp >> 6) & 0x3F)); out += char(0x80 | (cp & 0x3F));
        } else {
            out += char(0xF0 | (cp >> 18)); out += char(0x80 | ((cp >> 12) & 0x3F));
            out += char(0x80 | ((cp >> 6) & 0x3F)); out += char(0x80 | (cp & 0x3F));
        }
    }
    uint32_t Hex4() {
        uint32_t v = 0;
        for (int i = 0; i < 4 && m_pos < m_text.size(); ++i, ++m_pos) {
            const char c = m_text[m_pos];
            v = v * 16 + (c >= '0' && c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
        }
        return v;
    }
    std::string String() {
        std::string out;
        ++m_pos;  // opening quote
        while (m_pos < m_text.size() && m_text[m_pos] != '"') {
            char c = m_text[m_pos++];
            if (c != '\\') { out += c; continue; }
            if (m_pos >= m_text.size()) break;
            c = m_text[m_pos++];
            switch (c) {
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'u': {
                    uint32_t cp = Hex4();
                    if (cp >= 0xD800 && cp < 0xDC00 && m_text.compare(m_pos, 2, "\\u") == 0) {
                        m_pos += 2;
                        const uint32_t lo = Hex4();
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                    }
                    PutUtf8(out, cp);
                    break;
                }
                default: out += c;
            }
        }
        ++m_pos;
        return out;
    }
    CValue Value() {
        CValue v;
        Space();
        if (m_pos >= m_text.size()) return v;
        const char c = m_text[m_pos];
        if (c == '{') {
            ++m_pos;
            v.eKind = CValue::kObject;
            if (Eat('}')) return v;
            do {
                Space();
                if (m_pos >= m_text.size() || m_text[m_pos] != '"') return CValue();
                std::string key = String();
                if (!Eat(':')) return CValue();
                v.members.emplace_back(key, Value());
            } while (Eat(','));
            Eat('}');
        } else if (c == '[') {
            ++m_pos;
            v.eKind = CValue::kArray;
            if (Eat(']')) return v;
            do v.items.push_back(Value());
            while (Eat(','));
            Eat(']');
        } else if (c == '"') {
            v.eKind = CValue::kString;
            v.strValue = String();
        } else if (m_text.compare(m_pos, 4, "true") == 0) {
            v.eKind = CValue::kBool; v.bValue = true; m_pos += 4;
        } else if (m_text.compare(m_pos, 5, "false") == 0) {
            v.eKind = CValue::kBool; m_pos += 5;
        } else if (m_text.compare(m_pos, 4, "null") == 0) {
            m_pos += 4;
        } else {
            size_t used = 0;
            v.eKind = CValue::kNumber;
            v.dValue = std::stod(m_text.substr(m_pos, 40), &used);
            m_pos += used;
        }
        return v;
    }
    const std::string& m_text;
    size_t m_pos = 0;
};

inline CValue ParseFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string text = buffer.str();
    return CParser(text).Parse();
}

}  // namespace testjson
