// Recovers every real file, writes it as one SQLite database and as CSV files, and reads both
// back: through the sqlite3 library and through a strict RFC 4180 reader, each table must hold
// exactly the rows the file is known to hold, and _tarnwick_objects every module's text.
#include <gtest/gtest.h>

#include <charconv>
#include <climits>
#include <filesystem>
#include <set>

#include "CsvReader.h"
#include "RealData.h"
#include "RealRows.h"
#include "Sha256.h"
#include "SqliteReader.h"
#include "TestFiles.h"
#include "conversion/StorageType.h"
#include "export/CsvOutput.h"
#include "export/ExportNames.h"
#include "export/SavingState.h"
#include "export/SqliteOutput.h"

namespace {

using namespace tarnwick::xtype;
using realrows::Row;

// The storage class every value of a type must have in the database.
int StorageClass(uint8_t type) {
    switch (type) {
    case kTinyInt: case kSmallInt: case kInt: case kBigInt: case kBit: return SQLITE_INTEGER;
    case kFloat: case kReal: return SQLITE_FLOAT;
    case kBinary: case kVarBinary: case kImage: case kTimestamp: case kClrType: return SQLITE_BLOB;
    default: return SQLITE_TEXT;
    }
}

std::string Hex(const std::string& bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char b : bytes) {
        hex += kHex[b >> 4];
        hex += kHex[b & 0x0F];
    }
    return hex;
}

std::optional<std::string> CanonicalCell(uint8_t type, const sqlitetest::STCell& cell) {
    if (cell.nClass == SQLITE_NULL) return std::nullopt;
    if (cell.nClass != StorageClass(type)) return "a value of storage class " + std::to_string(cell.nClass);
    char buffer[64];
    switch (cell.nClass) {
    case SQLITE_INTEGER: return std::to_string(cell.nInteger);
    case SQLITE_FLOAT:
        // Read as the double it is: a real column's value must be the double nearest the
        // single's shortest text, so that WHERE x = 0.15 finds the row the CSV shows as 0.15.
        return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, cell.dReal).ptr);
    case SQLITE_BLOB: return Hex(cell.strBytes);
    default: return cell.strBytes;
    }
}

std::optional<std::string> CanonicalField(uint8_t type, const csvtest::Field& field) {
    if (!field) return std::nullopt;
    // The CSV's text of a real read as a double, as a spreadsheet or an SQL engine reads it.
    if (type == kFloat || type == kReal) return realrows::ValueText<double>(*field);
    if (realrows::IsBinaryType(type)) return realrows::LowerHex(*field);
    return *field;
}

void ExpectOutputsOfFile(const std::string& name) {
    SCOPED_TRACE(name);
    const testjson::CValue expected = realrows::ReadRowsFile(name);
    ASSERT_EQ(expected.eKind, testjson::CValue::kObject) << "cannot read the rows file of " << name;
    const testjson::CValue& expectedTables = expected["tables"];
    const std::filesystem::path mdf = std::filesystem::path(realrows::RealDataDir()) / name;
    const auto container = realdata::Recover(mdf);

    CTempFolder folder;
    g_bSavingStopped = false;
    std::string error;
    const std::string dbPath = folder.File("out.db");
    ASSERT_TRUE(CSqliteOutput(container.get()).Write(ferrox::Utf8ToUtf16(dbPath), &error)) << error;
    std::u16string csvFolder;
    ASSERT_TRUE(CCsvOutput(container.get()).Write(folder.Path16(), &csvFolder, &error)) << error;
    const sqlitetest::CDatabase db(dbPath);
    ASSERT_TRUE(db.IsOpen());

    std::set<std::string> compared;
    for (const auto& entry : tarnwick::names::BuildExportPlan(container.get())) {
        if (entry.pTable->GetObjType() != u"U ") continue;
        const std::string table = realrows::RowsFileName(entry);
        SCOPED_TRACE(table);
        const testjson::CValue* rows = realrows::Member(expectedTables, table);
        ASSERT_NE(rows, nullptr) << "the rows file has no table of that name";
        compared.insert(table);
        const std::vector<uint8_t> types = realrows::StoredTypes(*entry.pTable);
        const std::vector<Row> want = realrows::ExpectedRows(*rows, types);

        std::vector<Row> fromDatabase;
        for (const auto& cells : db.Query("SELECT * FROM " + sqlitetest::CDatabase::Quote(table))) {
            EXPECT_EQ(cells.size(), types.size()) << "columns of the database table";
            Row row;
            for (size_t i = 0; i < cells.size() && i < types.size(); ++i) row.push_back(CanonicalCell(types[i], cells[i]));
            fromDatabase.push_back(std::move(row));
        }
        realrows::ExpectSameRows(fromDatabase, want, "in the database");

        std::u16string file = entry.strFileName;
        file.replace(file.size() - 4, 4, u".csv");
        const csvtest::STCsvFile csv =
            csvtest::Parse(ReadBytes(ferrox::Utf16ToUtf8(csvFolder + u"/" + file)));
        ASSERT_EQ(csv.strError, "") << ferrox::Utf16ToUtf8(file);
        ASSERT_FALSE(csv.records.empty()) << "a header row";
        std::vector<std::string> header;
        for (const CSqlColumn* c = entry.pTable->m_pColumnList->m_pHead; c; c = c->m_pNext)
            if (!c->IsComputed()) header.push_back(ferrox::Utf16ToUtf8(c->GetColName()));
        EXPECT_EQ(csv.records[0], std::vector<csvtest::Field>(header.begin(), header.end()));
        std::vector<Row> fromCsv;
        for (size_t r = 1; r < csv.records.size(); ++r) {
            Row row;
            for (size_t i = 0; i < csv.records[r].size() && i < types.size(); ++i)
                row.push_back(CanonicalField(types[i], csv.records[r][i]));
            fromCsv.push_back(std::move(row));
        }
        realrows::ExpectSameRows(fromCsv, want, "in the CSV file");
    }
    for (const auto& member : expectedTables.members) EXPECT_EQ(compared.count(member.first), 1u) << member.first;

    const testjson::CValue catalog = realdata::Expected(mdf);
    for (const auto& module : catalog["modules"].items) {
        std::string type = module["type"].strValue;
        while (!type.empty() && type.back() == ' ') type.pop_back();
        const auto texts = db.Query("SELECT text FROM _tarnwick_objects WHERE schema = ? AND name = ? AND type = ?",
                                    {module["schema"].strValue, module["name"].strValue, type});
        ASSERT_EQ(texts.size(), 1u) << module["name"].strValue;
        EXPECT_EQ(testsha::Sha256Hex(texts[0][0].strBytes), module["text_sha256"].strValue) << module["name"].strValue;
    }
}

void ExpectOutputsOfEveryFile(int nLowest, int nHighest) {
    const auto files = realrows::RealFiles(nLowest, nHighest);
    if (files.empty())
        GTEST_SKIP() << "no files of versions " << nLowest << " to " << nHighest << " in " << realrows::RealDataDir()
                     << " (the real data folder is absent)";
    for (const auto& name : files) ExpectOutputsOfFile(name);
}

}  // namespace

TEST(RealRowsOutput, SqliteAndCsvOf2000FilesHoldExactlyTheirRowsAndModules) { ExpectOutputsOfEveryFile(539, 539); }

TEST(RealRowsOutput, SqliteAndCsvOf2005FilesHoldExactlyTheirRowsAndModules) { ExpectOutputsOfEveryFile(611, 612); }

TEST(RealRowsOutput, SqliteAndCsvOf2008AndLaterFilesHoldExactlyTheirRowsAndModules) {
    ExpectOutputsOfEveryFile(655, INT_MAX);
}
