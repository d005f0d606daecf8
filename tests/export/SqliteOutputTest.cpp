// The SQLite output on hand-made catalogs: names SQLite must quote or cannot take, the
// catalog's NOT NULL and primary key kept only while the rows satisfy them, the objects and
// report tables, and failures that must leave no file under the asked name.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <tuple>
#include <thread>

#include "HandCatalog.h"
#include "OutputFaults.h"
#include "SqliteReader.h"
#include "TestFiles.h"
#include "conversion/StorageType.h"
#include "export/SavingState.h"
#include "export/SqliteOutput.h"

namespace {

using namespace handcatalog;
using namespace tarnwick::xtype;
using sqlitetest::Integer;
using sqlitetest::Text;

class SqliteOutput : public ::testing::Test {
protected:
    void SetUp() override { g_bSavingStopped = false; }
    void TearDown() override { g_bSavingStopped = false; }

    // Writes the catalog to out.db in the test folder; the notes stay in m_notes. partBytes:
    // tables of more record store bytes are built in parts of that size (0: none).
    bool Write(const std::string& name = "out.db", uint64_t partBytes = 0) {
        CSqliteOutput output(m_catalog.Get());
        output.SetReport(m_report);
        output.SetPartBytes(partBytes);
        m_strError.clear();
        const bool ok = output.Write(ferrox::Utf8ToUtf16(m_folder.File(name)), &m_strError);
        m_notes = output.GetNotes();
        return ok;
    }
    bool HasNote(const std::string& part) const {
        return std::any_of(m_notes.begin(), m_notes.end(), [&](const std::string& n) { return n.find(part) != std::string::npos; });
    }
    std::string Notes() const {
        std::string all;
        for (const auto& n : m_notes) all += n + "\n";
        return all;
    }

    CTempFolder m_folder;
    CCatalog m_catalog{m_folder};
    std::function<std::string()> m_report;
    std::string m_strError;
    std::vector<std::string> m_notes;
};

// The names of the output folder's hostile-name test, and names SQLite itself refuses or
// already uses, each table holding one value with a tab and a line break.
TEST_F(SqliteOutput, HostileNamesAreQuotedAndKeptApart) {
    const std::u16string schema = u"s]'$`% \"x\r\ny";
    const struct {
        std::u16string strSchema;
        std::u16string strTable;
        std::string strStored;  // the SQLite table's name
    } tables[] = {
        {u"", u"a]b'c%d\"e/..\\f", "a]b'c%d\"e/..\\f"},
        {u"", u"CON", "CON"},
        {u"", u"a/b", "a/b"},
        {u"", u"a_b", "a_b"},
        // SQLite compares names without ASCII case: the second of two such names gets a suffix.
        {u"", u"A_B", "A_B_2"},
        {u"", u"", "Rec_Table##0"},
        {u"", u"..", ".."},
        {u"", u"x\r\ny&z", "x\r\ny&z"},
        {u"", u"$(touch pwned)", "$(touch pwned)"},
        {u"", u"q\\\"r", "q\\\"r"},
        {u"", u"g\r\nGO\r\nh", "g\r\nGO\r\nh"},
        {schema, u"t $`", "s]'$`% \"x\r\ny.t $`"},
        {schema, u"a_b", "s]'$`% \"x\r\ny.a_b"},
        // SQLite keeps names starting sqlite_ for itself, and the report table is this program's.
        {u"", u"sqlite_master", "_sqlite_master"},
        {u"", u"_tarnwick_report", "_tarnwick_report_2"},
        {u"", std::u16string(u"n\0l", 3), "n_l"},
    };
    uint32_t id = 10;
    for (const auto& entry : tables) {
        CSqlTable* t = m_catalog.Table(entry.strTable, id++);
        t->SetOwnerName(entry.strSchema);
        m_catalog.Column(t, u"c]\"1", kVarChar, 20, false);
        m_catalog.Column(t, u"C]\"1", kInt, 4, false);
        m_catalog.Rows(t, {{Str("v\tw\r\nz"), Int(7)}});
    }
    ASSERT_TRUE(Write()) << m_strError;

    const sqlitetest::CDatabase db(m_folder.File("out.db"));
    std::vector<std::string> expected;
    for (const auto& entry : tables) expected.push_back(entry.strStored);
    expected.push_back("_tarnwick_objects");
    expected.push_back("_tarnwick_report");
    EXPECT_EQ(db.Tables(), expected);
    for (const auto& entry : tables) {
        SCOPED_TRACE(entry.strStored);
        const auto columns = db.Columns(entry.strStored);
        ASSERT_EQ(columns.size(), 2u);
        EXPECT_EQ(columns[0].strName, "c]\"1");
        EXPECT_EQ(columns[1].strName, "C]\"1_2");
        EXPECT_EQ(db.Query("SELECT * FROM " + sqlitetest::CDatabase::Quote(entry.strStored)),
                  (sqlitetest::Rows{{Text("v\tw\r\nz"), Integer(7)}}));
    }
    for (const char* renamed : {"\"A_B_2\"", "\"_sqlite_master\"", "\"_tarnwick_report_2\"", "\"n_l\"",
                                "\"C]\"\"1_2\""})
        EXPECT_TRUE(HasNote(renamed)) << renamed << " in\n" << Notes();
}

struct STConstraintCase {
    const char* label;
    std::vector<uint32_t> keyColumns;  // the catalog's primary key, col ids in key order
    std::vector<std::vector<STEntry>> rows;
    std::vector<bool> notNull;  // as read back, per column a, b, c
    std::vector<int> key;       // pk positions as read back
    std::vector<const char*> notes;
};

// NOT NULL a, b and a primary key in the catalog; c nullable. Whatever the rows, every one of
// them is in the table; a constraint stays only while no row breaks it.
TEST_F(SqliteOutput, ConstraintsStayOnlyWhileEveryRowSatisfiesThem) {
    const STConstraintCase cases[] = {
        {"rows that satisfy every constraint", {2, 1}, {{Int(1), Int(1), Null()}, {Int(1), Int(2), Null()}, {Int(2), Int(1), Str("c")}},
         {true, true, false}, {2, 1, 0}, {}},
        {"NULL in a key column", {2, 1}, {{Int(1), Int(1), Null()}, {Int(2), Null(), Null()}},
         {true, false, false}, {0, 0, 0}, {"column b: NOT NULL is left out", "primary key PK_T is left out: a recovered row holds NULL"}},
        {"a repeated key after other rows", {2, 1}, {{Int(1), Int(1), Null()}, {Int(2), Int(1), Null()}, {Int(1), Int(1), Str("again")}},
         {true, true, false}, {0, 0, 0}, {"primary key PK_T is left out: recovered rows repeat a key"}},
        // An INTEGER primary key of one column is SQLite's rowid: a NULL there would silently
        // become a new number.
        {"NULL in an INTEGER key of one column", {1}, {{Int(5), Int(1), Null()}, {Null(), Int(2), Null()}},
         {false, true, false}, {0, 0, 0}, {"column a: NOT NULL is left out", "primary key PK_T is left out"}},
        {"a repeated INTEGER key of one column", {1}, {{Int(5), Int(1), Null()}, {Int(5), Int(2), Null()}},
         {true, true, false}, {0, 0, 0}, {"primary key PK_T is left out: recovered rows repeat a key"}},
        {"an INTEGER key of one column kept", {1}, {{Int(5), Int(1), Null()}, {Int(-3), Int(2), Null()}},
         {true, true, false}, {1, 0, 0}, {}},
        {"a NULL in a NOT NULL column outside the key", {2}, {{Null(), Int(1), Null()}, {Int(1), Int(2), Null()}},
         {false, true, false}, {0, 1, 0}, {"column a: NOT NULL is left out"}},
    };
    uint32_t id = 10;
    for (const STConstraintCase& c : cases) {
        CSqlTable* t = m_catalog.Table(ferrox::Utf8ToUtf16(c.label), id++);
        m_catalog.Column(t, u"a", kInt, 4, true);
        m_catalog.Column(t, u"b", kInt, 4, true);
        m_catalog.Column(t, u"c", kVarChar, 10, false);
        m_catalog.PrimaryKey(t, u"PK_T", c.keyColumns);
        m_catalog.Rows(t, c.rows);
    }
    ASSERT_TRUE(Write()) << m_strError;
    const sqlitetest::CDatabase db(m_folder.File("out.db"));
    for (const STConstraintCase& c : cases) {
        SCOPED_TRACE(c.label);
        const auto columns = db.Columns(c.label);
        ASSERT_EQ(columns.size(), 3u);
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(columns[i].bNotNull, c.notNull[i]) << columns[i].strName;
            EXPECT_EQ(columns[i].nKey, c.key[i]) << columns[i].strName;
        }
        // Every row, none lost to a constraint and none changed (a NULL in an INTEGER key
        // column would otherwise become a new rowid).
        sqlitetest::Rows want;
        for (const auto& row : c.rows) {
            std::vector<sqlitetest::STCell> cells;
            for (size_t i = 0; i < row.size(); ++i) {
                const STEntry& e = row[i];
                if (e.eKind == STEntry::kNull) cells.push_back(sqlitetest::Null());
                else if (i < 2) cells.push_back(Integer(int32_t(e.value[0] | e.value[1] << 8 | e.value[2] << 16 | e.value[3] << 24)));
                else cells.push_back(Text(std::string(e.value.begin(), e.value.end())));
            }
            want.push_back(std::move(cells));
        }
        sqlitetest::Rows got = db.Query("SELECT a, b, c FROM " + sqlitetest::CDatabase::Quote(c.label));
        const auto order = [](const std::vector<sqlitetest::STCell>& x, const std::vector<sqlitetest::STCell>& y) {
            return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end(), [](const auto& p, const auto& q) {
                return std::tie(p.nClass, p.nInteger, p.strBytes) < std::tie(q.nClass, q.nInteger, q.strBytes);
            });
        };
        std::sort(got.begin(), got.end(), order);
        std::sort(want.begin(), want.end(), order);
        EXPECT_EQ(got, want);
        for (const char* note : c.notes)
            EXPECT_TRUE(std::any_of(m_notes.begin(), m_notes.end(), [&](const std::string& n) {
                return n.find(std::string("[") + c.label + "]") != std::string::npos && n.find(note) != std::string::npos;
            })) << note << " in\n" << Notes();
    }
}

TEST_F(SqliteOutput, ObjectsAndComputedColumnsAndTheReportHaveTablesOfTheirOwn) {
    CSqlTable* t = m_catalog.Table(u"Lines", 10);
    t->SetOwnerName(u"Sales");
    m_catalog.Column(t, u"Qty", kInt, 4, true);
    CSqlColumn* total = m_catalog.Column(t, u"Total", kMoney, 8, false);
    total->SetComputed(true);
    total->SetComputedText(u"([Qty]*(2))");
    m_catalog.Column(t, u"Note", kNVarChar, 20, false);
    // A computed column has no entry of its own in a row that is not persisted; the record
    // store still has one per column, as the decoder writes it.
    m_catalog.Rows(t, {{Int(3), Null(), Wide(u"n")}});
    const std::u16string viewText = u"CREATE VIEW V AS\r\nSELECT 'it''s' AS \"q\", 1 AS [a,b]";
    m_catalog.Props(u"V", 20, u"V ", 0, viewText)->SetOwnerName(u"Sales");
    m_catalog.Props(u"TR_Lines", 21, u"TR", 10, u"CREATE TRIGGER TR_Lines ON Sales.Lines AFTER INSERT AS SELECT 1")
        ->SetOwnerName(u"Sales");
    m_catalog.Props(u"CK_Qty", 22, u"C ", 10, u"([Qty]>(0))")->SetOwnerName(u"Sales");
    m_catalog.Props(u"DF_Note", 23, u"D ", 10, u"(N'')");
    m_catalog.Props(u"sp_shipped", 24, u"P ", 0, u"CREATE PROCEDURE sp_shipped AS SELECT 1")->SetShipped(true);
    // A key constraint is an object without text, not a module.
    m_catalog.Props(u"PK_Lines", 25, u"K ", 10, u"");
    m_report = [] { return std::string("File: /data/Sales.mdf\nUser tables: 1\n"); };
    ASSERT_TRUE(Write()) << m_strError;

    const sqlitetest::CDatabase db(m_folder.File("out.db"));
    const auto columns = db.Columns("Sales.Lines");
    ASSERT_EQ(columns.size(), 2u) << "the computed column is no column of the table";
    EXPECT_EQ(columns[1].strName, "Note");
    EXPECT_EQ(db.Query("SELECT * FROM \"Sales.Lines\""), (sqlitetest::Rows{{Integer(3), Text("n")}}));
    EXPECT_EQ(db.Query("SELECT schema, name, type, parent, text FROM _tarnwick_objects ORDER BY rowid"),
              (sqlitetest::Rows{
                  {Text("Sales"), Text("V"), Text("V"), sqlitetest::Null(), Text(ferrox::Utf16ToUtf8(viewText))},
                  {Text("Sales"), Text("TR_Lines"), Text("TR"), Text("Sales.Lines"),
                   Text("CREATE TRIGGER TR_Lines ON Sales.Lines AFTER INSERT AS SELECT 1")},
                  {Text("Sales"), Text("CK_Qty"), Text("C"), Text("Sales.Lines"), Text("([Qty]>(0))")},
                  {Text("dbo"), Text("DF_Note"), Text("D"), Text("Sales.Lines"), Text("(N'')")},
                  {Text("dbo"), Text("sp_shipped"), Text("P"), sqlitetest::Null(),
                   Text("CREATE PROCEDURE sp_shipped AS SELECT 1")},
                  {Text("Sales"), Text("Total"), Text("computed column"), Text("Sales.Lines"), Text("([Qty]*(2))")},
              }));
    const auto report = db.Query("SELECT line, text FROM _tarnwick_report ORDER BY line");
    ASSERT_GE(report.size(), 2u);
    EXPECT_EQ(report[0], (std::vector<sqlitetest::STCell>{Integer(1), Text("File: /data/Sales.mdf")}));
    EXPECT_EQ(report[1], (std::vector<sqlitetest::STCell>{Integer(2), Text("User tables: 1")}));
    EXPECT_EQ(report.size(), 2 + m_notes.size()) << "the writer's notes follow the report";
}

// A record store that ends inside a row is reported, not taken as a row.
TEST_F(SqliteOutput, ARowCutShortAtTheEndOfTheStoreIsLeftOutAndNoted) {
    CSqlTable* t = m_catalog.Table(u"T", 10);
    m_catalog.Column(t, u"a", kInt, 4, false);
    m_catalog.Column(t, u"b", kInt, 4, false);
    m_catalog.Rows(t, {{Int(1), Int(2)}, {Int(3)}});
    ASSERT_TRUE(Write()) << m_strError;
    EXPECT_EQ(sqlitetest::CDatabase(m_folder.File("out.db")).Query("SELECT * FROM T"),
              (sqlitetest::Rows{{Integer(1), Integer(2)}}));
    EXPECT_TRUE(HasNote("table [dbo].[T]: the last 6 bytes of its record store do not make a whole row")) << Notes();
}

// A table whose record store cannot be read costs that table only: the others are written and
// the note names it.
TEST_F(SqliteOutput, ATableWhoseRowsCannotBeReadIsLeftOutAndNoted) {
    CSqlTable* lost = m_catalog.Table(u"Lost", 10);
    m_catalog.Column(lost, u"a", kInt, 4, false);
    m_catalog.Rows(lost, {{Int(1)}});
    lost->SetRecords(1);
    CSqlTable* kept = m_catalog.Table(u"Kept", 11);
    m_catalog.Column(kept, u"a", kInt, 4, false);
    m_catalog.Rows(kept, {{Int(2)}});
    ::unlink(ferrox::Utf16ToUtf8(lost->m_strRecordStorePath).c_str());
    ASSERT_TRUE(Write()) << m_strError;
    EXPECT_EQ(sqlitetest::CDatabase(m_folder.File("out.db")).Query("SELECT * FROM Kept"), (sqlitetest::Rows{{Integer(2)}}));
    EXPECT_TRUE(HasNote("table [dbo].[Lost] is left out: its rows cannot be read")) << Notes();
}

struct STFailureCase {
    const char* label;
    std::function<std::string(CTempFolder&, CSqlTable*)> prepare;  // gives the path to write
    const char* errorPart;
};

// A failure anywhere leaves nothing under the asked name and no temporary file beside it.
TEST_F(SqliteOutput, AFailureLeavesNoFileBehind) {
    const STFailureCase cases[] = {
        {"a folder that does not exist", [](CTempFolder& f, CSqlTable*) { return f.File("missing/out.db"); },
         "cannot create a file in"},
        {"a folder that is a file",
         [](CTempFolder& f, CSqlTable*) {
             WriteBytes(f.File("plain"), "x");
             return f.File("plain/out.db");
         },
         "cannot create a file in"},
        {"a stop",
         [](CTempFolder& f, CSqlTable*) {
             g_bSavingStopped = true;
             return f.File("out.db");
         },
         "saving was stopped"},
        {"an existing file", [](CTempFolder& f, CSqlTable*) {
             WriteBytes(f.File("out.db"), "keep me");
             return f.File("out.db");
         },
         "a file of that name already exists"},
    };
    // Built in parts too: no part is left beside it either.
    for (const uint64_t partBytes : {uint64_t(0), uint64_t(4096)})
    for (const STFailureCase& c : cases) {
        SCOPED_TRACE(std::string(c.label) + (partBytes ? " (parts)" : ""));
        CTempFolder folder;
        CCatalog catalog(folder);
        CSqlTable* small = catalog.Table(u"Small", 10);
        catalog.Column(small, u"a", kInt, 4, false);
        catalog.Rows(small, {{Int(1)}});
        CSqlTable* big = catalog.Table(u"Big", 11);
        catalog.Column(big, u"a", kInt, 4, false);
        catalog.Rows(big, {{Int(1)}, {Int(2)}});
        big->SetRecords(2);
        const std::vector<std::string> before = outputfaults::Listing(folder.Path());
        const std::string path = c.prepare(folder, big);
        const std::vector<std::string> prepared = outputfaults::Listing(folder.Path());
        std::string error;
        CSqliteOutput output(catalog.Get());
        output.SetPartBytes(partBytes);
        EXPECT_FALSE(output.Write(ferrox::Utf8ToUtf16(path), &error));
        g_bSavingStopped = false;
        EXPECT_NE(error.find("cannot write the SQLite database " + path), std::string::npos) << error;
        EXPECT_NE(error.find(c.errorPart), std::string::npos) << error;
        EXPECT_EQ(outputfaults::Listing(folder.Path()), prepared) << "nothing added or removed";
        if (std::string(c.label) == "an existing file") {
            EXPECT_EQ(ReadBytes(path), "keep me");
        }
    }
}

// The disk fills up inside a table's rows: the write fails with the reason, and the partly
// written database is gone.
TEST_F(SqliteOutput, AFullDiskLeavesNoFileBehind) {
    CSqlTable* t = m_catalog.Table(u"T", 10);
    m_catalog.Column(t, u"a", kInt, 4, false);
    m_catalog.Column(t, u"b", kNVarChar, 200, false);
    std::vector<std::vector<STEntry>> rows;
    for (int i = 0; i < 20000; ++i) rows.push_back({Int(i), Str(std::string(60, char('a' + i % 26)))});
    m_catalog.Rows(t, rows);
    const std::vector<std::string> before = outputfaults::Listing(m_folder.Path());
    for (const uint64_t partBytes : {uint64_t(0), uint64_t(64 * 1024)}) {
        bool written = true;
        {
            outputfaults::CFileSizeLimit limit(256 * 1024);
            written = Write("out.db", partBytes);
        }
        EXPECT_FALSE(written) << partBytes;
        EXPECT_NE(m_strError.find("cannot write the SQLite database"), std::string::npos) << m_strError;
        EXPECT_EQ(outputfaults::Listing(m_folder.Path()), before);
    }
}

// For its lifetime every SQLite connection the process opens takes values and rows of at most
// `bytes`: a row longer than that is refused at its insert, as one holding values of a gigabyte
// or more is refused under SQLite's own limit.
class CRowLengthLimit {
public:
    explicit CRowLengthLimit(int bytes) {
        s_nBytes = bytes;
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(&Lower));
    }
    ~CRowLengthLimit() { sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&Lower)); }
    CRowLengthLimit(const CRowLengthLimit&) = delete;
    CRowLengthLimit& operator=(const CRowLengthLimit&) = delete;

private:
    static int Lower(sqlite3* db, char**, const sqlite3_api_routines*) {
        sqlite3_limit(db, SQLITE_LIMIT_LENGTH, s_nBytes);
        return SQLITE_OK;
    }
    static inline int s_nBytes = 0;
};

// A row SQLite refuses at its insert (each value fits, the row does not) fails the write with the
// table's name: the rows after it are not written as if that one had never been.
TEST_F(SqliteOutput, ARowSqliteRefusesFailsTheWrite) {
    CSqlTable* t = m_catalog.Table(u"T", 10);
    m_catalog.Column(t, u"a", kVarBinary, 8000, true);
    m_catalog.Column(t, u"b", kVarBinary, 8000, true);
    const Bytes half(1500, 0x5A);
    m_catalog.Rows(t, {{Val({1}), Val({2})}, {Val(half), Val(half)}, {Val({3}), Val({4})}});
    const std::vector<std::string> before = outputfaults::Listing(m_folder.Path());
    bool written = true;
    {
        const CRowLengthLimit limit(2000);
        written = Write();
    }
    EXPECT_FALSE(written);
    EXPECT_NE(m_strError.find("cannot write a row of table [dbo].[T]"), std::string::npos) << m_strError;
    EXPECT_NE(m_strError.find("too big"), std::string::npos) << m_strError;
    EXPECT_EQ(outputfaults::Listing(m_folder.Path()), before);
    // The same rows under SQLite's own limit all go in.
    ASSERT_TRUE(Write()) << m_strError;
    const sqlitetest::CDatabase db(m_folder.File("out.db"));
    EXPECT_EQ(db.Query("SELECT count(*) FROM T"), (sqlitetest::Rows{{Integer(3)}}));
}

// A stop raised while a long table is written ends the write without a file.
TEST_F(SqliteOutput, AStopDuringALongTableLeavesNoFileBehind) {
    CSqlTable* t = m_catalog.Table(u"T", 10);
    m_catalog.Column(t, u"a", kInt, 4, false);
    std::vector<std::vector<STEntry>> rows(300000, std::vector<STEntry>{Int(5)});
    m_catalog.Rows(t, rows);
    const std::vector<std::string> before = outputfaults::Listing(m_folder.Path());
    for (const uint64_t partBytes : {uint64_t(0), uint64_t(4096)}) {
        g_bSavingStopped = false;
        std::atomic<bool> done{false};
        std::thread stopper([&] {
            // The temporary file appears before the first row is read.
            while (!done && outputfaults::Listing(m_folder.Path()).size() == before.size())
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            g_bSavingStopped = true;
        });
        const bool written = Write("out.db", partBytes);
        done = true;
        stopper.join();
        EXPECT_FALSE(written) << partBytes;
        EXPECT_NE(m_strError.find("saving was stopped"), std::string::npos) << m_strError;
        EXPECT_EQ(outputfaults::Listing(m_folder.Path()), before);
    }
}

// Every table as SQLite holds it: its declaration, then its rows with their row ids, in row
// id order.
std::string Dump(const std::string& path) {
    const sqlitetest::CDatabase db(path);
    std::string out;
    for (const auto& entry : db.Query("SELECT name, sql FROM sqlite_schema WHERE type = 'table' ORDER BY name")) {
        out += entry[1].strBytes + "\n";
        for (const auto& row : db.Query("SELECT rowid, * FROM " + sqlitetest::CDatabase::Quote(entry[0].strBytes) +
                                        " ORDER BY rowid")) {
            for (const auto& cell : row)
                out += std::to_string(cell.nClass) + ":" + std::to_string(cell.nInteger) + ":" + cell.strBytes + "|";
            out += "\n";
        }
    }
    return out;
}

struct STPartsCase {
    const char* label;
    std::vector<uint32_t> key;  // column ids of the primary key
    std::function<std::vector<STEntry>(int)> row;
};

// Tables built in parts beside the database and copied in hold what rows inserted one by one
// give: the same declarations, rows, row ids and notes, whether every part stands for its rows,
// or a later part holds a row that drops a constraint, repeats a key or lowers it, or the table
// is of a shape whose parts SQLite cannot copy in as they are.
TEST_F(SqliteOutput, RowsBuiltInPartsAreTheRowsInsertedOneByOne) {
    // Each table's record store spans several chunks of rows (a part ends where one does).
    constexpr int kRows = 20000;
    const std::string big(600 * 1024, 'x');  // a long value that goes through a blob handle
    const std::u16string bigFile = m_catalog.SideFile("big", big);
    const STPartsCase cases[] = {
        {"rising keys", {1}, [](int i) { return std::vector<STEntry>{Int(i * 3), Int(i), Str("rising " + std::to_string(i) + std::string(40, 'r'))}; }},
        {"no key", {}, [](int i) { return std::vector<STEntry>{Int(i % 7), Int(i), Str("heap " + std::to_string(i) + std::string(40, 'h'))}; }},
        {"keys falling later", {1},
         [](int i) { return std::vector<STEntry>{Int(i < kRows / 2 ? i : 3 * kRows - i), Int(i), Null()}; }},
        {"a key repeated later", {1},
         [](int i) { return std::vector<STEntry>{Int(i == kRows - 10 ? 5 : i), Int(i), Null()}; }},
        {"NULL in a NOT NULL column later", {1},
         [](int i) { return std::vector<STEntry>{Int(i), i == kRows * 2 / 3 ? Null() : Int(i), Null()}; }},
        {"a key of two columns", {1, 2},
         [](int i) { return std::vector<STEntry>{Int(i / 10), Int(i % 10), Str("k")}; }},
        {"long values", {1},
         [&](int i) { return std::vector<STEntry>{Int(i), Int(i), i % 2000 == 3 ? Side(bigFile) : Str("short")}; }},
    };
    uint32_t id = 10;
    for (const STPartsCase& c : cases) {
        CSqlTable* t = m_catalog.Table(ferrox::Utf8ToUtf16(c.label), id++);
        m_catalog.Column(t, u"a", kInt, 4, true);
        m_catalog.Column(t, u"b", kInt, 4, true);
        m_catalog.Column(t, u"c", std::string(c.label) == "long values" ? kImage : kVarChar, 60, false);
        if (!c.key.empty()) m_catalog.PrimaryKey(t, u"PK_T", c.key);
        std::vector<std::vector<STEntry>> rows;
        for (int i = 0; i < kRows; ++i) rows.push_back(c.row(i));
        m_catalog.Rows(t, rows);
    }
    ASSERT_TRUE(Write("one.db")) << m_strError;
    const std::vector<std::string> oneByOne = m_notes;
    const std::vector<std::string> before = outputfaults::Listing(m_folder.Path());
    ASSERT_TRUE(Write("parts.db", 4096)) << m_strError;
    EXPECT_EQ(m_notes, oneByOne);
    EXPECT_EQ(Dump(m_folder.File("parts.db")), Dump(m_folder.File("one.db")));
    std::vector<std::string> after = outputfaults::Listing(m_folder.Path());
    after.erase(std::remove(after.begin(), after.end(), "parts.db"), after.end());
    EXPECT_EQ(after, before) << "no part is left beside the database";
}

}  // namespace

// For its lifetime, the size of every SQLite database file the process closes but the first it
// opened (the database written; the others are the parts built beside it), the largest kept.
class CPartFileSizes {
public:
    CPartFileSizes() {
        s_bFirst = true;
        s_nLargest = 0;
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(&Watch));
    }
    ~CPartFileSizes() { sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&Watch)); }
    CPartFileSizes(const CPartFileSizes&) = delete;
    CPartFileSizes& operator=(const CPartFileSizes&) = delete;
    uint64_t GetLargest() const { return s_nLargest; }

private:
    static int Watch(sqlite3* db, char**, const sqlite3_api_routines*) {
        if (s_bFirst.exchange(false)) return SQLITE_OK;
        sqlite3_trace_v2(db, SQLITE_TRACE_CLOSE, &Closed, nullptr);
        return SQLITE_OK;
    }
    static int Closed(unsigned, void*, void* connection, void*) {
        const char* path = sqlite3_db_filename(static_cast<sqlite3*>(connection), "main");
        std::error_code ec;
        const uint64_t size = path ? std::filesystem::file_size(path, ec) : 0;
        if (!ec) {
            uint64_t seen = s_nLargest;
            while (size > seen && !s_nLargest.compare_exchange_weak(seen, size)) {
            }
        }
        return 0;
    }
    static inline std::atomic<bool> s_bFirst{true};
    static inline std::atomic<uint64_t> s_nLargest{0};
};

// A table of few record store bytes whose rows name large long values is built in parts of
// about the part size of rows and values together (one chunk of rows at the least), not of the
// part size of its record store: those parts would each hold hundreds of times their size in
// values, on the disk while they wait and mapped into memory while they are copied in.
TEST_F(SqliteOutput, PartsOfRowsWithLongValuesHoldAboutThePartSize) {
    constexpr uint64_t kPartBytes = 16 * 1024;
    const std::u16string value = m_catalog.SideFile("value", std::string(4096, 'v'));
    CSqlTable* t = m_catalog.Table(u"T", 10);
    m_catalog.Column(t, u"a", kInt, 4, true);
    m_catalog.Column(t, u"b", kImage, 16, false);
    std::vector<std::vector<STEntry>> rows;
    for (int i = 0; i < 4000; ++i) rows.push_back({Int(i), Side(value)});
    m_catalog.Rows(t, rows);
    ASSERT_TRUE(Write("one.db")) << m_strError;
    uint64_t largest = 0;
    {
        const CPartFileSizes sizes;
        ASSERT_TRUE(Write("parts.db", kPartBytes)) << m_strError;
        largest = sizes.GetLargest();
    }
    EXPECT_EQ(Dump(m_folder.File("parts.db")), Dump(m_folder.File("one.db")));
    EXPECT_GT(largest, 0u) << "the table is built in parts";
    // A chunk of rows (512 KB of values) and SQLite's pages around them.
    EXPECT_LT(largest, 1536u * 1024) << "the largest part's file";
}
