// commit.bat, commit.sh and the bulk-copy data files.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <optional>
#include <future>
#include <thread>

#include "catalog/SqlDataContainer.h"
#include "catalog/SqlTable.h"
#include "conversion/DataConversion.h"
#include "conversion/StorageType.h"
#include "export/SavingState.h"
#include "export/PortableValue.h"
#include "export/ScriptText.h"
#include "export/SqlScriptManager.h"
#include "export/RecordStoreRows.h"
#include "export/RowChunks.h"
#include "export/SaveMeter.h"
#include "export/WorkerPool.h"
#include "records/RecordStoreFormat.h"
#include "util/BulkFileWriter.h"
#include "util/FileSwift.h"

using namespace tarnwick;

namespace {

// The scripts run before the data and after it: keys and constraints go on once the rows are in.
constexpr const char16_t* kScriptsBeforeData[] = {u"DefRule.sql", u"Types.sql", u"Schema.sql"};
constexpr const char16_t* kScriptsAfterData[] = {u"Constraints.sql", u"Objects.sql", u"Indexes.sql", u"FKeys.sql"};

// commit.bat. Every argument is used as "%~N": the quotes the caller typed come off and ours go
// on, so spaces and & | < > ^ in a server name or a password stay inside one argument.
// Delayed expansion is switched off so that a "!" in a name is plain text. Run from another
// folder, the scripts and data files it names would not be found: it changes to its own.
constexpr char16_t kBatchHead[] =
    u"@echo off\r\n"
    u"setlocal EnableExtensions DisableDelayedExpansion\r\n"
    u"cd /d \"%~dp0\"\r\n"
    u"if errorlevel 1 (echo   Failed: cannot change to the folder of commit.bat& exit /b 1)\r\n"
    u"\r\n"
    u"if \"%~1\"==\"\" goto Usage\r\n"
    u"if \"%~2\"==\"\" goto Usage\r\n"
    u"if \"%~3\"==\"\" goto Usage\r\n"
    u"if \"%~4\"==\"\" goto Usage\r\n"
    u"\r\n";

// cmd.exe reads each line of a batch file in the console's code page as it is then (an OEM
// code page, not the ANSI one), so a name that ASCII cannot spell is misread. Such names are
// written in UTF-8 and read after a switch to code page 65001, undone at every exit. A file
// without them stays ASCII and leaves the console alone: cmd's reading of batch files under
// 65001 is known to be unstable, and older console programs misbehave there.
constexpr char16_t kUtf8Console[] =
    u"for /f \"tokens=2 delims=:.\" %%c in ('chcp') do set \"previousCodePage=%%c\"\r\n"
    u"chcp 65001 >nul\r\n"
    u"\r\n";
constexpr char16_t kRestoreConsole[] = u"chcp %previousCodePage% >nul";

constexpr char16_t kBatchTail[] =
    u"echo   Saving Done.....\r\n"
    u"exit /b 0\r\n"
    u"\r\n"
    u":Usage\r\n"
    u"echo Usage\r\n"
    u"echo   commit.bat Server_Name Database_Name User_Name Password\r\n"
    u"exit /b 2\r\n";

// bcp exits 0 after rejecting fewer rows than its -m limit: the rows it rejects go to this
// file, and any there fail the step as a non-zero exit does. It is removed before each load,
// so that an earlier run's rows are never taken for this one's.
constexpr char16_t kBatchErrorFile[] = u"%TEMP%\\commit-errors.txt";

bool IsAscii(std::u16string_view text) {
    return std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 0x80; });
}

// The commands of commit.bat and the check after each: the run ends at the first step that
// fails and names it. The name stays in double quotes, where & ( ) are plain text.
class CBatchSteps {
public:
    explicit CBatchSteps(bool utf8) : m_strExit(utf8 ? std::u16string(kRestoreConsole) + u"& exit /b 1" : u"exit /b 1") {}

    void Script(std::u16string_view script) {
        Step(u"osql -S \"%~1\" -d \"%~2\" -U \"%~3\" -P \"%~4\" -b -i " + std::u16string(script), script);
    }
    // The database is given with -d, not as a part of the table's name, so that a "." or "]"
    // in it cannot change the name bcp reads; every value is joined to its option, as bcp
    // needs for a value that starts with "-" or "/".
    void Load(const names::STExportTable& entry, const STTerminators& terminators) {
        const std::u16string file = names::BatchArgument(entry.strFileName);
        std::u16string bcp = u"bcp \"" + names::BatchArgument(entry.QualifiedName()) + u"\" in \"" + file +
                             u"\" -d\"%~2\" -w -q -E -k";
        if (!terminators.IsDefault())
            bcp += u" -t \"" + terminators.strField + u"\" -r \"" +
                   terminators.strRow.substr(0, terminators.strRow.size() - 2) + u"\\r\\n\"";
        bcp += u" -S\"%~1\" -U\"%~3\" -e\"" + std::u16string(kBatchErrorFile) + u"\" -P\"%~4\"";
        RemoveErrorFile();
        m_strText += bcp + u"\r\n";
        // %~zE is the file's size, empty when there is none: "0" after it makes both a number.
        // E is no modifier letter, so cmd.exe cannot read it as one.
        m_strText += u"for %%E in (\"" + std::u16string(kBatchErrorFile) +
                     u"\") do if %%~zE0 GTR 0 (echo   Rows bcp could not load are in \"%%~fE\"& echo   Failed: \"" +
                     file + u"\"& " + m_strExit + u")\r\n";
        Check(file);
    }
    // The last load's error file, empty once every load is through.
    void RemoveErrorFile() { m_strText += u"del \"" + std::u16string(kBatchErrorFile) + u"\" 2>nul\r\n"; }
    const std::u16string& GetText() const { return m_strText; }

private:
    void Step(const std::u16string& command, std::u16string_view quotedName) {
        m_strText += command + u"\r\n";
        Check(quotedName);
    }
    void Check(std::u16string_view quotedName) {
        m_strText += u"if errorlevel 1 (echo   Failed: \"" + std::u16string(quotedName) + u"\"& " + m_strExit + u")\r\n";
    }

    std::u16string m_strExit;
    std::u16string m_strText;
};

// commit.sh. sqlcmd reads the password from SQLCMDPASSWORD; bcp reads no variable and, without
// -P, asks for the password on the terminal at every table (and fails where there is none), so
// it is given -P.
constexpr char kShellHead[] =
    "#!/usr/bin/env bash\n"
    "# Replays this folder into an existing database with sqlcmd and bcp (mssql-tools):\n"
    "#   SQLCMDPASSWORD=Password ./commit.sh Server_Name Database_Name User_Name\n"
    "# sqlcmd reads the password from SQLCMDPASSWORD. bcp reads no such variable and would ask\n"
    "# for it at every table, so it is given the password as -P: while each bcp runs, other\n"
    "# users of this computer can see the password in the process list.\n"
    "# The names below are single-quoted so that nothing in them is expanded.\n"
    "# shellcheck disable=SC2016\n"
    "set -euo pipefail\n"
    "cd -- \"$(dirname -- \"$0\")\"\n"
    "\n"
    "usage() {\n"
    "    echo 'Usage' >&2\n"
    "    echo '  SQLCMDPASSWORD=Password ./commit.sh Server_Name Database_Name User_Name' >&2\n"
    "    echo 'bcp is given the password as -P: while each bcp runs, it shows in the process list.' >&2\n"
    "    exit 2\n"
    "}\n"
    "# A password as a fourth argument is refused rather than left on a command line.\n"
    "if [ \"$#\" -ne 3 ] || [ -z \"$1\" ] || [ -z \"$2\" ] || [ -z \"$3\" ] || [ -z \"${SQLCMDPASSWORD+set}\" ]; then\n"
    "    usage\n"
    "fi\n"
    "server=$1\n"
    "database=$2\n"
    "login=$3\n"
    "# Where mssql-tools installs; tools already on PATH come first.\n"
    "PATH=$PATH:/opt/mssql-tools18/bin:/opt/mssql-tools/bin\n"
    "\n"
    "failed() {\n"
    "    printf 'Failed: %s (exit status %s)\\n' \"$1\" \"$2\" >&2\n"
    "    exit \"$2\"\n"
    "}\n"
    "\n"
    "# Every value is joined to its option: one that starts with \"-\" or \"/\" would otherwise be\n"
    "# read as an option of its own.\n"
    "# run_script FILE: -b makes sqlcmd exit non-zero at the first failing batch; -x leaves a \"$(\"\n"
    "# in a script's text alone instead of reading it as a scripting variable.\n"
    "run_script() {\n"
    "    printf '%s\\n' \"$1\"\n"
    "    local status=0\n"
    "    sqlcmd -S\"$server\" -d\"$database\" -U\"$login\" -b -x -i \"$1\" || status=$?\n"
    "    if [ \"$status\" -ne 0 ]; then failed \"$1\" \"$status\"; fi\n"
    "}\n"
    "\n"
    "# load FILE TABLE FIELD ROW: the database is given with -d, not as a part of TABLE, so that a\n"
    "# \".\" or \"]\" in it cannot change the name bcp reads. bcp exits 0 after rejecting fewer rows\n"
    "# than its -m limit, so the rows it rejects go to an error file, and any there fail the step\n"
    "# as a non-zero exit does. -P comes last: an empty password is then bcp's empty -P.\n"
    "load() {\n"
    "    printf '%s\\n' \"$1\"\n"
    "    local errors status=0\n"
    "    errors=$(mktemp \"${TMPDIR:-/tmp}/commit-errors.XXXXXX\")\n"
    "    bcp \"$2\" in \"$1\" -d\"$database\" -w -q -E -k -t\"$3\" -r\"$4\" -S\"$server\" -U\"$login\" -e\"$errors\" \\\n"
    "        -P\"$SQLCMDPASSWORD\" || status=$?\n"
    "    if [ -s \"$errors\" ]; then\n"
    "        printf 'Rows bcp could not load are in %s\\n' \"$errors\" >&2\n"
    "        if [ \"$status\" -eq 0 ]; then status=1; fi\n"
    "    else\n"
    "        rm -f -- \"$errors\"\n"
    "    fi\n"
    "    if [ \"$status\" -ne 0 ]; then failed \"$1\" \"$status\"; fi\n"
    "}\n"
    "\n";

constexpr char kShellTail[] = "echo 'Saving Done'\n";

// bcp's escapes for a terminator; the candidates below need none of their own.
std::u16string BcpEscaped(std::u16string_view terminator) {
    std::u16string out;
    for (char16_t c : terminator) {
        if (c == u'\t') out += u"\\t";
        else if (c == u'\r') out += u"\\r";
        else if (c == u'\n') out += u"\\n";
        else out += c;
    }
    return out;
}

// Terminator characters for tables whose values hold tabs or line breaks: printable ASCII
// that needs no escaping for bcp (no backslash) or cmd.exe inside double quotes (no "%").
constexpr char16_t kTerminatorCandidates[] = u"|~^`#@$!*+=;:";

const uint8_t kBom[2] = {0xFF, 0xFE};

bool LongValueKind(uint8_t type, CDataConversion::ELongValueKind& kind) {
    using namespace tarnwick::xtype;
    switch (type) {
    case kText: case kVarChar: kind = CDataConversion::ELongValueKind::kAnsi; return true;
    // xml is binary XML: decoded whole, never streamed as text.
    case kNText: case kNVarChar: kind = CDataConversion::ELongValueKind::kUtf16; return true;
    case kVarBinary: case kImage: case kClrType: kind = CDataConversion::ELongValueKind::kHex; return true;
    default: return false;
    }
}

}  // namespace

std::u16string CSqlScriptManager::GetNotNullFiller(uint8_t type) {
    switch (type) {
    case 35: case 99: case 167: case 175: case 231: case 239: return u" ";
    // The 2008 date and time types take no number: the filler is the first day or midnight.
    case 40: return u"1900-01-01";
    case 41: return u"00:00:00";
    case 42: return u"1900-01-01 00:00:00";
    case 43: return u"1900-01-01 00:00:00 +00:00";
    default: return u"0";
    }
}

STTerminators CSqlScriptManager::GetTerminators(const CSqlTable* table) const {
    const auto it = m_terminators.find(table);
    return it == m_terminators.end() ? STTerminators{} : it->second;
}

bool CSqlScriptManager::WriteCommitScript(CSqlDataContainer* container) { return WriteCommitFile(container, true); }

bool CSqlScriptManager::WriteCommitFile(CSqlDataContainer* container, bool honourStop) {
    if (!container) return false;
    const std::vector<names::STExportTable> plan = names::BuildExportPlan(container);
    const bool utf8 = std::any_of(plan.begin(), plan.end(), [](const names::STExportTable& entry) {
        return !IsAscii(entry.QualifiedName()) || !IsAscii(entry.strFileName);
    });
    // The password arrives as %4 when the batch file runs and in SQLCMDPASSWORD for commit.sh;
    // it is never written anywhere.
    CBatchSteps batch(utf8);
    std::u16string shell;
    for (const char16_t* script : kScriptsBeforeData) {
        if (m_bTablesOnly && std::u16string_view(script) != u"Schema.sql") continue;
        batch.Script(script);
        shell += u"run_script " + names::ShellArgument(script) + u"\n";
    }
    for (const names::STExportTable& entry : plan) {
        if (honourStop && IsSavingStopped()) return false;
        const STTerminators terminators = GetTerminators(entry.pTable);
        batch.Load(entry, terminators);
        // The bcp of mssql-tools ends a row at LF alone unless told: both terminators are named
        // for every table.
        shell += u"load " + names::ShellArgument(entry.strFileName) + u" " + names::ShellArgument(entry.QualifiedName()) +
                 u" " + names::ShellArgument(BcpEscaped(terminators.strField)) + u" " +
                 names::ShellArgument(BcpEscaped(terminators.strRow)) + u"\n";
    }
    if (!plan.empty()) batch.RemoveErrorFile();
    for (const char16_t* script : kScriptsAfterData) {
        if (m_bTablesOnly) break;
        batch.Script(script);
        shell += u"run_script " + names::ShellArgument(script) + u"\n";
    }
    std::u16string text = std::u16string(kBatchHead) + (utf8 ? kUtf8Console : u"") + batch.GetText();
    if (utf8) text += std::u16string(kRestoreConsole) + u"\r\n";
    text += kBatchTail;
    // Written whole once every table is named: a stop leaves no replay that loads part of the data.
    const std::string bytes = ferrox::Utf16ToUtf8(text);
    const std::string script = kShellHead + ferrox::Utf16ToUtf8(shell) + kShellTail;
    return CreateWith(OutputPath(container, u"commit.bat"), bytes.data(), bytes.size()) &&
           CreateWith(OutputPath(container, u"commit.sh"), script.data(), script.size(), 0755);
}

namespace {
std::atomic<unsigned> g_nDataWorkers{0};

// Kept for the process (see CThreadSet). Two sets: a table's thread waits for the converters.
CThreadSet& TableThreads() {
    static CThreadSet threads;
    return threads;
}
}  // namespace

void CSqlScriptManager::SetDataWorkers(unsigned count) { g_nDataWorkers = count; }

unsigned CSqlScriptManager::GetDataWorkers() {
    const unsigned set = g_nDataWorkers;
    if (set != 0) return set;
    // TARNWICK_EXPORT_WORKERS lowers the count, for a machine shared with other work.
    if (const char* text = std::getenv("TARNWICK_EXPORT_WORKERS")) {
        char* end = nullptr;
        const unsigned long n = std::strtoul(text, &end, 10);
        if (end != text && *end == '\0' && n > 0) return static_cast<unsigned>(std::min<unsigned long>(n, 1024));
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

bool CSqlScriptManager::WriteDataFiles(CSqlDataContainer* container) {
    if (!container) return false;
    m_pContainer = container;
    const std::vector<names::STExportTable> plan = names::BuildExportPlan(container);
    // Every table is written by one worker; the files are independent of each other, so their
    // bytes do not depend on which worker took which. A worker takes no new table after a stop
    // or a failure, as the save one table after the other would not have begun it.
    std::vector<std::optional<STTableFile>> files(plan.size());
    // The tables' own threads read the record stores and write the files; the converters turn
    // chunks of rows into text, so that one large table does not wait on one core.
    // Chunks in flight over all tables: enough to keep every converter busy, few enough to
    // bound the memory their texts take.
    const unsigned converterCount = ConverterCountFor(plan, GetDataWorkers());
    const bool parallel = converterCount > 0;
    CWorkerPool converters(ConverterThreads(), converterCount, converterCount + 4);
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    auto work = [&] {
        for (;;) {
            if (IsSavingStopped() || failed) return;
            const size_t i = next++;
            if (i >= plan.size()) return;
            files[i] = WriteTableFile(plan[i].pTable, OutputPath(container, plan[i].strFileName), true, &converters);
            if (!files[i]->strFailedPath.empty()) failed = true;
        }
    };
    const size_t workers = parallel ? std::min<size_t>(GetDataWorkers(), plan.size()) : 1;
    std::vector<std::future<void>> others;
    if (workers > 1) TableThreads().SetThreadCount(workers - 1);
    for (size_t w = 1; w < workers; ++w) others.push_back(TableThreads().Submit(work));
    work();
    for (std::future<void>& other : others) other.get();

    // Taken over in the tables' order: the first table that failed names the failure, and the
    // files after it count as missing, as they would after a save that ended there.
    bool stopped = false;
    for (size_t i = 0; i < plan.size(); ++i) {
        if (!files[i]) {
            stopped = !Failed();
            break;
        }
        if (!files[i]->strFailedPath.empty()) {
            Fail(files[i]->strFailedPath, files[i]->nError, files[i]->bReadFailed);
            break;
        }
        if (files[i]->bChosen) m_terminators[plan[i].pTable] = files[i]->terminators;
        MarkWritten(container, plan[i].strFileName);
    }
    // commit.bat and commit.sh were written before the data; tables that needed other
    // terminators are only known now.
    if (!m_terminators.empty() && !Failed()) WriteCommitFile(container, false);
    return !stopped && !Failed() && !IsSavingStopped();
}

bool CSqlScriptManager::WriteTableData(CSqlTable* table, const std::u16string& dataFilePath) {
    if (!table) return false;
    const STTableFile file = WriteTableFile(table, dataFilePath, false, nullptr);
    if (!file.strFailedPath.empty()) {
        Fail(file.strFailedPath, file.nError, file.bReadFailed);
        return false;
    }
    if (file.bChosen) m_terminators[table] = file.terminators;
    return true;
}

CSqlScriptManager::STTableFile CSqlScriptManager::WriteTableFile(CSqlTable* table, const std::u16string& dataFilePath,
                                                                 bool fresh, CWorkerPool* pool) const {
    STTableFile result;
    CBulkFileWriter out;
    // After a stop the rows already converted still go to the file, the fastest way there.
    out.SetHurryFlag(&g_bSavingStopped);
    auto write = [&](const STTerminators& terminators, std::vector<bool>* seen, bool* conflict, bool truncate,
                     bool* discarded) {
        if (!out.Open(dataFilePath, truncate)) {
            result.strFailedPath = dataFilePath;
            result.nError = out.GetErrorNumber();
            return false;
        }
        if (truncate) out.Append(kBom, sizeof kBom);
        int readError = 0;
        const bool rowsWritten = WriteTableRows(table, out, terminators, seen, conflict, pool, &readError, discarded);
        const bool closed = out.Close();
        // A record store that ends early would give a data file short of rows that looks whole.
        if (!rowsWritten && readError) {
            result.strFailedPath = table->m_strRecordStorePath;
            result.nError = readError;
            result.bReadFailed = true;
            return false;
        }
        if (closed) return true;
        result.strFailedPath = dataFilePath;
        result.nError = out.GetErrorNumber();
        return false;
    };
    std::vector<bool> seen(128, false);
    bool conflict = false;
    // A fresh file is written anew whenever a value holds a tab or a line break, so the first
    // pass stops writing at the first such value and only looks at the rest; a file appended
    // to keeps what the first pass wrote.
    bool discarded = false;
    if (!write(STTerminators{}, &seen, &conflict, fresh, fresh ? &discarded : nullptr) || !conflict ||
        IsSavingStopped())
        return result;
    STTerminators chosen;
    std::u16string free;
    for (const char16_t* c = kTerminatorCandidates; *c; ++c)
        if (!seen[*c]) free += *c;
    // With every candidate in use the tab form is kept: no better pair exists.
    if (free.size() < 2) {
        if (discarded) write(STTerminators{}, nullptr, nullptr, true, nullptr);
        return result;
    }
    chosen.strField = free.substr(0, 1);
    chosen.strRow = free.substr(1, 1) + u"\r\n";
    result.bChosen = true;
    result.terminators = chosen;
    write(chosen, nullptr, nullptr, true, nullptr);
    return result;
}

namespace {

// The text of a chunk of rows, kept in memory until the chunks before it are written.
class CMemoryOutput {
public:
    void Append(const void* data, size_t count) {
        if (count == 0) return;
        std::memcpy(Reserve(count), data, count);
        Commit(count);
    }
    void AppendText(std::u16string_view text) {
        const size_t base = m_bytes.size();
        AppendUtf16Le(m_bytes, text);
        m_nUsed += m_bytes.size() - base;
    }
    uint8_t* Reserve(size_t count) {
        if (m_bytes.size() < m_nUsed + count) m_bytes.resize(m_nUsed + count);
        return m_bytes.data() + m_nUsed;
    }
    void Commit(size_t count) {
        m_nUsed += count;
        m_bytes.resize(m_nUsed);
    }
    bool HasFailed() const { return false; }
    std::vector<uint8_t> TakeBytes() { return std::move(m_bytes); }
    void ReserveTotal(size_t count) { m_bytes.reserve(count); }

private:
    std::vector<uint8_t> m_bytes;
    size_t m_nUsed = 0;
};

// Text nobody reads: the rows of a pass that is written again are converted only for the
// characters they hold.
class CDiscardOutput {
public:
    void Append(const void*, size_t) {}
    void AppendText(std::u16string_view) {}
    uint8_t* Reserve(size_t count) {
        if (m_scratch.size() < count) m_scratch.resize(count);
        return m_scratch.data();
    }
    void Commit(size_t) {}
    bool HasFailed() const { return false; }

private:
    std::vector<uint8_t> m_scratch;
};

// How each column of a table is written, decided once for the table.
struct STColumnPlan {
    uint8_t nType = 0;
    bool bNotNull = false;
    bool bAssigned = false;  // a timestamp or a computed column: the server fills the field
    uint8_t nBitPos = 0;
    uint8_t nScale = 0;
    uint32_t nCodePage = 0;  // 8-bit text is kept in the code page of the column's collation
    // A table with a column set is loaded through it: bcp sees no field for its sparse
    // columns, whose values go into the set's field as elements of its xml.
    bool bColumnSet = false;
    bool bInColumnSet = false;
    std::u16string strElement;  // the sparse column's element name
};

// The text of a value inside the xml of a column set: binary values in base64 and dates in
// xml's dateTime form, as xml keeps them; every other value as its field would hold it,
// escaped for xml.
void AppendColumnSetText(std::u16string& out, const STColumnPlan& column, const uint8_t* payload, uint16_t count) {
    using namespace tarnwick::xtype;
    if (column.nType == kBinary || column.nType == kVarBinary || column.nType == kClrType) {
        static constexpr char16_t kDigits[] = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (uint16_t i = 0; i < count; i += 3) {
            const uint32_t group = uint32_t(payload[i]) << 16 | (i + 1 < count ? uint32_t(payload[i + 1]) << 8 : 0) |
                                   (i + 2 < count ? payload[i + 2] : 0);
            out += kDigits[(group >> 18) & 63];
            out += kDigits[(group >> 12) & 63];
            out += i + 1 < count ? kDigits[(group >> 6) & 63] : u'=';
            out += i + 2 < count ? kDigits[group & 63] : u'=';
        }
        return;
    }
    std::u16string text;
    CDataConversion conversion(column.nCodePage);
    if (column.nType == kDateTime || column.nType == kSmallDateTime || column.nType == kDateTime2 ||
        column.nType == kDateTimeOffset) {
        // xml's dateTime: the date and the time joined by T, an offset right after the time.
        text = column.nType == kDateTime2 || column.nType == kDateTimeOffset
                   ? conversion.ConvertDateTime2008(column.nType, payload, count, column.nScale)
                   : portable::IsoFromExportDateTime(conversion.ConvertDateTime24(payload, count, true));
        if (const size_t space = text.find(u' '); space != std::u16string::npos) text[space] = u'T';
        std::erase(text, u' ');
    } else {
        CSqlScriptManager::AppendValue(text, payload, column.nType, count, column.nScale, nullptr, column.nCodePage);
    }
    for (char16_t c : text) {
        if (c == u'&') out += u"&amp;";
        else if (c == u'<') out += u"&lt;";
        else if (c == u'>') out += u"&gt;";
        else out += c;
    }
}

// The xml of a row's column set: one element per sparse column that is not NULL, in column
// order, read from the row's entries at p (the row is whole).
std::u16string ColumnSetXml(const std::vector<STColumnPlan>& columns, const uint8_t* p, const uint8_t* end) {
    std::u16string xml;
    uint8_t bit = 0;
    for (const STColumnPlan& column : columns) {
        if (end - p < 2) break;
        const uint16_t lengthWord = static_cast<uint16_t>(p[0] | p[1] << 8);
        const uint16_t count = ferrox::store::PayloadSize(lengthWord);
        const uint8_t* payload = p + 2;
        p += 2 + count;
        if (!column.bInColumnSet || ferrox::store::IsNull(lengthWord) || ferrox::store::IsLongValue(lengthWord) || p > end)
            continue;
        if (column.nType == tarnwick::xtype::kBit && count > 0) {
            bit = column.nBitPos < 8 ? static_cast<uint8_t>(payload[0] & (1u << column.nBitPos)) : 0;
            payload = &bit;
        }
        xml += u"<" + column.strElement + u">";
        AppendColumnSetText(xml, column, payload, count);
        xml += u"</" + column.strElement + u">";
    }
    return xml;
}

// What the conversion of some rows found beside their text.
struct STRowsFound {
    bool bSeen[128] = {};  // the ASCII characters the values hold
    uint64_t nUndecoded = 0;  // xml values that do not decode
};

// The hexadecimal text of a long value, converted from the long-value file straight into the
// output, as StreamLongValue gives it: false (and nothing written) when the location cannot be
// read. produced counts the characters.
template <class TOutput>
bool AppendHex(const CLongValueFile& file, const ferrox::store::STLocation& at, std::vector<uint8_t>& piece,
               TOutput& out, size_t& produced) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    if (!file.IsReadable(at)) return false;
    // Four output bytes per byte: a piece fills at most a quarter of the output's buffer.
    constexpr size_t kPiece = 128u << 10;
    static_assert(4 * kPiece <= CBulkFileWriter::kBufferSize - CBulkFileWriter::kAlignment);
    piece.resize(kPiece);
    for (uint64_t pos = 0;;) {
        const size_t got = file.ReadPiece(at, pos, piece.data(), kPiece);
        if (got == 0) break;
        pos += got;
        uint8_t* p = out.Reserve(4 * got);
        for (size_t i = 0; i < got; ++i) {
            // UTF-16LE: each digit's low byte, then a zero.
            p[4 * i] = static_cast<uint8_t>(kHex[piece[i] >> 4]);
            p[4 * i + 1] = 0;
            p[4 * i + 2] = static_cast<uint8_t>(kHex[piece[i] & 0x0F]);
            p[4 * i + 3] = 0;
        }
        out.Commit(4 * got);
        produced += 2 * got;
    }
    return true;
}

// Converts the rows of record store bytes [p, end) into out. The bytes end after a whole row,
// or where the record store file ends: a row cut short there is written up to the cut, as
// far as its entries are whole. False after a stop or a failed write.
template <class TOutput>
bool ConvertRows(const std::vector<STColumnPlan>& columns, const STTerminators& terminators, const uint8_t* p,
                 const uint8_t* end, const CLongValueFile& longValues, TOutput& out, STRowsFound* found) {
    using namespace tarnwick::xtype;
    auto emitValue = [&](std::u16string_view text) {
        if (found)
            for (char16_t c : text)
                if (c < 128) found->bSeen[c] = true;
        out.AppendText(text);
    };
    static constexpr char16_t kEmptyString[1] = {u'\0'};  // bcp's mark of a present empty value
    std::vector<uint8_t> piece;
    std::u16string text;  // each value's text, converted into the same storage
    uint8_t bit = 0;
    const bool columnSet = std::any_of(columns.begin(), columns.end(), [](const STColumnPlan& c) { return c.bColumnSet; });
    // Fields are separated after each column that has one, but the last.
    size_t lastField = columns.size();
    while (lastField > 0 && columns[lastField - 1].bInColumnSet) --lastField;
    for (;;) {
        // A table of millions of rows takes long to write: a stop ends it after the row.
        if (IsSavingStopped() || out.HasFailed()) return false;
        if (p == end) return true;
        const std::u16string setXml = columnSet ? ColumnSetXml(columns, p, end) : std::u16string();
        for (size_t i = 0; i < columns.size(); ++i) {
            const STColumnPlan& column = columns[i];
            if (end - p < 2) return true;
            const uint16_t lengthWord = static_cast<uint16_t>(p[0] | p[1] << 8);
            p += 2;
            const uint16_t count = ferrox::store::PayloadSize(lengthWord);
            const CLongValueFile* entryLongValues = ferrox::store::IsLongValue(lengthWord) ? &longValues : nullptr;
            // A payload cut short by the end of the file ends the data like a missing word.
            if (end - p < count) return true;
            const uint8_t* payload = p;
            p += count;
            if (column.bInColumnSet) continue;  // no field of its own
            if (column.bColumnSet) {
                if (!setXml.empty()) emitValue(setXml);
                if (i + 1 < lastField) out.AppendText(terminators.strField);
                continue;
            }
            const uint8_t type = column.nType;
            if (type == kBit && count > 0) {
                bit = column.nBitPos < 8 ? static_cast<uint8_t>(payload[0] & (1u << column.nBitPos)) : 0;
                payload = &bit;
            }

            bool present = false;  // something, possibly the empty-string mark, was written
            CDataConversion::ELongValueKind kind;
            if (column.bAssigned) {
                present = true;  // the server assigns a new value for an empty field, and computes a computed one
            } else if (count == 0) {
                if (ferrox::store::IsEmptyValue(lengthWord) && CanBeEmpty(type)) {
                    emitValue(std::u16string_view(kEmptyString, 1));
                    present = true;
                }
            } else if (entryLongValues && LongValueKind(type, kind)) {
                const ferrox::store::STLocation at = CDataConversion::LocationOf(payload, count);
                size_t produced = 0;
                bool opened;
                if (kind == CDataConversion::ELongValueKind::kHex) {
                    // Hexadecimal digits are neither tabs, line breaks nor terminator candidates:
                    // they go straight into the output and need not be looked at.
                    opened = AppendHex(longValues, at, piece, out, produced);
                } else {
                    opened = CDataConversion::StreamLongValue(
                        longValues, at, kind,
                        [&](std::u16string_view part) {
                            produced += part.size();
                            emitValue(part);
                        },
                        1 << 20, column.nCodePage);
                }
                if (opened && produced == 0) emitValue(std::u16string_view(kEmptyString, 1));
                present = opened;
            } else if (type == kXml || type == kVector) {
                std::optional<std::u16string> xml = type == kXml
                                                        ? CDataConversion::DecodeXml(payload, count, entryLongValues)
                                                        : CDataConversion::DecodeVector(payload, count, entryLongValues);
                if (!xml && found) ++found->nUndecoded;
                if (xml && !xml->empty()) {
                    emitValue(*xml);
                    present = true;
                } else if (xml) {
                    emitValue(std::u16string_view(kEmptyString, 1));
                    present = true;
                }
            } else {
                text.clear();
                CSqlScriptManager::AppendValue(text, payload, type, count, column.nScale, entryLongValues,
                                               column.nCodePage);
                if (!text.empty()) {
                    emitValue(text);
                    present = true;
                } else if (CanBeEmpty(type)) {
                    emitValue(std::u16string_view(kEmptyString, 1));
                    present = true;
                }
            }
            // NULL, or a damaged value with no text: a NOT NULL column takes the filler.
            if (!present && column.bNotNull) out.AppendText(CSqlScriptManager::GetNotNullFiller(type));
            if (i + 1 < lastField) out.AppendText(terminators.strField);
        }
        out.AppendText(terminators.strRow);
    }
}

}  // namespace

bool CSqlScriptManager::WriteTableRows(CSqlTable* table, CBulkFileWriter& out, const STTerminators& terminators,
                                       std::vector<bool>* seen, bool* conflict, CWorkerPool* pool,
                                       int* readError, bool* discarded) const {
    using namespace tarnwick::xtype;
    table->ResetUndecodedValues();
    std::vector<STColumnPlan> columns;
    bool columnSet = false;
    if (table->m_pColumnList)
        for (const CSqlColumn* column = table->m_pColumnList->m_pHead; column; column = column->m_pNext) {
            STColumnPlan plan;
            plan.nType = column->GetDataType();
            plan.bNotNull = (column->GetTypeState() & 1) != 0;
            plan.bAssigned = column->GetDataType() == kTimestamp || column->IsComputed();
            plan.nBitPos = column->GetBitPos();
            plan.nScale = column->GetScale();
            plan.nCodePage = m_pContainer ? m_pContainer->CodePageOf(column->GetCollationId()) : 0;
            plan.bColumnSet = column->IsColumnSet();
            columns.push_back(std::move(plan));
            columnSet |= column->IsColumnSet();
        }
    if (columnSet) {
        size_t i = 0;
        for (const CSqlColumn* column = table->m_pColumnList->m_pHead; column; column = column->m_pNext, ++i)
            if (column->IsSparse()) {
                columns[i].bInColumnSet = true;
                columns[i].strElement = column->GetColName();
            }
    }
    // A store that cannot be opened at all (gone, or no file) costs that table only: its file
    // holds no rows and the report names it (UnreadableTableNotes); one that fails while it is
    // read fails the save, as its data file would look whole short of rows.
    std::string unreadable;
    if (CheckRecordStore(*table, &unreadable) == EStoreOpen::kUnreadable) return !out.HasFailed();
    // A table the recovery decoded no rows of may have no record store: its file holds no rows.
    CRowChunks chunks(table->m_strRecordStorePath, columns.size());
    if (!chunks.IsOpen()) {
        if (table->GetRecords() == 0 && (table->m_strRecordStorePath.empty() || chunks.GetError() == ENOENT))
            return !out.HasFailed();
        *readError = chunks.GetError() ? chunks.GetError() : EIO;
        return false;
    }
    if (columns.empty()) return !out.HasFailed();
    const std::u16string& recordStore = table->m_strRecordStorePath;

    STRowsFound found;
    // Set once a value conflicts and the caller writes the file again: nothing more is written.
    bool discarding = false;
    CDiscardOutput nowhere;
    auto take = [&](const STRowsFound& part) {
        for (size_t c = 0; c < 128; ++c) found.bSeen[c] = found.bSeen[c] || part.bSeen[c];
        found.nUndecoded += part.nUndecoded;
        if (discarded && seen && (found.bSeen[u'\t'] || found.bSeen[u'\r'] || found.bSeen[u'\n'])) discarding = true;
    };
    // The rows count towards the save's progress once, in the pass that looks at every value.
    auto measure = [&](uint64_t storeBytes, uint64_t rows, uint64_t written) {
        if (seen) g_saveMeter.Add(storeBytes, rows, written);
        else g_saveMeter.AddWritten(written);
    };
    // One descriptor for the table's long values where this thread converts, read in row order.
    CLongValueFile longValues;
    longValues.SetRecordStore(recordStore);
    struct STChunkText {
        std::vector<uint8_t> bytes;
        STRowsFound found;
        bool bWhole = true;
        uint64_t nStoreBytes = 0;
        uint64_t nRows = 0;
    };
    bool whole = true;
    // After a stop the file ends after the rows written so far: the chunks still waiting are
    // dropped rather than written, so the stop does not wait for them.
    auto writeChunk = [&](STChunkText chunk) {
        if (IsSavingStopped()) return whole = false;
        if (!discarding) out.Append(chunk.bytes.data(), chunk.bytes.size());
        take(chunk.found);
        measure(chunk.nStoreBytes, chunk.nRows, discarding ? 0 : chunk.bytes.size());
        whole = chunk.bWhole;
        return whole && !out.HasFailed();
    };
    // Converted here, straight into the file, after the chunks before it.
    auto convertHere = [&](const STRowChunk& chunk) {
        STRowsFound part;
        const uint64_t before = out.GetBytesWritten();
        whole = discarding
                    ? ConvertRows(columns, terminators, chunk.pBegin, chunk.pEnd, longValues, nowhere, &part)
                    : ConvertRows(columns, terminators, chunk.pBegin, chunk.pEnd, longValues, out, seen ? &part : nullptr);
        take(part);
        measure(chunk.GetSize(), chunk.nRows, out.GetBytesWritten() - before);
        return whole && !out.HasFailed();
    };
    auto makeJob = [&](const STRowChunk& chunk) {
        return [&columns, &terminators, &recordStore, rows = std::vector<uint8_t>(chunk.pBegin, chunk.pEnd),
                longBytes = chunk.nLongBytes, nRows = chunk.nRows, track = seen != nullptr, discard = discarding] {
            STChunkText text;
            text.nStoreBytes = rows.size();
            text.nRows = nRows;
            CLongValueFile chunkLongValues;
            chunkLongValues.SetRecordStore(recordStore);
            const uint8_t* first = rows.data();
            const uint8_t* last = rows.data() + rows.size();
            if (discard) {
                CDiscardOutput nothing;
                text.bWhole = ConvertRows(columns, terminators, first, last, chunkLongValues, nothing, &text.found);
                return text;
            }
            CMemoryOutput output;
            // Most rows' text is at most three times their stored bytes.
            output.ReserveTotal(3 * rows.size() + 4 * longBytes);
            text.bWhole = ConvertRows(columns, terminators, first, last, chunkLongValues, output,
                                      track ? &text.found : nullptr);
            text.bytes = output.TakeBytes();
            return text;
        };
    };
    ConvertInOrder<STChunkText>(chunks, pool, makeJob, convertHere, writeChunk);
    if (chunks.GetError()) {
        *readError = chunks.GetError();
        return false;
    }
    if (discarded) *discarded = discarding;
    for (uint64_t i = 0; i < found.nUndecoded; ++i) table->AddUndecodedValue();
    if (seen) {
        for (size_t c = 0; c < 128 && c < seen->size(); ++c)
            if (found.bSeen[c]) (*seen)[c] = true;
        if (conflict && (found.bSeen[u'\t'] || found.bSeen[u'\r'] || found.bSeen[u'\n'])) *conflict = true;
    }
    return !out.HasFailed();
}
