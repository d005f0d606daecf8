#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "BcpReader.h"
#include "CommitReplay.h"
#include "ExportExpectations.h"
#include "HandCatalog.h"
#include "OutputFaults.h"
#include "TestFiles.h"
#include "catalog/SqlDataContainer.h"
#include "catalog/SqlTable.h"
#include "export/ExportNames.h"
#include "export/ExportRecovery.h"
#include "export/SavingState.h"
#include "export/SqlScriptManager.h"
#include "platform/TextCodec.h"
#include "records/RecordStore.h"
#include "util/FileInputOutput.h"

namespace {

using namespace handcatalog;

// SQL Server's system type ids, as a column carries them in the catalog.
constexpr uint8_t kInt = 56, kVarChar = 167, kNVarChar = 231, kBit = 104, kDateTime = 61, kGuid = 36,
                  kTimestamp = 189, kText = 35, kVarBinary = 165;

// Stands in for the progress window: it keeps what the save reports and can press Stop from inside
// a report, which makes the moment of the stop exact and repeatable.
class CRecordingProgress : public CProgressWindow {
public:
    // Packs both bounds into one number, so a range of 0 to 4 is kept as 4 and a range of 1 to 4
    // would be 104.
    void SetRange(int32_t lower, int32_t upper) override { m_events.push_back(lower * 100 + upper); }
    void SetPos(int32_t pos) override {
        m_positions.push_back(pos);
        // The flag is raised while the save is still inside SetPos, so the save finds it set as
        // soon as it goes on from that position.
        if (pos == m_nStopAt) g_bSavingStopped = true;
    }
    std::vector<int32_t> m_events;
    std::vector<int32_t> m_positions;
    // The save reports positions from 0 up, so -1 matches none of them and the save runs to its
    // end.
    int32_t m_nStopAt = -1;
};

// Shared fixture. The stop flag, the status text and the script clock are process-wide, so a value
// left by one test would change the next one.
class Export : public ::testing::Test {
protected:
    void SetUp() override {
        g_bSavingStopped = false;
        // The save appends to this text, and the full export compares it from its first character,
        // so it has to start from a known value.
        g_strSavingStatus.Set(u" Saving Tables ...");
        // Output folders are named after the current time; with the clock fixed, a test can spell
        // out the whole name.
        exporttest::FixScriptClock();
    }
    void TearDown() override {
        CSqlScriptManager::SetTimeForTesting(nullptr);
        g_bSavingStopped = false;
    }
    // Valid only once m_strOutput is set, either by ExportRecovery or by hand after a single step.
    std::string Out(const std::string& name) const { return ferrox::Utf16ToUtf8(m_strOutput) + "/" + name; }
    // A missing byte order mark is reported under the file's name but does not stop the test, so
    // the text comparison still runs and shows its own difference.
    std::u16string Script(const std::string& name) const {
        bool bom = false;
        std::u16string text = ReadUtf16File(Out(name), &bom);
        EXPECT_TRUE(bom) << name;
        return text;
    }
    std::string Show(const std::u16string& s) const { return ferrox::Utf16ToUtf8(s); }
    // Runs the data step alone for one table and returns the data file's text.
    std::u16string TableData(CCatalog& catalog, CSqlTable* table, CSqlScriptManager& manager) {
        // Create leaves an empty file without a byte order mark, and WriteTableData adds to it.
        // The text returned is therefore the rows alone, and a second call in the same test does
        // not see the rows of the first.
        const std::u16string path = m_folder.File16("data.bcp");
        CFileInputOutput::Create(path);
        manager.WriteTableData(table, path);
        return ReadUtf16File(m_folder.File("data.bcp"));
    }

    CTempFolder m_folder;
    // UTF-16 path of the folder that Out and Script read from.
    std::u16string m_strOutput;
};

using exporttest::CommitBat;
using exporttest::Load;

// The small catalog of the script tests: a table with a key, an index, a bound default, a
// rule, a stand-alone default, a CHECK constraint and a computed column; a second table, in
// the schema Sales, with a foreign key to the first.
void BuildSmallCatalog(CCatalog& c) {
    // Type "S " marks a system table: it has to stay out of the scripts and gets no data file.
    c.Table(u"sysobjects", 1, u"S ");
    CSqlTable* t = c.Table(u"T", 100);
    CSqlColumn* id = c.Column(t, u"ID", kInt, 4, true);
    id->SetColumnIdentity(true, 1, 1);
    id->SetIndexId(1);
    id->SetIndexName(u"PK_T");
    // Status 0x800 turns the index into the table's primary key, so it is scripted as ALTER TABLE
    // ... ADD CONSTRAINT and not as CREATE INDEX. Index id 1 makes it CLUSTERED.
    id->SetIndexStatus(0x800);
    CSqlColumn* name = c.Column(t, u"Name", kVarChar, 50, false);
    name->SetColDefId(201);
    name->SetIndexId(2);
    name->SetIndexName(u"IX_T_Name");
    // 0x2 gives UNIQUE and 0x100 gives PAD_INDEX; the fill factor below adds FILLFACTOR = 90.
    name->SetIndexStatus(0x2 | 0x100);
    name->SetIndexFillFactor(90);
    CSqlColumn* qty = c.Column(t, u"Qty", kInt, 4, false);
    qty->SetColRuleId(202);
    // Default 203 has no parent table, unlike 201 on the Name column. It is therefore created in
    // DefRule.sql and attached by sp_bindefault in Constraints.sql, while 201 is written inline in
    // CREATE TABLE.
    qty->SetColDefId(203);
    CSqlColumn* twice = c.Column(t, u"Twice", kInt, 4, false);
    twice->SetComputed(true);
    twice->SetComputedText(u"([Qty]*(2))");
    // The arguments are name, id, type, parent id and text. Columns and types refer to these
    // objects by id, so the ids here must match the SetColDefId, SetColRuleId, SetTypeDefId and
    // SetTypeRuleId calls.
    c.Props(u"DF_T_Name", 201, u"D ", 100, u"('x')");
    c.Props(u"r_pos", 202, u"R ", 0, u"CREATE RULE r_pos AS @v > 0");
    c.Props(u"d_zero", 203, u"D ", 0, u"CREATE DEFAULT d_zero AS 0");
    c.Props(u"CK_T", 204, u"C ", 100, u"([Qty] >= 0)");
    c.Props(u"V1", 205, u"V ", 0, u"CREATE VIEW V1 AS SELECT 1 AS A");
    // A procedure without text must add nothing to Objects.sql, not even an empty batch.
    c.Props(u"P0", 206, u"P ", 0, u"");
    // A unique constraint is scripted from its index, so the text held here must not reach any
    // script.
    c.Props(u"UQ_T", 208, u"UQ", 100, u"should not appear");
    // Items gets no rows and so has no record store; its data file is expected to hold the byte
    // order mark and nothing else.
    CSqlTable* items = c.Table(u"Items", 101);
    items->SetOwnerName(u"Sales");
    c.Column(items, u"OrderID", kInt, 4, true);
    // The catalog counts bytes and nvarchar takes two per character, so 20 becomes [nvarchar](10)
    // in the script.
    c.Column(items, u"Note", kNVarChar, 20, false);
    auto* key = new CSqlObjectKeys;
    key->SetName(u"FK_Items_T");
    key->SetId(207);
    key->SetObjType(u"F ");
    key->SetObjIdFKey(101);
    key->SetObjIdPKey(100);
    // Column ids count from 1, so this pairs OrderID, the first column of Items, with ID, the
    // first column of T.
    key->GetFKeyColId().push_back(1);
    key->GetPKeyColId().push_back(1);
    AddTail(c.Get()->m_pObjectList, key);
    // A user table by its type, yet the export leaves it out by name.
    c.Table(u"dtproperties", 102);
    auto* phone = new CSqlUserType;
    phone->SetTypeName(u"phone");
    phone->SetDataType(kVarChar);
    phone->SetUserDataType(300);
    phone->SetLength(11);
    // Status 1 makes the type NOT NULL.
    phone->SetStatus(1);
    phone->SetTypeDefId(203);
    phone->SetTypeRuleId(202);
    AddTail(c.Get()->m_pUserTypeList, phone);
    // A persisted computed value is in the record, yet the server computes it again.
    c.Rows(t, {{Int(1), Str("ab"), Null(), Null()}, {Int(2), Empty(), Int(5), Int(10)}});
}

}  // namespace

TEST_F(Export, ScriptsOfASmallCatalog) {
    CCatalog catalog(m_folder);
    BuildSmallCatalog(catalog);
    CRecordingProgress progress;
    catalog.Get()->m_pSaveProgressWnd = &progress;
    std::string error;
    ASSERT_TRUE(ExportRecovery(catalog.Get(), m_folder.Path16(), &m_strOutput, &error)) << error;
    EXPECT_EQ(Show(m_strOutput), m_folder.Path() + "/Recovered Sales.mdf 07-Dec-25 09.05.07");
    EXPECT_EQ(catalog.Get()->m_strDestinationFolder, m_strOutput);

    const std::string createSales = "IF SCHEMA_ID(N'Sales') IS NULL EXEC(N'CREATE SCHEMA [Sales]')\r\nGO\r\n\r\n";
    EXPECT_EQ(Show(Script("Schema.sql")),
              createSales +
                  "CREATE TABLE [dbo].[T]( [ID] [int] IDENTITY(1,1) NOT NULL ,\r\n"
                  " [Name] [varchar](50) NULL CONSTRAINT [DF_T_Name] DEFAULT ('x'),\r\n"
                  " [Qty] [int] NULL ,\r\n"
                  " [Twice] AS ([Qty]*(2)) )\r\nGO\r\n\r\n"
                  "CREATE TABLE [Sales].[Items]( [OrderID] [int] NOT NULL ,\r\n [Note] [nvarchar](10) NULL  )\r\n"
                  "GO\r\n\r\n");
    EXPECT_EQ(Show(Script("Indexes.sql")),
              "ALTER TABLE [dbo].[T] WITH NOCHECK\r\nADD CONSTRAINT [PK_T] PRIMARY KEY CLUSTERED \r\n( [ID] ASC ) \r\n"
              "\r\nON [PRIMARY]\r\nGO\r\n\r\n"
              "CREATE UNIQUE NONCLUSTERED INDEX [IX_T_Name]\r\nON [dbo].[T] \r\n( [Name] ASC ) \r\n"
              "WITH\r\nPAD_INDEX,\r\nFILLFACTOR = 90\r\nON [PRIMARY]\r\nGO\r\n\r\n");
    EXPECT_EQ(Show(Script("Constraints.sql")),
              "EXEC sp_bindrule '[dbo].[r_pos]', '[dbo].[T].[Qty]'\r\nGO\r\n\r\n"
              "EXEC sp_bindefault '[dbo].[d_zero]', '[dbo].[T].[Qty]'\r\nGO\r\n\r\n"
              "ALTER TABLE [dbo].[T] WITH NOCHECK\r\nADD CONSTRAINT [CK_T] CHECK ([Qty] >= 0)\r\nGO\r\n\r\n");
    EXPECT_EQ(Show(Script("Objects.sql")), "CREATE VIEW V1 AS SELECT 1 AS A\r\nGO\r\n\r\n");
    // The schemas come first in DefRule.sql too: commit.bat runs it before Schema.sql.
    EXPECT_EQ(Show(Script("DefRule.sql")),
              createSales + "CREATE RULE r_pos AS @v > 0\r\nGO\r\n\r\nCREATE DEFAULT d_zero AS 0\r\nGO\r\n\r\n");
    EXPECT_EQ(Show(Script("FKeys.sql")),
              "ALTER TABLE [Sales].[Items] WITH NOCHECK\r\nADD CONSTRAINT [FK_Items_T] FOREIGN KEY\r\n"
              "(\r\n[OrderID])\r\nREFERENCES [dbo].[T]\r\n(\r\n[ID])\r\nGO\r\n\r\n");
    // Not a catalog of a 2000 file, so the type is made by CREATE TYPE under its schema.
    EXPECT_EQ(Show(Script("Types.sql")),
              "CREATE TYPE [dbo].[phone] FROM varchar(11) NOT NULL\r\nGO\r\n\r\n"
              "EXEC sp_bindefault'[dbo].[d_zero]', '[dbo].[phone]'\r\nGO\r\n\r\n"
              "EXEC sp_bindrule'[dbo].[r_pos]', '[dbo].[phone]'\r\nGO\r\n\r\n");

    EXPECT_EQ(ReadBytes(Out("commit.bat")),
              CommitBat(Load("[dbo].[T]", "T.bcp") + Load("[Sales].[Items]", "Sales.Items.bcp")));

    EXPECT_EQ(ReadBytes(Out("T.bcp")),
              "\xFF\xFE" + Utf16Bytes(std::u16string(u"1\tab\t\t\r\n2\t") + u'\0' + u"\t5\t\r\n"));
    EXPECT_EQ(ReadBytes(Out("Sales.Items.bcp")), "\xFF\xFE");  // no record store file
    EXPECT_FALSE(std::filesystem::exists(Out("Items.bcp")));
    EXPECT_FALSE(std::filesystem::exists(Out("sysobjects.bcp")));
    EXPECT_FALSE(std::filesystem::exists(Out("dtproperties.bcp")));

    EXPECT_EQ(Show(g_strSavingStatus.Get()),
              " Saving Tables ...Done \r\n Saving Column Properties...Done \r\n Saving Database Properties...Done "
              "\r\n Saving User Data Types...Done \r\n Saving Data...Done ");
    EXPECT_EQ(progress.m_events, std::vector<int32_t>{4});
    EXPECT_EQ(progress.m_positions, (std::vector<int32_t>{0, 1, 2, 3, 4}));
}

TEST_F(Export, EmptyCatalogGivesScriptsWithOnlyTheirByteOrderMark) {
    CCatalog catalog(m_folder);
    ASSERT_TRUE(ExportRecovery(catalog.Get(), m_folder.Path16(), &m_strOutput, nullptr));
    for (const char* name : {"Schema.sql", "Indexes.sql", "Constraints.sql", "FKeys.sql", "Objects.sql",
                             "DefRule.sql", "Types.sql"})
        EXPECT_EQ(ReadBytes(Out(name)), "\xFF\xFE") << name;
    EXPECT_EQ(ReadBytes(Out("commit.bat")), CommitBat(""));
}

// Covers tables without columns, missing names, an unknown type and a column that has identity,
// ROWGUIDCOL and a default at once.
TEST_F(Export, SchemaEdgeCases) {
    CCatalog c(m_folder);
    // CREATE TABLE needs at least one column, so a table without any gets the filler TempColumn.
    CSqlTable* none = c.Table(u"X", 10);
    // Made-up table names are numbered through the whole script, ##0 and then ##1, while made-up
    // column names start again at ##0 in each table.
    CSqlTable* anon1 = c.Table(u"", 11);
    c.Column(anon1, u"a", kInt, 4, false);
    c.Column(anon1, u"", kInt, 4, false);
    // Type 250 is not known, so the column is written with its name and NULL but no type.
    c.Column(anon1, u"", 250, 4, false);
    CSqlTable* anon2 = c.Table(u"", 12);
    c.Column(anon2, u"", kInt, 4, false);
    CSqlColumn* g = c.Column(c.Table(u"G", 13), u"g", kGuid, 16, true);
    g->SetColDefId(300);
    g->SetColumnIdentity(true, -5, 10);
    c.Props(u"DF_x", 300, u"D ", 13, u"(newid())");
    (void)none;
    CSqlScriptManager manager;
    c.Get()->m_strDestinationFolder = m_folder.Path16();
    // Runs the schema step alone, which takes its folder from the container; that is why the
    // destination is set by hand above.
    ASSERT_TRUE(manager.WriteSchemaScript(c.Get()));
    m_strOutput = m_folder.Path16();
    EXPECT_EQ(Show(Script("Schema.sql")),
              "CREATE TABLE [dbo].[X](TempColumn int NULL )\r\nGO\r\n\r\n"
              "CREATE TABLE [dbo].[Rec_Table##0]( [a] [int] NULL ,\r\n [Rec_Column##0] [int] NULL ,\r\n"
              " [Rec_Column##1] NULL  )\r\nGO\r\n\r\n"
              "CREATE TABLE [dbo].[Rec_Table##1]( [Rec_Column##0] [int] NULL  )\r\nGO\r\n\r\n"
              "CREATE TABLE [dbo].[G]( [g] [uniqueidentifier] IDENTITY(-5,10) ROWGUIDCOL NOT NULL "
              "CONSTRAINT [DF_x] DEFAULT (newid()) )\r\nGO\r\n\r\n");
    // Length -1 stands for (max). The lengths of nvarchar and nchar are halved, since they are in
    // bytes: 100 gives 50 and 20 gives 10. Type 240 is written as varbinary of its stored length,
    // and an unknown type gives an empty text.
    const struct {
        uint8_t type;
        int16_t length;
        const char* text;
    } types[] = {{167, -1, "[varchar](max) "}, {231, 100, "[nvarchar](50) "}, {239, 20, "[nchar](10) "},
                 {165, -1, "[varbinary](max) "}, {173, 8, "[binary](8) "}, {241, -1, "[xml] "}, {250, 4, ""},
                 {240, 892, "[varbinary](892) "}, {240, -1, "[varbinary](max) "}};
    for (const auto& t : types) EXPECT_EQ(Show(CSqlScriptManager::GetTypeText(t.type, t.length, 0, 0)), t.text);
    // Decimal takes its text from precision 18 and scale 2; the storage length of 9 does not show.
    EXPECT_EQ(Show(CSqlScriptManager::GetTypeText(106, 9, 18, 2)), "[decimal](18, 2) ");
}

// Types.sql for each kind of alias type: a 2000 file's dbo type by sp_addtype under its bare
// name, any other by CREATE TYPE in its schema (a 2000 type's owner is its schema); a bound
// default or rule is named in its own schema and binds the type by the name it was made with.
// Schemas that types alone name are made too.
TEST_F(Export, AliasTypesAreMadeBySpAddtypeOrCreateType) {
    constexpr uint8_t kChar = 175;
    const struct {
        const char* pszCase;
        // Passed to ResolveSchemaNames. It changes the outcome for types of dbo only: those use
        // sp_addtype when it is true.
        bool b2000;
        std::u16string strSchema;  // the name the catalog gives owner 5
        // Owner 1 comes out as dbo in every case, whatever name owner 5 has.
        int32_t nOwner;            // of the type and of what is bound to it
        std::u16string strType;
        uint8_t nBase;
        int16_t nLength;
        bool bNotNull;
        // Also selects which id is set on the type, and so whether sp_bindefault or sp_bindrule is
        // expected.
        std::u16string strBound;   // "R " or "D ", or nothing
        std::u16string strTypes;
        std::u16string strSchemas;
    } kCases[] = {
        {"2000 dbo type", true, u"joe", 1, u"phone", kVarChar, 11, true, u"D ",
         u"sp_addtype [phone],\r\n'varchar(11)',\r\n'NOT NULL',\r\n'dbo'\r\nGO\r\n\r\n"
         u"EXEC sp_bindefault'[dbo].[bound]', '[phone]'\r\nGO\r\n\r\n",
         u""},
        {"2000 type of another owner", true, u"joe", 5, u"zip", kChar, 5, false, u"D ",
         u"CREATE TYPE [joe].[zip] FROM char(5) NULL\r\nGO\r\n\r\n"
         u"EXEC sp_bindefault'[joe].[bound]', '[joe].[zip]'\r\nGO\r\n\r\n",
         u"IF SCHEMA_ID(N'joe') IS NULL EXEC(N'CREATE SCHEMA [joe]')\r\nGO\r\n\r\n"},
        {"2005 dbo type", false, u"Sales", 1, u"phone", kVarChar, 11, true, u"R ",
         u"CREATE TYPE [dbo].[phone] FROM varchar(11) NOT NULL\r\nGO\r\n\r\n"
         u"EXEC sp_bindrule'[dbo].[bound]', '[dbo].[phone]'\r\nGO\r\n\r\n",
         u""},
        {"2005 type in a quoted schema", false, u"Sal'es", 5, u"ty]pe", kInt, 4, false, u"R ",
         u"CREATE TYPE [Sal'es].[ty]]pe] FROM int NULL\r\nGO\r\n\r\n"
         u"EXEC sp_bindrule'[Sal''es].[bound]', '[Sal''es].[ty]]pe]'\r\nGO\r\n\r\n",
         u"IF SCHEMA_ID(N'Sal''es') IS NULL EXEC(N'CREATE SCHEMA [Sal''es]')\r\nGO\r\n\r\n"},
    };
    // The cases share one folder, so Types.sql is written anew each time and read back before the
    // next case starts.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.pszCase);
        CCatalog catalog(m_folder);
        CSqlDataContainer* container = catalog.Get();
        container->m_strDestinationFolder = m_folder.Path16();
        // Owner ids are turned into names through this map; the type and the bound object carry
        // just the number.
        container->m_schemaNames[5] = c.strSchema;
        auto* type = new CSqlUserType;
        type->SetTypeName(c.strType);
        type->SetDataType(c.nBase);
        type->SetUserDataType(300);
        type->SetLength(c.nLength);
        type->SetStatus(c.bNotNull ? 1 : 0);
        type->SetOwnerId(c.nOwner);
        if (c.strBound == u"D ") type->SetTypeDefId(40);
        if (c.strBound == u"R ") type->SetTypeRuleId(40);
        AddTail(container->m_pUserTypeList, type);
        if (!c.strBound.empty()) catalog.Props(u"bound", 40, c.strBound, 0, u"CREATE ... bound")->SetOwnerId(c.nOwner);
        // Called once the type and the bound object are in the container, because both still need
        // a schema name from their owner id.
        container->ResolveSchemaNames(c.b2000);
        ASSERT_TRUE(CSqlScriptManager().WriteTypeScript(container));
        m_strOutput = m_folder.Path16();
        EXPECT_EQ(Show(Script("Types.sql")), Show(c.strTypes));
        // A schema that only a type uses must be created as well, while dbo needs no statement.
        // With Sal'es the quote is doubled inside literals but not inside brackets.
        EXPECT_EQ(Show(CSqlScriptManager::GetCreateSchemaText(container)), Show(c.strSchemas));
    }
}

// Shows what is written for a good value, a null, an empty string and a value of the wrong size,
// for nullable and for NOT NULL columns.
TEST_F(Export, DataFileFieldsAndFillers) {
    CCatalog c(m_folder);
    CSqlTable* t = c.Table(u"T", 1);
    c.Column(t, u"i", kInt, 4, true);
    c.Column(t, u"v", kVarChar, 10, false);
    c.Column(t, u"nv", kVarChar, 10, true);
    c.Column(t, u"dt", kDateTime, 8, true);
    c.Column(t, u"g", kGuid, 16, true);
    // The bit shares its byte with others, so it is picked out by position: 0x08 has bit 3 set and
    // gives 1, while 0xF7 has every other bit set and gives 0.
    c.Column(t, u"b", kBit, 1, false)->SetBitPos(3);
    // The server produces timestamp values itself, so the field is left empty even when the record
    // holds one.
    c.Column(t, u"ts", kTimestamp, 8, true);
    c.Rows(t, {
                  {Int(7), Str("ab"), Str("x"), Val(Bytes(8, 0)), Val(Bytes(16, 0)), Val({0x08}), Val(Bytes(8, 1))},
                  {Int(8), Null(), Null(), Null(), Null(), Val({0xF7}), Null()},
                  {Null(), Empty(), Empty(), Val({1, 2}), Val(Bytes(3, 1)), Null(), Null()},
              });
    CSqlScriptManager manager;
    // In row 2 the null in nullable v is an empty field, but NOT NULL columns need a filler: a
    // space for varchar and 0 for datetime and guid. In row 3 the null int becomes 0, both empty
    // strings become NUL, and the datetime of 2 bytes and the guid of 3 bytes are too short, so
    // they are written as 0 too.
    EXPECT_EQ(Show(TableData(c, t, manager)),
              Show(std::u16string(u"7\tab\tx\t01/01/1900  00:00:00.000\t00000000-0000-0000-0000-000000000000\t1\t\r\n") +
                   u"8\t\t \t0\t0\t0\t\r\n" + u"0\t" + u'\0' + u"\t" + u'\0' + u"\t0\t0\t\t\r\n"));
}

TEST_F(Export, DataFileOfTheTwoColumnExample) {
    CCatalog c(m_folder);
    CSqlTable* t = c.Table(u"T", 1);
    c.Column(t, u"id", kInt, 4, true);
    c.Column(t, u"s", kVarChar, 10, false);
    c.Rows(t, {{Int(7), Str("ab")}, {Int(8), Null()}});
    const std::u16string path = m_folder.File16("T.bcp");
    // Puts the byte order mark down first, as WriteTableData adds rows to the file and writes no
    // mark of its own.
    CFileInputOutput::Write(path, "\xFF\xFE", 2, 3);
    CSqlScriptManager().WriteTableData(t, path);
    EXPECT_EQ(ReadBytes(m_folder.File("T.bcp")), "\xFF\xFE" + Utf16Bytes(u"7\tab\r\n8\t\r\n"));
}

// The records can break off in the middle of a row. What was read before that point is kept, and
// nothing is invented for the rest.
TEST_F(Export, DataFileEndsWhereTheRecordStoreEnds) {
    CCatalog c(m_folder);
    CSqlTable* t = c.Table(u"T", 1);
    c.Column(t, u"a", kInt, 4, false);
    c.Column(t, u"b", kInt, 4, false);
    c.Column(t, u"c", kInt, 4, false);
    c.Rows(t, {{Int(1), Int(2), Int(3)}, {Int(4)}});
    // A length word promising 4 bytes of which only 2 follow.
    std::string store = ReadBytes(ferrox::Utf16ToUtf8(t->m_strRecordStorePath));
    // Row 2 held one field, so these bytes are read as its second one: a length of 4, low byte
    // first, followed by 2 bytes.
    WriteBytes(ferrox::Utf16ToUtf8(t->m_strRecordStorePath), store + std::string("\x04\x00\x09\x00", 4));
    CSqlScriptManager manager;
    // The broken field is dropped together with the rest of its row, so the text ends right after
    // the tab that follows 4, without a line end.
    EXPECT_EQ(Show(TableData(c, t, manager)), "1\t2\t3\r\n4\t");
    CSqlTable* none = c.Table(u"N", 2);
    c.Rows(none, {});
    EXPECT_EQ(TableData(c, none, manager), u"");
}

// Long values lie in files of their own, and the record holds just the path. The file may be
// filled, empty or gone.
TEST_F(Export, SideFilesInTheDataFile) {
    CCatalog c(m_folder);
    CSqlTable* t = c.Table(u"T", 1);
    c.Column(t, u"txt", kText, 16, false);
    c.Column(t, u"bin", kVarBinary, 16, false);
    c.Column(t, u"nb", kVarBinary, 16, true);
    // Byte 0x80 is the euro sign in code page 1252, so it proves that the text is converted and
    // not merely widened. It stands at the very end, which also shows that the long value is not
    // cut short.
    WriteBytes(m_folder.File("side_text"), std::string(3000, 'q') + "\x80");
    WriteBytes(m_folder.File("side_bin"), "\x01\x02");
    WriteBytes(m_folder.File("side_empty"), "");
    // In row 1 the missing file of the NOT NULL column becomes 0. In row 2 the empty text file
    // becomes NUL like any empty string, the missing file of the nullable column becomes an empty
    // field, and the null in the NOT NULL column becomes 0.
    c.Rows(t, {{Side(m_folder.File16("side_text")), Side(m_folder.File16("side_bin")), Side(m_folder.File16("gone"))},
               {Side(m_folder.File16("side_empty")), Side(m_folder.File16("gone")), Null()}});
    CSqlScriptManager manager;
    EXPECT_EQ(Show(TableData(c, t, manager)),
              Show(std::u16string(3000, u'q') + u"\u20AC\t0102\t0\r\n" + u'\0' + u"\t\t0\r\n"));
}

TEST_F(Export, ValuesWithTabsAndLineBreaksGetTheirOwnTerminators) {
    CCatalog c(m_folder);
    CSqlTable* t = c.Table(u"Notes", 1);
    c.Column(t, u"id", kInt, 4, true);
    c.Column(t, u"note", kVarChar, 50, false);
    c.Rows(t, {{Int(1), Str("a\tb|c")}, {Int(2), Str("line1\r\nline2\n")}, {Int(3), Null()}});
    CSqlTable* plain = c.Table(u"Plain", 2);
    c.Column(plain, u"id", kInt, 4, true);
    c.Rows(plain, {{Int(9)}});
    ASSERT_TRUE(ExportRecovery(c.Get(), m_folder.Path16(), &m_strOutput, nullptr));
    // "|" occurs in a value, so the next two free characters are taken.
    EXPECT_EQ(Show(Script("Notes.bcp")), "1~a\tb|c^\r\n2~line1\r\nline2\n^\r\n3~^\r\n");
    EXPECT_EQ(Show(Script("Plain.bcp")), "9\r\n");
    EXPECT_EQ(ReadBytes(Out("commit.bat")),
              CommitBat(Load("[dbo].[Notes]", "Notes.bcp", "-t \"~\" -r \"^\\r\\n\"") +
                        Load("[dbo].[Plain]", "Plain.bcp")));
}

// A tab in the first row and all but one candidate character beside it: no other pair is free,
// so the tab form stays, and the rows after the tab are all in the file, chunks of them too.
TEST_F(Export, TabFormKeptWhenNoPairIsFreeHoldsEveryRow) {
    CCatalog c(m_folder);
    CSqlTable* t = c.Table(u"Crowded", 1);
    c.Column(t, u"id", kInt, 4, true);
    c.Column(t, u"note", kVarChar, 60, false);
    std::vector<std::vector<STEntry>> rows = {{Int(1), Str("a\tb|~^`#@$!*+=;")}};
    std::string expected = "1\ta\tb|~^`#@$!*+=;\r\n";
    for (int i = 2; i <= 20000; ++i) {
        const std::string note = "row number " + std::to_string(i) + " of many";
        rows.push_back({Int(i), Str(note)});
        expected += std::to_string(i) + "\t" + note + "\r\n";
    }
    c.Rows(t, rows);
    ASSERT_TRUE(ExportRecovery(c.Get(), m_folder.Path16(), &m_strOutput, nullptr));
    const std::string text = Show(Script("Crowded.bcp"));
    EXPECT_EQ(text.size(), expected.size());
    EXPECT_TRUE(text == expected) << "the data file differs from the rows in the tab form";
    EXPECT_EQ(ReadBytes(Out("commit.bat")).find("-t \""), std::string::npos);
}

// Names from a damaged catalog quote, expand and break lines wherever they can; none of them
// may end a bracketed name, a string literal, a batch or a commit.bat argument early, or put a
// data file outside the output folder. One schema name holds every such character.
TEST_F(Export, HostileNamesStayInsideTheirQuotingAndTheFolder) {
    CCatalog c(m_folder);
    const std::u16string hostile = u"a]b'c%d\"e/..\\f";
    const std::u16string schema = u"s]'$`% \"x\r\ny";
    const struct {
        std::u16string strSchema;  // empty: the catalog named none, so dbo
        std::u16string strTable;
        std::u16string strShown;   // as the bcp line names it
    } tables[] = {
        {u"", hostile, u"[dbo].[a]]b'c%d\"e/..\\f]"},
        {u"", u"CON", u"[dbo].[CON]"},
        {u"", u"a/b", u"[dbo].[a/b]"},
        {u"", u"a_b", u"[dbo].[a_b]"},
        {u"", u"A_B", u"[dbo].[A_B]"},
        // A nameless table gets a made-up name; line breaks cannot stand on a command line.
        {u"", u"", u"[dbo].[Rec_Table##0]"},
        {u"", u"..", u"[dbo].[..]"},
        {u"", u"x\r\ny&z", u"[dbo].[x__y&z]"},
        // A shell would run this, were the name not quoted in commit.sh.
        {u"", u"$(touch pwned)", u"[dbo].[$(touch pwned)]"},
        // osql and bcp would read \" as an escaped quote, were the backslash not doubled.
        {u"", u"q\\\"r", u"[dbo].[q\\\"r]"},
        // A line of its own inside a name would end the batch ("GO") in every script.
        {u"", u"g\r\nGO\r\nh", u"[dbo].[g__GO__h]"},
        {schema, u"t $`", u"[s]]'$`% \"x__y].[t $`]"},
        // The schema keeps apart the data files of two tables of one name.
        {schema, u"a_b", u"[s]]'$`% \"x__y].[a_b]"},
    };
    uint32_t id = 10;
    for (const auto& entry : tables) {
        CSqlTable* t = c.Table(entry.strTable, id++);
        t->SetOwnerName(entry.strSchema);
        CSqlColumn* column = c.Column(t, u"c]1", kVarChar, 20, false);
        if (entry.strTable == u"t $`") column->SetColRuleId(500);
        c.Rows(t, {{Str("v\tw\r\nz")}});
    }
    c.Props(u"r']1", 500, u"R ", 0, u"CREATE RULE r1 AS @v <> ''")->SetOwnerName(schema);
    ASSERT_TRUE(ExportRecovery(c.Get(), m_folder.Path16(), &m_strOutput, nullptr));

    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(Show(m_strOutput)))
        if (entry.path().extension() == ".bcp") files.push_back(entry.path().filename().string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"$(touch pwned).bcp", "...bcp", "A_B_3.bcp", "Rec_Table##0.bcp",
                                               "_CON.bcp", "a]b'c%d_e_.._f.bcp", "a_b.bcp", "a_b_2.bcp",
                                               "g__GO__h.bcp", "q__r.bcp", "s]'$`% _x__y.a_b.bcp",
                                               "s]'$`% _x__y.t $`.bcp", "x__y&z.bcp"}));
    // Every file lies directly in the output folder and holds the value intact.
    for (const auto& f : files) EXPECT_EQ(Show(Script(f)), "v\tw\r\nz~\r\n") << f;

    // ] is doubled inside brackets, ' inside literals, both where a literal holds a bracketed name;
    // line breaks become "_" there as on the bcp lines, so scripts and commit.bat name one object.
    const std::u16string createSchema =
        u"IF SCHEMA_ID(N's]''$`% \"x__y') IS NULL EXEC(N'CREATE SCHEMA [s]]''$`% \"x__y]')\r\nGO\r\n\r\n";
    const std::u16string schemaScript = Script("Schema.sql");
    EXPECT_EQ(schemaScript.find(createSchema), 0u);
    EXPECT_NE(schemaScript.find(u"\r\n\r\nCREATE TABLE [dbo].[a]]b'c%d\"e/..\\f]( [c]]1] [varchar](20) NULL  )"
                                u"\r\nGO\r\n"),
              std::u16string::npos);
    EXPECT_NE(schemaScript.find(u"\r\n\r\nCREATE TABLE [s]]'$`% \"x__y].[t $`]( [c]]1] [varchar](20) NULL  )"
                                u"\r\nGO\r\n"),
              std::u16string::npos);
    EXPECT_EQ(Script("DefRule.sql"), createSchema + u"CREATE RULE r1 AS @v <> ''\r\nGO\r\n\r\n");
    EXPECT_EQ(Script("Constraints.sql"),
              u"EXEC sp_bindrule '[s]]''$`% \"x__y].[r'']]1]', '[s]]''$`% \"x__y].[t $`].[c]]1]'\r\nGO\r\n\r\n");
    EXPECT_NE(schemaScript.find(u"CREATE TABLE [dbo].[g__GO__h]("), std::u16string::npos);
    // No name makes a line that ends a batch: one GO per statement.
    const auto goLines = [](const std::u16string& script) {
        size_t n = 0;
        for (const std::u16string& line : bcptest::SplitOn(script, u"\r\n"))
            if (line == u"GO") ++n;
        return n;
    };
    EXPECT_EQ(goLines(schemaScript), 1 + std::size(tables));

    const std::string commit = ReadBytes(Out("commit.bat"));
    EXPECT_NE(commit.find(exporttest::Load("[dbo].[a]]b'c%%d\"\"e/..\\f]", "a]b'c%%d_e_.._f.bcp",
                                           "-t \"|\" -r \"~\\r\\n\"")),
              std::string::npos);
    EXPECT_NE(commit.find(exporttest::Load("[s]]'$`%% \"\"x__y].[t $`]", "s]'$`%% _x__y.t $`.bcp",
                                           "-t \"|\" -r \"~\\r\\n\"")),
              std::string::npos);
    EXPECT_NE(commit.find("bcp \"[dbo].[x__y&z]\" in \"x__y&z.bcp\""), std::string::npos);
    EXPECT_NE(commit.find("bcp \"[dbo].[q\\\\\"\"r]\" in \"q__r.bcp\""), std::string::npos);
    // Outside the doubled quotes of a name no line ends early: four lines per table.
    const std::string empty = exporttest::CommitBat(""), oneLoad = exporttest::Load("[dbo].[T]", "T.bcp");
    EXPECT_EQ(std::count(commit.begin(), commit.end(), '\n'),
              std::count(empty.begin(), empty.end(), '\n') + 1 +
                  std::count(oneLoad.begin(), oneLoad.end(), '\n') * int(std::size(tables)));

    // Read back as cmd.exe splits the lines, every bcp line names its table and a file that
    // exists, and the file read with that line's terminators gives the value back whole.
    const auto lines = bcptest::ReadBcpLines(Out("commit.bat"));
    ASSERT_EQ(lines.size(), std::size(tables));
    std::vector<std::u16string> named;
    for (const auto& [file, line] : lines) {
        SCOPED_TRACE(Show(file));
        named.push_back(line.strTable);
        const bcptest::STDataFile data = bcptest::ReadDataFile(Out(Show(file)), line);
        ASSERT_EQ(data.rows.size(), 1u);
        ASSERT_EQ(data.rows[0].size(), 1u);
        EXPECT_EQ(data.rows[0][0], std::optional<std::u16string>(u"v\tw\r\nz"));
    }
    std::sort(named.begin(), named.end());
    std::vector<std::u16string> expected;
    for (const auto& entry : tables) expected.push_back(entry.strShown);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(named, expected);

    // commit.sh names every table and file inside single quotes: run against stand-ins it loads
    // what commit.bat loads, and no name runs anything. shellcheck, when there, finds nothing.
    const std::string folder = Show(m_strOutput);
    if (const std::string shellcheck = replaytest::FindOnPath("shellcheck"); !shellcheck.empty()) {
        const replaytest::STProgramRun check = replaytest::CStandIns().Run({shellcheck, "commit.sh"}, folder);
        EXPECT_EQ(check.nStatus, 0);
        EXPECT_EQ(check.strOut + check.strErr, "");
    }
    if (replaytest::FindOnPath("bash").empty()) GTEST_SKIP() << "bash is not installed: commit.sh not run";
    replaytest::CStandIns standIns;
    const replaytest::STProgramRun run =
        standIns.Run({folder + "/commit.sh", "srv", "db $(touch pwned)", "sa"}, folder, {"SQLCMDPASSWORD=pw 'x'"});
    ASSERT_EQ(run.calls.size(), 7 + std::size(tables)) << run.strErr;
    replaytest::ExpectSameStepsAsCommitBat(folder, run, "srv", "db $(touch pwned)", "sa", "pw 'x'");
    EXPECT_FALSE(std::filesystem::exists(folder + "/pwned"));
}

TEST_F(Export, OutputFolderNamesTakeASuffixWhenTaken) {
    std::vector<std::string> made;
    for (int i = 0; i < 3; ++i) {
        CCatalog c(m_folder);
        ASSERT_TRUE(ExportRecovery(c.Get(), m_folder.Path16(), &m_strOutput, nullptr));
        made.push_back(std::filesystem::path(Show(m_strOutput)).filename().string());
    }
    EXPECT_EQ(made, (std::vector<std::string>{"Recovered Sales.mdf 07-Dec-25 09.05.07", "Recovered Sales.mdf 07-Dec-25 09.05.07_1",
                                              "Recovered Sales.mdf 07-Dec-25 09.05.07_2"}));
    std::tm t{};
    t.tm_year = 99;
    t.tm_mon = 0;
    t.tm_mday = 31;
    t.tm_hour = 23;
    t.tm_min = 59;
    t.tm_sec = 0;
    EXPECT_EQ(Show(CSqlScriptManager::BuildOutputFolderName(u"/nowhere/x", u"C:\\data\\My.mdf", t)),
              "/nowhere/x/Recovered My.mdf 31-Jan-99 23.59.00");
    EXPECT_EQ(Show(CSqlScriptManager::BuildOutputFolderName(u"/nowhere/", u"plain.mdf", t)),
              "/nowhere/Recovered plain.mdf 31-Jan-99 23.59.00");
}

// The save does not create its destination. It fails on the folder itself and keeps the path and
// the system's reason for the caller.
TEST_F(Export, MissingDestinationWritesNothingAndSaysWhy) {
    CCatalog c(m_folder);
    BuildSmallCatalog(c);
    c.Get()->m_strDestinationFolder = m_folder.File16("missing");
    CSqlScriptManager manager;
    EXPECT_FALSE(manager.SaveDatabase(c.Get()));
    EXPECT_FALSE(std::filesystem::exists(m_folder.File("missing")));
    EXPECT_EQ(manager.GetOutcome().strFailedPath, c.Get()->m_strDestinationFolder);
    EXPECT_EQ(CSqlScriptManager::DescribeOutcome(manager.GetOutcome()),
              "cannot write " + Show(c.Get()->m_strDestinationFolder) + ": No such file or directory");
    std::string error;
    // ExportRecovery words the same problem in its own way, so just a part of its message is
    // compared.
    EXPECT_FALSE(ExportRecovery(c.Get(), m_folder.File16("missing"), &m_strOutput, &error));
    EXPECT_NE(error.find("does not exist"), std::string::npos);
}

// One moment of stopping and the state in which the output folder must be left.
struct STStopCase {
    int32_t nStopAt;  // progress position at which Stop is pressed; 0 = before the first step
    // Text of the step that was under way, still without its "Done".
    const char* strStatusEnd;
    std::vector<std::string> complete;  // files with content beyond the byte order mark
    // Files the interrupted step had already created but not yet filled.
    std::vector<std::string> bomOnly;
    // Files not created yet; INCOMPLETE.txt must list each of them.
    std::vector<std::string> absent;
};

// Adds the stop case as a parameter while keeping the fixture's helpers and its reset of the
// globals.
class ExportStop : public Export, public ::testing::WithParamInterface<STStopCase> {};

TEST_P(ExportStop, LeavesTheFilesWrittenSoFar) {
    const STStopCase& s = GetParam();
    CCatalog c(m_folder);
    BuildSmallCatalog(c);
    CRecordingProgress progress;
    progress.m_nStopAt = s.nStopAt;
    c.Get()->m_pSaveProgressWnd = &progress;
    c.Get()->m_strDestinationFolder = m_folder.Path16();
    // Raised before SaveDatabase is called, so the first step starts with the stop already
    // requested.
    if (s.nStopAt == 0) g_bSavingStopped = true;
    EXPECT_FALSE(CSqlScriptManager().SaveDatabase(c.Get()));
    m_strOutput = c.Get()->m_strDestinationFolder;
    EXPECT_TRUE(g_strSavingStatus.Get().ends_with(ferrox::Utf8ToUtf16(s.strStatusEnd))) << Show(g_strSavingStatus.Get());
    // The byte order mark takes 2 bytes, so a larger file has real content.
    for (const auto& f : s.complete) EXPECT_GT(ReadBytes(Out(f)).size(), 2u) << f;
    for (const auto& f : s.bomOnly) EXPECT_EQ(ReadBytes(Out(f)), "\xFF\xFE") << f;
    for (const auto& f : s.absent) EXPECT_FALSE(std::filesystem::exists(Out(f))) << f;
    // The folder says it is incomplete, and names what it lacks.
    const std::string marker = ReadBytes(Out("INCOMPLETE.txt"));
    EXPECT_NE(marker.find("Reason: the save was stopped."), std::string::npos) << marker;
    // Takes the text from the heading on, so a file name in the lines above it cannot satisfy the
    // checks below.
    const std::string missing = marker.substr(marker.find("Missing or incomplete:"));
    // The indent and the line end are part of the search, so T.bcp is not found inside a longer
    // name.
    for (const auto& f : s.absent) EXPECT_NE(missing.find("  " + f + "\n"), std::string::npos) << f;
    for (const auto& f : s.complete)
        if (f != "Types.sql" || s.nStopAt != 3) EXPECT_EQ(missing.find("  " + f + "\n"), std::string::npos) << f;
}

// Follows the order of the steps: what is bomOnly at one position is complete at the next. At
// position 4 both commit files are already written but no table's data is, so the folder looks
// usable and INCOMPLETE.txt is what says otherwise.
INSTANTIATE_TEST_SUITE_P(
    EachStep, ExportStop,
    ::testing::Values(
        STStopCase{0, " Saving Tables ...", {}, {"Schema.sql"},
                   {"Indexes.sql", "Objects.sql", "commit.bat", "commit.sh", "T.bcp"}},
        STStopCase{1, "Saving Column Properties...", {"Schema.sql"}, {"Indexes.sql", "Constraints.sql"},
                   {"Objects.sql", "Types.sql", "commit.bat", "commit.sh", "T.bcp"}},
        STStopCase{2, "Saving Database Properties...", {"Schema.sql", "Indexes.sql", "Constraints.sql"},
                   {"Objects.sql", "DefRule.sql", "FKeys.sql"}, {"Types.sql", "commit.bat", "commit.sh", "T.bcp"}},
        STStopCase{3, "Saving User Data Types...", {"Objects.sql", "DefRule.sql", "FKeys.sql"}, {"Types.sql"},
                   {"commit.bat", "commit.sh", "T.bcp"}},
        STStopCase{4, "Saving Data...", {"Types.sql", "commit.bat", "commit.sh"}, {}, {"T.bcp", "Sales.Items.bcp"}}),
    [](const ::testing::TestParamInfo<STStopCase>& info) { return "AtPosition" + std::to_string(info.param.nStopAt); });

// A data file that cannot be written while the tables are written side by side: the first
// table in the folder's order that failed names the failure, whatever the others did, and the
// files from it on count as missing.
TEST_F(Export, AFailedDataFileIsNamedInTheTablesOrder) {
    CCatalog c(m_folder);
    CSqlTable* first = c.Table(u"First", 10);
    c.Column(first, u"a", kInt, 4, false);
    c.Rows(first, {{Int(1)}});
    CSqlTable* big = c.Table(u"Big", 11);
    c.Column(big, u"a", kVarChar, 100, false);
    c.Rows(big, std::vector<std::vector<STEntry>>(40000, {Str(std::string(90, 'b'))}));
    big->SetRecords(40000);
    CSqlTable* last = c.Table(u"Last", 12);
    c.Column(last, u"a", kInt, 4, false);
    c.Rows(last, {{Int(3)}});
    c.Get()->m_strDestinationFolder = m_folder.Path16();
    CSqlScriptManager manager;
    {
        outputfaults::CFileSizeLimit limit(512 * 1024);
        EXPECT_FALSE(manager.SaveDatabase(c.Get()));
    }
    m_strOutput = c.Get()->m_strDestinationFolder;
    EXPECT_EQ(Show(manager.GetOutcome().strFailedPath), Out("Big.bcp"));
    EXPECT_EQ(manager.GetOutcome().strReason, "File too large");
    EXPECT_FALSE(manager.GetOutcome().bStopped);
    const std::string marker = ReadBytes(Out("INCOMPLETE.txt"));
    const size_t missing = marker.find("Missing or incomplete:");
    ASSERT_NE(missing, std::string::npos) << marker;
    EXPECT_LT(marker.find("  First.bcp\n"), missing) << marker;
    EXPECT_GT(marker.find("  Big.bcp\n"), missing) << marker;
    EXPECT_GT(marker.find("  Last.bcp\n"), missing) << marker;
    // The big table's file keeps what was written before the limit.
    const std::string held = ReadBytes(Out("Big.bcp"));
    EXPECT_GT(held.size(), 2u);
    EXPECT_EQ(held.substr(0, 2), "\xFF\xFE");
}

// A record store that cannot be read (gone from the work folder, or no longer a file) fails the
// save by name: a data file short of its rows must never look whole.
TEST_F(Export, ARecordStoreThatCannotBeReadFailsTheSave) {
    for (const bool folderInItsPlace : {false, true}) {
        SCOPED_TRACE(folderInItsPlace ? "a folder in its place" : "gone");
        CCatalog c(m_folder);
        CSqlTable* table = c.Table(u"Orders", 10);
        c.Column(table, u"a", kInt, 4, false);
        c.Rows(table, {{Int(1)}, {Int(2)}});
        table->SetRecords(2);
        const std::string store = ferrox::Utf16ToUtf8(table->m_strRecordStorePath);
        ASSERT_EQ(::unlink(store.c_str()), 0);
        if (folderInItsPlace) ASSERT_EQ(::mkdir(store.c_str(), 0700), 0);
        c.Get()->m_strDestinationFolder = m_folder.Path16();
        CSqlScriptManager manager;
        EXPECT_FALSE(manager.SaveDatabase(c.Get()));
        m_strOutput = c.Get()->m_strDestinationFolder;
        EXPECT_EQ(manager.GetOutcome().strFailedPath, table->m_strRecordStorePath);
        EXPECT_TRUE(manager.GetOutcome().bReadFailed);
        const std::string why = CSqlScriptManager::DescribeOutcome(manager.GetOutcome());
        EXPECT_NE(why.find("cannot read the recovered rows in " + store), std::string::npos) << why;
        EXPECT_NE(ReadBytes(Out("INCOMPLETE.txt")).find("  Orders.bcp\n"), std::string::npos);
        if (folderInItsPlace) ::rmdir(store.c_str());
    }
}
