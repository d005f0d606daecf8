// Objects in schemas other than dbo, written by the test writer for every server version: each
// table, module, type and key comes back with its schema (the owner of a 2000 file), the scripts
// name it and create it first, and two tables of one name in two schemas keep their own rows in
// data files of their own. A schema whose catalog row is lost is named as unknown, never as dbo,
// and the command line says so. Table types are made from their table-type object.
#include <gtest/gtest.h>

#ifdef TARNWICK_HAVE_TESTDB

#include <algorithm>
#include <string>
#include <vector>

#include "MiniJson.h"
#include "RecoverySummary.h"
#include "TestCatalog2000.h"
#include "TestCatalog2005.h"
#include "WriterRun.h"
#include "catalog/SqlUserType.h"

using namespace testdb;
using namespace writerrun;

namespace {

std::string Owner(CSqlObject* object) { return object ? ferrox::Utf16ToUtf8(object->GetOwnerName()) : "<lost>"; }

std::string TypeOwner(CSqlDataContainer& container, const std::string& name) {
    for (const CSqlUserType* t = container.m_pUserTypeList->m_pHead; t; t = t->m_pNext)
        if (ferrox::Utf16ToUtf8(t->GetTypeName()) == name) return ferrox::Utf16ToUtf8(t->GetOwnerName());
    return "<lost>";
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

std::string CreateSchema(const std::string& name) {
    return "IF SCHEMA_ID(N'" + name + "') IS NULL EXEC(N'CREATE SCHEMA [" + name + "]')\r\nGO\r\n\r\n";
}

constexpr int32_t kSales = 5;
constexpr int32_t kArchive = 6;

// Sales and Archive each hold an Orders table with rows of its own; Archive's refers to
// Sales.Customers across the schemas; a view, a procedure and a user type live in them too.
struct STSchemaFixture {
    CTestTable* pCustomers = nullptr;
    CTestTable* pSalesOrders = nullptr;
    CTestTable* pArchiveOrders = nullptr;
    CTestObject* pView = nullptr;
    CTestObject* pProcedure = nullptr;
};

STSchemaFixture DescribeSchemas(CTestDatabase& db) {
    STSchemaFixture f;
    db.AddSchema(kSales, "Sales").AddSchema(kArchive, "Archive");
    STTestUserType& code = db.AddUserType("Code", VarChar(8));
    code.nSchemaId = kSales;
    const STTestType codeType = code.type;

    f.pCustomers = &db.AddTable("Customers");
    f.pCustomers->Schema(kSales);
    f.pCustomers->Column("Id", kInt).Column("Code", codeType).PrimaryKey("PK_Customers", {"Id"});
    f.pCustomers->Rows({{1, "C-1"}, {2, "C-2"}});

    f.pSalesOrders = &db.AddTable("Orders");
    f.pSalesOrders->Schema(kSales);
    f.pSalesOrders->Column("Id", kInt).Column("Note", VarChar(20));
    f.pSalesOrders->Rows({{10, "sales ten"}, {11, "sales eleven"}});

    // The key is given no schema of its own: it lives in its table's.
    f.pArchiveOrders = &db.AddTable("Orders");
    f.pArchiveOrders->Schema(kArchive);
    f.pArchiveOrders->Column("Id", kInt).Column("Customer", kInt).Column("Closed", kDateTime);
    f.pArchiveOrders->ForeignKey("FK_Orders_Customers", {"Customer"}, *f.pCustomers, {"Id"});
    f.pArchiveOrders->Rows({{90, 2, "2001-01-02 03:04:05.000"}});

    f.pView = &db.AddView("V_Old", "CREATE VIEW Archive.V_Old AS SELECT Id FROM Archive.Orders");
    f.pView->Schema(kArchive);
    f.pProcedure = &db.AddProcedure("P_Top", "CREATE PROCEDURE Sales.P_Top AS SELECT TOP 1 Id FROM Sales.Orders");
    f.pProcedure->Schema(kSales);
    return f;
}

class CWriterSchemas : public ::testing::TestWithParam<uint16_t> {};

TEST_P(CWriterSchemas, EveryObjectComesBackInItsSchema) {
    auto db = NewDatabase(GetParam());
    const STSchemaFixture f = DescribeSchemas(*db);
    CRun run(*db, GetParam());
    ASSERT_TRUE(run.IsExported()) << run.GetError();

    CSqlObject* key = run.Container().m_pObjectList->SearchNode(u"FK_Orders_Customers");
    const struct {
        const char* pszWhat;
        CSqlObject* pObject;
        const char* pszSchema;
    } kObjects[] = {
        {"Sales.Customers", run.Find(f.pCustomers->GetId()), "Sales"},
        {"Sales.Orders", run.Find(f.pSalesOrders->GetId()), "Sales"},
        {"Archive.Orders", run.Find(f.pArchiveOrders->GetId()), "Archive"},
        {"view", run.Find(f.pView->GetId()), "Archive"},
        {"procedure", run.Find(f.pProcedure->GetId()), "Sales"},
        {"foreign key", key, "Archive"},
    };
    for (const auto& o : kObjects) EXPECT_EQ(Owner(o.pObject), o.pszSchema) << o.pszWhat;
    EXPECT_EQ(TypeOwner(run.Container(), "Code"), "Sales");
    EXPECT_TRUE(run.Container().GetUnknownSchemaIds().empty());

    // Both schemas are made before anything is created in them, dbo never.
    const std::string schema = run.Script("Schema.sql");
    EXPECT_EQ(schema.rfind(CreateSchema("Sales") + CreateSchema("Archive"), 0), 0u) << schema;
    EXPECT_EQ(Count(schema, "CREATE SCHEMA"), 2u);
    EXPECT_EQ(Count(schema, "CREATE TABLE [Sales].[Orders]("), 1u) << schema;
    EXPECT_EQ(Count(schema, "CREATE TABLE [Archive].[Orders]("), 1u) << schema;
    EXPECT_EQ(Count(schema, "CREATE TABLE [Sales].[Customers]("), 1u) << schema;
    EXPECT_NE(schema.find(" [Code] [Sales].[Code] NULL"), std::string::npos) << schema;
    EXPECT_EQ(run.Script("DefRule.sql").rfind(CreateSchema("Sales") + CreateSchema("Archive"), 0), 0u);
    EXPECT_EQ(run.Script("Types.sql"), "CREATE TYPE [Sales].[Code] FROM varchar(8) NULL\r\nGO\r\n\r\n");
    EXPECT_EQ(run.Script("FKeys.sql"),
              "ALTER TABLE [Archive].[Orders] WITH NOCHECK\r\nADD CONSTRAINT [FK_Orders_Customers] FOREIGN KEY\r\n"
              "(\r\n[Customer])\r\nREFERENCES [Sales].[Customers]\r\n(\r\n[Id])\r\nGO\r\n\r\n");
    EXPECT_NE(run.Script("Indexes.sql").find("ALTER TABLE [Sales].[Customers] WITH NOCHECK\r\n"
                                             "ADD CONSTRAINT [PK_Customers] PRIMARY KEY"),
              std::string::npos);
    const std::string objects = run.Script("Objects.sql");
    EXPECT_NE(objects.find(f.pView->GetTexts().front().strText), std::string::npos);
    EXPECT_NE(objects.find(f.pProcedure->GetTexts().front().strText), std::string::npos);

    // One bcp line per table, each with its own data file holding exactly its own rows.
    std::u16string salesFile, archiveFile;
    const bcptest::STDataFile sales = run.DataFileOf(u"[Sales].[Orders]", &salesFile);
    const bcptest::STDataFile archive = run.DataFileOf(u"[Archive].[Orders]", &archiveFile);
    EXPECT_EQ(salesFile, u"Sales.Orders.bcp");
    EXPECT_EQ(archiveFile, u"Archive.Orders.bcp");
    EXPECT_EQ(run.BcpLines().size(), 3u);
    ASSERT_EQ(sales.rows.size(), 2u);
    EXPECT_EQ(RowText(sales.rows[0]), (std::vector<std::string>{"10", "sales ten"}));
    EXPECT_EQ(RowText(sales.rows[1]), (std::vector<std::string>{"11", "sales eleven"}));
    ASSERT_EQ(archive.rows.size(), 1u);
    EXPECT_EQ(RowText(archive.rows[0]), (std::vector<std::string>{"90", "2", "01/02/2001  03:04:05.000"}));
}

INSTANTIATE_TEST_SUITE_P(Versions2005On, CWriterSchemas, ::testing::Values(kDbi2005, kDbi2008, kDbi2019),
                         VersionName);

// A 2000 file's objects belong to users: a table and a type owned by a user other than dbo are
// scripted under that user's name, which is made a schema first; dbo's stay dbo's.
TEST(WriterOwners2000, ObjectsOfAnotherUserAreScriptedUnderTheirOwner) {
    CTestDatabase db(k2000);
    db.AddSchema(5, "clerk");
    STTestUserType& code = db.AddUserType("Code", VarChar(8));
    code.nSchemaId = 5;
    const STTestType codeType = code.type;
    CTestTable& owned = db.AddTable("Ledger");
    owned.Owner(5);
    owned.Column("Id", kInt).Column("Code", codeType).PrimaryKey("PK_Ledger", {"Id"});
    owned.Rows({{1, "L1"}, {2, "L2"}});
    CTestTable& plain = db.AddTable("Ledger2");
    plain.Column("Id", kInt).Row({3});
    CRun run(db, kDbi2000);
    ASSERT_TRUE(run.IsExported()) << run.GetError();

    EXPECT_EQ(Owner(run.Find(owned.GetId())), "clerk");
    EXPECT_EQ(Owner(run.Container().m_pObjectList->SearchNode(u"PK_Ledger")), "clerk");
    EXPECT_EQ(Owner(run.Find(plain.GetId())), "dbo");
    EXPECT_EQ(TypeOwner(run.Container(), "Code"), "clerk");

    const std::string schema = run.Script("Schema.sql");
    EXPECT_EQ(schema.rfind(CreateSchema("clerk") + "CREATE TABLE [clerk].[Ledger]( [Id] [int] NOT NULL ,\r\n"
                                                   " [Code] [clerk].[Code] NULL  )",
                           0),
              0u)
        << schema;
    EXPECT_NE(schema.find("CREATE TABLE [dbo].[Ledger2]("), std::string::npos);
    // A type of another owner has no sp_addtype form that keeps its owner.
    EXPECT_EQ(run.Script("Types.sql"), "CREATE TYPE [clerk].[Code] FROM varchar(8) NULL\r\nGO\r\n\r\n");
    EXPECT_NE(run.Script("Indexes.sql").find("ALTER TABLE [clerk].[Ledger] WITH NOCHECK"), std::string::npos);
    std::u16string file;
    const bcptest::STDataFile rows = run.DataFileOf(u"[clerk].[Ledger]", &file);
    EXPECT_EQ(file, u"clerk.Ledger.bcp");
    ASSERT_EQ(rows.rows.size(), 2u);
    EXPECT_EQ(RowText(rows.rows[1]), (std::vector<std::string>{"2", "L2"}));
}

// A schema (owner) row that is not there, or whose page is lost, leaves its objects under a
// placeholder the report lists, never under dbo; the built-in ids keep their fixed names.
TEST(WriterSchemasLost, ObjectsOfALostSchemaAreNamedAsUnknown) {
    enum class ELoss { kNoRow, kPageZeroed };
    const struct {
        const char* pszCase;
        uint16_t nDbi;
        ELoss eLoss;
    } kCases[] = {
        {"2000, no sysusers row", kDbi2000, ELoss::kNoRow},
        {"2000, sysusers page zeroed", kDbi2000, ELoss::kPageZeroed},
        {"2005, no sysclsobjs row", kDbi2005, ELoss::kNoRow},
        {"2005, sysclsobjs page zeroed", kDbi2005, ELoss::kPageZeroed},
        {"2019, no sysclsobjs row", kDbi2019, ELoss::kNoRow},
        {"2019, sysclsobjs page zeroed", kDbi2019, ELoss::kPageZeroed},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.pszCase);
        auto db = NewDatabase(c.nDbi);
        // With the row missing, Sales is written and Lost (7) is not; with the page zeroed
        // both were written and both are gone.
        db->AddSchema(kSales, "Sales");
        if (c.eLoss == ELoss::kPageZeroed) db->AddSchema(7, "Lost");
        const int32_t lostId = c.eLoss == ELoss::kNoRow ? 7 : kSales;
        CTestTable& lost = db->AddTable("Orphans");
        lost.Schema(lostId);
        lost.Column("Id", kInt).Row({1});
        CTestTable& guest = db->AddTable("Visitors");
        guest.Schema(2);
        guest.Column("Id", kInt).Row({2});
        CTestTable& plain = db->AddTable("Plain");
        plain.Column("Id", kInt).Row({3});
        if (c.eLoss == ELoss::kPageZeroed) {
            db->Build();
            const uint32_t table = c.nDbi == kDbi2000 ? kSysUsersId : kSysClsObjsId;
            ASSERT_EQ(db->GetSystemPages(table).size(), 1u);
            db->Damage().ZeroPage(db->GetSystemPages(table).front());
        }
        CRun run(*db, c.nDbi);
        ASSERT_TRUE(run.IsExported()) << run.GetError();

        const std::string placeholder = "UnknownSchema_" + std::to_string(lostId);
        EXPECT_EQ(Owner(run.Find(lost.GetId())), placeholder);
        EXPECT_EQ(Owner(run.Find(guest.GetId())), "guest");
        EXPECT_EQ(Owner(run.Find(plain.GetId())), "dbo");
        EXPECT_EQ(run.Container().GetUnknownSchemaIds(), std::vector<int32_t>{lostId});

        tarnwick::STRecoverySummary summary;
        tarnwick::CollectRecoverySummary(run.Container(), true, &summary);
        const testjson::CValue json = testjson::CParser(tarnwick::FormatSummaryJson(summary)).Parse();
        ASSERT_EQ(json["unknown_schemas"].items.size(), 1u);
        EXPECT_EQ(json["unknown_schemas"].items[0]["id"].dValue, lostId);
        EXPECT_EQ(json["unknown_schemas"].items[0]["placeholder"].strValue, placeholder);
        for (const auto& table : json["tables"].items)
            if (table["id"].dValue == lost.GetId()) EXPECT_EQ(table["schema"].strValue, placeholder);

        const std::string schema = run.Script("Schema.sql");
        EXPECT_NE(schema.find(CreateSchema(placeholder)), std::string::npos) << schema;
        EXPECT_NE(schema.find("CREATE TABLE [" + placeholder + "].[Orphans]("), std::string::npos) << schema;
        EXPECT_EQ(schema.find("[dbo].[Orphans]"), std::string::npos);
        std::u16string file;
        const bcptest::STDataFile rows = run.DataFileOf(u"[" + ferrox::Utf8ToUtf16(placeholder) + u"].[Orphans]", &file);
        EXPECT_EQ(file, ferrox::Utf8ToUtf16(placeholder) + u".Orphans.bcp");
        EXPECT_EQ(rows.rows.size(), 1u);
    }
}

// A table type is created from the columns and the key of its table-type object, and that
// object is no table of its own; every other type of a 2008 file is a CREATE TYPE ... FROM.
class CWriterTableTypes : public ::testing::TestWithParam<uint16_t> {};

TEST_P(CWriterTableTypes, TableTypeIsCreatedFromItsObject) {
    auto db = NewDatabase(GetParam());
    db->AddSchema(kSales, "Sales");
    CTestTable& lines = db->AddTableType("OrderLines", kSales);
    lines.Column("LineId", kInt).Column("Sku", VarChar(20)).Column("Qty", Decimal(9, 2));
    lines.PrimaryKey("PK__TT_OrderLines", {"LineId"});
    STTestUserType& money = db->AddUserType("Amount", Decimal(12, 2));
    money.bNullable = false;
    db->AddTable("Plain").Column("Id", kInt).Row({1});
    CRun run(*db, GetParam());
    ASSERT_TRUE(run.IsExported()) << run.GetError();

    EXPECT_EQ(TypeOwner(run.Container(), "OrderLines"), "Sales");
    EXPECT_EQ(run.Script("Types.sql"),
              "CREATE TYPE [Sales].[OrderLines] AS TABLE( [LineId] [int] NOT NULL ,\r\n"
              " [Sku] [varchar](20) NULL ,\r\n"
              " [Qty] [decimal](9, 2) NULL ,\r\n"
              " PRIMARY KEY CLUSTERED ( [LineId] ASC ) )\r\nGO\r\n\r\n"
              "CREATE TYPE [dbo].[Amount] FROM decimal(12, 2) NOT NULL\r\nGO\r\n\r\n");
    // The type's object holds no data: no table, no key, no data file of it.
    EXPECT_EQ(run.Script("Schema.sql").find("TT_OrderLines"), std::string::npos);
    EXPECT_EQ(run.Script("Indexes.sql").find("TT_OrderLines"), std::string::npos);
    EXPECT_EQ(run.BcpLines().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Versions2008On, CWriterTableTypes, ::testing::Values(kDbi2008, kDbi2019), VersionName);

}  // namespace


#endif  // TARNWICK_HAVE_TESTDB
