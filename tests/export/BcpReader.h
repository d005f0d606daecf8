#pragma once
// Reads an output folder back the way a replay would: the bcp lines of commit.bat (data file
// and terminators of each table), a run of commit.bat as cmd.exe would make it, and the fields
// of a UTF-16LE character-format data file.
#include <algorithm>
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

// What a line of commit.bat meets when it runs: the arguments as typed after "commit.bat", the
// folder %~dp0 names (with its closing backslash), and environment variables.
struct STBatchEnvironment {
    std::vector<std::u16string> params;
    std::u16string strFolder = u"C:\\Out folder (1)\\";
    std::map<std::u16string, std::u16string> variables = {{u"TEMP", u"C:\\Temp & more"}};
    std::vector<std::u16string> filesWithRows;  // files that are not empty when the run starts
};

// What cmd.exe makes of one line of a batch file before it looks for & | < > ^: "%%" is one
// "%", "%~N" the Nth parameter as typed less the quotes around it, "%N" the parameter as
// typed, "%~dp0" the batch file's folder, and "%NAME%" an environment variable, or nothing
// when it is not set (a lone "%" is dropped). What a parameter brings in is not expanded again.
inline std::u16string ExpandBatchLine(std::u16string_view line, const STBatchEnvironment& environment) {
    auto param = [&](char16_t digit) {
        const size_t n = static_cast<size_t>(digit - u'0');
        return n >= 1 && n <= environment.params.size() ? environment.params[n - 1] : std::u16string();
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
        } else if (line.substr(i, 5) == u"%~dp0") {
            out += environment.strFolder;
            i += 4;
        } else if (i + 2 < line.size() && line[i + 1] == u'~' && line[i + 2] >= u'0' && line[i + 2] <= u'9') {
            std::u16string value = param(line[i + 2]);
            if (!value.empty() && value.front() == u'"') value.erase(0, 1);
            if (!value.empty() && value.back() == u'"') value.pop_back();
            out += value;
            i += 2;
        } else {
            const size_t close = line.find(u'%', i + 1);
            if (close == std::u16string_view::npos) continue;
            const auto variable = environment.variables.find(std::u16string(line.substr(i + 1, close - i - 1)));
            if (variable != environment.variables.end()) out += variable->second;
            i = close;
        }
    }
    return out;
}

inline std::u16string ExpandBatchLine(std::u16string_view line, const std::vector<std::u16string>& params) {
    STBatchEnvironment environment;
    environment.params = params;
    environment.variables.clear();
    return ExpandBatchLine(line, environment);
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

// commit.bat's text, read as the code page switch at its head has cmd.exe read it: UTF-8.
inline std::u16string ReadBatchText(const std::string& commitPath) { return ferrox::Utf8ToUtf16(ReadBytes(commitPath)); }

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

// What an osql or bcp run of commit.bat gives back: its exit code, and for bcp whether it
// wrote a rejected row to its -e file.
struct STToolResult {
    STToolResult(int exitCode = 0, bool rejected = false) : nExit(exitCode), bRejected(rejected) {}
    int nExit;
    bool bRejected;
};

// What a run of commit.bat did.
struct STBatchRun {
    std::vector<std::vector<std::u16string>> commands;  // each osql and bcp run, its arguments
    std::vector<std::u16string> folders;                // the current folder of each
    std::vector<std::u16string> echoed;
    std::vector<std::u16string> codePages;              // each "chcp N" run, N as written
    std::u16string strCodePage;                         // the console's code page at the end
    std::optional<int> exitCode;  // none when the run fell off the end
    std::string strError;         // a line this runner does not know, an operator unquoted, or
                                  // bytes the console's code page would misread
};

// Runs commit.bat line by line as cmd.exe would, for the forms the export writes: @echo off,
// setlocal, cd /d, labels, goto, echo, exit /b, if "A"=="B" goto, if errorlevel N (A& B), the
// code page's save (for /f ... ('chcp')) and switch (chcp N >nul), del, the size check of bcp's
// error file (for %E in ("P") do if %~zE0 GTR 0 (...)), osql and bcp. cmd.exe reads each line
// from the file anew in the console's code page of that moment: a line read in the OEM code
// page it starts with must be ASCII to mean the same in every one, and after "chcp 65001"
// lines are UTF-8. bytes are the file as written; resultOf gives each osql or bcp run (counted
// from 0) its result.
inline STBatchRun RunBatch(const std::string& bytes, const STBatchEnvironment& environment,
                           const std::function<STToolResult(size_t run, const std::vector<std::u16string>& args)>& resultOf,
                           const std::u16string& startCodePage = u"850") {
    STBatchRun result;
    result.strCodePage = startCodePage;
    STBatchEnvironment env = environment;
    std::vector<std::string> lines;
    for (size_t start = 0; start < bytes.size();) {
        size_t end = bytes.find("\r\n", start);
        if (end == std::string::npos) end = bytes.size();
        lines.push_back(bytes.substr(start, end - start));
        start = end + 2;
    }
    std::map<std::u16string, size_t> labels;
    for (size_t i = 0; i < lines.size(); ++i)
        if (!lines[i].empty() && lines[i][0] == ':') labels[ferrox::Utf8ToUtf16(lines[i].substr(1))] = i;
    std::map<std::u16string, bool> rejectedRows;  // files that are not empty: bcp wrote rows to them
    for (const std::u16string& file : environment.filesWithRows) rejectedRows[file] = true;
    std::u16string folder = u"C:\\Elsewhere\\";
    int errorLevel = 0;
    size_t pc = 0;
    auto fail = [&](const std::string& why, std::u16string_view statement) {
        result.strError = why + ": " + ferrox::Utf16ToUtf8(statement);
        return false;
    };
    auto startsWith = [](std::u16string_view s, std::u16string_view head) { return s.substr(0, head.size()) == head; };
    // A quoted argument's text: from a statement's "X" at the given place.
    auto quotedAt = [](std::u16string_view s, size_t at) -> std::optional<std::u16string> {
        if (at >= s.size() || s[at] != u'"') return std::nullopt;
        const size_t close = s.find(u'"', at + 1);
        if (close == std::u16string_view::npos) return std::nullopt;
        return std::u16string(s.substr(at + 1, close - at - 1));
    };
    std::function<bool(std::u16string_view)> execute;
    // A parenthesized block's commands, split at & outside quotes.
    auto block = [&](std::u16string_view statement, std::u16string_view body) -> bool {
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
    };
    // One statement of an expanded line; false ends the run.
    execute = [&](std::u16string_view statement) -> bool {
        if (statement.empty() || statement == u"@echo off" ||
            statement == u"setlocal EnableExtensions DisableDelayedExpansion" || statement[0] == u':')
            return true;
        if (startsWith(statement, u"cd /d ")) {
            const auto target = quotedAt(statement, 6);
            if (!target || statement.size() != target->size() + 8) return fail("unknown cd", statement);
            folder = *target;
            errorLevel = 0;
            return true;
        }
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
        if (statement == u"for /f \"tokens=2 delims=:.\" %c in ('chcp') do set \"previousCodePage=%c\"") {
            // chcp prints "Active code page: 850" (a dot after it in some languages).
            env.variables[u"previousCodePage"] = u" " + result.strCodePage;
            return true;
        }
        if (startsWith(statement, u"chcp ")) {
            std::u16string page = std::u16string(statement.substr(5));
            if (!page.ends_with(u" >nul")) return fail("chcp that prints", statement);
            page.erase(page.size() - 5);
            while (!page.empty() && page.front() == u' ') page.erase(0, 1);
            if (page.empty() || page.find_first_not_of(u"0123456789") != std::u16string::npos)
                return fail("chcp of no code page", statement);
            result.codePages.push_back(page);
            result.strCodePage = page;
            return true;
        }
        if (startsWith(statement, u"del ")) {
            const auto file = quotedAt(statement, 4);
            if (!file || statement.substr(4 + file->size() + 2) != u" 2>nul") return fail("unknown del", statement);
            rejectedRows.erase(*file);
            return true;
        }
        if (startsWith(statement, u"for %E in (")) {
            const auto file = quotedAt(statement, 11);
            const std::u16string_view check = u") do if %~zE0 GTR 0 (";
            if (!file || statement.substr(11 + file->size() + 2, check.size()) != check || statement.back() != u')')
                return fail("unknown for", statement);
            if (!rejectedRows.count(*file)) return true;
            const size_t open = 11 + file->size() + 2 + check.size();
            std::u16string body(statement.substr(open, statement.size() - open - 1));
            for (size_t at; (at = body.find(u"%~fE")) != std::u16string::npos;) body.replace(at, 4, *file);
            return block(statement, body);
        }
        if (startsWith(statement, u"if errorlevel ")) {
            const size_t open = statement.find(u" (");
            if (open == std::u16string_view::npos || statement.back() != u')') return fail("unknown if", statement);
            const int level = std::stoi(ferrox::Utf16ToUtf8(statement.substr(14, open - 14)));
            if (errorLevel < level) return true;
            return block(statement, statement.substr(open + 2, statement.size() - open - 3));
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
            result.folders.push_back(folder);
            const STToolResult tool = resultOf(result.commands.size() - 1, result.commands.back());
            errorLevel = tool.nExit;
            if (tool.bRejected)
                for (const std::u16string& arg : result.commands.back())
                    if (startsWith(arg, u"-e")) rejectedRows[arg.substr(2)] = true;
            return true;
        }
        return fail("unknown line", statement);
    };
    while (pc < lines.size()) {
        const std::string& line = lines[pc++];
        std::u16string text;
        if (result.strCodePage == u"65001") {
            text = ferrox::Utf8ToUtf16(line);
            if (ferrox::Utf16ToUtf8(text) != line) {
                result.strError = "a line that is not UTF-8: " + line;
                break;
            }
        } else if (std::all_of(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
            text.assign(line.begin(), line.end());
        } else {
            result.strError = "a line that code page " + ferrox::Utf16ToUtf8(result.strCodePage) +
                              " would read as other characters: " + line;
            break;
        }
        if (!execute(ExpandBatchLine(text, env))) break;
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
