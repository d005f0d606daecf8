// The outputs of writer-made databases rich in long values, compared as SHA-256 digests with
// tests/export/data/LongValueOutputs.sha256. That list was written by this test built on the
// commit before long values moved from one file per value into one long-value file per table
// (TARNWICK_WRITE_DIGESTS=FILE writes the list instead of comparing): how the decoder keeps
// long values is no business of the outputs, which stay byte for byte as they were. The lines of
// the "many" database were written by the same test built on the commit before the data files
// were written by workers in chunks, so they hold for that change too. The lines of commit.bat
// and commit.sh were written anew when the replay itself changed (bcp's -d, -e and -P, sqlcmd's
// -x, commit.bat's own folder and error file); every other line stayed as it was. The test
// uses nothing but the writer and the outputs' entry points, so any build can write the list.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ExportExpectations.h"
#include "Sha256.h"
#include "TestDatabase.h"
#include "TestFiles.h"
#include "XmlValues.h"
#include "api/Interface2K.h"
#include "catalog/SqlDataContainer.h"
#include "catalog/SqlTable.h"
#include "export/CsvOutput.h"
#include "export/ExportRecovery.h"
#include "export/SavingState.h"
#include "export/SqlScriptManager.h"
#include "export/SqliteOutput.h"
#include "platform/TextCodec.h"

using namespace testdb;

namespace {

// Every storage type the writer has beside the long ones, one row of values and one of NULLs.
void AddScalarTable(CTestDatabase& db) {
    CTestTable& t = db.AddTable("Scalars");
    t.Column("I", kInt).Column("B", kBigInt).Column("S", kSmallInt).Column("T", kTinyInt).Column("F", kBit);
    t.Column("M", kMoney).Column("SM", kSmallMoney).Column("D", Decimal(12, 3)).Column("N", Numeric(5, 0));
    t.Column("Fl", kFloat).Column("R", kReal).Column("DT", kDateTime).Column("SDT", kSmallDateTime);
    t.Column("G", kUniqueIdentifier).Column("C", Char(6)).Column("NC", NChar(4)).Column("Bi", Binary(3));
    t.Column("VB", VarBinary(10)).Column("Ts", kTimestamp);
    t.Rows({{-7, "9007199254740993", -300, 255, 1, "-12.3400", "1.5000", "123456789.125", "-99999", 0.1, 2.5,
             "1999-12-31 23:59:59.997", "2001-02-03 04:05:00", "6F9619FF-8B86-D011-B42D-00C04FC964FF", "ab",
             "\xd0\x96", CTestValue::Raw({1, 2, 3}), CTestValue::Raw({0xFF, 0}), CTestValue::Raw(Pattern(8, 3))},
            {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
             nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, CTestValue::Raw(Pattern(8, 9))}});
}

void Describe2000(CTestDatabase& db) {
    AddScalarTable(db);
    // Values of one fragment, of a few, and of enough for internal nodes; empty and NULL.
    CTestTable& docs = db.AddTable("Docs");
    docs.Column("ID", kInt).Column("Note", kText).Column("Wide", kNText).Column("Pic", kImage);
    docs.Rows({{1, "short", "wide \xd0\x96", CTestValue::Raw({0x01, 0xAB})},
               {2, Letters(20000), Letters(9000, 'A'), CTestValue::Raw(Pattern(30000, 5))},
               {3, Letters(90000, 'k'), Letters(50000, 'K'), CTestValue::Raw(Pattern(70000, 1))},
               {4, "", "", CTestValue::Raw({})},
               {5, nullptr, nullptr, nullptr},
               {6, CTestValue::Raw({'c', 'a', 'f', 0xE9, ' ', 0x80}), "\xf0\x9f\x98\x80", nullptr}});
    // A tab inside a long value: this table's data file takes other terminators.
    CTestTable& notes = db.AddTable("Notes");
    notes.Column("ID", kInt).Column("Body", kText);
    notes.Rows({{1, "a\tb|c " + Letters(12000)}, {2, "line1\r\nline2"}});
    db.AddSchema(5, "Sales");
    CTestTable& sales = db.AddTable("Orders");
    sales.Schema(5);
    sales.Column("ID", kInt).Column("Memo", kNText);
    sales.Rows({{1, Letters(15000, 'M')}, {2, nullptr}});
}

void Describe2005(CTestDatabase& db) {
    AddScalarTable(db);
    CTestTable& docs = db.AddTable("Docs");
    docs.Column("ID", kInt).Column("Body", VarChar(-1)).Column("Wide", NVarChar(-1)).Column("Pic", VarBinary(-1));
    docs.Column("Doc", kXml).Column("Over", VarChar(8000)).Column("Note", kText).Column("Image", kImage);
    docs.Rows({{1, "in row", "wide in row", CTestValue::Raw({0xCA, 0xFE}), CTestValue::Raw(xmltest::Element(u"a", u"1")),
                "short", "t", CTestValue::Raw({7})},
               {2, CTestValue(Letters(9000)).OffRow(), CTestValue(Letters(5000, 'A')).OffRow(),
                CTestValue::Raw(Pattern(3, 0x11)).OffRow(), CTestValue::Raw(xmltest::Element(u"b", u"off")).OffRow(),
                CTestValue(Letters(7000, 'o')).OffRow(), Letters(25000), CTestValue::Raw(Pattern(20000, 2))},
               {3, CTestValue(Letters(60000, 'p')).OffRow(), CTestValue(Letters(45000, 'P')).OffRow(),
                CTestValue::Raw(Pattern(80000, 4)).OffRow(), CTestValue::Raw(xmltest::Utf16(u"<c/>")), nullptr,
                Letters(100000, 'q'), CTestValue::Raw(Pattern(50000, 8))},
               {4, "", "", CTestValue::Raw({}), nullptr, "", "", CTestValue::Raw({})},
               {5, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}});
    CTestTable& notes = db.AddTable("Notes");
    notes.Owner(5);
    notes.Column("ID", kInt).NotNull().Column("Text", NVarChar(-1));
    notes.Rows({{1, CTestValue("a\r\nb\tc " + Letters(10000)).OffRow()}, {2, "plain"}});
}

// Tables of many rows, whose data files are converted in many chunks side by side: values of
// every size, rows of large values among them, NULLs and empty values, and in the second a tab
// in a late row, so the whole file is written again with other terminators.
void DescribeMany(CTestDatabase& db) {
    auto row = [](uint64_t i, bool tab) -> CTestRow {
        CTestValue note;
        if (i % 7 == 0) note = CTestValue();
        else if (i % 5000 == 11) note = CTestValue(Letters(600000 + i % 1000, char('a' + i % 20)));
        else if (i % 9 == 1) note = CTestValue("");
        else note = CTestValue("note " + std::to_string(i) + Letters(i % 300));
        std::string name = "name " + std::to_string(i * 7919 % 100003);
        if (tab && i == 29000) name += "\tafter a tab";
        return {static_cast<long long>(i), name, "2001-02-03 04:05:06.007", std::to_string(i % 100000) + ".25",
                static_cast<int>(i & 1), note,
                i % 3 ? CTestValue::Raw(Pattern(i % 2000, static_cast<uint8_t>(i))) : CTestValue()};
    };
    for (const bool tab : {false, true}) {
        CTestTable& t = db.AddTable(tab ? "ManyWithTab" : "Many");
        t.Column("ID", kInt).NotNull().Column("Name", VarChar(60)).Column("At", kDateTime);
        t.Column("Amount", kMoney).Column("Flag", kBit).Column("Note", kText).Column("Pic", kImage);
        t.Generate(30000, [row, tab](uint64_t i) { return row(i, tab); });
    }
}

// One digest per file of a folder, by its path inside the folder.
void DigestFolder(const std::string& label, const std::string& folder, std::vector<std::string>& out) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
        if (e.is_regular_file()) names.push_back(std::filesystem::relative(e.path(), folder).string());
    std::sort(names.begin(), names.end());
    for (const std::string& name : names)
        out.push_back(label + "/" + name + " " + testsha::Sha256Hex(ReadBytes(folder + "/" + name)));
}

// One digest per table of the database: its rows in order, every value with its storage class.
void DigestDatabase(const std::string& path, const std::string& folder, std::vector<std::string>& out) {
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    std::unique_ptr<sqlite3, int (*)(sqlite3*)> db(raw, sqlite3_close);
    std::vector<std::string> tables;
    sqlite3_stmt* list = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(raw, "SELECT name, sql FROM sqlite_master ORDER BY name", -1, &list, nullptr), SQLITE_OK);
    while (sqlite3_step(list) == SQLITE_ROW) {
        const std::string name = reinterpret_cast<const char*>(sqlite3_column_text(list, 0));
        const unsigned char* sql = sqlite3_column_text(list, 1);
        out.push_back("sqlite-schema/" + name + " " +
                      testsha::Sha256Hex(sql ? reinterpret_cast<const char*>(sql) : ""));
        if (sql && std::string(reinterpret_cast<const char*>(sql)).starts_with("CREATE TABLE")) tables.push_back(name);
    }
    sqlite3_finalize(list);
    for (const std::string& table : tables) {
        sqlite3_stmt* rows = nullptr;
        const std::string select = "SELECT * FROM \"" + table + "\" ORDER BY rowid";
        ASSERT_EQ(sqlite3_prepare_v2(raw, select.c_str(), -1, &rows, nullptr), SQLITE_OK);
        std::string all;
        while (sqlite3_step(rows) == SQLITE_ROW) {
            for (int c = 0; c < sqlite3_column_count(rows); ++c) {
                const int type = sqlite3_column_type(rows, c);
                std::string value(reinterpret_cast<const char*>(sqlite3_column_blob(rows, c)) ?: "",
                                  static_cast<size_t>(sqlite3_column_bytes(rows, c)));
                // The report names the temporary folders of this run.
                for (size_t at; (at = value.find(folder)) != std::string::npos;) value.replace(at, folder.size(), "T");
                all += std::to_string(type) + ":" + std::to_string(value.size()) + ":" + value;
            }
            all += "\n";
        }
        sqlite3_finalize(rows);
        out.push_back("sqlite/" + table + " " + testsha::Sha256Hex(all));
    }
}

// Recovers the database and writes all three outputs; the digests of what they hold, and the
// counters the report prints per table.
std::vector<std::string> OutputDigests(CTestDatabase& db, bool is2005) {
    std::vector<std::string> digests;
    CTempFolder folder;
    const std::string mdf = folder.File("long.mdf");
    EXPECT_TRUE(db.Write(mdf));
    for (const char* sub : {"out", "csv"}) std::filesystem::create_directory(folder.File(sub));
    auto container = std::make_unique<CSqlDataContainer>();
    container->m_strFilePath = ferrox::Utf8ToUtf16(mdf);
    CInterface2K::SetFileVersion(is2005);
    EXPECT_TRUE(CInterface2K().ParseFile(container.get()));
    exporttest::FixScriptClock();
    g_bSavingStopped = false;
    std::u16string out, csv;
    std::string error;
    EXPECT_TRUE(ExportRecovery(container.get(), folder.File16("out"), &out, &error)) << error;
    EXPECT_TRUE(CCsvOutput(container.get()).Write(folder.File16("csv"), &csv, &error)) << error;
    EXPECT_TRUE(CSqliteOutput(container.get()).Write(folder.File16("long.db"), &error)) << error;
    CSqlScriptManager::SetTimeForTesting(nullptr);
    DigestFolder("out", ferrox::Utf16ToUtf8(out), digests);
    DigestFolder("csv", ferrox::Utf16ToUtf8(csv), digests);
    DigestDatabase(folder.File("long.db"), folder.Path(), digests);
    for (CSqlObject* o = container->m_pObjectList->m_pHead; o; o = o->m_pNext)
        if (auto* t = dynamic_cast<CSqlTable*>(o); t && t->GetObjType() == u"U ")
            digests.push_back("count/" + ferrox::Utf16ToUtf8(t->GetName()) + " " + std::to_string(t->GetRecords()) +
                              " " + std::to_string(t->GetUndecodedValues()));
    return digests;
}

std::vector<std::string> AllDigests() {
    std::vector<std::string> all;
    CTestDatabase db2000(k2000, u"long2000");
    Describe2000(db2000);
    for (const std::string& line : OutputDigests(db2000, false)) all.push_back("2000 " + line);
    CTestDatabase db2005(k2005, u"long2005");
    Describe2005(db2005);
    for (const std::string& line : OutputDigests(db2005, true)) all.push_back("2005 " + line);
    CTestDatabase many(k2000, u"many");
    DescribeMany(many);
    for (const std::string& line : OutputDigests(many, false)) all.push_back("many " + line);
    return all;
}

}  // namespace

TEST(LongValueOutputs, EveryOutputIsByteForByteWhatItWas) {
    const std::vector<std::string> digests = AllDigests();
    if (const char* target = std::getenv("TARNWICK_WRITE_DIGESTS")) {
        std::ofstream file(target, std::ios::binary);
        for (const std::string& line : digests) file << line << "\n";
        GTEST_SKIP() << "wrote " << target;
    }
    std::ifstream file(std::string(TARNWICK_TEST_DATA_DIR) + "/LongValueOutputs.sha256");
    ASSERT_TRUE(file) << "the digest list is missing";
    std::vector<std::string> expected;
    for (std::string line; std::getline(file, line);)
        if (!line.empty()) expected.push_back(line);
    // Line by line, so that a difference names the file or table it is in.
    EXPECT_EQ(digests.size(), expected.size());
    for (size_t i = 0; i < std::min(digests.size(), expected.size()); ++i) EXPECT_EQ(digests[i], expected[i]);
}
