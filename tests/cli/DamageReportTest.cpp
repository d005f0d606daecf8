// The recovery report of a damaged file: what it calls lost is what did not come back, in the
// JSON "damage" object, the text report and the output folder's "Recovery report.txt".
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "CliTestSupport.h"
#include "RealData.h"
#include "MiniJson.h"
#include "TestCatalog2005.h"
#include "TestDatabase.h"
#include "pages/ByteOrder.h"
#include "pages/PageChecksum.h"
#include "pages/PageFormat.h"

using namespace testdb;

namespace {

struct STRun {
    int nCode = 0;
    testjson::CValue json;
    std::string strText;
};

// The --json document and the text report of the same file.
STRun Recover(const std::string& path, const std::vector<std::string>& more = {}) {
    clitest::STJsonRun json = clitest::RecoverJson(path, more);
    return {json.nCode, std::move(json.json), clitest::Run({"recover", path}).strOut};
}

const testjson::CValue* TableOf(const testjson::CValue& json, const std::string& name) {
    for (const auto& t : json["tables"].items)
        if (t["name"].strValue == name) return &t;
    return nullptr;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::unique_ptr<CTestDatabase> Orders(EVersion version) {
    auto db = std::make_unique<CTestDatabase>(version, u"damaged");
    if (version == k2005) db->SetCatalogWriter(std::make_unique<CCatalogWriter2005>());
    CTestTable& t = db->AddTable("Orders");
    t.Column("ID", kInt).NotNull().Column("Note", VarChar(80)).Column("Who", Char(12));
    t.Generate(1500, [](uint64_t i) -> CTestRow {
        return {static_cast<long long>(i), "order note number " + std::to_string(i * 7), "c" + std::to_string(i % 9)};
    });
    return db;
}

}  // namespace

// A zeroed data page: the rows it held are the rows the report calls lost, the page is named,
// and the run exits 3 with the folder's report saying the same.
TEST(DamageReport, RowsItCallsLostAreTheRowsThatDidNotComeBack) {
    for (EVersion version : {k2000, k2005}) {
        SCOPED_TRACE(version == k2000 ? "2000" : "2005");
        clitest::CTempFolder folder;
        auto db = Orders(version);
        db->Build();
        const std::string clean = folder.File("clean.mdf");
        ASSERT_TRUE(db->Write(clean));
        const STRun before = Recover(clean, {"--out", folder.GetPath()});
        EXPECT_EQ(before.nCode, tarnwick::kExitDone);
        const testjson::CValue* whole = TableOf(before.json, "Orders");
        ASSERT_NE(whole, nullptr);
        EXPECT_EQ((*whole)["damage"]["rows_lost"].dValue, 0);
        EXPECT_EQ((*whole)["damage"]["pages_not_data"].dValue, 0);
        EXPECT_NE(ReadFile(before.json["output_folder"].strValue + "/Recovery report.txt")
                      .find("Complete: nothing was lost or guessed."),
                  std::string::npos);

        const std::vector<uint32_t> pages = db->FindTable("Orders")->GetDataPages();
        ASSERT_GE(pages.size(), 3u);
        db->Damage().ZeroPage(pages[1]);
        const std::string damaged = folder.File("damaged.mdf");
        ASSERT_TRUE(db->Write(damaged));
        clitest::CTempFolder out;
        const STRun after = Recover(damaged, {"--out", out.GetPath()});
        EXPECT_EQ(after.nCode, tarnwick::kExitIncomplete);
        EXPECT_FALSE(after.json["complete"].bValue);
        const testjson::CValue* table = TableOf(after.json, "Orders");
        ASSERT_NE(table, nullptr);
        const testjson::CValue& damage = (*table)["damage"];
        const double lost = (*whole)["decoded_rows"].dValue - (*table)["decoded_rows"].dValue;
        EXPECT_GT(lost, 0);
        EXPECT_EQ(damage["rows_lost"].dValue, lost);
        EXPECT_EQ(damage["rows_in_catalog"].dValue, (*whole)["decoded_rows"].dValue);
        EXPECT_EQ(damage["pages_listed"].dValue, (*whole)["damage"]["pages_listed"].dValue);
        const std::string line = std::to_string(static_cast<int>(lost)) + " of the 1500 rows in the catalog did not "
                                 "come back";
        EXPECT_NE(after.strText.find(line), std::string::npos) << after.strText;
        const std::string report = ReadFile(after.json["output_folder"].strValue + "/Recovery report.txt");
        EXPECT_NE(report.find("Orders: 1500 rows in the catalog, " + std::to_string(1500 - int(lost)) + " decoded"),
                  std::string::npos)
            << report;
        EXPECT_NE(report.find("Orders: " + line), std::string::npos) << report;
    }
}

// A file cut short inside a table: the table itself names the pages it lost past the end (its
// maps name them past the extent of the file's last page, which no undamaged file's maps do).
// Real files, whose catalog lies in their first pages, cut inside the table they end with.
TEST(DamageReport, PagesCutOffTheEndAreNamedAtTheirTable) {
    for (const char* name : {"655__itsligo__sampledbs__northwnd.mdf",
                             "661__EugeneSu0515__t4CodeTemplate__AdventureWorksLT2008_Data.mdf"}) {
        SCOPED_TRACE(name);
        const std::filesystem::path original = realdata::Dir() / name;
        if (!std::filesystem::exists(original)) GTEST_SKIP() << original << " absent (real data set absent)";
        // The table whose mapped data pages reach furthest (the list's first page is the
        // catalog's), and the start of the extent of its last one.
        const auto intact = realdata::Recover(original);
        const CSqlTable* last = nullptr;
        uint32_t lastPage = 0;
        for (const CSqlObject* o = intact->m_pObjectList->m_pHead; o; o = o->m_pNext) {
            const auto* t = dynamic_cast<const CSqlTable*>(o);
            if (!t || t->GetObjType() != u"U " || t->GetRecords() == 0) continue;
            const auto& pages = t->GetPageList().GetPages();
            for (size_t i = 1; i < pages.size(); ++i)
                if (pages[i].nPage > lastPage && pages[i].GetOffset() < std::filesystem::file_size(original)) {
                    lastPage = pages[i].nPage;
                    last = t;
                }
        }
        ASSERT_NE(last, nullptr);
        const uint32_t keep = lastPage / 8 * 8;
        clitest::CTempFolder folder;
        const std::string path = folder.File(name);
        std::filesystem::copy_file(original, path);
        std::filesystem::permissions(path, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
        std::filesystem::resize_file(path, uint64_t(keep) * 8192);
        const STRun run = Recover(path);
        EXPECT_EQ(run.nCode, tarnwick::kExitIncomplete) << run.json["error"].strValue;
        const std::u16string schema = last->GetOwnerName();
        const std::string table =
            (schema.empty() || schema == u"dbo" ? "" : ferrox::Utf16ToUtf8(schema) + ".") + ferrox::Utf16ToUtf8(last->GetName()) + ": ";
        bool named = false;
        for (const auto& loss : run.json["losses"].items)
            named = named || (loss.strValue.rfind(table, 0) == 0 &&
                              loss.strValue.find(" of its pages lie past the end of the file, which is cut short: what "
                                                 "they held is lost") != std::string::npos);
        EXPECT_TRUE(named) << table << "\n" << run.strText;
    }
}

// Real files losing one page of the catalog's table of objects and one of its table of columns
// (sysobjects and syscolumns; sysrowsets and syscolpars in 2005 and later, the storage rows
// going with the first): every table whose rows do not all come back has a loss line of its own,
// by its name or, where the name went too, by its object id.
TEST(DamageReport, EveryTableThatLosesRowsWithTheCatalogSaysSo) {
    const struct {
        const char* file;
        uint32_t objects, columns;  // the two system tables' object ids
    } cases[] = {{"539__ahaoouba__sqldata__pubs.mdf", 1, 3},
                 {"661__EugeneSu0515__t4CodeTemplate__AdventureWorksLT2008_Data.mdf", 5, 41}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::filesystem::path original = realdata::Dir() / c.file;
        if (!std::filesystem::exists(original)) GTEST_SKIP() << original << " absent (real data set absent)";
        const std::string bytes = ReadFile(original.string());
        const STRun intact = Recover(original.string());
        std::map<uint32_t, std::vector<uint32_t>> pagesOf;
        for (uint32_t p = 0; (p + 1) * 8192u <= bytes.size(); ++p) {
            const auto* page = reinterpret_cast<const uint8_t*>(bytes.data()) + size_t(p) * 8192;
            if (ferrox::LoadU16(page) == ferrox::page::kDataPage && ferrox::LoadU16(page + 6) < 256)
                pagesOf[ferrox::LoadU32(page + 24)].push_back(p);
        }
        ASSERT_FALSE(pagesOf[c.objects].empty());
        ASSERT_FALSE(pagesOf[c.columns].empty());
        clitest::CTempFolder folder;
        for (uint32_t a : pagesOf[c.objects])
            for (uint32_t b : pagesOf[c.columns]) {
                SCOPED_TRACE(std::to_string(a) + " and " + std::to_string(b));
                std::string copy = bytes;
                for (uint32_t p : {a, b}) std::fill_n(copy.begin() + std::ptrdiff_t(p) * 8192, 8192, '\0');
                const std::string path = folder.File("catalog.mdf");
                std::ofstream(path, std::ios::binary | std::ios::trunc) << copy;
                const STRun run = Recover(path);
                for (const auto& was : intact.json["tables"].items) {
                    const std::string schema = was["schema"].strValue;
                    const std::string name = (schema == "dbo" ? "" : schema + ".") + was["name"].strValue;
                    const testjson::CValue* now = TableOf(run.json, was["name"].strValue);
                    if (now && (*now)["decoded_rows"].dValue == was["decoded_rows"].dValue) continue;
                    const std::string id = "object " + std::to_string(static_cast<uint64_t>(was["id"].dValue));
                    bool named = false;
                    for (const auto& loss : run.json["losses"].items)
                        named = named || loss.strValue.rfind(name + ": ", 0) == 0 ||
                                loss.strValue.find(id + " ") != std::string::npos ||
                                loss.strValue.find(id + ")") != std::string::npos;
                    EXPECT_TRUE(named) << name << " lost rows and no loss line names it";
                }
            }
    }
}

// A zeroed PFS page: whether a page found by its header is still in use is then told by the
// page itself. The freed copies a rebuild leaves of a table's rows (its header still names the
// table) are left out, so every row comes back once, even when the table's IAM page is lost
// too and all its pages are found by their headers.
TEST(DamageReport, AZeroedPfsPageGivesEveryRowBackOnce) {
    for (EVersion version : {k2000, k2005})
        for (bool iamLost : {false, true}) {
            SCOPED_TRACE(std::string(version == k2000 ? "2000" : "2005") + (iamLost ? ", IAM page lost" : ""));
            clitest::CTempFolder folder;
            auto db = Orders(version);
            std::vector<CTestRow> copies;
            for (int64_t i = 0; i < 400; ++i)
                copies.push_back({static_cast<long long>(i), "order note number " + std::to_string(i * 7),
                                  "c" + std::to_string(i % 9)});
            db->FindTable("Orders")->FreedPageRows(std::move(copies));
            db->Build();
            db->Damage().ZeroPage(ferrox::pfs::kFirstPage);
            if (iamLost)
                for (uint32_t iam : db->FindTable("Orders")->GetIAMPages()) db->Damage().ZeroPage(iam);
            const std::string path = folder.File("nopfs.mdf");
            ASSERT_TRUE(db->Write(path));
            const STRun run = Recover(path);
            EXPECT_EQ(run.nCode, tarnwick::kExitIncomplete);
            const testjson::CValue* table = TableOf(run.json, "Orders");
            ASSERT_NE(table, nullptr);
            EXPECT_EQ((*table)["decoded_rows"].dValue, 1500) << run.strText;
            EXPECT_EQ((*table)["damage"]["rows_lost"].dValue, 0);
            EXPECT_NE(run.strText.find("(pages 1"), std::string::npos) << run.strText;
        }
}

// On a real file the PFS pages tell a zeroed page of a table from an unused one of its extents.
TEST(DamageReport, AZeroedPageOfARealFileIsNamed) {
    const std::string original = std::string(TARNWICK_REALDATA_DIR) + "/655__itsligo__sampledbs__northwnd.mdf";
    std::ifstream in(original, std::ios::binary);
    if (!in) GTEST_SKIP() << original << " absent (real data set absent)";
    std::vector<char> bytes(std::istreambuf_iterator<char>(in), {});
    clitest::CTempFolder folder;
    const STRun before = Recover(original);
    const testjson::CValue* whole = TableOf(before.json, "Orders");
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ((*whole)["damage"]["pages_not_data"].dValue, 0);
    // The first data page of Orders: its header names the table's allocation unit.
    uint32_t victim = 0;
    for (uint32_t p = 16; p * 8192u + 8192u <= bytes.size() && !victim; ++p) {
        const auto* page = reinterpret_cast<const uint8_t*>(bytes.data()) + size_t(p) * 8192;
        // User tables' allocation units carry 256 or more in the header's high id part.
        if (ferrox::LoadU16(page) != ferrox::page::kDataPage || ferrox::LoadU16(page + ferrox::page::kIndexId2005Hi) < 256)
            continue;
        std::vector<char> copy = bytes;
        std::fill_n(copy.begin() + std::ptrdiff_t(p) * 8192, 8192, 0);
        std::ofstream(folder.File("probe.mdf"), std::ios::binary).write(copy.data(), std::streamsize(copy.size()));
        const STRun probe = Recover(folder.File("probe.mdf"));
        const testjson::CValue* t = TableOf(probe.json, "Orders");
        if (t && (*t)["decoded_rows"].dValue < (*whole)["decoded_rows"].dValue) {
            victim = p;
            EXPECT_EQ(probe.nCode, tarnwick::kExitIncomplete);
            EXPECT_EQ((*t)["damage"]["pages_not_data"].dValue, 1);
            ASSERT_FALSE(probe.json["losses"].items.empty());
            EXPECT_NE(probe.json["losses"].items[0].strValue.find("zeroed or overwritten (pages " + std::to_string(p) +
                                                                  ")"),
                      std::string::npos);
            EXPECT_EQ((*t)["damage"]["rows_lost"].dValue,
                      (*whole)["decoded_rows"].dValue - (*t)["decoded_rows"].dValue);
        }
    }
    EXPECT_NE(victim, 0u) << "no data page of Orders found";
}

// A boot page that cannot be read no longer leaves the format to the user: every reader is
// tried, the one whose catalog gives the most rows wins, and the report says so.
TEST(DamageReport, AnUnreadableBootPageIsReadByTheReaderThatFits) {
    const struct {
        const char* file;  // empty: a writer-made 2000 database
        const char* format;  // empty: either later reader (a 2008 catalog without 2008-only types reads alike)
    } cases[] = {
        {"", "2000"},
        {"539__ahaoouba__sqldata__pubs.mdf", "2000"},
        {"611__anhnbt-it__hna-c-sharp-assignment-6-mdi-example__pubs.mdf", "2005"},
        {"655__itsligo__sampledbs__northwnd.mdf", "2008"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        clitest::CTempFolder folder;
        std::string original = std::string(TARNWICK_REALDATA_DIR) + "/" + c.file;
        if (!*c.file) {
            original = folder.File("writer.mdf");
            ASSERT_TRUE(Orders(k2000)->Write(original));
        }
        std::ifstream in(original, std::ios::binary);
        if (!in) GTEST_SKIP() << original << " absent (real data set absent)";
        std::vector<char> bytes(std::istreambuf_iterator<char>(in), {});
        const STRun before = Recover(original);
        std::fill_n(bytes.begin() + std::ptrdiff_t(ferrox::page::kBootPageNumber) * 8192, 8192, 0);
        std::ofstream(folder.File("noboot.mdf"), std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        const STRun after = Recover(folder.File("noboot.mdf"));
        EXPECT_EQ(after.nCode, tarnwick::kExitIncomplete);
        if (*c.format)
            EXPECT_EQ(after.json["format"].strValue, c.format);
        else
            EXPECT_NE(after.json["format"].strValue, "2000");
        EXPECT_EQ(after.json["format_source"].strValue, "readers tried");
        ASSERT_EQ(after.json["tables"].items.size(), before.json["tables"].items.size());
        for (size_t i = 0; i < before.json["tables"].items.size(); ++i)
            EXPECT_EQ(after.json["tables"].items[i]["decoded_rows"].dValue,
                      before.json["tables"].items[i]["decoded_rows"].dValue);
        ASSERT_FALSE(after.json["losses"].items.empty());
        EXPECT_NE(after.json["losses"].items[0].strValue.find("the boot page cannot be read"), std::string::npos);
        EXPECT_NE(after.strText.find("Warning: the boot page cannot be read"), std::string::npos);
    }
}

// A default collation the file names but no collation table knows is a guess the report names.
TEST(DamageReport, AnUnknownDefaultCollationIsAGuess) {
    clitest::CTempFolder folder;
    auto db = Orders(k2000);
    db->DefaultCollation(0x7FFF0001, 1252);
    ASSERT_TRUE(db->Write(folder.File("odd.mdf")));
    const STRun run = Recover(folder.File("odd.mdf"));
    EXPECT_EQ(run.nCode, tarnwick::kExitIncomplete);
    ASSERT_FALSE(run.json["losses"].items.empty());
    EXPECT_NE(run.json["losses"].items[0].strValue.find("default collation cannot be read (id 2147418113)"),
              std::string::npos)
        << run.json["losses"].items[0].strValue;
}

namespace {

// Every CSV file of a recovery, by name (the folder's Recovery report.txt left out).
std::map<std::string, std::string> CsvFiles(const std::string& mdf, const clitest::CTempFolder& where) {
    const STRun run = Recover(mdf, {"--csv", where.GetPath()});
    std::map<std::string, std::string> files;
    const std::string folder = run.json["csv_folder"].strValue;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".csv") files[entry.path().filename().string()] = ReadFile(entry.path().string());
    return files;
}

std::string WithPagesZeroed(const std::string& original, const std::vector<uint32_t>& objectIds,
                            const clitest::CTempFolder& folder) {
    std::ifstream in(original, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    for (size_t p = 0; (p + 1) * 8192 <= bytes.size(); ++p) {
        const auto* page = reinterpret_cast<const uint8_t*>(bytes.data()) + p * 8192;
        if (ferrox::LoadU16(page) != ferrox::page::kDataPage || ferrox::LoadU16(page + 6) >= 256) continue;
        if (std::find(objectIds.begin(), objectIds.end(), ferrox::LoadU32(page + 24)) == objectIds.end()) continue;
        std::fill_n(bytes.begin() + std::ptrdiff_t(p * 8192), 8192, '\0');
    }
    const std::string path = folder.File("damaged.mdf");
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

}  // namespace

// The catalog tables that place columns in their records (2005: sysrowsetcolumns 4 and
// syshobtcolumns 13) lost: the layout a server gives a new table puts every value back in
// place, and the report says which layout was used.
TEST(DamageReport, LostColumnPlacesAreLaidOutAsAServerWould) {
    const std::string original = std::string(TARNWICK_REALDATA_DIR) + "/611__subsonic__SubSonic-3.0__Blog.mdf";
    if (!std::filesystem::exists(original)) GTEST_SKIP() << original << " absent (real data set absent)";
    clitest::CTempFolder folder, before, after;
    const std::string damaged = WithPagesZeroed(original, {4, 13}, folder);
    EXPECT_EQ(CsvFiles(damaged, after), CsvFiles(original, before));
    const STRun run = Recover(damaged);
    EXPECT_EQ(run.nCode, tarnwick::kExitIncomplete);
    bool named = false;
    for (const auto& loss : run.json["losses"].items) named = named || loss.strValue.find("laid out as a server") != std::string::npos;
    EXPECT_TRUE(named);
}

// A lost PFS page is named itself (it alone says which other pages are in use), and a run that
// fails is never complete.
TEST(DamageReport, ALostAllocationMapIsNamedAndAFailedRunIsNeverComplete) {
    const std::string original = std::string(TARNWICK_REALDATA_DIR) + "/655__itsligo__sampledbs__northwnd.mdf";
    std::ifstream in(original, std::ios::binary);
    if (!in) GTEST_SKIP() << original << " absent (real data set absent)";
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    clitest::CTempFolder folder;
    std::string copy = bytes;
    std::fill_n(copy.begin() + 8192, 8192, '\0');  // page 1, the first PFS page
    std::ofstream(folder.File("nopfs.mdf"), std::ios::binary) << copy;
    const STRun noPfs = Recover(folder.File("nopfs.mdf"));
    EXPECT_EQ(noPfs.nCode, tarnwick::kExitIncomplete);
    ASSERT_FALSE(noPfs.json["losses"].items.empty());
    EXPECT_NE(noPfs.json["losses"].items[0].strValue.find("zeroed or overwritten (pages 1)"), std::string::npos);

    // Cut by a tenth: what is left recovers, and the PFS page says pages past the end were in use.
    std::ofstream(folder.File("short.mdf"), std::ios::binary) << bytes.substr(0, bytes.size() / 8192 * 9 / 10 * 8192);
    const STRun cutShort = Recover(folder.File("short.mdf"));
    EXPECT_EQ(cutShort.nCode, tarnwick::kExitIncomplete);
    ASSERT_FALSE(cutShort.json["losses"].items.empty());
    EXPECT_NE(cutShort.json["losses"].items[0].strValue.find("the file is cut short"), std::string::npos)
        << cutShort.json["losses"].items[0].strValue;

    // Cut where the catalog lies: the catalog cannot be rebuilt.
    std::ofstream(folder.File("cut.mdf"), std::ios::binary) << bytes.substr(0, 8192 * 40);
    const STRun cut = Recover(folder.File("cut.mdf"));
    EXPECT_NE(cut.nCode, tarnwick::kExitDone);
    EXPECT_FALSE(cut.json["complete"].bValue);
}

// A data page whose checksum fails (a byte changed past its last record) gives all its rows,
// but they are unvouched for: the run is no plain success (exit 3, "complete": false) and the
// losses say which table holds them, in the JSON, the text and the output folder's report.
TEST(DamageReport, RowsOfAPageWhoseChecksumFailsMakeTheRunIncomplete) {
    const std::string original = std::string(TARNWICK_REALDATA_DIR) + "/655__itsligo__sampledbs__northwnd.mdf";
    std::ifstream in(original, std::ios::binary);
    if (!in) GTEST_SKIP() << original << " absent (real data set absent)";
    std::vector<char> bytes(std::istreambuf_iterator<char>(in), {});
    const STRun before = Recover(original);
    ASSERT_EQ(before.nCode, tarnwick::kExitDone);
    // A page of a user table's allocation unit whose checksum passes (pages written before the
    // file took checksums carry none), changed in its free space; the first whose table then
    // counts a failed page is the case.
    clitest::CTempFolder folder;
    STRun after;
    double failed = 0;
    for (uint32_t p = 16; p * 8192u + 8192u <= bytes.size() && failed == 0; ++p) {
        const auto* page = reinterpret_cast<const uint8_t*>(bytes.data()) + size_t(p) * 8192;
        const uint32_t freeData = ferrox::LoadU16(page + ferrox::page::kFreeData);
        if (ferrox::LoadU16(page) != ferrox::page::kDataPage || ferrox::LoadU16(page + ferrox::page::kIndexId2005Hi) < 256 ||
            ferrox::CheckPage(page) != ferrox::EPageCheck::kPassed ||
            freeData + 1u >= 8192u - 2u * ferrox::LoadU16(page + ferrox::page::kSlotCount))
            continue;
        std::vector<char> copy = bytes;
        copy[size_t(p) * 8192 + freeData + 1] ^= char(0xFF);
        std::ofstream(folder.File("flipped.mdf"), std::ios::binary).write(copy.data(), std::streamsize(copy.size()));
        after = Recover(folder.File("flipped.mdf"));
        for (const auto& t : after.json["tables"].items) failed += t["damage"]["checksum_failed_pages"].dValue;
    }
    ASSERT_EQ(failed, 1) << "no changed page of a user table was counted";
    EXPECT_EQ(after.nCode, tarnwick::kExitIncomplete);
    EXPECT_EQ(after.json["complete"].eKind, testjson::CValue::kBool);
    EXPECT_FALSE(after.json["complete"].bValue);
    std::string losses;
    for (const auto& loss : after.json["losses"].items) losses += loss.strValue + "\n";
    EXPECT_NE(losses.find("pages whose checksum fails"), std::string::npos) << losses;
    EXPECT_NE(after.strText.find("pages whose checksum fails"), std::string::npos) << after.strText;
    const STRun saved = Recover(folder.File("flipped.mdf"), {"--out", folder.GetPath()});
    EXPECT_EQ(saved.nCode, tarnwick::kExitIncomplete);
    const std::string report = ReadFile(saved.json["output_folder"].strValue + "/Recovery report.txt");
    EXPECT_NE(report.find("pages whose checksum fails"), std::string::npos) << report;
    EXPECT_EQ(report.find("Complete: nothing was lost"), std::string::npos) << report;
}

// A boot page that names a version whose reader finds no catalog in the file (a 2008 file whose
// boot page says 539): the reader that finds the file's own catalog is used, and said so.
TEST(DamageReport, ABootPageOfTheWrongVersionGivesWayToTheCatalogTheFileHolds) {
    const std::string original = std::string(TARNWICK_REALDATA_DIR) + "/655__itsligo__sampledbs__northwnd.mdf";
    std::ifstream in(original, std::ios::binary);
    if (!in) GTEST_SKIP() << original << " absent (real data set absent)";
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    clitest::CTempFolder folder;
    const STRun before = Recover(original);
    auto* boot = reinterpret_cast<uint8_t*>(bytes.data()) + size_t(ferrox::page::kBootPageNumber) * 8192;
    const uint16_t record = ferrox::LoadU16(boot + ferrox::page::SlotEntryPos(0));
    ferrox::StoreU16(boot + record + ferrox::page::kBootDbiVersion, 539);
    std::ofstream(folder.File("says539.mdf"), std::ios::binary) << bytes;
    const STRun after = Recover(folder.File("says539.mdf"));
    EXPECT_EQ(after.nCode, tarnwick::kExitIncomplete);
    EXPECT_EQ(after.json["format"].strValue, "2008");
    EXPECT_EQ(after.json["format_source"].strValue, "readers tried");
    ASSERT_EQ(after.json["tables"].items.size(), before.json["tables"].items.size());
    for (size_t i = 0; i < before.json["tables"].items.size(); ++i)
        EXPECT_EQ(after.json["tables"].items[i]["decoded_rows"].dValue,
                  before.json["tables"].items[i]["decoded_rows"].dValue);
    ASSERT_FALSE(after.json["losses"].items.empty());
    EXPECT_NE(after.json["losses"].items[0].strValue.find("the boot page says dbi_version 539"), std::string::npos);
}

namespace {

const testjson::CValue* CatalogTableOf(const testjson::CValue& json, const std::string& name) {
    for (const auto& t : json["catalog_damage"].items)
        if (t["name"].strValue == name) return &t;
    return nullptr;
}

}  // namespace

// The catalog's own tables are reported like user tables: a zeroed column page is named under
// its system table, and an undamaged file reports every system table clean.
TEST(DamageReport, ALostCatalogPageIsNamedUnderItsSystemTable) {
    const struct {
        EVersion version;
        uint32_t nColumnsId;
        const char* name;
    } cases[] = {{k2000, kSysColumnsId, "syscolumns"}, {k2005, kSysColParsId, "syscolpars"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clitest::CTempFolder folder;
        auto db = Orders(c.version);
        // Enough columns that the column catalog spans several pages.
        for (int t = 0; t < 40; ++t) {
            CTestTable& table = db->AddTable("T" + std::to_string(t));
            for (int k = 0; k < 8; ++k) table.Column("column_with_a_long_name_" + std::to_string(k), kInt);
            table.Row({t, 1, 2, 3, 4, 5, 6, 7});
        }
        db->Build();
        ASSERT_TRUE(db->Write(folder.File("clean.mdf")));
        const STRun before = Recover(folder.File("clean.mdf"), {"--out", folder.GetPath()});
        EXPECT_EQ(before.nCode, tarnwick::kExitDone);
        ASSERT_FALSE(before.json["catalog_damage"].items.empty());
        for (const auto& t : before.json["catalog_damage"].items) {
            SCOPED_TRACE(t["name"].strValue);
            EXPECT_EQ(t["pages_unreadable"].dValue, 0);
            EXPECT_EQ(t["pages_not_data"].dValue, 0);
            EXPECT_EQ(t["records_rejected"].dValue, 0);
            EXPECT_TRUE(t["fallbacks"].items.empty());
        }
        const testjson::CValue* whole = CatalogTableOf(before.json, c.name);
        ASSERT_NE(whole, nullptr);
        EXPECT_GT((*whole)["pages_read"].dValue, 0);
        EXPECT_GT((*whole)["rows_decoded"].dValue, 0);
        EXPECT_EQ(ReadFile(before.json["output_folder"].strValue + "/Recovery report.txt").find("catalog table"),
                  std::string::npos);

        const std::vector<uint32_t> pages = db->GetSystemPages(c.nColumnsId);
        ASSERT_GE(pages.size(), 2u);
        db->Damage().ZeroPage(pages.back());
        ASSERT_TRUE(db->Write(folder.File("damaged.mdf")));
        clitest::CTempFolder out;
        const STRun after = Recover(folder.File("damaged.mdf"), {"--out", out.GetPath()});
        EXPECT_EQ(after.nCode, tarnwick::kExitIncomplete);
        const testjson::CValue* columns = CatalogTableOf(after.json, c.name);
        ASSERT_NE(columns, nullptr);
        EXPECT_EQ((*columns)["pages_not_data"].dValue, 1);
        EXPECT_LT((*columns)["rows_decoded"].dValue, (*whole)["rows_decoded"].dValue);
        const std::string line = std::string("catalog table ") + c.name +
                                 ": 1 of its pages are no data pages (zeroed or overwritten)";
        EXPECT_NE(after.strText.find(line), std::string::npos) << after.strText;
        const std::string report = ReadFile(after.json["output_folder"].strValue + "/Recovery report.txt");
        EXPECT_NE(report.find(line), std::string::npos) << report;
    }
}

// A script's ASCII text; the scripts are UTF-16, whose zero high bytes are dropped here.
std::string ScriptText(const std::string& path) {
    std::string text = ReadFile(path);
    std::erase(text, '\0');
    return text;
}

// A foreign key of a table whose columns were inferred from its records cannot name its
// columns: it is left out of FKeys.sql, and the report names it.
TEST(DamageReport, AForeignKeyOfInferredColumnsIsLeftOutAndNamed) {
    clitest::CTempFolder folder;
    auto db = Orders(k2000);
    CTestTable* last = nullptr;
    for (int t = 0; t < 40; ++t) {
        last = &db->AddTable("T" + std::to_string(t));
        for (int k = 0; k < 8; ++k) last->Column("column_with_a_long_name_" + std::to_string(k), kInt);
        last->Row({t, 1, 2, 3, 4, 5, 6, 7});
    }
    CTestTable& orders = *db->FindTable("Orders");
    orders.PrimaryKey("PK_Orders", {"ID"});
    last->ForeignKey("FK_T39_Orders", {"column_with_a_long_name_0"}, orders, {"ID"});
    last->Check("CK_T39_Positive", "([column_with_a_long_name_1]>=(0))").PrimaryKey("PK_T39", {"column_with_a_long_name_0"});
    db->Build();
    ASSERT_TRUE(db->Write(folder.File("clean.mdf")));
    clitest::CTempFolder cleanOut;
    const STRun before = Recover(folder.File("clean.mdf"), {"--out", cleanOut.GetPath()});
    EXPECT_NE(ScriptText(before.json["output_folder"].strValue + "/FKeys.sql").find("FK_T39_Orders"), std::string::npos);

    db->Damage().ZeroPage(db->GetSystemPages(kSysColumnsId).back());
    ASSERT_TRUE(db->Write(folder.File("damaged.mdf")));
    clitest::CTempFolder out;
    const STRun after = Recover(folder.File("damaged.mdf"), {"--out", out.GetPath()});
    const testjson::CValue* t39 = TableOf(after.json, "T39");
    ASSERT_NE(t39, nullptr);
    ASSERT_FALSE((*t39)["damage"]["fallbacks"].items.empty());
    ASSERT_NE((*t39)["damage"]["fallbacks"].items[0].strValue.find("inferred"), std::string::npos);
    EXPECT_EQ(ScriptText(after.json["output_folder"].strValue + "/FKeys.sql").find("FK_T39_Orders"), std::string::npos);
    const std::string line = "FK_T39_Orders is left out of FKeys.sql: the columns of T39 are inferred";
    EXPECT_NE(after.strText.find(line), std::string::npos) << after.strText;
    EXPECT_NE(ReadFile(after.json["output_folder"].strValue + "/Recovery report.txt").find(line), std::string::npos);
    // Its CHECK constraint and its key name its columns too: left out, and named, so that the
    // scripts never fail on a column the table does not have.
    EXPECT_EQ(ScriptText(after.json["output_folder"].strValue + "/Constraints.sql").find("CK_T39_Positive"),
              std::string::npos);
    EXPECT_NE(ScriptText(before.json["output_folder"].strValue + "/Constraints.sql").find("CK_T39_Positive"),
              std::string::npos);
    for (const char* named : {"check constraint CK_T39_Positive of T39 is left out of Constraints.sql",
                              "primary key PK_T39 of T39 is left out of Indexes.sql"})
        EXPECT_NE(after.strText.find(named), std::string::npos) << named;
}
