// Databases made by the test writer, 2000 and 2005 alike, come back with their complete
// schema: composite and descending indexes, included columns (2005), a multi-column foreign
// key, a user type with a bound default and rule, and the statistics row that is no index;
// the scripts recreate all of it.
#include <gtest/gtest.h>

#ifdef TARNWICK_HAVE_TESTDB

#include <algorithm>
#include <filesystem>

#include "SchemaText.h"
#include "TestCatalog2000.h"
#include "TestCatalog2005.h"
#include "TestCatalog2008.h"
#include "TestDatabase.h"
#include "TestFiles.h"
#include "api/Interface2K.h"
#include "catalog/SqlDataContainer.h"
#include "catalog/SqlTable.h"
#include "export/ExportRecovery.h"
#include "export/SavingState.h"
#include "platform/TextCodec.h"

using namespace testdb;

namespace {

// Object statuses as each version spells them: a view created with QUOTED_IDENTIFIER and
// ANSI_NULLS on, a procedure shipped with the server, a foreign key created WITH NOCHECK.
struct STStatuses {
    uint32_t nModuleOptionsOn;
    uint32_t nShipped;
    uint32_t nNotTrustedKey;
};
constexpr STStatuses kStatuses2000{0x60000000, 0xA0000000, 0x802};
constexpr STStatuses kStatuses2005{0xC0000, 0xC0001, 0x400};

struct STSchemaDatabase {
    uint32_t nDefaultId = 0;
    uint32_t nRuleId = 0;
};

// Orders is keyed by (Branch, OrderNo); Lines refers to it with its columns in another order
// than their column ids, so a key that came back in column order would show.
STSchemaDatabase Describe(CTestDatabase& db) {
    const bool is2005 = db.GetVersion() == k2005;
    const STStatuses& status = is2005 ? kStatuses2005 : kStatuses2000;
    STSchemaDatabase ids;
    ids.nDefaultId = db.AddDefault("D_custid", "create default D_custid as 'none'").GetId();
    ids.nRuleId = db.AddRule("R_custid", "create rule R_custid as @c like '[A-Z]%'").GetId();
    STTestUserType& custid = db.AddUserType("custid", VarChar(8));
    custid.bNullable = false;
    custid.nDefaultId = ids.nDefaultId;
    custid.nRuleId = ids.nRuleId;
    const STTestType custidType = custid.type;

    CTestTable& orders = db.AddTable("Orders");
    orders.Column("Branch", kInt).Column("OrderNo", kInt).Column("Placed", kDateTime).Column("Customer", custidType);
    orders.Column("Note", VarChar(20));
    orders.PrimaryKey("PK_Orders", {"Branch", "OrderNo"});
    orders.Index("IX_Orders_Placed", {"Placed", "Customer"}).Descending("Placed").FillFactor(80);
    if (is2005) orders.Include({"Note"});
    orders.Statistics("_WA_Sys_Customer_1", "Customer");
    orders.Row({1, 10, "2004-05-06 07:08:09.000", "ACME", "first"});

    CTestTable& lines = db.AddTable("Lines");
    lines.Column("LineId", kInt).Column("OrderNo", kInt).Column("Branch", kInt).Column("Qty", kInt);
    lines.PrimaryKey("PK_Lines", {"LineId"});
    lines.ForeignKey("FK_Lines_Orders", {"Branch", "OrderNo"}, orders, {"Branch", "OrderNo"});
    db.FindObject("FK_Lines_Orders")->Status(status.nNotTrustedKey);
    lines.Row({1, 10, 1, 3});

    db.AddView("V_Orders", "CREATE VIEW V_Orders AS SELECT \"Branch\" FROM Orders").Status(status.nModuleOptionsOn);
    db.AddProcedure("sp_shipped", "CREATE PROC sp_shipped AS SELECT 1").Status(status.nShipped);
    return ids;
}

std::vector<std::string> Sorted(std::vector<std::string> lines) {
    std::sort(lines.begin(), lines.end());
    return lines;
}

std::string Text(const std::string& path) { return ferrox::Utf16ToUtf8(ReadUtf16File(path)); }

// The server versions the writer can imitate, by the dbi_version of their boot page.
constexpr uint16_t kDbi2000 = 539;
constexpr uint16_t kDbi2005 = 611;
constexpr uint16_t kDbi2008 = 655;

class CWriterSchema : public ::testing::TestWithParam<uint16_t> {
protected:
    void SetUp() override {
        CTestDatabase db(GetParam() == kDbi2000 ? k2000 : k2005);
        if (Is2008()) {
            db.SetDbiVersion(GetParam());
            db.SetCatalogWriter(std::make_unique<CCatalogWriter2008>());
        }
        m_ids = Describe(db);
        m_strFile = m_folder.File("schema.mdf");
        ASSERT_TRUE(db.Write(m_strFile));
        m_container.m_strFilePath = ferrox::Utf8ToUtf16(m_strFile);
        if (Is2008())
            CInterface2K::SetFileVersion2008();
        else
            CInterface2K::SetFileVersion(Is2005());
        ASSERT_TRUE(CInterface2K().ParseFile(&m_container));
    }
    void TearDown() override { CInterface2K::SetFileVersion(false); }
    // The 2008 catalog keeps the 2005 one's schema tables, so it answers as 2005 does.
    bool Is2005() const { return GetParam() != kDbi2000; }
    bool Is2008() const { return GetParam() >= kDbi2008; }

    CTempFolder m_folder;
    std::string m_strFile;
    STSchemaDatabase m_ids;
    CSqlDataContainer m_container;
};

TEST_P(CWriterSchema, CatalogComesBackComplete) {
    const schematest::STSchemaLines got = schematest::FromCatalog(m_container);
    EXPECT_EQ(got.foreignKeys, std::vector<std::string>{"FK_Lines_Orders | Lines (Branch,OrderNo) -> Orders "
                                                        "(Branch,OrderNo) via PK_Orders | not trusted 1 disabled 0 "
                                                        "system named 0"});
    EXPECT_EQ(got.indexes, Sorted({"Lines.PK_Lines #1 CLUSTERED unique 1 pk 1 uq 0 fill 0 (LineId) include ()",
                                   "Orders.PK_Orders #1 CLUSTERED unique 1 pk 1 uq 0 fill 0 (Branch,OrderNo) include ()",
                                   "Orders.IX_Orders_Placed #2 NONCLUSTERED unique 0 pk 0 uq 0 fill 80 "
                                   "(Placed DESC,Customer) include (" + std::string(Is2005() ? "Note" : "") + ")"}));
    EXPECT_EQ(got.userTypes, std::vector<std::string>{"custid #257 xtype 167 length 8 prec 0 scale 0 nullable 0 owner 1 "
                                                      "default " + std::to_string(m_ids.nDefaultId) + " rule " +
                                                      std::to_string(m_ids.nRuleId)});
    CSqlObject* view = m_container.m_pObjectList->SearchNode(u"V_Orders");
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetQuotedIdentifier(), std::optional<bool>(true));
    EXPECT_EQ(view->GetAnsiNulls(), std::optional<bool>(true));
    CSqlObject* shipped = m_container.m_pObjectList->SearchNode(u"sp_shipped");
    ASSERT_NE(shipped, nullptr);
    EXPECT_TRUE(shipped->IsShipped());
}

TEST_P(CWriterSchema, ScriptsRecreateIt) {
    g_bSavingStopped = false;
    std::u16string output;
    std::string error;
    ASSERT_TRUE(ExportRecovery(&m_container, m_folder.Path16(), &output, &error)) << error;
    const std::string out = ferrox::Utf16ToUtf8(output) + "/";

    // A 2000 file's dbo type is made by sp_addtype under its bare name; a later server's type by
    // CREATE TYPE in its schema. The bound default and rule name that same type.
    const std::string typeName = Is2005() ? "[dbo].[custid]" : "[custid]";
    EXPECT_EQ(Text(out + "Types.sql"),
              std::string(Is2005() ? "CREATE TYPE [dbo].[custid] FROM varchar(8) NOT NULL\r\nGO\r\n\r\n"
                                   : "sp_addtype [custid],\r\n'varchar(8)',\r\n'NOT NULL',\r\n'dbo'\r\nGO\r\n\r\n") +
                  "EXEC sp_bindefault'[dbo].[D_custid]', '" + typeName + "'\r\nGO\r\n\r\n" +
                  "EXEC sp_bindrule'[dbo].[R_custid]', '" + typeName + "'\r\nGO\r\n\r\n");
    EXPECT_NE(Text(out + "Schema.sql").find(" [Customer] " + typeName + " NULL"), std::string::npos);
    const std::string indexes = Text(out + "Indexes.sql");
    EXPECT_NE(indexes.find("ALTER TABLE [dbo].[Orders] WITH NOCHECK\r\n"
                           "ADD CONSTRAINT [PK_Orders] PRIMARY KEY CLUSTERED \r\n"
                           "( [Branch] ASC,\r\n[OrderNo] ASC ) \r\n"),
              std::string::npos);
    // Included columns come with the option list of the servers that have them.
    EXPECT_NE(indexes.find("CREATE NONCLUSTERED INDEX [IX_Orders_Placed]\r\nON [dbo].[Orders] \r\n"
                           "( [Placed] DESC,\r\n[Customer] ASC ) \r\n" +
                           std::string(Is2005() ? "INCLUDE ( [Note] ) \r\nWITH (FILLFACTOR = 80)"
                                                : "WITH\r\nFILLFACTOR = 80") +
                           "\r\nON [PRIMARY]\r\nGO"),
              std::string::npos);
    EXPECT_EQ(indexes.find("_WA_Sys_"), std::string::npos);
    EXPECT_EQ(Text(out + "FKeys.sql"),
              "ALTER TABLE [dbo].[Lines] WITH NOCHECK\r\nADD CONSTRAINT [FK_Lines_Orders] FOREIGN KEY\r\n(\r\n"
              "[Branch],\r\n[OrderNo])\r\nREFERENCES [dbo].[Orders]\r\n(\r\n[Branch],\r\n[OrderNo])\r\nGO\r\n\r\n");
    EXPECT_EQ(Text(out + "Objects.sql"),
              "SET QUOTED_IDENTIFIER ON\r\nGO\r\nSET ANSI_NULLS ON\r\nGO\r\n"
              "CREATE VIEW V_Orders AS SELECT \"Branch\" FROM Orders\r\nGO\r\n\r\n");
}

INSTANTIATE_TEST_SUITE_P(EveryVersion, CWriterSchema, ::testing::Values(kDbi2000, kDbi2005, kDbi2008),
                         [](const auto& info) { return "Dbi" + std::to_string(info.param); });

// Damage to the tables the schema comes from never costs the tables and their rows: a lost
// foreign-key table (sysreferences, syssingleobjrefs) or type table (systypes,
// sysscalartypes) only loses the keys' columns or the types, and a key whose two column lists
// differ in length keeps no columns, so no statement pairs them wrongly.
TEST(WriterSchemaDamage, SchemaTablesLostOrInconsistent) {
    const struct {
        const char* pszCase;
        uint32_t nWrecked2000;   // system table whose pages are wrecked after Build (0: none)
        uint32_t nWrecked2005;
        bool bUnequalLists;      // the description's key has one referenced column too few
        size_t nForeignKeyColumns;
        int nUserTypes;
    } kCases[] = {
        {"foreign key table wrecked", kSysReferencesId, kSysSingleObjRefsId, false, 0, 1},
        {"type table wrecked", kSysTypesId, kSysScalarTypesId, false, 2, 0},
        {"unequal column lists", 0, 0, true, 0, 1},
    };
    for (EVersion version : {k2000, k2005})
        for (const auto& c : kCases) {
            SCOPED_TRACE(std::string(c.pszCase) + (version == k2005 ? " (2005)" : " (2000)"));
            CTempFolder folder;
            CTestDatabase db(version);
            Describe(db);
            if (c.bUnequalLists) db.GetReferences().back().referencedColumns.pop_back();
            db.Build();
            const uint32_t wrecked = version == k2005 ? c.nWrecked2005 : c.nWrecked2000;
            if (wrecked) db.WreckSystemTable(wrecked, 7);
            ASSERT_TRUE(db.Write(folder.File("d.mdf")));
            CSqlDataContainer container;
            container.m_strFilePath = ferrox::Utf8ToUtf16(folder.File("d.mdf"));
            CInterface2K::SetFileVersion(version == k2005);
            ASSERT_TRUE(CInterface2K().ParseFile(&container));

            auto* lines = dynamic_cast<CSqlTable*>(container.m_pObjectList->SearchNode(u"Lines"));
            ASSERT_NE(lines, nullptr);
            EXPECT_EQ(lines->GetRecords(), 1u);
            EXPECT_EQ(lines->GetIndexList().size(), 1u);
            auto* key = dynamic_cast<CSqlObjectKeys*>(container.m_pObjectList->SearchNode(u"FK_Lines_Orders"));
            ASSERT_NE(key, nullptr);
            EXPECT_EQ(key->GetFKeyColId().size(), c.nForeignKeyColumns);
            EXPECT_EQ(key->GetPKeyColId().size(), c.nForeignKeyColumns);
            EXPECT_EQ(container.m_pUserTypeList->GetItemCount(), c.nUserTypes);

            g_bSavingStopped = false;
            std::u16string output;
            std::string error;
            ASSERT_TRUE(ExportRecovery(&container, folder.Path16(), &output, &error)) << error;
            const std::string fkeys = Text(ferrox::Utf16ToUtf8(output) + "/FKeys.sql");
            EXPECT_EQ(fkeys.find("FOREIGN KEY") != std::string::npos, c.nForeignKeyColumns != 0);
        }
}

}  // namespace

#endif  // TARNWICK_HAVE_TESTDB
