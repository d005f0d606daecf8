#include "Cli.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include "BackupInput.h"
#include "ExportBridge.h"
#include "Interrupt.h"
#include "JsonDocument.h"
#include "PageCensus.h"
#include "RecoveryProgress.h"
#include "RecoveryRun.h"
#include "RecoverySummary.h"
#include "api/Interface2K.h"
#include "catalog/SqlDataContainer.h"
#include "catalog/SqlTable.h"
#include "catalog/DatabaseFiles.h"
#include "pages/PageReader.h"
#include "pages/HeaderCensus.h"
#include "pages/PageSource.h"
#include "pages/PfsMap.h"
#include "platform/Collations.h"
#include "platform/TextCodec.h"
#include "export/RecordStoreRows.h"
#include "util/RecoveryInput.h"
#include "workarea/FileManager.h"

#ifndef TARNWICK_VERSION
#define TARNWICK_VERSION "0.0.0"
#endif

namespace tarnwick {

namespace {

constexpr const char* kProgram = "tarnwick";

bool TakeValue(const std::vector<std::string>& args, size_t* i, const std::string& name, std::string* value,
               std::string* error) {
    const std::string& arg = args[*i];
    if (arg.size() > name.size() && arg.compare(0, name.size() + 1, name + "=") == 0) {
        *value = arg.substr(name.size() + 1);
        return true;
    }
    if (*i + 1 >= args.size()) {
        *error = name + " needs a value";
        return false;
    }
    *value = args[++*i];
    return true;
}

bool IsOption(const std::string& arg, const std::string& name) {
    return arg == name || (arg.size() > name.size() && arg.compare(0, name.size() + 1, name + "=") == 0);
}

bool ParseFormat(const std::string& text, EFormatOption* format) {
    if (text == "auto") *format = EFormatOption::kAuto;
    else if (text == "2000") *format = EFormatOption::k2000;
    else if (text == "2005") *format = EFormatOption::k2005;
    else if (text == "2008") *format = EFormatOption::k2008;
    else return false;
    return true;
}

int UsageError(std::ostream& err, const std::string& message) {
    err << kProgram << ": " << message << "\n" << "Try '" << kProgram << " --help'.\n";
    return kExitUsage;
}

// A recover or pages run that ends before it starts (the file cannot be opened, an option
// names an unusable folder): the reason on stderr, and with --json one JSON object that says
// so on stdout, so a script never reads an empty output as success.
int EarlyFailure(const STCliOptions& options, int code, const std::string& message, std::ostream& out,
                 std::ostream& err) {
    err << kProgram << ": " << message << "\n";
    if (!options.bJson) return code;
    // "complete" as every other run's object says it.
    const JsonDocument json = {{"file", options.strFile},  {"completed", false}, {"complete", false},
                               {"output_folder", nullptr}, {"sqlite", nullptr},   {"csv_folder", nullptr},
                               {"error", message}};
    out << DumpJson(json);
    return code;
}

bool OpenDatabaseFile(const std::string& path, ferrox::CPageReader* reader, std::string* why) {
    if (reader->Open(ferrox::Utf8ToUtf16(path))) return true;
    *why = "cannot open the database file " + reader->GetLastError();
    return false;
}

bool IsFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::vector<std::string> AllFiles(const STCliOptions& options) {
    std::vector<std::string> files{options.strFile};
    files.insert(files.end(), options.moreFiles.begin(), options.moreFiles.end());
    return files;
}

// Lists the sets of a backup (`backup-sets`, and `pages` of a backup).
int RunBackupSets(const STCliOptions& options, std::ostream& out, std::ostream& err) {
    std::string why;
    const auto reader = OpenBackupFiles(AllFiles(options), &why);
    if (!reader) return EarlyFailure(options, kExitUsage, why, out, err);
    out << (options.bJson ? FormatBackupSetsJson(*reader, AllFiles(options)) : FormatBackupSetsText(*reader));
    return kExitDone;
}

int RunPages(const STCliOptions& options, std::ostream& out, std::ostream& err) {
    if (IsBackupFile(options.strFile)) return RunBackupSets(options, out, err);
    if (!options.moreFiles.empty())
        return EarlyFailure(options, kExitUsage, "one database FILE only; '" + options.moreFiles[0] + "' is one too many",
                            out, err);
    ferrox::CPageReader reader;
    std::string why;
    if (!OpenDatabaseFile(options.strFile, &reader, &why)) return EarlyFailure(options, kExitUsage, why, out, err);
    const STPageCensus census = TakePageCensus(reader, options.strFile);
    out << (options.bJson ? FormatCensusJson(census) : FormatCensusText(census));
    return kExitDone;
}

// Reports the end of a run: the summary on stdout (JSON or text), what went wrong on stderr.
// Without a catalog there is nothing to list, and a report of empty lists would read as an
// empty database; the JSON object is written regardless so scripts always get one.
int FinishRecover(const STCliOptions& options, const STRecoverySummary& summary, bool bWithSummary, int code,
                  std::ostream& out, std::ostream& err) {
    if (!summary.strError.empty()) err << kProgram << ": " << summary.strError << "\n";
    if (options.bJson)
        out << FormatSummaryJson(summary);
    else if (bWithSummary)
        out << FormatSummaryText(summary);
    return code;
}

// A file of that name can be made: its folder exists and no file or folder has the name.
bool CanCreateFile(const std::string& path, std::string* why) {
    struct stat st {};
    if (!path.empty() && path.back() == '/') {
        *why = "names a folder, not a file";
        return false;
    }
    if (::lstat(path.c_str(), &st) == 0) {
        *why = S_ISDIR(st.st_mode) ? "is a folder" : "already exists (an existing file is never replaced)";
        return false;
    }
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    if (!IsFolder(folder)) {
        *why = "cannot be made: " + folder + " is not an existing folder";
        return false;
    }
    return true;
}

// Where the progress line goes: stderr when it is a terminal, unless the run prints JSON and
// was not asked for the line as well.
std::ostream* ProgressStream(const STCliOptions& options, const STCliEnvironment& env, std::ostream& err) {
    return env.bProgressLine && (!options.bJson || options.bProgress) ? &err : nullptr;
}

// Writes every output asked for from the one recovery: the output folder, the CSV folder, then
// the SQLite database, whose report table then names the other two. A stop ends them all; a
// failure of one is reported and the others are still written.
int WriteOutputs(const STCliOptions& options, const STCliEnvironment& env, CSqlDataContainer* container,
                 STRecoverySummary* summary, std::ostream& err) {
    std::ostream* progressLine = ProgressStream(options, env, err);
    std::vector<std::string> failures;
    auto stop = [&](const std::string& what) {
        summary->bStopped = true;
        failures.push_back("stopped on request while " + what);
    };
    if (options.bOut) {
        std::string folder;
        std::string exportError;
        const bool exported =
            RunExport(container, options.strOutDir, &folder, &exportError, progressLine, env.nTerminalWidth);
        NoteExportFindings(*container, summary);
        for (const std::string& note : UnreadableTableNotes(*container))
            summary->outputNotes.push_back("output folder: " + note);
        if (exported) {
            summary->strOutputFolder = folder;
        } else if (IsInterruptRequested()) {
            stop("saving; the output folder is incomplete");
            summary->strOutputFolder = folder;
        } else {
            failures.push_back("export to " + options.strOutDir + " failed: " + exportError);
        }
    }
    if (options.bCsv && !IsInterruptRequested()) {
        std::string folder;
        std::string why;
        std::vector<std::string> notes;
        const bool written =
            RunCsvExport(container, options.strCsvDir, &folder, &notes, &why, progressLine, env.nTerminalWidth);
        NoteExportFindings(*container, summary);
        for (const std::string& note : notes) summary->outputNotes.push_back("CSV: " + note);
        summary->strCsvFolder = folder;
        if (!written) {
            if (IsInterruptRequested())
                stop("writing the CSV files; the CSV folder is incomplete");
            else
                failures.push_back("CSV export to " + options.strCsvDir + " failed: " + why +
                                   (folder.empty() ? "" : "; the CSV folder is incomplete"));
        }
    }
    if (options.bSqlite && !IsInterruptRequested()) {
        std::string why;
        std::vector<std::string> notes;
        // Asked for on the worker thread while this one waits, once the tables are written.
        const auto report = [&] {
            NoteExportFindings(*container, summary);
            return FormatSummaryText(*summary);
        };
        const bool written = RunSqliteExport(container, options.strSqlitePath, report, &notes, &why, progressLine,
                                             env.nTerminalWidth);
        NoteExportFindings(*container, summary);
        for (const std::string& note : notes) summary->outputNotes.push_back("SQLite: " + note);
        if (written) {
            summary->strSqlitePath = options.strSqlitePath;
        } else if (IsInterruptRequested()) {
            stop("writing the SQLite database; nothing was written to " + options.strSqlitePath);
        } else {
            failures.push_back(why);
        }
    }
    if (failures.empty()) return kExitDone;
    summary->strError.clear();
    for (const std::string& failure : failures) summary->strError += (summary->strError.empty() ? "" : "; ") + failure;
    return kExitFailed;
}

void SelectReader(EFormat format) {
    if (format == EFormat::k2008)
        CInterface2K::SetFileVersion2008();
    else
        CInterface2K::SetFileVersion(format == EFormat::k2005);
}

// A container for the database the options name: its primary file and the secondary files given.
std::unique_ptr<CSqlDataContainer> NewContainer(const std::string& primary, const std::vector<std::string>& secondary) {
    auto container = std::make_unique<CSqlDataContainer>();
    container->m_strFilePath = ferrox::Utf8ToUtf16(primary);
    for (const std::string& path : secondary) container->m_secondaryFilePaths.push_back(ferrox::Utf8ToUtf16(path));
    return container;
}

// The boot page cannot say which server wrote the file: each reader is tried, and the one whose
// catalog gives the most rows (then the most tables and modules) wins. A file no reader finds a
// catalog in stays refused.
STFormatChoice TryEveryReader(const std::string& path, const std::vector<std::string>& secondary, const STBootInfo& boot,
                              std::string* fallback, std::string* workFolderError,
                              std::optional<EFormat> skip = std::nullopt) {
    STFormatChoice best = ChooseFormat(EFormatOption::kAuto, boot);
    uint64_t bestRows = 0, bestObjects = 0, bestFallbacks = UINT64_MAX;
    for (EFormat format : {EFormat::k2005, EFormat::k2008, EFormat::k2000}) {
        if (IsInterruptRequested()) break;
        if (skip && format == *skip) continue;
        auto container = NewContainer(path, secondary);
        SelectReader(format);
        CRecoveryProgress progress;
        container->m_pProgressWnd = &progress;
        const STRunResult run = RunRecovery(container.get(), &progress, nullptr, 0);
        container->m_pProgressWnd = nullptr;
        // A reader whose rows went nowhere cannot be weighed against the others.
        if (!run.strWorkFolderError.empty()) {
            *workFolderError = run.strWorkFolderError;
            return STFormatChoice{};
        }
        if (!run.bDataPhase) continue;
        uint64_t rows = 0, objects = 0, fallbacks = 0;
        for (const CSqlObject* o = container->m_pObjectList->m_pHead; o; o = o->m_pNext) {
            ++objects;
            if (const auto* table = dynamic_cast<const CSqlTable*>(o); table && table->GetObjType() == u"U ") {
                rows += table->GetRecords();
                fallbacks += table->GetFallbacks().size();
            }
        }
        // Most rows, then most objects, then the fewest fallbacks: the reader of the file's own
        // version needs none where another reconstructs what it cannot read.
        const bool better = rows != bestRows       ? rows > bestRows
                            : objects != bestObjects ? objects > bestObjects
                                                     : fallbacks < bestFallbacks;
        if (objects > 0 && better) {
            best.bOk = true;
            best.format = format;
            best.bFromBootPage = false;
            bestRows = rows;
            bestObjects = objects;
            bestFallbacks = fallbacks;
        }
    }
    if (best.bOk && !boot.bReadable) {
        best.strMessage = std::string("the boot page cannot be read (") + boot.strProblem + "); reading the file as " +
                          GetFormatProductName(best.format) +
                          ", the reader whose catalog gives the most rows; the database's default collation is "
                          "unknown, so 8-bit text without a collation of its own was read with the system's code page";
        *fallback = best.strMessage;
    } else if (best.bOk) {
        best.strMessage = "the boot page says dbi_version " + std::to_string(boot.nDbiVersion) +
                          ", but the file holds no catalog of that version; reading it as " +
                          GetFormatProductName(best.format) + ", the reader whose catalog gives the most rows";
        *fallback = best.strMessage;
    }
    return best;
}

// The report goes beside the scripts (and the CSV files), so the folder says itself what it lacks.
bool WriteRecoveryReport(const STRecoverySummary& summary, const std::string& folder, std::string* why) {
    const std::string path = folder + "/Recovery report.txt";
    const std::string text = FormatRecoveryReport(summary);
    std::FILE* file = std::fopen(path.c_str(), "wbx");
    bool ok = file && std::fwrite(text.data(), 1, text.size(), file) == text.size();
    const int error = errno;
    if (file && std::fclose(file) != 0 && ok) {
        ok = false;
    }
    if (!ok) *why = "cannot write " + path + ": " + std::strerror(file ? errno : error);
    return ok;
}

int RunRecover(const STCliOptions& options, std::ostream& out, std::ostream& err, const STCliEnvironment& env) {
    std::string why;
    // A backup's pages are read through the name it was given by, for as long as the run lasts.
    STBackupInput backup;
    std::unique_ptr<ferrox::CPageSourceBinding> binding;
    if (IsBackupFile(options.strFile)) {
        if (!OpenBackupInput(AllFiles(options), options.nBackupSet, &backup, &why))
            return EarlyFailure(options, kExitUsage, why, out, err);
        binding = std::make_unique<ferrox::CPageSourceBinding>(ferrox::Utf8ToUtf16(options.strFile), backup.pSource);
    } else if (options.nBackupSet) {
        return EarlyFailure(options, kExitUsage, "--backup-set: " + options.strFile + " is not a backup", out, err);
    }
    ferrox::CPageReader reader;
    if (!OpenDatabaseFile(options.strFile, &reader, &why)) return EarlyFailure(options, kExitUsage, why, out, err);
    // The files named after a primary data file are its secondary files; after a backup, its own.
    const std::vector<std::string> secondary = backup.pReader ? std::vector<std::string>{} : options.moreFiles;
    if (!CheckSecondaryFiles(secondary, reader, &why)) return EarlyFailure(options, kExitUsage, why, out, err);
    const STBootInfo boot = ReadBootInfo(reader);
    reader.Close();
    STFormatChoice choice = ChooseFormat(options.format, boot);
    CInterface2K::SetKeepPartialValues(options.bPartialValues);
    // Checked before any reader is tried: every reader writes its rows there.
    std::string workFolder;
    if (!CFileManager::PrepareWorkFolder(&workFolder, &why))
        return EarlyFailure(options, kExitFailed, "the work folder cannot be used: " + why, out, err);
    std::string formatFallback;
    std::string workFolderError;
    if (!choice.bOk && options.format == EFormatOption::kAuto && !boot.bReadable)
        choice = TryEveryReader(options.strFile, secondary, boot, &formatFallback, &workFolderError);
    if (!workFolderError.empty()) return EarlyFailure(options, kExitFailed, workFolderError, out, err);
    if (!choice.bOk) return EarlyFailure(options, kExitUsage, options.strFile + ": " + choice.strMessage, out, err);
    if (!choice.strMessage.empty()) err << kProgram << ": " << choice.strMessage << "\n";

    if (options.bOut) {
        if (!IsFolder(options.strOutDir))
            return EarlyFailure(options, kExitUsage, "--out: " + options.strOutDir + " is not an existing folder", out,
                                err);
    }
    if (options.bCsv && !IsFolder(options.strCsvDir))
        return EarlyFailure(options, kExitUsage, "--csv: " + options.strCsvDir + " is not an existing folder", out, err);
    if (options.bSqlite && !CanCreateFile(options.strSqlitePath, &why))
        return EarlyFailure(options, kExitUsage, "--sqlite: " + options.strSqlitePath + " " + why, out, err);

    STRecoverySummary summary;
    summary.strFile = options.strFile;
    summary.strFormat = GetFormatLabel(choice.format);
    summary.bFormatFromBootPage = choice.bFromBootPage;
    if (boot.bReadable) summary.nDbiVersion = boot.nDbiVersion;
    if (!formatFallback.empty()) {
        summary.bFormatByTrial = true;
        summary.fileFallbacks.push_back(formatFallback);
    }

    // The container owns every recovered object and, through its tables, every record store
    // and long-value file; it is deleted before the command returns, whatever the outcome, so a
    // run leaves nothing behind in the work folder.
    auto container = NewContainer(options.strFile, secondary);
    CRecoveryProgress progress;
    container->m_pProgressWnd = &progress;
    if (choice.format == EFormat::k2008)
        CInterface2K::SetFileVersion2008();
    else
        CInterface2K::SetFileVersion(choice.format == EFormat::k2005);
    CInterface2K::SetRecoverDeletedRows(options.bDeleted);

    // The page headers the recovery takes in one pass serve the check of the file's pages after it.
    const ferrox::CHeaderCensus::CScope census(container->m_strFilePath);
    // Held until the container is gone: a Ctrl+C during the export or the clean-up must not
    // end the process before the work files are removed.
    ClearInterrupt();
    CInterruptGuard guard;
    STRunResult run =
        RunRecovery(container.get(), &progress, ProgressStream(options, env, err), env.nTerminalWidth);
    // A boot page whose version names a reader that finds no catalog at all: another reader
    // may find the file's own (a 2005 file whose boot page says 539, say).
    if (options.format == EFormatOption::kAuto && choice.bFromBootPage && !run.bStopped &&
        run.strWorkFolderError.empty() && (!run.bDataPhase || !container->m_pObjectList->m_pHead)) {
        const STFormatChoice other =
            TryEveryReader(options.strFile, secondary, boot, &formatFallback, &run.strWorkFolderError, choice.format);
        if (other.bOk && !IsInterruptRequested()) {
            choice = other;
            err << kProgram << ": " << other.strMessage << "\n";
            summary.strFormat = GetFormatLabel(choice.format);
            summary.bFormatFromBootPage = false;
            summary.bFormatByTrial = true;
            summary.fileFallbacks.push_back(formatFallback);
            container->m_pProgressWnd = nullptr;
            container = NewContainer(options.strFile, secondary);
            container->m_pProgressWnd = &progress;
            SelectReader(choice.format);
            run = RunRecovery(container.get(), &progress, ProgressStream(options, env, err), env.nTerminalWidth);
        }
    }
    CollectRecoverySummary(*container, run.bDataPhase, &summary);
    if (run.bDataPhase && !run.bStopped) NoteWreckedPages(options.strFile, &summary, [] { return IsInterruptRequested(); });
    // Without the database's default collation, 8-bit text of columns without their own one is
    // read with an assumed code page. (Id 0 is what an unreadable boot page gives, a loss named
    // with the format's guess, and what the test writer's files carry.)
    if (run.bDataPhase && container->m_nDefaultCollationId != 0 &&
        !ferrox::DescribeCollation(container->m_nDefaultCollationId))
        summary.fileFallbacks.push_back("the database's default collation cannot be read (id " +
                                        std::to_string(container->m_nDefaultCollationId) +
                                        "); 8-bit text without a collation of its own was read with the "
                                        "system's code page (or TARNWICK_ANSI_CODEPAGE)");
    summary.bCompleted = run.bParsed;
    summary.bStopped = run.bStopped;

    int code = kExitDone;
    if (!run.strWorkFolderError.empty()) {
        // Before the stop and the catalog: a catalog whose rows went nowhere reads as a lost one.
        summary.strError = run.strWorkFolderError;
        code = kExitFailed;
    } else if (run.bStopped) {
        summary.strError = "stopped on request; reporting what was recovered until then";
        code = kExitFailed;
    } else if (!run.bDataPhase) {
        summary.strError = "the catalog could not be rebuilt from " + options.strFile + ": its " +
                           GetFormatProductName(choice.format) + " system tables could not be read";
        code = kExitFailed;
    } else if (!run.bParsed) {
        summary.strError = "the recovery did not run to its end";
        code = kExitFailed;
    } else if (options.bOut || options.bCsv || options.bSqlite) {
        code = WriteOutputs(options, env, container.get(), &summary, err);
    }
    // A run that lost or guessed anything is no plain success, however far it got.
    if (code == kExitDone && !GetLossesAndGuesses(summary).empty()) code = kExitIncomplete;
    for (const std::string& folder : {summary.strOutputFolder, summary.strCsvFolder}) {
        if (folder.empty() || summary.bStopped || WriteRecoveryReport(summary, folder, &why)) continue;
        summary.strError += (summary.strError.empty() ? "" : "; ") + why;
        code = kExitFailed;
    }
    container->m_pProgressWnd = nullptr;
    container.reset();
    // Rows that reached the work folder before it failed were never all there: no counts of them.
    const bool withSummary = (run.bDataPhase || run.bStopped) && run.strWorkFolderError.empty();
    return FinishRecover(options, summary, withSummary, code, out, err);
}

}  // namespace

bool ParseArguments(const std::vector<std::string>& args, STCliOptions* options, std::string* error) {
    *options = STCliOptions();
    std::vector<std::string> positional;
    bool bOptionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (bOptionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
            positional.push_back(arg);
        } else if (arg == "--") {
            bOptionsEnded = true;
        } else if (arg == "--help" || arg == "-h") {
            options->command = ECommand::kHelp;
            return true;
        } else if (arg == "--version") {
            options->command = ECommand::kVersion;
            return true;
        } else if (arg == "--json") {
            options->bJson = true;
        } else if (arg == "--progress") {
            options->bProgress = true;
        } else if (arg == "--deleted") {
            options->bDeleted = true;
        } else if (arg == "--partial-values") {
            options->bPartialValues = true;
        } else if (IsOption(arg, "--backup-set")) {
            std::string value;
            if (!TakeValue(args, &i, "--backup-set", &value, error)) return false;
            char* end = nullptr;
            const unsigned long n = std::strtoul(value.c_str(), &end, 10);
            if (value.empty() || *end != '\0' || n == 0 || n > UINT32_MAX) {
                *error = "--backup-set takes a set number from 1, not '" + value + "'";
                return false;
            }
            options->nBackupSet = static_cast<uint32_t>(n);
        } else if (IsOption(arg, "--format")) {
            std::string value;
            if (!TakeValue(args, &i, "--format", &value, error)) return false;
            if (!ParseFormat(value, &options->format)) {
                *error = "--format takes auto, 2000, 2005 or 2008, not '" + value + "'";
                return false;
            }
        } else if (IsOption(arg, "--out")) {
            if (!TakeValue(args, &i, "--out", &options->strOutDir, error)) return false;
            if (options->strOutDir.empty()) {
                *error = "--out needs a folder";
                return false;
            }
            options->bOut = true;
        } else if (IsOption(arg, "--sqlite")) {
            if (!TakeValue(args, &i, "--sqlite", &options->strSqlitePath, error)) return false;
            if (options->strSqlitePath.empty()) {
                *error = "--sqlite needs a file name";
                return false;
            }
            options->bSqlite = true;
        } else if (IsOption(arg, "--csv")) {
            if (!TakeValue(args, &i, "--csv", &options->strCsvDir, error)) return false;
            if (options->strCsvDir.empty()) {
                *error = "--csv needs a folder";
                return false;
            }
            options->bCsv = true;
        } else {
            *error = "unknown option '" + arg + "'";
            return false;
        }
    }
    if (positional.empty()) {
        *error = "no command given";
        return false;
    }
    const std::string& command = positional[0];
    if (command == "pages") {
        options->command = ECommand::kPages;
        if (options->bOut || options->bSqlite || options->bCsv || options->bDeleted || options->bProgress ||
            options->format != EFormatOption::kAuto) {
            *error = "pages takes only FILE and --json";
            return false;
        }
    } else if (command == "recover") {
        options->command = ECommand::kRecover;
    } else if (command == "backup-sets") {
        options->command = ECommand::kBackupSets;
    } else {
        *error = "unknown command '" + command + "'";
        return false;
    }
    if (positional.size() < 2) {
        *error = command + " needs a database FILE";
        return false;
    }
    options->strFile = positional[1];
    options->moreFiles.assign(positional.begin() + 2, positional.end());
    return true;
}

std::string GetUsageText() {
    return "Usage:\n"
           "  tarnwick pages FILE [--json]\n"
           "      Page census of a database file: pages by type and by owner, torn pages\n"
           "      repaired, unreadable pages, and the boot page's dbi_version.\n"
           "  tarnwick backup-sets BACKUP.bak [MORE.bak ...] [--json]\n"
           "      The backup sets of a backup (its stripes, or a full backup and a\n"
           "      differential, read together): kind, database, server, times, files.\n"
           "  tarnwick recover FILE [MORE.ndf ... | MORE.bak ...] [--backup-set N]\n"
           "                   [--format auto|2000|2005|2008] [--out DIR] [--sqlite DB]\n"
           "                   [--csv DIR] [--deleted] [--partial-values] [--json]\n"
           "                   [--progress]\n"
           "      Rebuild the catalog and decode every user table, print the recovered\n"
           "      tables, columns, row counts, modules and counters, and write the outputs\n"
           "      asked for (any of them together, from the one recovery).\n"
           "      FILE is the primary data file (.mdf); its secondary files (.ndf) are those\n"
           "      named after it, and those it lists that lie beside it under their listed\n"
           "      names. A file of another database is refused; a listed file not found is\n"
           "      named with the rows lost with it.\n"
           "      --format auto (default) picks the catalog from the boot page's dbi_version:\n"
           "      539 is SQL Server 2000, 611 and 612 are SQL Server 2005, 655 and above\n"
           "      are SQL Server 2008 or later (2008 R2 to 2025 included).\n"
           "      --out DIR writes the output folder (scripts and data files) inside DIR.\n"
           "      --sqlite DB writes one SQLite database file DB (a new file: an existing\n"
           "      one is never replaced) with every table, _tarnwick_objects (module texts)\n"
           "      and _tarnwick_report (this report).\n"
           "      --csv DIR writes one CSV file per table into a new folder inside DIR.\n"
           "      --deleted also recovers the deleted rows the file still holds (ghost\n"
           "      records, freed slots, freed pages): counted per table, and written to a\n"
           "      folder \"Deleted rows\" of the output folder and as TABLE_deleted tables of\n"
           "      the SQLite and CSV outputs.\n"
           "      --partial-values writes a long value (text, ntext, image, a (max) or\n"
           "      row-overflow value) that lost one of its pages as the bytes before the lost\n"
           "      piece instead of NULL; either way the report counts it and names its row.\n"
           "      A backup (.bak, tape format or compressed) gives its last full backup set,\n"
           "      or set N; a differential set is laid over its full backup.\n"
           "      --json prints the summary as one JSON object.\n"
           "      --progress draws the progress line on a terminal also with --json (it is\n"
           "      drawn on stderr whenever that is a terminal, and never into a pipe or file).\n"
           "  tarnwick --help | --version\n"
           "\n"
           "Ctrl+C stops a recovery and reports what was recovered until then.\n"
           "Exit status: 0 done with nothing lost or guessed, 1 stopped or failed, 2 bad usage\n"
           "or unreadable input, 3 recovered with losses or guesses that the report names.\n";
}

std::string GetVersionText() { return std::string("tarnwick ") + TARNWICK_VERSION + "\n"; }

int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
           const STCliEnvironment& environment) {
    STCliOptions options;
    std::string error;
    if (!ParseArguments(args, &options, &error)) return UsageError(err, error);
    switch (options.command) {
        case ECommand::kHelp: out << GetUsageText(); return kExitDone;
        case ECommand::kVersion: out << GetVersionText(); return kExitDone;
        case ECommand::kPages: return RunPages(options, out, err);
        case ECommand::kRecover: return RunRecover(options, out, err, environment);
        case ECommand::kBackupSets: return RunBackupSets(options, out, err);
        case ECommand::kNone: break;
    }
    return UsageError(err, "no command given");
}

}  // namespace tarnwick
