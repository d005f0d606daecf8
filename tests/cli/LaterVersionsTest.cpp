// Files of the servers after 2016 through the command line: a file of every version from 2017 to
// 2025 comes back whole and exits 0, a file of a version later than any known is read as the
// newest one and the run says it guessed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "CliTestSupport.h"
#include "MiniJson.h"
#include "TestBytes.h"
#include "TestCatalog2008.h"
#include "TestCompressed.h"
#include "TestDatabase.h"
#include "platform/TextCodec.h"

using namespace testdb;

namespace {

using STRun = clitest::STJsonRun;

STRun Recover(const std::string& path, const std::vector<std::string>& more = {}) {
    return clitest::RecoverJson(path, more);
}

std::string Losses(const testjson::CValue& json) {
    std::string text;
    for (const auto& item : json["losses"].items) text += item.strValue + "\n";
    return text;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A script or data file of the output folder, UTF-16LE after its byte order mark, as UTF-8.
std::string ReadOutput(const std::string& path) {
    const std::string bytes = ReadFile(path);
    if (bytes.size() < 2) return {};
    return ferrox::Utf16ToUtf8(ferrox::Utf16FromBytes(reinterpret_cast<const uint8_t*>(bytes.data()) + 2, bytes.size() - 2));
}

std::string Hex(const Bytes& bytes) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (uint8_t b : bytes) text += {kDigits[b >> 4], kDigits[b & 15]};
    return text;
}

void DescribeShop(CTestDatabase& db) {
    CTestTable& orders = db.AddTable("Orders");
    orders.Column("ID", kInt).NotNull().Column("Note", VarChar(40)).Column("When", kDateTime2_7).Column("Who", NVarChar(20));
    orders.PrimaryKey("PK_Orders", {"ID"});
    orders.Generate(300, [](uint64_t i) -> CTestRow {
        return {static_cast<int>(i), "note " + std::to_string(i), nullptr, "who " + std::to_string(i % 7)};
    });
}

TEST(LaterVersions, EveryVersionFrom2017To2025ComesBackWhole) {
    const struct {
        uint16_t version;
        const char* server;
    } cases[] = {{869, "SQL Server 2017"}, {904, "SQL Server 2019"}, {957, "SQL Server 2022"}, {998, "SQL Server 2025"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        clitest::CTempFolder folder;
        CTestDatabase db(k2005, u"shop");
        UseCatalog2008(db, c.version);
        DescribeShop(db);
        ASSERT_TRUE(db.Write(folder.File("shop.mdf")));
        const STRun run = Recover(folder.File("shop.mdf"));
        EXPECT_EQ(run.nCode, tarnwick::kExitDone) << Losses(run.json) << run.strErr;
        EXPECT_TRUE(run.json["complete"].bValue);
        EXPECT_EQ(run.json["dbi_version"].dValue, c.version);
        EXPECT_NE(run.strErr.find(std::string("(") + c.server + ")"), std::string::npos) << run.strErr;
        ASSERT_EQ(run.json["tables"].items.size(), 1u);
        EXPECT_EQ(run.json["tables"].items[0]["decoded_rows"].dValue, 300);
    }
}

TEST(LaterVersions, AVersionLaterThanAnyKnownIsReadAsTheNewestAndNamedAGuess) {
    clitest::CTempFolder folder;
    CTestDatabase db(k2005, u"shop");
    UseCatalog2008(db, 1010);
    DescribeShop(db);
    ASSERT_TRUE(db.Write(folder.File("shop.mdf")));
    const STRun run = Recover(folder.File("shop.mdf"));
    EXPECT_EQ(run.nCode, tarnwick::kExitIncomplete);
    EXPECT_FALSE(run.json["complete"].bValue);
    EXPECT_EQ(run.json["tables"].items[0]["decoded_rows"].dValue, 300);
    EXPECT_NE(Losses(run.json).find("dbi_version 1010 (a version later than SQL Server 2025): the file was read as a "
                                    "file of SQL Server 2025"),
              std::string::npos)
        << Losses(run.json);
}

// A type of a later server (here 250) and json, whose binary form is not public, come back as
// their bytes, exact, in varbinary columns that Schema.sql, the CSV and the SQLite outputs all
// carry, and the report names each as a guess; a vector comes back as its JSON array in
// vector(n) columns, float32 and float16 alike, exact to the bit.
TEST(LaterVersions, UndecodableTypesComeBackAsTheirBytesAndVectorsAsTheirArrays) {
    clitest::CTempFolder folder;
    CTestDatabase db(k2005, u"shop");
    UseCatalog2008(db, 998);
    const Bytes json = {0x0B, 0x01, 0x02, 'a', 'b', 0x00, 0xFF};
    const Bytes bigJson = Pattern(9000, 3);
    CTestTable& docs = db.AddTable("Docs");
    docs.Column("ID", kInt).NotNull().Column("Body", kJson).Column("V", Vector(3));
    docs.Column("H", Vector(2, true)).VectorBaseType(1).Column("Odd", STTestType{250, 250, 6, 0, 0});
    docs.Rows({{1, CTestValue::Raw(json), CTestValue::Raw(VectorBytes({0.1f, 2.5f, -3e-7f})),
                CTestValue::Raw(HalfVectorBytes({0x3C00, 0xC000})), CTestValue::Raw({1, 2, 3, 4, 5, 6})},
               {2, CTestValue::Raw(bigJson).OffRow(), nullptr, nullptr, nullptr}});
    ASSERT_TRUE(db.Write(folder.File("shop.mdf")));
    const std::string out = folder.File("out");
    std::filesystem::create_directory(out);
    const STRun run = Recover(folder.File("shop.mdf"), {"--out", out, "--csv", out});
    EXPECT_EQ(run.nCode, tarnwick::kExitIncomplete) << run.strErr;
    const std::string losses = Losses(run.json);
    EXPECT_NE(losses.find("Docs: column Body is of json (244), whose stored form this program cannot decode: its "
                          "values are exported as their bytes, as varbinary(max)"),
              std::string::npos)
        << losses;
    EXPECT_NE(losses.find("column Odd is of storage type 250, whose stored form this program cannot decode: its "
                          "values are exported as their bytes, as varbinary(6)"),
              std::string::npos)
        << losses;
    EXPECT_EQ(losses.find("column V"), std::string::npos) << losses;

    const std::string saved = run.json["output_folder"].strValue;
    EXPECT_EQ(ReadOutput(saved + "/Docs.bcp"), "1\t" + Hex(json) + "\t[0.1,2.5,-3e-07]\t[1,-2]\t010203040506\r\n2\t" +
                                                   Hex(bigJson) + "\t\t\t\r\n");
    const std::string schema = ReadOutput(saved + "/Schema.sql");
    for (const char* part : {"[Body] [varbinary](max) NULL", "[V] [vector](3) NULL", "[H] [vector](2, float16) NULL",
                             "[Odd] [varbinary](6) NULL", "-- [dbo].[Docs]: column Body is of json (244)"})
        EXPECT_NE(schema.find(part), std::string::npos) << part << "\n" << schema;
    const std::string csv = ReadFile(run.json["csv_folder"].strValue + "/Docs.csv");
    EXPECT_NE(csv.find("\"[0.1,2.5,-3e-07]\""), std::string::npos) << csv;
}

// A temporal table (its period columns hidden, its history page-compressed as the server keeps
// it), a ledger table and a graph's node and edge tables: each comes back as an ordinary table
// whose stored columns hold their values exactly and load (a GENERATED ALWAYS column refuses
// them), Schema.sql says what the table was and how to make it so again, and the report names
// what the scripts do not make again.
TEST(LaterVersions, TemporalLedgerAndGraphTablesComeBackAsOrdinaryTablesThatLoad) {
    using testbytes::Cat;
    using testbytes::Le;
    constexpr uint64_t kDay20220315 = 738228;                    // days since 1 January of year 1
    constexpr uint64_t kNoon = 12ull * 3600 * 10000000;          // ticks of time(7)
    const Bytes from = Cat(Le(kNoon, 5), Le(kDay20220315, 3));
    const Bytes forever = Cat(Le(863999999999ull, 5), Le(3652058, 3));  // 9999-12-31 23:59:59.9999999
    clitest::CTempFolder folder;
    CTestDatabase db(k2005, u"hr");
    UseCatalog2008(db, 957);
    CTestTable& staff = db.AddTable("Staff");
    staff.Column("ID", kInt).NotNull().Column("Name", NVarChar(20));
    staff.Column("ValidFrom", kDateTime2_7).GeneratedAlways(1).Hidden();
    staff.Column("ValidTo", kDateTime2_7).GeneratedAlways(2).Hidden();
    staff.PrimaryKey("PK_Staff", {"ID"});
    staff.Rows({{1, "Ann", CTestValue::Raw(from), CTestValue::Raw(forever)}});
    CTestTable& history = db.AddTable("StaffHistory");
    history.Column("ID", kInt).NotNull().Column("Name", NVarChar(20)).Column("ValidFrom", kDateTime2_7).NotNull();
    history.Column("ValidTo", kDateTime2_7).NotNull().Compression(kPageLevel);
    history.Generate(400, [&](uint64_t i) -> CTestRow {
        return {1, "Ann " + std::to_string(i), CTestValue::Raw(from), CTestValue::Raw(from)};
    });
    CTestTable& ledger = db.AddTable("Payments");
    ledger.Column("ID", kInt).NotNull().Column("Amount", Decimal(10, 2));
    ledger.Column("ledger_start_transaction_id", kBigInt).GeneratedAlways(7).Hidden();
    ledger.Column("ledger_end_transaction_id", kBigInt).GeneratedAlways(8).Hidden();
    ledger.Column("ledger_start_sequence_number", kBigInt).GeneratedAlways(9).Hidden();
    ledger.Column("ledger_end_sequence_number", kBigInt).GeneratedAlways(10).Hidden();
    ledger.Rows({{1, "12.50", 1041, nullptr, 0, nullptr}});
    CTestTable& person = db.AddTable("Person");
    person.Column("graph_id_6C0F", kBigInt).NotNull().Graph(1).Hidden();
    person.Column("$node_id_A8B2", NVarChar(500)).Graph(2).Column("Name", NVarChar(30));
    person.Rows({{0, nullptr, "Ann"}, {1, nullptr, "Bob"}});
    CTestTable& knows = db.AddTable("Knows");
    knows.Column("graph_id_71D3", kBigInt).NotNull().Graph(1).Hidden().Column("$edge_id_52E0", NVarChar(500)).Graph(2);
    knows.Column("from_obj_id_9A11", kInt).NotNull().Graph(4).Hidden().Column("from_id_9A12", kBigInt).NotNull().Graph(3).Hidden();
    knows.Column("$from_id_9A13", NVarChar(500)).Graph(5);
    knows.Column("to_obj_id_9A14", kInt).NotNull().Graph(7).Hidden().Column("to_id_9A15", kBigInt).NotNull().Graph(6).Hidden();
    knows.Column("$to_id_9A16", NVarChar(500)).Graph(8).Column("Since", kInt);
    knows.Rows({{0, nullptr, 1237579447, 0, nullptr, 1237579447, 1, nullptr, 2019}});
    ASSERT_TRUE(db.Write(folder.File("hr.mdf")));
    const std::string out = folder.File("out");
    std::filesystem::create_directory(out);
    const STRun run = Recover(folder.File("hr.mdf"), {"--out", out});
    EXPECT_EQ(run.nCode, tarnwick::kExitIncomplete) << run.strErr;
    const std::string losses = Losses(run.json);
    for (const char* part : {"[dbo].[Staff]: its system-time period is not made again (its stored columns are ordinary "
                             "columns in Schema.sql, their values as they were)",
                             "[dbo].[Payments]: its GENERATED ALWAYS columns are made as ordinary columns; it is not "
                             "made a ledger table again",
                             "[dbo].[Person]: it is not made a graph node table again",
                             "[dbo].[Knows]: it is not made a graph edge table again"})
        EXPECT_NE(losses.find(part), std::string::npos) << part << "\n" << losses;
    EXPECT_EQ(losses.find("StaffHistory"), std::string::npos) << losses;

    const std::string saved = run.json["output_folder"].strValue;
    EXPECT_EQ(ReadOutput(saved + "/Staff.bcp"), "1\tAnn\t2022-03-15 12:00:00.0000000\t9999-12-31 23:59:59.9999999\r\n");
    const std::string historyRows = ReadOutput(saved + "/StaffHistory.bcp");
    EXPECT_EQ(std::count(historyRows.begin(), historyRows.end(), '\n'), 400);
    EXPECT_NE(historyRows.find("1\tAnn 399\t2022-03-15 12:00:00.0000000\t2022-03-15 12:00:00.0000000\r\n"),
              std::string::npos);
    EXPECT_EQ(ReadOutput(saved + "/Payments.bcp"), "1\t12.50\t1041\t\t0\t\r\n");
    EXPECT_EQ(ReadOutput(saved + "/Person.bcp"), "0\t\tAnn\r\n1\t\tBob\r\n");
    EXPECT_EQ(ReadOutput(saved + "/Knows.bcp"), "0\t\t1237579447\t0\t\t1237579447\t1\t\t2019\r\n");
    const std::string schema = ReadOutput(saved + "/Schema.sql");
    for (const char* part :
         {"[ValidFrom] [datetime2](7) NOT NULL", "[ValidTo] [datetime2](7) NOT NULL",
          "-- [dbo].[Staff]: its columns [ValidFrom] (GENERATED ALWAYS AS ROW START HIDDEN), [ValidTo] (GENERATED "
          "ALWAYS AS ROW END HIDDEN) are made here as ordinary columns",
          "ALTER TABLE [dbo].[Staff] ADD PERIOD FOR SYSTEM_TIME ([ValidFrom], [ValidTo]); then ALTER TABLE "
          "[dbo].[Staff] SET (SYSTEM_VERSIONING = ON (HISTORY_TABLE = <its history table>))",
          "[ValidTo] [datetime2](7) NOT NULL  ) WITH (DATA_COMPRESSION = PAGE)",
          "[ledger_end_transaction_id] [bigint] NULL", "-- [dbo].[Payments] was a ledger table",
          "-- [dbo].[Person] was a graph node table (AS NODE): it is made here as an ordinary table; its columns "
          "[graph_id_6C0F] hold the graph's ids",
          "-- [dbo].[Knows] was a graph edge table (AS EDGE)", "[$from_id_9A13]"})
        EXPECT_NE(schema.find(part), std::string::npos) << part << "\n" << schema;
    EXPECT_EQ(schema.find("GENERATED ALWAYS AS ROW START NOT NULL"), std::string::npos);
}

}  // namespace
