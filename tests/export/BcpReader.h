#pragma once
// Reads an output folder back the way a replay would: the bcp lines of commit.bat (data file
// and terminators of each table), a run of commit.bat as cmd.exe would make it, and the fields
// of a UTF-16LE character-format data file.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "platform/TextCodec.h"

namespace bcptest {

struct STBcpLine {
    std::u16string strTable;  // the table argument as cmd.exe hands it to bcp
    std::u16string strFile;
    std::u16string strField = u"\t";
    std::u16string strRow = u"\r\n";
    std::vector<std::u16string> options;  // every argument after the file
};

// What cmd.exe makes of one line of a batch file before it looks for & | < > ^: "%%" is one
// "%", "%~N" the Nth parameter as typed less the quotes around it, "%N" the parameter as
// typed, and "%NAME%" an environment variable, which nothing here sets, so it becomes nothing
// (a lone "%" is dropped). What a parameter brings in is not expanded again.
inline std::u16string ExpandBatchLine(std::u16string_view line, const std::vector<std::u16string>& params) {
    auto param = [&](char16_t digit) {
        const size_t n = static_cast<size_t>(digit - u'0');
        return n >= 1 && n <= params.size() ? params[n - 1] : std::u16string();
    };
    std::u16string out;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] != u'%') {
            out += line[i];
        } else if (i + 1 < line.size() && line[i + 1] == u'%') {
            out += u'%';
            ++i;
        } else if (i + 1 < line.size() && line[i + 1] >= u'0' && line[i + 1] <= u'9') {
            out += param(line[++i]);
        } else if (i + 2 < line.size() && line[i + 1] == u'~' && line[i + 2] >= u'0' && line[i + 2] <= u'9') {
            std::u16string value = param(line[i + 2]);
            if (!value.empty() && value.front() == u'"') value.erase(0, 1);
            if (!value.empty() && value.back() == u'"') value.pop_back();
            out += value;
            i += 2;
        } else {
            const size_t close = line.find(u'%', i + 1);
            if (close != std::u16string_view::npos) i = close;
        }
    }
    return out;
}

// The first of & | < > ^ that stands outside double quotes, where cmd.exe would end the
// command, redirect it or take the next character as escaped; 0 when every one is quoted.
inline char16_t UnquotedOperator(std::u16string_view expandedLine) {
    bool quoted = false;
    for (char16_t c : expandedLine) {
        if (c == u'"') quoted = !quoted;
        else if (!quoted && std::u16string_view(u"&|<>^").find(c) != std::u16string_view::npos) return c;
    }
    return 0;
}

// The arguments a Windows program's C runtime makes of its command line: spaces and tabs
// outside double quotes separate them; inside quotes "" is one quote; 2n backslashes before a
// quote are n backslashes and the quote counts, 2n+1 are n backslashes and a plain quote;
// other backslashes are plain.
inline std::vector<std::u16string> SplitCommandLine(std::u16string_view line) {
    std::vector<std::u16string> args;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == u' ' || line[i] == u'\t')) ++i;
        if (i >= line.size()) break;
        std::u16string arg;
        bool quoted = false;
        for (; i < line.size(); ++i) {
            const char16_t c = line[i];
            if (c == u'\\') {
                size_t n = 0;
                while (i + n < line.size() && line[i + n] == u'\\') ++n;
                if (i + n < line.size() && line[i + n] == u'"') {
                    arg.append(n / 2, u'\\');
                    if (n % 2 == 1) {
                        arg += u'"';
                        i += n;
                    } else {
                        i += n - 1;  // the quote is read next
                    }
                } else {
                    arg.append(n, u'\\');
                    i += n - 1;
                }
            } else if (c == u'"') {
                if (quoted && i + 1 < line.size() && line[i + 1] == u'"') {
                    arg += u'"';
                    ++i;
                } else {
                    quoted = !quoted;
                }
            } else if ((c == u' ' || c == u'\t') && !quoted) {
                break;
            } else {
                arg += c;
            }
        }
        args.push_back(arg);
    }
    return args;
}

// The arguments of one line of commit.bat with its parameters left standing as %1 ... %4.
inline std::vector<std::u16string> SplitArguments(std::u16string_view line) {
    return SplitCommandLine(ExpandBatchLine(line, {u"%1", u"%2", u"%3", u"%4"}));
}

// bcp's escapes in a terminator argument.
inline std::u16string Unescape(std::u16string_view text) {
    std::u16string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != u'\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        switch (text[++i]) {
        case u't': out += u'\t'; break;
        case u'r': out += u'\r'; break;
        case u'n': out += u'\n'; break;
        case u'0': out += u'\0'; break;
        default: out += text[i];
        }
    }
    return out;
}

// commit.bat's text, read in the ANSI code page it is written in.
inline std::u16string ReadBatchText(const std::string& commitPath) {
    const std::string bytes = ReadBytes(commitPath);
    return ferrox::CAnsiCodePage::Widen(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// Every "bcp ... in ..." line of commit.bat, keyed by data file name.
inline std::map<std::u16string, STBcpLine> ReadBcpLines(const std::string& commitPath) {
    const std::u16string text = ReadBatchText(commitPath);
    std::map<std::u16string, STBcpLine> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(u"\r\n", start);
        if (end == std::u16string::npos) end = text.size();
        const std::vector<std::u16string> args = SplitArguments(std::u16string_view(text).substr(start, end - start));
        start = end + 2;
        if (args.size() < 4 || args[0] != u"bcp" || args[2] != u"in") continue;
        STBcpLine line;
        line.strTable = args[1];
        line.strFile = args[3];
        for (size_t i = 4; i < args.size(); ++i) {
            line.options.push_back(args[i]);
            if ((args[i] == u"-t" || args[i] == u"-r") && i + 1 < args.size()) {
                (args[i] == u"-t" ? line.strField : line.strRow) = Unescape(args[i + 1]);
                line.options.push_back(args[++i]);
            }
        }
        lines[line.strFile] = line;
    }
    return lines;
}

// What a run of commit.bat did.
struct STBatchRun {
    std::vector<std::vector<std::u16string>> commands;  // each osql and bcp run, its arguments
    std::vector<std::u16string> echoed;
    std::optional<int> exitCode;  // none when the run fell off the end
    std::string strError;         // a line this runner does not know, or an operator unquoted
};

// Runs commit.bat line by line as cmd.exe would, for the forms the export writes: @echo off,
// setlocal, labels, goto, echo, exit /b, if "A"=="B" goto, if errorlevel N (A& B), osql and
// bcp. params are the arguments as typed after "commit.bat"; exitCodeOf gives each osql or
// bcp run (counted from 0) its exit code.
inline STBatchRun RunBatch(const std::u16string& text, const std::vector<std::u16string>& params,
                           const std::function<int(size_t run, const std::vector<std::u16string>& args)>& exitCodeOf) {
    STBatchRun result;
    const std::vector<std::u16string> lines = [&] {
        std::vector<std::u16string> all;
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find(u"\r\n", start);
            if (end == std::u16string::npos) end = text.size();
            all.push_back(text.substr(start, end - start));
            start = end + 2;
        }
        return all;
    }();
    std::map<std::u16string, size_t> labels;
    for (size_t i = 0; i < lines.size(); ++i)
        if (!lines[i].empty() && lines[i][0] == u':') labels[lines[i].substr(1)] = i;
    int errorLevel = 0;
    size_t pc = 0;
    auto fail = [&](const std::string& why, std::u16string_view statement) {
        result.strError = why + ": " + ferrox::Utf16ToUtf8(statement);
        return false;
    };
    auto startsWith = [](std::u16string_view s, std::u16string_view head) { return s.substr(0, head.size()) == head; };
    // One statement of an expanded line; false ends the run.
    std::function<bool(std::u16string_view)> execute = [&](std::u16string_view statement) -> bool {
        if (statement.empty() || statement == u"@echo off" ||
            statement == u"setlocal EnableExtensions DisableDelayedExpansion" || statement[0] == u':')
            return true;
        if (startsWith(statement, u"echo ")) {
            if (UnquotedOperator(statement)) return fail("operator outside quotes", statement);
            result.echoed.emplace_back(statement.substr(5));
            return true;
        }
        if (startsWith(statement, u"goto ")) {
            const auto label = labels.find(std::u16string(statement.substr(5)));
            if (label == labels.end()) return fail("no such label", statement);
            pc = label->second;
            return true;
        }
        if (startsWith(statement, u"exit /b ")) {
            result.exitCode = std::stoi(ferrox::Utf16ToUtf8(statement.substr(8)));
            return false;
        }
        if (startsWith(statement, u"if errorlevel ")) {
            const size_t open = statement.find(u" (");
            if (open == std::u16string_view::npos || statement.back() != u')') return fail("unknown if", statement);
            const int level = std::stoi(ferrox::Utf16ToUtf8(statement.substr(14, open - 14)));
            if (errorLevel < level) return true;
            // The block's commands, split at & outside quotes.
            const std::u16string_view body = statement.substr(open + 2, statement.size() - open - 3);
            bool quoted = false;
            size_t from = 0;
            for (size_t i = 0; i <= body.size(); ++i) {
                if (i < body.size() && body[i] == u'"') quoted = !quoted;
                if (i < body.size() && !quoted && body[i] == u')') return fail("block ends early", statement);
                if (i < body.size() && (quoted || body[i] != u'&')) continue;
                std::u16string_view part = body.substr(from, i - from);
                while (!part.empty() && part.front() == u' ') part.remove_prefix(1);
                while (!part.empty() && part.back() == u' ') part.remove_suffix(1);
                if (!execute(part)) return false;
                from = i + 1;
            }
            return true;
        }
        if (startsWith(statement, u"if ")) {
            // if "A"=="B" goto L: both sides compared as written, quotes and all.
            std::u16string_view rest = statement.substr(3);
            bool quoted = false;
            size_t eq = 0;
            for (; eq + 1 < rest.size(); ++eq) {
                if (rest[eq] == u'"') quoted = !quoted;
                if (!quoted && rest[eq] == u'=' && rest[eq + 1] == u'=') break;
            }
            const size_t gotoAt = rest.rfind(u" goto ");
            if (eq + 1 >= rest.size() || gotoAt == std::u16string_view::npos || gotoAt < eq)
                return fail("unknown if", statement);
            if (rest.substr(0, eq) != rest.substr(eq + 2, gotoAt - eq - 2)) return true;
            return execute(rest.substr(gotoAt + 1));
        }
        if (startsWith(statement, u"osql ") || startsWith(statement, u"bcp ")) {
            if (const char16_t op = UnquotedOperator(statement))
                return fail(std::string("operator ") + char(op) + " outside quotes", statement);
            result.commands.push_back(SplitCommandLine(statement));
            errorLevel = exitCodeOf(result.commands.size() - 1, result.commands.back());
            return true;
        }
        return fail("unknown line", statement);
    };
    while (pc < lines.size()) {
        const std::u16string expanded = ExpandBatchLine(lines[pc++], params);
        if (!execute(expanded)) break;
    }
    return result;
}

// One field of a data file: nullopt for an empty field (NULL), "" for the single U+0000 that
// marks an empty string, otherwise the text.
using Field = std::optional<std::u16string>;

struct STDataFile {
    bool bHasBom = false;
    bool bEndsWithRow = true;  // the last row has its terminator (or there is no row)
    std::vector<std::vector<Field>> rows;
};

inline std::vector<std::u16string> SplitOn(std::u16string_view text, std::u16string_view separator) {
    std::vector<std::u16string> parts;
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(separator, start);
        if (at == std::u16string_view::npos) {
            parts.emplace_back(text.substr(start));
            return parts;
        }
        parts.emplace_back(text.substr(start, at - start));
        start = at + separator.size();
    }
}

inline STDataFile ReadDataFile(const std::string& path, const STBcpLine& line) {
    STDataFile file;
    const std::u16string text = ReadUtf16File(path, &file.bHasBom);
    if (text.empty()) return file;
    std::vector<std::u16string> rows = SplitOn(text, line.strRow);
    file.bEndsWithRow = rows.back().empty();
    if (file.bEndsWithRow) rows.pop_back();
    for (const std::u16string& row : rows) {
        std::vector<Field> fields;
        for (std::u16string& field : SplitOn(row, line.strField)) {
            if (field.empty()) fields.emplace_back(std::nullopt);
            else if (field == std::u16string(1, u'\0')) fields.emplace_back(std::u16string());
            else fields.emplace_back(std::move(field));
        }
        file.rows.push_back(std::move(fields));
    }
    return file;
}

}  // namespace bcptest
