#include "export/SqlScriptManager.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <mutex>

#include "catalog/SqlDataContainer.h"
#include "conversion/DataConversion.h"
#include "conversion/StorageType.h"
#include "export/SavingState.h"
#include "platform/TextCodec.h"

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

// "%d-%b-%y %#H.%#M.%#S" with English month names whatever the user's locale.
std::u16string SaveTimeText(const std::tm& t) {
    static const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const int month = t.tm_mon >= 0 && t.tm_mon < 12 ? t.tm_mon : 0;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%02d-%s-%02d %d.%d.%d", t.tm_mday, kMonths[month],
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

bool CSqlScriptManager::SaveDatabase(CSqlDataContainer* container) {
    if (!container) return false;
    m_terminators.clear();
    std::u16string folder;
    CreateOutputFolder(container->m_strDestinationFolder, container->m_strFilePath, &folder);
    container->m_strDestinationFolder = folder;

    struct STStep {
        int32_t nPos;
        const char16_t* strStatus;
        bool (CSqlScriptManager::*pWriter)(CSqlDataContainer*);
    };
    static const STStep kSteps[] = {
        {0, nullptr, &CSqlScriptManager::WriteSchemaScript},
        {1, u"Done \r\n Saving Column Properties...", &CSqlScriptManager::WriteIndexScripts},
        {2, u"Done \r\n Saving Database Properties...", &CSqlScriptManager::WriteObjectScripts},
        {3, u"Done \r\n Saving User Data Types...", &CSqlScriptManager::WriteTypeScript},
        {0, nullptr, &CSqlScriptManager::WriteCommitScript},
        {4, u"Done \r\n Saving Data...", &CSqlScriptManager::WriteDataFiles},
    };
    for (const STStep& step : kSteps) {
        if (step.strStatus) {
            SetProgress(container, step.nPos);
            g_strSavingStatus.Append(step.strStatus);
        }
        (this->*step.pWriter)(container);
        if (IsSavingStopped()) return false;
    }
    g_strSavingStatus.Append(u"Done ");
    return true;
}

std::u16string CSqlScriptManager::ConvertValue(const uint8_t* data, uint8_t type, uint16_t count, uint8_t scale,
                                               const CLongValueFile* longValues, uint32_t codePage) {
    using namespace tarnwick::xtype;
    if (!data || count == 0) return {};
    CDataConversion c(codePage);
    // A variant's float or date would lose digits in the preview's texts.
    if (type == kSqlVariant) return c.ConvertVariant(data, count, true);
    // An xml value that does not decode is written as NULL; WriteTableRows counts it.
    if (type == kXml) return CDataConversion::DecodeXml(data, count, longValues).value_or(std::u16string());
    if (auto text = c.ConvertCharacterType(type, data, count, longValues)) return *text;
    switch (type) {
    case kTinyInt: case kSmallInt: case kInt: case kBigInt: return c.ConvertInteger(data, count);
    case kBit: return c.ConvertBit(data);
    case kMoney: case kSmallMoney: return c.ConvertMoney(data, count);
    case kDecimal: case kNumeric: return c.ConvertDecimal(data, count, scale);
    case kFloat: return count >= 8 ? c.ConvertFloatExact(data) : std::u16string();
    case kReal: return count >= 4 ? c.ConvertRealExact(data) : std::u16string();
    case kSmallDateTime: case kDateTime: return c.ConvertDateTime24(data, count, true);
    case kDate: case kTime: case kDateTime2: case kDateTimeOffset:
        return c.ConvertDateTime2008(type, data, count, scale);
    case kUniqueIdentifier: return c.ConvertGuid(data, count);
    case kBinary: return c.ConvertBinary(data, count);
    // A long binary value that cannot be read is an empty field: the text "NULL" would be
    // loaded as the bytes of a hexadecimal string that does not parse.
    case kVarBinary: case kImage: case kClrType: return c.ConvertVarBinary(data, count, longValues, false, u"");
    // The server assigns new timestamps; an empty field lets it.
    case kTimestamp: return {};
    default: return {};
    }
}
