#include "export/ScriptText.h"

namespace tarnwick::script {

namespace {

bool IsLineBreak(char16_t c) { return c == u'\r' || c == u'\n'; }

char16_t AsciiLower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

bool IsAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

}  // namespace

bool IsClientCommandLine(std::u16string_view line) {
    size_t i = 0;
    while (i < line.size() && (line[i] == u' ' || line[i] == u'\t')) ++i;
    if (i == line.size()) return false;
    // ":r", ":setvar", ":connect", ":out", ":on error" ... and "!!" take any spelling after them.
    if (line[i] == u':' || line[i] == u'!') return true;
    std::u16string word;
    for (; i < line.size() && IsAsciiLetter(line[i]); ++i) word += AsciiLower(line[i]);
    return word == u"go" || word == u"exit" || word == u"quit" || word == u"reset" || word == u"ed";
}

bool HasClientCommandLine(std::u16string_view text) {
    for (size_t start = 0; start <= text.size();) {
        size_t end = start;
        while (end < text.size() && !IsLineBreak(text[end])) ++end;
        if (IsClientCommandLine(text.substr(start, end - start))) return true;
        if (end == text.size()) break;
        start = end + 1;
    }
    return false;
}

std::u16string ClientSafeBatch(std::u16string_view batch) {
    if (!HasClientCommandLine(batch)) return std::u16string(batch);
    std::u16string out = u"EXEC (N'";
    out.reserve(batch.size() + batch.size() / 8 + 16);
    for (size_t i = 0; i < batch.size(); ++i) {
        const char16_t c = batch[i];
        out += c;
        if (c == u'\'') out += c;
        if (!IsLineBreak(c) || (i + 1 < batch.size() && IsLineBreak(batch[i + 1]))) continue;
        // The line that follows starts with the quote that closes this literal, so the tools
        // never see it at a line start; other lines stay in one literal.
        size_t end = i + 1;
        while (end < batch.size() && !IsLineBreak(batch[end])) ++end;
        if (IsClientCommandLine(batch.substr(i + 1, end - i - 1))) out += u"' + N'";
    }
    return out + u"')";
}

std::u16string CommentLine(std::u16string_view text) {
    std::u16string line = u"-- ";
    for (char16_t c : text) line += c < u' ' || c == u'\x7F' ? u' ' : c;
    return line + u"\r\n";
}

}  // namespace tarnwick::script
