// Recovers every real SQL Server 2000, 2005 and 2008-or-later file, exports it, and reads every data file
// back as bcp would: each table must hold exactly the rows the file is known to hold.
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <memory>
#include <set>

#include "BcpReader.h"
#include "MiniJson.h"
#include "RealBackups.h"
#include "RealCatalogChecks.h"
#include "RealData.h"
#include "RealRows.h"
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
using realrows::Row;
using realrows::RealFiles;
using realrows::ValueText;

const std::string kRealData = TARNWICK_REALDATA_DIR;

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
    case kBinary: case kVarBinary: case kImage: case kClrType: return realrows::LowerHex(text);
    default: return text;
    }
}

std::optional<std::string> CanonicalExpected(uint8_t type, const testjson::CValue& value) {
    if (type == kTimestamp) return kAssignedByServer;
    return realrows::CanonicalExpected(type, value);
}

struct STExported {
    std::unique_ptr<CSqlDataContainer> pContainer;
    std::string strFolder;  // with a trailing "/"
};

STExported RecoverAndExport(const fs::path& mdf, int nVersion, const CTempFolder& destination) {
    STExported result;
    result.pContainer = std::make_unique<CSqlDataContainer>();
    EXPECT_TRUE(realdata::RecoverInto(*result.pContainer, mdf, nVersion));
    g_bSavingStopped = false;
    std::u16string output;
    std::string error;
    EXPECT_TRUE(ExportRecovery(result.pContainer.get(), destination.Path16(), &output, &error)) << error;
    result.strFolder = ferrox::Utf16ToUtf8(output) + "/";
    return result;
}

// Compares every exported table of one file (recovered from mdf) with its rows in the rows file.
void ExpectRowsOfFile(const std::string& name, const testjson::CValue& expected, const fs::path& mdf, int nVersion) {
    SCOPED_TRACE(name);
    ASSERT_EQ(expected.eKind, testjson::CValue::kObject) << "cannot read the rows file of " << name;
    const testjson::CValue& expectedTables = expected["tables"];
    ASSERT_EQ(expectedTables.eKind, testjson::CValue::kObject);

    CTempFolder destination;
    const STExported exported = RecoverAndExport(mdf, nVersion, destination);
    const auto bcpLines = bcptest::ReadBcpLines(exported.strFolder + "commit.bat");
    std::set<std::string> compared;
    for (const auto& entry : tarnwick::names::BuildExportPlan(exported.pContainer.get())) {
        if (entry.pTable->GetObjType() != u"U ") continue;
        const std::string table = realrows::RowsFileName(entry);
        SCOPED_TRACE(table);
        const auto line = bcpLines.find(entry.strFileName);
        ASSERT_NE(line, bcpLines.end()) << "no bcp line for " << ferrox::Utf16ToUtf8(entry.strFileName);
        EXPECT_EQ(line->second.strTable, u"[" + tarnwick::names::Bracket(entry.strSchema) + u"].[" +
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

        const testjson::CValue* rows = realrows::Member(expectedTables, table);
        ASSERT_NE(rows, nullptr) << "the rows file has no table of that name";
        compared.insert(table);
        realrows::ExpectSameRows(std::move(got), realrows::ExpectedRows(*rows, types, CanonicalExpected), "exported");
    }
    // Every table of the rows file was exported.
    for (const auto& member : expectedTables.members) EXPECT_EQ(compared.count(member.first), 1u) << member.first;
}

void ExpectRowsOfFile(const std::string& name) {
    const fs::path mdf = fs::path(kRealData) / name;
    ExpectRowsOfFile(name, realrows::ReadRowsFile(name), mdf, realdata::VersionOf(mdf));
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

// A backup gives the database a restore of it would: the same rows as its expectation.
TEST(RealRowsExport, BackupsHoldExactlyTheirRows) {
    const auto files = realbak::FilesWithExpectation();
    if (files.empty()) GTEST_SKIP() << "no backups in " << realbak::Dir() << " (the real backup folder is absent)";
    for (const fs::path& bak : files) {
        const auto source = realbak::OpenSource({bak.string()});
        ASSERT_NE(source, nullptr) << bak;
        CTempFolder scratch;
        const fs::path mdf = fs::path(ferrox::Utf16ToUtf8(scratch.Path16())) / "restored.mdf";
        realbak::WriteRestoredPrimary(*source, mdf.string());
        const std::string rows = (bak.parent_path() / "expected" / (bak.filename().string() + ".rows.json.gz")).string();
        const std::string json = realrows::ReadGzip(rows);
        ExpectRowsOfFile(bak.filename().string(), json.empty() ? testjson::CValue() : testjson::CParser(json).Parse(), mdf,
                         realdata::VersionOf(bak));
        // The tables, their columns and the module texts are those of the expectation too.
        const auto container = realdata::Recover(mdf, realdata::VersionOf(bak));
        const testjson::CValue expected = testjson::ParseFile(realbak::ExpectedPath(bak).string());
        realdata::ExpectUserTablesAndColumns(*container, expected, {});
        EXPECT_EQ(realdata::ExpectModuleTexts(*container, expected), expected["modules"].items.size());
    }
}
