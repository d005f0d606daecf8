// Writer-made database files go through recovery and export end to end: the output folder
// is compared file by file with what a replay needs, byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <string_view>
#include <cstring>
#include <filesystem>
#include <memory>

#include "TestDatabase.h"
#include "ExportExpectations.h"
#include "TestFiles.h"
#include "XmlValues.h"
#include "api/Interface2K.h"
#include "catalog/SqlDataContainer.h"
#include "catalog/SqlTable.h"
#include "export/ExportRecovery.h"
#include "export/SavingState.h"
#include "export/SqlScriptManager.h"
#include "platform/TextCodec.h"

using namespace testdb;

namespace {

// Writes the database, recovers it and exports it; the output folder's files stay readable
// through Text/Bytes until the object goes.
class CWriterExport {
public:
    CWriterExport(CTestDatabase& db, bool is2005) {
        const std::string mdf = m_folder.File("writer.mdf");
        EXPECT_TRUE(db.Write(mdf));
        std::filesystem::create_directory(m_folder.File("out"));
        m_pContainer->m_strFilePath = ferrox::Utf8ToUtf16(mdf);
        CInterface2K::SetFileVersion(is2005);
        m_bParsed = CInterface2K().ParseFile(m_pContainer.get());
        exporttest::FixScriptClock();
        g_bSavingStopped = false;
        std::u16string output;
        m_bExported = ExportRecovery(m_pContainer.get(), m_folder.File16("out"), &output, &m_strError);
        CSqlScriptManager::SetTimeForTesting(nullptr);
        m_strOut = ferrox::Utf16ToUtf8(output);
    }
    bool IsDone() const { return m_bParsed && m_bExported; }
    const std::string& GetError() const { return m_strError; }
    const std::string& GetOutputFolder() const { return m_strOut; }
    CSqlTable* FindTable(const std::u16string& name) const {
        return dynamic_cast<CSqlTable*>(m_pContainer->m_pObjectList->SearchNode(name));
    }
    std::string Bytes(const std::string& file) const { return ReadBytes(m_strOut + "/" + file); }
    // A UTF-16LE file's text after its byte order mark, as UTF-8; "<no BOM>" when it has none.
    std::string Text(const std::string& file) const {
        bool bom = false;
        const std::u16string text = ReadUtf16File(m_strOut + "/" + file, &bom);
        return bom ? ferrox::Utf16ToUtf8(text) : "<no BOM>";
    }

private:
    CTempFolder m_folder;
    std::unique_ptr<CSqlDataContainer> m_pContainer = std::make_unique<CSqlDataContainer>();
    bool m_bParsed = false;
    bool m_bExported = false;
    std::string m_strError;
    std::string m_strOut;
};


std::vector<std::string> FolderListing(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The text of "EXEC (N'...' + N'...')": the literals joined, each '' one quote; nullopt for
// anything else.
std::optional<std::string> ExecutedText(std::string_view statement) {
    if (!statement.starts_with("EXEC (") || !statement.ends_with(")")) return std::nullopt;
    std::string_view rest = statement.substr(6, statement.size() - 7);
    std::string text;
    for (bool first = true; !rest.empty(); first = false) {
        if (!first) {
            if (!rest.starts_with(" + ")) return std::nullopt;
            rest.remove_prefix(3);
        }
        if (!rest.starts_with("N'")) return std::nullopt;
        size_t i = 2;
        for (;; ++i) {
            if (i >= rest.size()) return std::nullopt;
            if (rest[i] != '\'') {
                text += rest[i];
            } else if (i + 1 < rest.size() && rest[i + 1] == '\'') {
                text += '\'';
                ++i;
            } else {
                break;
            }
        }
        rest.remove_prefix(i + 1);
    }
    return text;
}

using exporttest::CommitBat;
using exporttest::Load;

}  // namespace

// A 2000 database with keys, a CHECK constraint, a DEFAULT constraint, a bound rule and a
// bound stand-alone default, a view, values of the common types (8-bit text with a Windows-1252
// euro sign, empty strings beside NULLs, an empty text value, a tiny float) and a table whose
// values hold tabs and line breaks.
TEST(WriterExport, Server2000OutputFolderIsExact) {
    using namespace std::string_literals;
    CTestDatabase db(k2000, u"shop");
    CTestObject& rule = db.AddRule("R_Positive", "create rule R_Positive as @v >= 0");
    CTestObject& zero = db.AddDefault("D_Zero", "create default D_Zero as 0");
    CTestTable& orders = db.AddTable("Orders");
    orders.Column("ID", kInt).Identity(10, 5).Column("Name", VarChar(20)).NotNull();
    orders.Check("CK_Orders_Name", "([Name] <> 'x')");
    orders.Column("Price", kMoney).Default("DF_Orders_Price", "(0)").BindRule(rule);
    orders.Column("Stamp", kDateTime).Column("Ratio", kFloat).Column("Wide", NVarChar(10));
    orders.Column("Note", kText).Column("Pic", kImage).Column("Flag", kBit).Column("Tag", kUniqueIdentifier);
    orders.PrimaryKey("PK_Orders", {"ID"});
    orders.Rows({{10, CTestValue::Raw({'c', 'a', 'f', 0xE9, ' ', 0x80}), "12.5000", "2001-02-03 04:05:06.997", 0.1,
                  "wide", "a note", CTestValue::Raw({0x01, 0xAB}), 1, "6F9619FF-8B86-D011-B42D-00C04FC964FF"},
                 {15, "", nullptr, nullptr, 1e-300, "", "", nullptr, 0, nullptr}});
    CTestTable& notes = db.AddTable("Notes");
    notes.Column("ID", kInt).NotNull().BindDefault(zero).Column("Body", VarChar(40));
    notes.Rows({{1, "line1\r\nline2"}, {2, "a\tb|c"}, {3, nullptr}});
    db.AddView("V_Orders", "create view V_Orders as select ID, Name from Orders");

    CWriterExport run(db, false);
    ASSERT_TRUE(run.IsDone()) << run.GetError();
    EXPECT_EQ(std::filesystem::path(run.GetOutputFolder()).filename(), "Recovered writer.mdf 07-Dec-25 09.05.07");
    EXPECT_EQ(FolderListing(run.GetOutputFolder()),
              (std::vector<std::string>{"Constraints.sql", "DefRule.sql", "FKeys.sql", "Indexes.sql", "Notes.bcp",
                                        "Objects.sql", "Orders.bcp", "Schema.sql", "Types.sql", "commit.bat",
                                        "commit.sh"}));

    EXPECT_EQ(run.Text("Schema.sql"),
              "CREATE TABLE [dbo].[Orders]( [ID] [int] IDENTITY(10,5) NOT NULL ,\r\n"
              " [Name] [varchar](20) NOT NULL ,\r\n"
              " [Price] [money] NULL CONSTRAINT [DF_Orders_Price] DEFAULT (0),\r\n"
              " [Stamp] [datetime] NULL ,\r\n"
              " [Ratio] [float] NULL ,\r\n"
              " [Wide] [nvarchar](10) NULL ,\r\n"
              " [Note] [text] NULL ,\r\n"
              " [Pic] [image] NULL ,\r\n"
              " [Flag] [bit] NULL ,\r\n"
              " [Tag] [uniqueidentifier] NULL  )\r\nGO\r\n\r\n"
              "CREATE TABLE [dbo].[Notes]( [ID] [int] NOT NULL ,\r\n"
              " [Body] [varchar](40) NULL  )\r\nGO\r\n\r\n");
    EXPECT_EQ(run.Text("Indexes.sql"),
              "ALTER TABLE [dbo].[Orders] WITH NOCHECK\r\n"
              "ADD CONSTRAINT [PK_Orders] PRIMARY KEY CLUSTERED \r\n( [ID] ASC ) \r\n\r\nON [PRIMARY]\r\nGO\r\n\r\n");
    EXPECT_EQ(run.Text("Constraints.sql"),
              "EXEC sp_bindrule '[dbo].[R_Positive]', '[dbo].[Orders].[Price]'\r\nGO\r\n\r\n"
              "ALTER TABLE [dbo].[Orders] WITH NOCHECK\r\nADD CONSTRAINT [CK_Orders_Name] CHECK ([Name] <> 'x')\r\n"
              "GO\r\n\r\n"
              "EXEC sp_bindefault '[dbo].[D_Zero]', '[dbo].[Notes].[ID]'\r\nGO\r\n\r\n");
    EXPECT_EQ(run.Text("FKeys.sql"), "");
    // A module is written under the SET options its status records (the writer's 2000 status 0: both off).
    EXPECT_EQ(run.Text("Objects.sql"), "SET QUOTED_IDENTIFIER OFF\r\nGO\r\nSET ANSI_NULLS OFF\r\nGO\r\n"
                                       "create view V_Orders as select ID, Name from Orders\r\nGO\r\n\r\n");
    EXPECT_EQ(run.Text("DefRule.sql"),
              "create rule R_Positive as @v >= 0\r\nGO\r\n\r\ncreate default D_Zero as 0\r\nGO\r\n\r\n");
    EXPECT_EQ(run.Text("Types.sql"), "");

    // One U+0000 for each empty string (varchar, nvarchar, text); nothing for a NULL.
    EXPECT_EQ(run.Text("Orders.bcp"),
              "10\tcaf\xc3\xa9 \xe2\x82\xac\t12.5000\t02/03/2001  04:05:06.997\t0.1\twide\ta note\t01AB\t1\t"
              "6F9619FF-8B86-D011-B42D-00C04FC964FF\r\n"
              "15\t\0\t\t\t1e-300\t\0\t\0\t\t0\t\r\n"s);
    // "|" occurs in a value, so "~" and "^" are the terminators.
    EXPECT_EQ(run.Text("Notes.bcp"), "1~line1\r\nline2^\r\n2~a\tb|c^\r\n3~^\r\n");
    EXPECT_EQ(run.Bytes("commit.bat"),
              CommitBat(Load("[dbo].[Orders]", "Orders.bcp") +
                        Load("[dbo].[Notes]", "Notes.bcp", "-t \"~\" -r \"^\\r\\n\"")));
    // commit.sh was rewritten with the terminators too, and names both for every table.
    EXPECT_TRUE(run.Bytes("commit.sh")
                    .ends_with("run_script 'DefRule.sql'\nrun_script 'Types.sql'\nrun_script 'Schema.sql'\n"
                               "load 'Orders.bcp' '[dbo].[Orders]' '\\t' '\\r\\n'\n"
                               "load 'Notes.bcp' '[dbo].[Notes]' '~' '^\\r\\n'\n"
                               "run_script 'Constraints.sql'\nrun_script 'Objects.sql'\nrun_script 'Indexes.sql'\n"
                               "run_script 'FKeys.sql'\necho 'Saving Done'\n"));
}

// A 2005 database with (max), xml and sql_variant columns: in-row and off-row values, empty
// strings beside NULLs, an xml value that is no binary XML, variants of several base types (a
// float and a datetime variant keep every digit), a CHECK and a DEFAULT constraint, a view, and
// a table in a schema whose row the catalog lacks, with an off-row value with a tab and a line
// break.
TEST(WriterExport, Server2005OutputFolderIsExact) {
    using namespace std::string_literals;
    auto variant = [](std::initializer_list<uint8_t> head, const Bytes& value) {
        Bytes bytes(head);
        bytes.insert(bytes.end(), value.begin(), value.end());
        return CTestValue::Raw(bytes);
    };
    Bytes tiny(8), stamp;
    const double small = 1e-10;
    std::memcpy(tiny.data(), &small, 8);  // little-endian, as the page stores it
    for (uint32_t v : {14859001u, 38516u})
        for (int i = 0; i < 4; ++i) stamp.push_back(static_cast<uint8_t>(v >> (8 * i)));

    CTestDatabase db(k2005, u"docs");
    CTestTable& docs = db.AddTable("Docs");
    docs.Column("ID", kInt).Identity(1, 1).Column("Body", VarChar(-1)).Column("Wide", NVarChar(-1));
    docs.Column("Doc", kXml).Column("Variant", kSqlVariant).Column("Pic", VarBinary(-1));
    docs.Column("Stamp", kDateTime).Default("DF_Docs_Stamp", "(getdate())");
    docs.Check("CK_Docs_ID", "([ID]>(0))");
    docs.PrimaryKey("PK_Docs", {"ID"});
    docs.Rows({{1, "short", "wide \xd0\x96", CTestValue::Raw(xmltest::Element(u"a", u"1")),
                variant({56, 1}, {7, 0, 0, 0}), CTestValue::Raw({0xCA, 0xFE}), "2005-06-15 13:45:30.003"},
               {2, CTestValue(std::string(9000, 'b')).OffRow(), CTestValue("off row").OffRow(),
                CTestValue::Raw(xmltest::Element(u"b")).OffRow(),
                variant({167, 1, 0x09, 0x04, 0xD0, 0x00, 0x0A, 0x00}, {'h', 'i'}),
                CTestValue::Raw(Bytes(3, 0x11)).OffRow(), nullptr},
               {3, "", "", nullptr, variant({62, 1}, tiny), nullptr, nullptr},
               {4, nullptr, nullptr, CTestValue::Raw(xmltest::Utf16(u"<c/>")), variant({61, 1}, stamp), nullptr,
                nullptr}});
    // Schema id 5 has no row in the writer's catalog: the placeholder name stands for it.
    CTestTable& notes = db.AddTable("Notes");
    notes.Owner(5);
    notes.Column("ID", kInt).NotNull().Column("Text", NVarChar(-1));
    notes.Rows({{1, CTestValue("a\r\nb\tc").OffRow()}, {2, "plain"}});
    db.AddView("V_Docs", "create view V_Docs as select ID, Body from Docs");

    CWriterExport run(db, true);
    ASSERT_TRUE(run.IsDone()) << run.GetError();
    EXPECT_EQ(FolderListing(run.GetOutputFolder()),
              (std::vector<std::string>{"Constraints.sql", "DefRule.sql", "Docs.bcp", "FKeys.sql", "Indexes.sql",
                                        "Objects.sql", "Schema.sql", "Types.sql", "UnknownSchema_5.Notes.bcp",
                                        "commit.bat", "commit.sh"}));
    const std::string createSchema =
        "IF SCHEMA_ID(N'UnknownSchema_5') IS NULL EXEC(N'CREATE SCHEMA [UnknownSchema_5]')\r\nGO\r\n\r\n";
    EXPECT_EQ(run.Text("Schema.sql"),
              createSchema +
              "CREATE TABLE [dbo].[Docs]( [ID] [int] IDENTITY(1,1) NOT NULL ,\r\n"
              " [Body] [varchar](max) NULL ,\r\n"
              " [Wide] [nvarchar](max) NULL ,\r\n"
              " [Doc] [xml] NULL ,\r\n"
              " [Variant] [sql_variant] NULL ,\r\n"
              " [Pic] [varbinary](max) NULL ,\r\n"
              " [Stamp] [datetime] NULL CONSTRAINT [DF_Docs_Stamp] DEFAULT (getdate()) )\r\nGO\r\n\r\n"
              "CREATE TABLE [UnknownSchema_5].[Notes]( [ID] [int] NOT NULL ,\r\n"
              " [Text] [nvarchar](max) NULL  )\r\nGO\r\n\r\n");
    EXPECT_EQ(run.Text("Indexes.sql"),
              "ALTER TABLE [dbo].[Docs] WITH NOCHECK\r\n"
              "ADD CONSTRAINT [PK_Docs] PRIMARY KEY CLUSTERED \r\n( [ID] ASC ) \r\n\r\nON [PRIMARY]\r\nGO\r\n\r\n");
    EXPECT_EQ(run.Text("Constraints.sql"),
              "ALTER TABLE [dbo].[Docs] WITH NOCHECK\r\nADD CONSTRAINT [CK_Docs_ID] CHECK ([ID]>(0))\r\nGO\r\n\r\n");
    EXPECT_EQ(run.Text("FKeys.sql"), "");
    // The writer's 2005 objects carry QUOTED_IDENTIFIER and ANSI_NULLS on, as real ones do.
    EXPECT_EQ(run.Text("Objects.sql"), "SET QUOTED_IDENTIFIER ON\r\nGO\r\nSET ANSI_NULLS ON\r\nGO\r\n"
                                       "create view V_Docs as select ID, Body from Docs\r\nGO\r\n\r\n");
    EXPECT_EQ(run.Text("DefRule.sql"), createSchema);
    EXPECT_EQ(run.Text("Types.sql"), "");

    // The xml value of row 4 is UTF-16 text, not binary XML: NULL, and counted.
    EXPECT_EQ(run.Text("Docs.bcp"),
              "1\tshort\twide \xd0\x96\t<a>1</a>\t7\tCAFE\t06/15/2005  13:45:30.003\r\n"
              "2\t" + std::string(9000, 'b') + "\toff row\t<b/>\thi\t111111\t\r\n"
              "3\t\0\t\0\t\t1e-10\t\t\r\n"
              "4\t\t\t\t06/15/2005  13:45:30.003\t\t\r\n"s);
    ASSERT_NE(run.FindTable(u"Docs"), nullptr);
    EXPECT_EQ(run.FindTable(u"Docs")->GetUndecodedValues(), 1u);
    EXPECT_EQ(run.Text("UnknownSchema_5.Notes.bcp"), "1|a\r\nb\tc~\r\n2|plain~\r\n");
    EXPECT_EQ(run.Bytes("commit.bat"),
              CommitBat(Load("[dbo].[Docs]", "Docs.bcp") +
                        Load("[UnknownSchema_5].[Notes]", "UnknownSchema_5.Notes.bcp", "-t \"|\" -r \"~\\r\\n\"")));
    EXPECT_NE(run.Bytes("commit.sh").find("load 'UnknownSchema_5.Notes.bcp' '[UnknownSchema_5].[Notes]' '|' '~\\r\\n'\n"),
              std::string::npos);
}

// osql and sqlcmd read GO, EXIT, QUIT, RESET, ED, "!!" and ":" commands (":r", ":setvar") at the
// start of any line, inside a module's text too. A text with such lines is run from string
// literals, so that no script line starts with one, and the server gets the text exactly; a
// text without them stays as it is.
TEST(WriterExport, TextLinesTheToolsWouldRunStartNoScriptLine) {
    const std::string procedure =
        "create procedure P_Tools as\r\n-- a comment\r\nGO\r\n:r evil.sql\r\n  !! touch pwned\r\nexit\r\n"
        "Quit(select 1)\r\n\tRESET\r\n:setvar x 1\r\nselect '$(x)', 'it''s'\r\ned\nGo 2\nselect 3\r:connect srv\r\n"
        "goto done\r\ndone: return";
    const std::string check = "([ID]>(0)\r\nexit\r\n)";
    const std::string fallback = "('a\r\n:r b.sql\r\n')";
    CTestDatabase db(k2005, u"tools");
    CTestTable& t = db.AddTable("T");
    t.Column("ID", kInt).Column("Note", VarChar(20)).Default("DF_T_Note", fallback);
    t.Check("CK_T_ID", check);
    t.Rows({{1, "a"}});
    db.AddProcedure("P_Tools", procedure);
    db.AddView("V_Plain", "create view V_Plain as\r\nselect ID -- GO on, not at a line start\r\nfrom T");
    CWriterExport run(db, true);
    ASSERT_TRUE(run.IsDone()) << run.GetError();

    const struct {
        const char* strFile;
        size_t nBatches;  // the GO lines the script needs
    } scripts[] = {{"Objects.sql", 6}, {"Constraints.sql", 1}, {"Schema.sql", 1}};
    for (const auto& script : scripts) {
        SCOPED_TRACE(script.strFile);
        const std::string text = run.Text(script.strFile);
        size_t goLines = 0;
        size_t start = 0;
        while (start <= text.size()) {
            size_t end = text.find_first_of("\r\n", start);
            if (end == std::string::npos) end = text.size();
            std::string line = text.substr(start, end - start);
            start = end + 1;
            if (line == "GO") {
                ++goLines;
                continue;
            }
            line.erase(0, line.find_first_not_of(" \t"));
            std::string word;
            for (char c : line) {
                if (!std::isalpha(static_cast<unsigned char>(c))) break;
                word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            }
            EXPECT_FALSE(line.starts_with(":") || line.starts_with("!") || word == "go" || word == "exit" ||
                         word == "quit" || word == "reset" || word == "ed")
                << line;
        }
        EXPECT_EQ(goLines, script.nBatches);
    }
    const std::string options = "SET QUOTED_IDENTIFIER ON\r\nGO\r\nSET ANSI_NULLS ON\r\nGO\r\n";
    const std::string objects = run.Text("Objects.sql");
    const std::string plain = "create view V_Plain as\r\nselect ID -- GO on, not at a line start\r\nfrom T\r\nGO\r\n\r\n";
    EXPECT_NE(objects.find(options + plain), std::string::npos) << objects;
    const size_t at = objects.find(options + "EXEC (");
    ASSERT_NE(at, std::string::npos) << objects;
    const size_t from = at + options.size();
    const size_t go = objects.find(")\r\nGO\r\n", from);
    ASSERT_NE(go, std::string::npos);
    EXPECT_EQ(ExecutedText(std::string_view(objects).substr(from, go + 1 - from)), procedure);

    const std::string constraints = run.Text("Constraints.sql");
    EXPECT_EQ(ExecutedText(std::string_view(constraints).substr(0, constraints.find("\r\nGO\r\n"))),
              "ALTER TABLE [dbo].[T] WITH NOCHECK\r\nADD CONSTRAINT [CK_T_ID] CHECK " + check);
    const std::string schema = run.Text("Schema.sql");
    const std::optional<std::string> table = ExecutedText(std::string_view(schema).substr(0, schema.find("\r\nGO\r\n")));
    ASSERT_TRUE(table.has_value()) << schema;
    EXPECT_EQ(table->rfind("CREATE TABLE [dbo].[T](", 0), 0u);
    EXPECT_NE(table->find("CONSTRAINT [DF_T_Note] DEFAULT " + fallback), std::string::npos) << *table;
}
