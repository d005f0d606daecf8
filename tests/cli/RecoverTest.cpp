#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "CliTestSupport.h"
#include "Interrupt.h"
#include "JsonStrict.h"
#include "MiniJson.h"
#include "RecoveryProgress.h"
#include "RecoveryRun.h"
#include "RecoverySummary.h"
#include "api/EngineFlags.h"
#include "api/PregressStatus.h"
#include "catalog/SqlDataContainer.h"
#include "catalog/SqlTable.h"
#include "platform/TextCodec.h"

using namespace tarnwick;

namespace {

CSqlColumn* AddColumn(CSqlTable* table, const std::u16string& name, uint8_t type, int16_t length, uint8_t typeState) {
    auto* column = new CSqlColumn;
    column->SetColName(name);
    column->SetDataType(type);
    column->SetLength(length);
    column->SetTypeState(typeState);
    AddTail(table->m_pColumnList, column);
    return column;
}

// A catalog as the readers would leave it: two user tables, a system table, a view and a
// primary key.
void FillCatalog(CSqlDataContainer* container) {
    auto* orders = new CSqlTable;
    orders->SetName(u"Orders");
    orders->SetId(1977);
    orders->SetObjType(u"U ");
    orders->SetRecords(12);
    orders->SetCatalogRecords(12);
    AddColumn(orders, u"ID", 56, 4, 1)->SetColumnIdentity(true, 100, 5);
    auto* note = AddColumn(orders, u"Note \"quoted\"\n\U0001F600", 231, 100, 0);
    note->SetPrecision(0);
    auto* price = AddColumn(orders, u"Price", 106, 9, 1);
    price->SetPrecision(18);
    price->SetScale(2);
    AddTail(container->m_pObjectList, orders);

    auto* system = new CSqlTable;
    system->SetName(u"sysobjects");
    system->SetId(1);
    system->SetObjType(u"S ");
    AddTail(container->m_pObjectList, system);

    auto* empty = new CSqlTable;
    empty->SetName(u"Later");
    empty->SetId(2001);
    empty->SetObjType(u"U ");
    empty->SetRecords(4);
    empty->SetCatalogRecords(4);
    AddTail(container->m_pObjectList, empty);

    auto* view = new CSqlObjectProps;
    view->SetName(u"OrdersView");
    view->SetId(3000);
    view->SetObjType(u"V ");
    view->SetValue(u"CREATE VIEW OrdersView AS SELECT * FROM Orders");
    AddTail(container->m_pObjectList, view);

    auto* key = new CSqlObjectKeys;
    key->SetName(u"PK_Orders");
    key->SetId(3001);
    key->SetObjType(u"PK");
    key->SetParentObj(1977);
    AddTail(container->m_pObjectList, key);

    auto* unique = new CSqlObjectProps;  // a constraint without text
    unique->SetName(u"UQ_Orders_Note");
    unique->SetId(3002);
    unique->SetObjType(u"UQ");
    AddTail(container->m_pObjectList, unique);

    auto* unknown = new CSqlObjectProps;  // a type of no known kind that still has text
    unknown->SetName(u"Odd");
    unknown->SetId(3003);
    unknown->SetObjType(u"ZZ");
    unknown->SetValue(u"text");
    AddTail(container->m_pObjectList, unknown);
}

TEST(RecoverySummary, KeepsTheCatalogCountThroughTheDataPhase) {
    clitest::CTempFolder temp;
    CSqlDataContainer container;
    FillCatalog(&container);
    CRecoveryProgress progress;

    // The catalog phase's own range messages come while the state is 0: nothing is taken.
    CPregressStatus::SetState(0);
    progress.SetRange(0, 8);
    progress.SetPos(8);
    EXPECT_FALSE(progress.IsDataPhase());

    // The data phase: state 1, range 0..N, then the decoder replaces the first table's count.
    CPregressStatus::SetState(1);
    progress.SetRange(0, 5);
    progress.SetPos(0);
    EXPECT_TRUE(progress.IsDataPhase());
    auto* orders = static_cast<CSqlTable*>(container.m_pObjectList->m_pHead);
    orders->m_strRecordStorePath = ferrox::Utf8ToUtf16(temp.File("orders.store"));
    orders->SetRecords(9);
    progress.SetPos(1);

    STRecoverySummary summary;
    CollectRecoverySummary(container, progress.IsDataPhase(), &summary);
    ASSERT_EQ(summary.tables.size(), 2u);  // the system table is not a user table
    EXPECT_EQ(summary.tables[0].nCatalogRows, 12u);
    ASSERT_TRUE(summary.tables[0].nDecodedRows.has_value());
    EXPECT_EQ(*summary.tables[0].nDecodedRows, 9u);
    // A table the run never reached keeps its catalog figure and has no decoded count.
    EXPECT_EQ(summary.tables[1].nCatalogRows, 4u);
    EXPECT_FALSE(summary.tables[1].nDecodedRows.has_value());
    // Keys and constraints without text are objects, not modules; text makes a module.
    ASSERT_EQ(summary.modules.size(), 2u);
    EXPECT_EQ(summary.modules[1].strName, u"Odd");
    ASSERT_EQ(summary.otherObjects.size(), 2u);
    EXPECT_EQ(summary.otherObjects[0].strType, u"PK");
    EXPECT_EQ(summary.otherObjects[0].nParent, 1977u);
    EXPECT_EQ(summary.otherObjects[1].strType, u"UQ");
    EXPECT_EQ(summary.modules[0].nTextLength, std::u16string(u"CREATE VIEW OrdersView AS SELECT * FROM Orders").size());
    CPregressStatus::SetState(0);
}

// What the scripts cannot make again is a loss the report names: a table type whose columns are
// lost, and index kinds beyond the plain ones and a table's first XML index.
TEST(RecoverySummary, ObjectsTheScriptsCannotMakeAreLosses) {
    CSqlDataContainer container;
    FillCatalog(&container);
    auto* orders = static_cast<CSqlTable*>(container.m_pObjectList->m_pHead);
    const struct {
        int32_t nId;
        uint8_t nType;
        const char16_t* name;
    } kIndexes[] = {{1, STSqlIndex::kClustered, u"PK"}, {256000, STSqlIndex::kXml, u"PXML"},
                    {256001, STSqlIndex::kXml, u"SXML"}, {256002, 4, u"SPATIAL"}};
    for (const auto& i : kIndexes) {
        STSqlIndex index;
        index.strName = i.name;
        index.nIndexId = i.nId;
        index.nType = i.nType;
        index.bClustered = i.nType == STSqlIndex::kClustered;
        orders->AddIndex(index);
    }
    auto* lostType = new CSqlUserType;
    lostType->SetTypeName(u"Lines");
    lostType->SetDataType(243);
    AddTail(container.m_pUserTypeList, lostType);

    STRecoverySummary summary;
    CollectRecoverySummary(container, true, &summary);
    const std::vector<std::string> losses = GetLossesAndGuesses(summary);
    ASSERT_EQ(losses.size(), 3u);
    EXPECT_EQ(losses[0], "table type Lines: its columns are lost, so it is not created");
    EXPECT_NE(losses[1].find("index SXML"), std::string::npos);
    EXPECT_NE(losses[2].find("index SPATIAL"), std::string::npos);
    EXPECT_FALSE(testjson::CParser(FormatSummaryJson(summary)).Parse()["complete"].bValue);
}

TEST(RecoverySummary, JsonHasEveryKeyAndParses) {
    CSqlDataContainer container;
    FillCatalog(&container);
    CPregressStatus::SetViewsCount(1);
    STRecoverySummary summary;
    summary.strFile = "/data/Sales\xC3\xA9.mdf";
    summary.strFormat = "2000";
    summary.nDbiVersion = 539;
    summary.bFormatFromBootPage = true;
    CollectRecoverySummary(container, false, &summary);
    const std::string text = FormatSummaryJson(summary);
    ASSERT_TRUE(clitest::CStrictJson::IsValid(text)) << text;
    ASSERT_EQ(text.back(), '\n');
    EXPECT_EQ(text.find('\n'), text.size() - 1) << "one JSON object on one line";

    const testjson::CValue json = testjson::CParser(text).Parse();
    for (const char* key : {"file", "format", "dbi_version", "tables", "modules", "counters", "stopped", "output_folder",
                            "sqlite", "csv_folder"})
        EXPECT_TRUE(std::any_of(json.members.begin(), json.members.end(), [&](auto& m) { return m.first == key; }))
            << key;
    EXPECT_EQ(json["file"].strValue, summary.strFile);
    EXPECT_EQ(json["format"].strValue, "2000");
    EXPECT_EQ(json["dbi_version"].dValue, 539);
    EXPECT_EQ(json["stopped"].eKind, testjson::CValue::kBool);
    EXPECT_TRUE(json["output_folder"].IsNull());
    EXPECT_TRUE(json["sqlite"].IsNull());
    EXPECT_TRUE(json["csv_folder"].IsNull());

    const auto& tables = json["tables"].items;
    ASSERT_EQ(tables.size(), 2u);
    EXPECT_EQ(tables[0]["name"].strValue, "Orders");
    EXPECT_EQ(tables[0]["id"].dValue, 1977);
    EXPECT_EQ(tables[0]["type"].strValue, "U ");
    EXPECT_EQ(tables[0]["catalog_rows"].dValue, 12);
    EXPECT_TRUE(tables[0]["decoded_rows"].IsNull());
    const auto& columns = tables[0]["columns"].items;
    ASSERT_EQ(columns.size(), 3u);
    for (const char* key : {"name", "type", "length", "precision", "scale", "nullable", "identity"})
        EXPECT_FALSE(columns[0][key].IsNull()) << key;
    EXPECT_EQ(columns[0]["type"].strValue, "int");
    EXPECT_FALSE(columns[0]["nullable"].bValue);
    EXPECT_TRUE(columns[0]["identity"].bValue);
    EXPECT_EQ(columns[0]["seed"].dValue, 100);
    EXPECT_EQ(columns[0]["increment"].dValue, 5);
    EXPECT_EQ(columns[1]["name"].strValue, "Note \"quoted\"\n\xF0\x9F\x98\x80");
    EXPECT_EQ(columns[1]["type"].strValue, "nvarchar");
    EXPECT_TRUE(columns[1]["nullable"].bValue);
    EXPECT_FALSE(columns[1]["identity"].bValue);
    EXPECT_EQ(columns[2]["type"].strValue, "decimal");
    EXPECT_EQ(columns[2]["precision"].dValue, 18);
    EXPECT_EQ(columns[2]["scale"].dValue, 2);

    const auto& modules = json["modules"].items;
    ASSERT_EQ(modules.size(), 2u);
    ASSERT_EQ(json["other_objects"].items.size(), 2u);
    EXPECT_EQ(json["other_objects"].items[0]["name"].strValue, "PK_Orders");
    for (const char* key : {"name", "type", "id", "parent", "text_length"}) EXPECT_FALSE(modules[0][key].IsNull()) << key;
    EXPECT_EQ(modules[0]["type"].strValue, "V ");
    for (const char* key : {"tables", "records", "views", "procedures", "rules", "triggers", "defaults", "functions"})
        EXPECT_EQ(json["counters"][key].eKind, testjson::CValue::kNumber) << key;
    EXPECT_EQ(json["counters"]["views"].dValue, 1);
    CPregressStatus::SetViewsCount(0);
}

TEST(Recover, WithoutACatalogSaysSoExitsOneAndLeavesNothing) {
    clitest::CTempFolder temp;
    clitest::CWorkFolderRedirect redirect(temp.GetPath());
    clitest::CPageImage image(16);
    image.SetBootPage(539);
    image.Write(temp.File("bare.mdf"));

    const auto text = clitest::Run({"recover", temp.File("bare.mdf")});
    EXPECT_EQ(text.nCode, kExitFailed);
    EXPECT_NE(text.strErr.find("format 2000 chosen"), std::string::npos) << text.strErr;
    EXPECT_NE(text.strErr.find("catalog could not be rebuilt"), std::string::npos) << text.strErr;

    const auto json = clitest::Run({"recover", temp.File("bare.mdf"), "--format", "2005", "--json"});
    EXPECT_EQ(json.nCode, kExitFailed);
    ASSERT_TRUE(clitest::CStrictJson::IsValid(json.strOut)) << json.strOut;
    const testjson::CValue value = testjson::CParser(json.strOut).Parse();
    EXPECT_EQ(value["format"].strValue, "2005");
    EXPECT_EQ(value["format_source"].strValue, "option");
    EXPECT_EQ(value["completed"].bValue, false);
    EXPECT_NE(value["error"].strValue.find("catalog could not be rebuilt"), std::string::npos);
    EXPECT_EQ(clitest::CountWorkFiles(temp.GetPath()), 0u);
}

TEST(Recover, AnUnusableWorkFolderIsReportedBeforeAnythingRuns) {
    clitest::CTempFolder temp;
    clitest::CTempFolder other;
    clitest::CWorkFolderRedirect redirect(temp.GetPath());
    clitest::CPageImage image(16);
    image.SetBootPage(539);
    image.Write(temp.File("db.mdf"));
    // A symlink in place of the work folder could send recovered data anywhere.
    const std::string work = temp.GetPath() + "/MORVEKSQL-" + std::to_string(::geteuid());
    std::filesystem::create_directory_symlink(other.GetPath(), work);
    const auto run = clitest::Run({"recover", temp.File("db.mdf")});
    EXPECT_EQ(run.nCode, kExitFailed);
    EXPECT_NE(run.strErr.find("work folder cannot be used"), std::string::npos) << run.strErr;
    EXPECT_NE(run.strErr.find("symbolic link"), std::string::npos) << run.strErr;
    EXPECT_TRUE(std::filesystem::is_empty(other.GetPath()));
}

// Every run that ends before it starts still prints one JSON object with --json, saying why:
// an empty standard output would read as success to a script.
TEST(Recover, EveryEarlyFailureGivesAJsonObjectWithTheError) {
    clitest::CTempFolder temp;
    clitest::CWorkFolderRedirect redirect(temp.GetPath());
    clitest::CPageImage image(16);
    image.SetBootPage(539);
    image.Write(temp.File("db.mdf"));
    clitest::CPageImage unknown(16);
    unknown.SetBootPage(100);
    unknown.Write(temp.File("odd.mdf"));
    const struct {
        std::vector<std::string> args;
        int nCode;
        const char* error;
    } cases[] = {
        {{"recover", temp.File("missing.mdf"), "--json"}, kExitUsage, "cannot open the database file"},
        {{"recover", temp.GetPath(), "--json"}, kExitUsage, "not a regular file or block device"},
        {{"recover", temp.File("odd.mdf"), "--json"}, kExitUsage, "odd.mdf"},
        {{"recover", temp.File("db.mdf"), "--out", temp.File("none"), "--json"}, kExitUsage, "--out:"},
        {{"pages", temp.File("missing.mdf"), "--json"}, kExitUsage, "cannot open the database file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[1]);
        const auto run = clitest::Run(c.args);
        EXPECT_EQ(run.nCode, c.nCode);
        ASSERT_TRUE(clitest::CStrictJson::IsValid(run.strOut)) << run.strOut;
        const testjson::CValue value = testjson::CParser(run.strOut).Parse();
        EXPECT_FALSE(value["completed"].bValue);
        EXPECT_NE(value["error"].strValue.find(c.error), std::string::npos) << run.strOut;
        EXPECT_NE(run.strErr.find(c.error), std::string::npos) << run.strErr;
    }
}

TEST(Interrupt, SignalsOnlyRaiseTheFlagWhileGuarded) {
    ClearInterrupt();
    struct sigaction before {};
    ::sigaction(SIGINT, nullptr, &before);
    {
        CInterruptGuard guard;
        ::raise(SIGINT);
        EXPECT_TRUE(IsInterruptRequested());
        ClearInterrupt();
        ::raise(SIGTERM);
        EXPECT_TRUE(IsInterruptRequested());
    }
    struct sigaction after {};
    ::sigaction(SIGINT, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
    ClearInterrupt();
}

TEST(Interrupt, ARequestReachesTheEngineAndMarksTheRunStopped) {
    clitest::CTempFolder temp;
    clitest::CWorkFolderRedirect redirect(temp.GetPath());
    clitest::CPageImage image(16);
    image.SetBootPage(539);
    image.Write(temp.File("db.mdf"));
    CSqlDataContainer container;
    container.m_strFilePath = ferrox::Utf8ToUtf16(temp.File("db.mdf"));
    CRecoveryProgress progress;
    container.m_pProgressWnd = &progress;
    RequestInterrupt();
    const STRunResult run = RunRecovery(&container, &progress, nullptr, 80);
    EXPECT_TRUE(run.bStopped);
    EXPECT_FALSE(run.bParsed);
    EXPECT_TRUE(ferrox::IsStopRequested());
    ClearInterrupt();
}

TEST(ProgressLine, TheRecoveryCountsTheCatalogThenTheDataPages) {
    CRecoveryProgress progress;
    CPregressStatus::SetState(0);
    progress.SetRange(0, 8);
    progress.SetPos(4);
    const STProgressFigures catalog = RecoveryFigures(progress);
    EXPECT_DOUBLE_EQ(catalog.dShare, 0.025);
    EXPECT_EQ(catalog.strWhat.rfind("reading the catalog", 0), 0u) << catalog.strWhat;
    CPregressStatus::SetState(1);
    progress.SetRange(0, 40);
    CPregressStatus::SetPagesToRead(200);
    CPregressStatus::SetPagesRead(50);
    const STProgressFigures data = RecoveryFigures(progress);
    EXPECT_DOUBLE_EQ(data.dShare, 0.05 + 0.95 * 0.25);
    EXPECT_EQ(data.nBytes, 50u * 8192);
    EXPECT_EQ(data.strWhat.rfind("data pages 50 of 200", 0), 0u) << data.strWhat;
    CPregressStatus::SetState(0);
    CPregressStatus::SetPagesToRead(0);
    CPregressStatus::SetPagesRead(0);
}

}  // namespace
