#include "export/SqlScriptManager.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "catalog/SqlDataContainer.h"
#include "conversion/DataConversion.h"
#include "conversion/StorageType.h"
#include "export/DeletedRowsExport.h"
#include "export/SavingState.h"
#include "export/SaveMeter.h"
#include "platform/TextCodec.h"
#include "util/FileInputOutput.h"

namespace {

std::mutex g_clockMutex;
bool g_bFixedTime = false;
std::tm g_fixedTime{};

std::tm LocalNow() {
    {
        std::lock_guard<std::mutex> lock(g_clockMutex);
        if (g_bFixedTime) return g_fixedTime;
    }
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

bool PathExists(const std::u16string& path) {
    struct stat st {};
    return ::lstat(ferrox::Utf16ToUtf8(path).c_str(), &st) == 0;
}

// "%d-%b-%y %H.%M.%S" with English month names whatever the user's locale; the time's fields
// are two digits each, so the folders of one day sort by their time.
std::u16string SaveTimeText(const std::tm& t) {
    static const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const int month = t.tm_mon >= 0 && t.tm_mon < 12 ? t.tm_mon : 0;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%02d-%s-%02d %02d.%02d.%02d", t.tm_mday, kMonths[month],
                  ((t.tm_year % 100) + 100) % 100, t.tm_hour, t.tm_min, t.tm_sec);
    return ferrox::Utf8ToUtf16(buffer);
}

void SetProgress(CSqlDataContainer* container, int32_t pos) {
    if (container->m_pSaveProgressWnd) container->m_pSaveProgressWnd->SetPos(pos);
}

}  // namespace

void CSqlScriptManager::SetTimeForTesting(const std::tm* localTime) {
    std::lock_guard<std::mutex> lock(g_clockMutex);
    g_bFixedTime = localTime != nullptr;
    if (localTime) g_fixedTime = *localTime;
}

std::u16string CSqlScriptManager::BuildOutputFolderName(const std::u16string& destination,
                                                        const std::u16string& dbPath, const std::tm& localTime) {
    const size_t slash = dbPath.find_last_of(u"/\\");
    const std::u16string fileName = slash == std::u16string::npos ? dbPath : dbPath.substr(slash + 1);
    std::u16string base = destination;
    if (base.empty() || base.back() != u'/') base += u'/';
    base += u"Recovered " + fileName + u" " + SaveTimeText(localTime);
    std::u16string candidate = base;
    for (int n = 1; PathExists(candidate); ++n) candidate = base + u"_" + ferrox::Utf8ToUtf16(std::to_string(n));
    return candidate;
}

bool CSqlScriptManager::CreateOutputFolder(const std::u16string& destination, const std::u16string& dbPath,
                                           std::u16string* folder) {
    const std::tm now = LocalNow();
    std::u16string candidate;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        candidate = BuildOutputFolderName(destination, dbPath, now);
        if (::mkdir(ferrox::Utf16ToUtf8(candidate).c_str(), 0755) == 0) {
            if (folder) *folder = candidate;
            return true;
        }
        if (errno != EEXIST) break;
    }
    if (folder) *folder = candidate;
    return false;
}

std::u16string CSqlScriptManager::OutputPath(const CSqlDataContainer* container, std::u16string_view file) const {
    std::u16string path = container->m_strDestinationFolder;
    if (path.empty() || path.back() != u'/') path += u'/';
    path += file;
    return path;
}

void CSqlScriptManager::Fail(const std::u16string& path, int error, bool reading) {
    if (Failed()) return;
    m_outcome.strFailedPath = path.empty() ? u"(no name)" : path;
    m_outcome.strReason = std::strerror(error ? error : EIO);
    m_outcome.bReadFailed = reading;
}

bool CSqlScriptManager::CreateWith(const std::u16string& path, const void* data, size_t count, unsigned mode) {
    if (Failed()) return false;
    errno = 0;
    if (!CFileInputOutput::Create(path, mode) || !CFileInputOutput::Write(path, data, count, CFileInputOutput::kFlagRaw)) {
        Fail(path, errno);
        return false;
    }
    return true;
}

void CSqlScriptManager::CreateScriptFile(const std::u16string& path) {
    static const uint8_t kBom[2] = {0xFF, 0xFE};
    CreateWith(path, kBom, sizeof kBom);
}

void CSqlScriptManager::AppendBlock(const std::u16string& path, std::u16string_view text) {
    if (text.empty() || Failed()) return;
    errno = 0;
    if (!CFileInputOutput::WriteText(path, text)) Fail(path, errno);
}

void CSqlScriptManager::MarkWritten(const CSqlDataContainer* container, std::u16string_view file) {
    if (Failed() || IsSavingStopped()) return;
    if (OutputPath(container, file) == m_outcome.strFailedPath) return;
    if (std::find(m_outcome.written.begin(), m_outcome.written.end(), file) == m_outcome.written.end())
        m_outcome.written.emplace_back(file);
}

namespace {
const char16_t* const kScriptFiles[] = {u"Schema.sql",  u"Constraints.sql", u"Indexes.sql", u"Objects.sql",
                                        u"DefRule.sql", u"FKeys.sql",       u"Types.sql",   u"commit.bat",
                                        u"commit.sh"};

std::string FileList(const std::vector<std::u16string>& files) {
    if (files.empty()) return "  (none)\n";
    std::string text;
    for (const std::u16string& file : files) text += "  " + ferrox::Utf16ToUtf8(file) + "\n";
    return text;
}
}  // namespace

std::string CSqlScriptManager::DescribeOutcome(const STSaveOutcome& outcome) {
    std::string text = outcome.bStopped ? std::string("saving was stopped")
                                        : (outcome.bReadFailed ? "cannot read the recovered rows in " : "cannot write ") +
                                              ferrox::Utf16ToUtf8(outcome.strFailedPath) + ": " + outcome.strReason;
    if (outcome.strFolder.empty() || (!outcome.bStopped && outcome.strFailedPath == outcome.strFolder)) return text;
    text += "; " + std::to_string(outcome.written.size()) + " files written, " +
            std::to_string(outcome.missing.size()) + " missing in " + ferrox::Utf16ToUtf8(outcome.strFolder);
    if (outcome.bMarkerWritten)
        text += " (listed in " + ferrox::Utf16ToUtf8(kIncompleteMarker) + ")";
    else
        text += " (" + ferrox::Utf16ToUtf8(kIncompleteMarker) + " could not be written: " + outcome.strMarkerReason + ")";
    return text;
}

// Written by the export, so a folder left by the desktop program or the command line says
// the same: a replay of it would load part of the database without a word.
void CSqlScriptManager::WriteMarker(const CSqlDataContainer* container) {
    const std::vector<tarnwick::names::STExportTable> plan = tarnwick::names::BuildExportPlan(container);
    std::vector<std::u16string> expected(std::begin(kScriptFiles), std::end(kScriptFiles));
    for (const tarnwick::names::STExportTable& entry : plan) expected.push_back(entry.strFileName);
    m_outcome.missing.clear();
    for (const std::u16string& file : expected)
        if (std::find(m_outcome.written.begin(), m_outcome.written.end(), file) == m_outcome.written.end())
            m_outcome.missing.push_back(file);
    std::string text = "This folder is incomplete: the save did not finish, so commit.bat and commit.sh would "
                       "load only part of the database.\n";
    text += m_outcome.bStopped ? std::string("Reason: the save was stopped.\n")
                               : "Reason: cannot write " + ferrox::Utf16ToUtf8(m_outcome.strFailedPath) + ": " +
                                     m_outcome.strReason + "\n";
    text += "\nWritten completely:\n" + FileList(m_outcome.written);
    text += "\nMissing or incomplete:\n" + FileList(m_outcome.missing);
    text += "\nSave the recovery again into a folder with room for it.\n";
    const std::u16string path = OutputPath(container, kIncompleteMarker);
    errno = 0;
    // Opened anew, not truncated through the writer: on a full device the truncation frees the
    // room this short text needs.
    m_outcome.bMarkerWritten =
        CFileInputOutput::Create(path) && CFileInputOutput::Write(path, text.data(), text.size(), CFileInputOutput::kFlagRaw);
    if (!m_outcome.bMarkerWritten) m_outcome.strMarkerReason = std::strerror(errno ? errno : EIO);
}

bool CSqlScriptManager::SaveDatabase(CSqlDataContainer* container) {
    if (!container) return false;
    m_terminators.clear();
    m_outcome = STSaveOutcome{};
    std::u16string folder;
    errno = 0;
    const bool created = CreateOutputFolder(container->m_strDestinationFolder, container->m_strFilePath, &folder);
    container->m_strDestinationFolder = folder;
    m_outcome.strFolder = folder;
    if (!created) {
        Fail(folder, errno);
        return false;
    }
    // Present from the start, so a folder left by a crash or a power cut is marked too; only a
    // save that finishes removes it.
    static const char kUnfinished[] = "This folder is incomplete: the save has not finished.\n";
    const std::u16string marker = OutputPath(container, kIncompleteMarker);
    CreateWith(marker, kUnfinished, sizeof kUnfinished - 1);

    // The rows of the folder of deleted rows count towards the save's progress from the start,
    // so that its share never falls back when they begin.
    uint64_t storeBytes = CSaveMeter::RecordStoreBytes(tarnwick::names::BuildExportPlan(container));
    if (HasDeletedRows(*container))
        for (const auto& table : BuildDeletedRowsTables(*container, true)) storeBytes += CSaveMeter::RecordStoreBytes(*table);
    g_saveMeter.Begin(storeBytes);

    struct STStep {
        int32_t nPos;
        const char16_t* strStatus;
        bool (CSqlScriptManager::*pWriter)(CSqlDataContainer*);
        std::vector<std::u16string_view> files;  // the data files are marked by their writer
    };
    static const STStep kSteps[] = {
        {0, nullptr, &CSqlScriptManager::WriteSchemaScript, {u"Schema.sql"}},
        {1, u"Done \r\n Saving Column Properties...", &CSqlScriptManager::WriteIndexScripts,
         {u"Constraints.sql", u"Indexes.sql"}},
        {2, u"Done \r\n Saving Database Properties...", &CSqlScriptManager::WriteObjectScripts,
         {u"Objects.sql", u"DefRule.sql", u"FKeys.sql"}},
        {3, u"Done \r\n Saving User Data Types...", &CSqlScriptManager::WriteTypeScript, {u"Types.sql"}},
        {0, nullptr, &CSqlScriptManager::WriteCommitScript, {u"commit.bat", u"commit.sh"}},
        {4, u"Done \r\n Saving Data...", &CSqlScriptManager::WriteDataFiles, {}},
    };
    for (const STStep& step : kSteps) {
        if (Failed()) break;
        if (step.strStatus) {
            SetProgress(container, step.nPos);
            g_strSavingStatus.Append(step.strStatus);
        }
        const bool finished = (this->*step.pWriter)(container);
        if (IsSavingStopped()) break;
        if (finished)
            for (std::u16string_view file : step.files) MarkWritten(container, file);
    }
    // The deleted rows the recovery was asked for go to a folder of their own, before the
    // marker goes: a folder without them would look complete.
    std::string deletedError;
    if (!Failed() && !IsSavingStopped() && !WriteDeletedRowsFolder(container, folder, &deletedError) &&
        !IsSavingStopped()) {
        m_outcome.strFailedPath = folder + u"/" + kDeletedRowsFolder;
        m_outcome.strReason = deletedError;
    }
    if (Failed() || IsSavingStopped()) {
        m_outcome.bStopped = !Failed();
        WriteMarker(container);
        return false;
    }
    if (::unlink(ferrox::Utf16ToUtf8(marker).c_str()) != 0 && errno != ENOENT) {
        Fail(marker, errno);
        return false;
    }
    g_strSavingStatus.Append(u"Done ");
    return true;
}

std::u16string CSqlScriptManager::ConvertValue(const uint8_t* data, uint8_t type, uint16_t count, uint8_t scale,
                                               const CLongValueFile* longValues, uint32_t codePage) {
    std::u16string text;
    AppendValue(text, data, type, count, scale, longValues, codePage);
    return text;
}

void CSqlScriptManager::AppendValue(std::u16string& out, const uint8_t* data, uint8_t type, uint16_t count,
                                    uint8_t scale, const CLongValueFile* longValues, uint32_t codePage) {
    using namespace tarnwick::xtype;
    if (!data || count == 0) return;
    CDataConversion c(codePage);
    switch (type) {
    // The types of most values first: these append in place, with no text of their own.
    case kTinyInt: case kSmallInt: case kInt: case kBigInt: CDataConversion::AppendInteger(out, data, count); return;
    case kBit: out += data[0] != 0 ? u'1' : u'0'; return;
    case kMoney: case kSmallMoney: CDataConversion::AppendMoney(out, data, count); return;
    case kDecimal: case kNumeric: CDataConversion::AppendDecimal(out, data, count, scale); return;
    case kFloat: if (count >= 8) CDataConversion::AppendFloatExact(out, data); return;
    case kReal: if (count >= 4) CDataConversion::AppendRealExact(out, data); return;
    case kSmallDateTime: case kDateTime: CDataConversion::AppendDateTime24(out, data, count, true); return;
    case kUniqueIdentifier: CDataConversion::AppendGuid(out, data, count); return;
    case kBinary: CDataConversion::AppendBinary(out, data, count); return;
    case kChar: c.AppendChar(out, data, count); return;
    case kNChar: CDataConversion::AppendNChar(out, data, count); return;
    case kVarChar: case kText:
        if (!longValues) c.AppendChar(out, data, count);
        else out += c.ConvertVarChar(data, count, longValues);
        return;
    case kNVarChar: case kNText:
        if (!longValues) CDataConversion::AppendNChar(out, data, count);
        else out += c.ConvertNVarChar(data, count, longValues);
        return;
    // A variant's float or date would lose digits in the preview's texts.
    case kSqlVariant: out += c.ConvertVariant(data, count, true); return;
    // An xml value that does not decode is written as NULL; WriteTableRows counts it.
    case kXml:
        if (auto text = CDataConversion::DecodeXml(data, count, longValues)) out += *text;
        return;
    case kDate: case kTime: case kDateTime2: case kDateTimeOffset:
        out += c.ConvertDateTime2008(type, data, count, scale);
        return;
    // A vector that does not decode is written as NULL; WriteTableRows counts it.
    case kVector:
        if (auto text = CDataConversion::DecodeVector(data, count, longValues)) out += *text;
        return;
    // A long binary value that cannot be read is an empty field: the text "NULL" would be
    // loaded as the bytes of a hexadecimal string that does not parse.
    case kVarBinary: case kImage: case kClrType: out += c.ConvertVarBinary(data, count, longValues, false, u""); return;
    // The server assigns new timestamps; an empty field lets it.
    case kTimestamp: return;
    default: return;
    }
}
