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
#include "TestCatalog2008.h"
#include "TestDatabase.h"
#include "platform/TextCodec.h"

using namespace testdb;

namespace {

struct STRun {
    int nCode = 0;
    testjson::CValue json;
    std::string strErr;
};

STRun Recover(const std::string& path, const std::vector<std::string>& more = {}) {
    std::vector<std::string> args{"recover", path, "--json"};
    args.insert(args.end(), more.begin(), more.end());
    std::ostringstream out, err;
    STRun run;
    run.nCode = tarnwick::RunCli(args, out, err, {});
    run.json = testjson::CParser(out.str()).Parse();
    run.strErr = err.str();
    return run;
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

}  // namespace
