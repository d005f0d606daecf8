// Recovers every real SQL Server 2000, 2005 and 2008-or-later file, exports it, and reads every data file
// back as bcp would: each table must hold exactly the rows the file is known to hold.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <type_traits>

#include "BcpReader.h"
#include "MiniJson.h"
#include "RealData.h"
#include "TestFiles.h"
#include "api/Interface2K.h"
#include "catalog/SqlDataContainer.h"
#include "catalog/SqlTable.h"
#include "conversion/StorageType.h"
#include "export/ExportNames.h"
#include "export/ExportRecovery.h"
#include "export/SavingState.h"

namespace {

namespace fs = std::filesystem;
using namespace tarnwick::xtype;
using Row = std::vector<std::optional<std::string>>;

const std::string kRealData = TARNWICK_REALDATA_DIR;

// The names of the files of the versions in [nLowest, nHighest].
std::vector<std::string> RealFiles(int nLowest, int nHighest) {
    std::vector<std::string> names;
    for (const fs::path& mdf : realdata::Files(nLowest, nHighest)) names.push_back(mdf.filename().string());
    return names;
}

// The expected rows ship gzip-compressed.
std::string ReadGzip(const std::string& path) {
    std::unique_ptr<gzFile_s, int (*)(gzFile)> file(gzopen(path.c_str(), "rb"), gzclose);
    std::string text;
    if (!file) return text;
    char buffer[1 << 16];
    for (int got; (got = gzread(file.get(), buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(got));
    return text;
}

// Floating-point texts are compared by the value they read back as: both the export and the
// rows file write a shortest round-trip text, but may pick fixed or exponent notation
// differently ("1e-05" / "0.00001").
template <class T>
std::string ValueText(const std::string& text) {
    const char* begin = text.c_str();
    char* end = nullptr;
    const T value = std::is_same_v<T, float> ? std::strtof(begin, &end) : std::strtod(begin, &end);
    if (end == begin || *end != '\0') return "unreadable number '" + text + "'";
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// "MM/DD/YYYY  HH:MM:SS[.mmm]" → "YYYY-MM-DD HH:MM:SS[.mmm]".
std::string IsoDateTime(const std::string& text) {
    if (text.size() < 20 || text[2] != '/' || text[5] != '/' || text.compare(10, 2, "  ") != 0)
        return "unreadable date '" + text + "'";
    return text.substr(6, 4) + "-" + text.substr(0, 2) + "-" + text.substr(3, 2) + " " + text.substr(12);
}

const char kAssignedByServer[] = "<timestamp: assigned by the server on replay>";

// The export text of one field in the canonical text of the rows files.
std::optional<std::string> CanonicalExport(uint8_t type, const bcptest::Field& field) {
    // The data file leaves timestamps empty on purpose: the server gives new ones on replay.
    if (type == kTimestamp) return field ? "unexpected timestamp text" : kAssignedByServer;
    if (!field) return std::nullopt;
    std::string text = ferrox::Utf16ToUtf8(*field);
    switch (type) {
    case kFloat: return ValueText<double>(text);
    case kReal: return ValueText<float>(text);
    case kDateTime: case kSmallDateTime: return IsoDateTime(text);
    case kBinary: case kVarBinary: case kImage: case kClrType:
        std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
        return text;
    default: return text;
    }
}

std::optional<std::string> CanonicalExpected(uint8_t type, const testjson::CValue& value) {
    if (type == kTimestamp) return kAssignedByServer;
    if (value.IsNull()) return std::nullopt;
    switch (type) {
    case kFloat: return ValueText<double>(value.strValue);
    case kReal: return ValueText<float>(value.strValue);
    default: return value.strValue;
    }
}

std::string Show(const Row& row) {
    std::string text;
    for (const auto& v : row) {
        if (!text.empty()) text += " | ";
        text += v ? "'" + v->substr(0, 60) + (v->size() > 60 ? "...'" : "'") : "NULL";
    }
    return text;
}

const testjson::CValue* Member(const testjson::CValue& object, const std::string& key) {
    for (const auto& m : object.members)
        if (m.first == key) return &m.second;
    return nullptr;
}

struct STExported {
    std::unique_ptr<CSqlDataContainer> pContainer;
    std::string strFolder;  // with a trailing "/"
};

STExported RecoverAndExport(const std::string& name, const CTempFolder& destination) {
    STExported result;
    result.pContainer = std::make_unique<CSqlDataContainer>();
    const fs::path mdf = fs::path(kRealData) / name;
    EXPECT_TRUE(realdata::RecoverInto(*result.pContainer, mdf, realdata::VersionOf(mdf)));
    g_bSavingStopped = false;
    std::u16string output;
    std::string error;
    EXPECT_TRUE(ExportRecovery(result.pContainer.get(), destination.Path16(), &output, &error)) << error;
    result.strFolder = ferrox::Utf16ToUtf8(output) + "/";
    return result;
}

// Compares every exported table of one file with its rows in the rows file.
void ExpectRowsOfFile(const std::string& name) {
    SCOPED_TRACE(name);
    const std::string gz = kRealData + "/expected/" + name + ".rows.json.gz";
    const std::string json = ReadGzip(gz);
    ASSERT_FALSE(json.empty()) << "cannot read " << gz;
    const testjson::CValue expected = testjson::CParser(json).Parse();
    const testjson::CValue& expectedTables = expected["tables"];
    ASSERT_EQ(expectedTables.eKind, testjson::CValue::kObject);

    CTempFolder destination;
    const STExported exported = RecoverAndExport(name, destination);
    const auto bcpLines = bcptest::ReadBcpLines(exported.strFolder + "commit.bat");
    std::set<std::string> compared;
    for (const auto& entry : tarnwick::names::BuildExportPlan(exported.pContainer.get())) {
        if (entry.pTable->GetObjType() != u"U ") continue;
        // The rows file names tables outside dbo "schema.table".
        const std::string table =
            (entry.strSchema == u"dbo" ? "" : ferrox::Utf16ToUtf8(entry.strSchema) + ".") + ferrox::Utf16ToUtf8(entry.strName);
        SCOPED_TRACE(table);
        const auto line = bcpLines.find(entry.strFileName);
        ASSERT_NE(line, bcpLines.end()) << "no bcp line for " << ferrox::Utf16ToUtf8(entry.strFileName);
        EXPECT_EQ(line->second.strTable, u"%2.[" + tarnwick::names::Bracket(entry.strSchema) + u"].[" +
                                             tarnwick::names::Bracket(entry.strName) + u"]");
        const bcptest::STDataFile data =
            bcptest::ReadDataFile(exported.strFolder + ferrox::Utf16ToUtf8(entry.strFileName), line->second);
        EXPECT_TRUE(data.bHasBom);
        EXPECT_TRUE(data.bEndsWithRow);

        // The rows file leaves computed columns out; the data file keeps an empty field for
        // each, which the server fills on replay.
        std::vector<uint8_t> types;
        std::vector<bool> computed;
        for (CSqlColumn* c = entry.pTable->m_pColumnList->m_pHead; c; c = c->m_pNext) {
            computed.push_back(c->IsComputed());
            if (!c->IsComputed()) types.push_back(c->GetDataType());
        }
        EXPECT_EQ(data.rows.size(), entry.pTable->GetRecords()) << "one line per decoded row";
        std::vector<Row> got;
        for (const auto& fields : data.rows) {
            EXPECT_EQ(fields.size(), computed.size()) << "fields per line";
            Row row;
            for (size_t i = 0; i < fields.size() && i < computed.size(); ++i) {
                if (computed[i]) {
                    EXPECT_FALSE(fields[i]) << "a computed column's field is empty";
                    continue;
                }
                row.push_back(CanonicalExport(types[row.size()], fields[i]));
            }
            got.push_back(std::move(row));
        }

        const testjson::CValue* rows = Member(expectedTables, table);
        ASSERT_NE(rows, nullptr) << "the rows file has no table of that name";
        compared.insert(table);
        std::vector<Row> want;
        for (const auto& values : rows->items) {
            Row row;
            for (size_t i = 0; i < values.items.size() && i < types.size(); ++i)
                row.push_back(CanonicalExpected(types[i], values.items[i]));
            want.push_back(std::move(row));
        }
        std::sort(got.begin(), got.end());
        std::sort(want.begin(), want.end());
        std::vector<Row> missing, extra;
        std::set_difference(want.begin(), want.end(), got.begin(), got.end(), std::back_inserter(missing));
        std::set_difference(got.begin(), got.end(), want.begin(), want.end(), std::back_inserter(extra));
        for (size_t i = 0; i < missing.size() && i < 5; ++i) ADD_FAILURE() << "row not exported: " << Show(missing[i]);
        for (size_t i = 0; i < extra.size() && i < 5; ++i) ADD_FAILURE() << "row not in the file: " << Show(extra[i]);
        EXPECT_EQ(missing.size() + extra.size(), 0u) << got.size() << " rows exported, " << want.size() << " expected";
    }
    // Every table of the rows file was exported.
    for (const auto& member : expectedTables.members) EXPECT_EQ(compared.count(member.first), 1u) << member.first;
}

void ExpectRowsOfEveryFile(int nVersion) {
    const auto files = RealFiles(nVersion, nVersion);
    if (files.empty()) GTEST_SKIP() << "no " << nVersion << "__ files in " << kRealData << " (the real data folder is absent)";
    for (const auto& name : files) ExpectRowsOfFile(name);
}

}  // namespace

TEST(RealRowsExport, DataFilesOf2000FilesHoldExactlyTheirRows) { ExpectRowsOfEveryFile(539); }

TEST(RealRowsExport, DataFilesOf2005FilesHoldExactlyTheirRows) { ExpectRowsOfEveryFile(611); }

TEST(RealRowsExport, DataFilesOf2008AndLaterFilesHoldExactlyTheirRows) {
    const std::vector<std::string> files = RealFiles(655, INT_MAX);
    if (files.empty()) GTEST_SKIP() << "no 2008-or-later files in " << kRealData << " (the real data folder is absent)";
    for (const auto& name : files) ExpectRowsOfFile(name);
}
