// Page geometry, torn-page repair, the work folder, code pages, the record store format and
// the catalog model.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>

#include "ProcessFolder.h"
#include "PageIds.h"
#include "catalog/SqlDataContainer.h"
#include "catalog/SqlTable.h"
#include "api/EngineFlags.h"
#include "pages/ByteOrder.h"
#include "pages/PageReader.h"
#include "pages/TornBits.h"
#include "platform/TextCodec.h"
#include "records/RecordStore.h"
#include "workarea/FileManager.h"
#include "workarea/WorkFileFailure.h"
#include "WorkFolderTrap.h"

namespace fs = std::filesystem;
using namespace ferrox;
using namespace pageids;

namespace {

fs::path TempPath(const std::string& name) { return testfolders::ProcessPath("tarnwick-test", name); }

void WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Points TMPDIR at a fresh folder for one test, so work folder cases never touch the real one.
class CScopedTmpDir {
public:
    CScopedTmpDir() : m_path(TempPath("tmp-" + std::to_string(++s_nCount))) {
        fs::create_directories(m_path);
        // The old value is copied at once, because the pointer from getenv may no longer be valid
        // after setenv.
        const char* old = std::getenv("TMPDIR");
        m_strOld = old ? old : "";
        // Tells an unset variable from an empty one, so the destructor can restore either state
        // exactly.
        m_bHadOld = old != nullptr;
        ::setenv("TMPDIR", m_path.c_str(), 1);
    }
    ~CScopedTmpDir() {
        if (m_bHadOld)
            ::setenv("TMPDIR", m_strOld.c_str(), 1);
        else
            ::unsetenv("TMPDIR");
        // The overload with an error code reports failure without throwing, which matters inside a
        // destructor.
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    const fs::path& Path() const { return m_path; }

private:
    // Gives each instance in the process its own folder name.
    static inline int s_nCount = 0;
    fs::path m_path;
    std::string m_strOld;
    bool m_bHadOld = false;
};

}  // namespace

TEST(PageGeometry, PagesInsideTheFileAndLargeOffsets) {
    const fs::path path = TempPath("geometry.mdf");
    WriteFile(path, std::vector<uint8_t>(3 * 8192 + 100, 0));
    ferrox::CPageReader file;
    ASSERT_TRUE(file.Open(Utf8ToUtf16(path.string())));
    EXPECT_TRUE(file.PageInside(P(2)));
    EXPECT_FALSE(file.PageInside(P(3)));  // the partial last page is not inside
    EXPECT_EQ(file.GetPageCount(), 3u);
    EXPECT_EQ(P(524288).GetOffset(), 4294967296ull);

    // A sparse file past 4 GiB: the page there is read from its true offset.
    const fs::path big = TempPath("big.mdf");
    {
        std::ofstream out(big, std::ios::binary | std::ios::trunc);
        out.seekp(static_cast<std::streamoff>(P(524288).GetOffset()));
        std::vector<char> page(8192, 0);
        page[0] = 1;
        page[1] = 1;
        page[24] = 0x2A;
        out.write(page.data(), 8192);
    }
    ferrox::CPageReader large;
    ASSERT_TRUE(large.Open(Utf8ToUtf16(big.string())));
    EXPECT_TRUE(large.PageInside(P(524288)));
    EXPECT_EQ(large.ReadHeaderWord(P(524288)), page::kDataPage);
    EXPECT_EQ(large.ReadU32(P(524288), page::kObjectId), 0x2Au);
    fs::remove(big);
}

TEST(PageGeometry, MissingFileFailsToOpenWithReason) {
    ferrox::CPageReader file;
    EXPECT_FALSE(file.Open(u"/nonexistent/file.mdf"));
    EXPECT_NE(file.GetLastError().find("/nonexistent/file.mdf"), std::string::npos);
    EXPECT_EQ(file.ReadHeaderWord(P(0)), 0);  // a failed probe reads as 0
}

// A FIFO or a folder named as the input is refused at once: opening a FIFO for reading used to
// wait for a writer forever.
TEST(PageGeometry, FifoAndFolderAreRefusedWithoutWaiting) {
    const fs::path folder = TempPath("fifo");
    fs::create_directories(folder);
    const fs::path fifo = folder / "input.mdf";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const fs::path& path : {fifo, folder}) {
        ferrox::CPageReader file;
        EXPECT_FALSE(file.Open(ferrox::Utf8ToUtf16(path.string())));
        EXPECT_NE(file.GetLastError().find("not a regular file or block device"), std::string::npos) << path;
    }
}

TEST(TornPageRepair, RestoresSectorEndsFromTheTornBitsWord) {
    // All clear and all set cannot show a pair of bits taken from the wrong place; the mixed
    // pattern can, because its pairs differ.
    for (const uint32_t torn : {0u, 0xFFFFFFFFu, 0x5A5A5A5Au}) {
        std::vector<uint8_t> page(8192, 0xAA);
        StoreU32(page.data() + page::kTornBits, torn);
        std::vector<uint8_t> expected = page;
        for (uint32_t k = 1; k < 16; ++k) {
            uint8_t& last = expected[512 * (k + 1) - 1];
            // Sector k takes bits 2k and 2k+1 into the low two bits of its last byte. For
            // 0x5A5A5A5A and k = 2 the pair is 01, so byte 1535 goes from 0xAA to 0xA9.
            last = static_cast<uint8_t>((last & 0xFC) | ((torn >> (2 * k)) & 3));
        }
        ASSERT_TRUE(RestoreTornBits(page.data()));
        // Comparing the whole page also proves that no byte besides the 15 sector ends has
        // changed.
        EXPECT_EQ(page, expected) << std::hex << torn;
    }
}

TEST(TornPageRepair, AppliedOnlyWhenTheFlagIsSet) {
    std::vector<uint8_t> bytes(2 * 8192, 0xAB);
    bytes[page::kFlagBitsHigh] = 0;                  // page 0: no torn bits
    bytes[8192 + page::kFlagBitsHigh] = 0x01;        // page 1: torn bits
    StoreU32(bytes.data() + 8192 + page::kTornBits, 0);
    // The torn bits of a header are taken only when the header is the page's own.
    bytes[8192 + page::kHeaderVersion] = 1;
    StoreU32(bytes.data() + 8192 + page::kThisPage, 1);
    StoreU16(bytes.data() + 8192 + page::kThisFile, 1);
    const fs::path path = TempPath("torn.mdf");
    WriteFile(path, bytes);
    ferrox::CPageReader file;
    ASSERT_TRUE(file.Open(Utf8ToUtf16(path.string())));
    std::vector<uint8_t> page(8192);
    ASSERT_TRUE(file.ReadPage(P(0), page.data()));
    EXPECT_EQ(page[1023], 0xAB);
    ASSERT_TRUE(file.ReadPage(P(1), page.data()));
    EXPECT_EQ(page[1023], 0xA8);
    EXPECT_EQ(page[511], 0xAB);  // sector 0 is never touched
    // A header hit by damage names another page: its torn-bits word is not the page's.
    StoreU32(bytes.data() + 8192 + page::kThisPage, 0xABABABAB);
    WriteFile(path, bytes);
    ASSERT_TRUE(file.Open(Utf8ToUtf16(path.string())));
    ASSERT_TRUE(file.ReadPage(P(1), page.data()));
    EXPECT_EQ(page[1023], 0xAB);
}

TEST(WorkArea, GuidNamesAreFreshAndFormatted) {
    CScopedTmpDir tmp;
    CFileManager manager;
    const std::string a = Utf16ToUtf8(manager.GetWorkFilePath(u""));
    const std::string b = Utf16ToUtf8(manager.GetWorkFilePath(u""));
    EXPECT_NE(a, b);
    EXPECT_EQ(fs::path(a).parent_path(), fs::path(b).parent_path());
    // The groups may be shorter than in a usual GUID, since leading zeros are not required.
    const std::regex format("[0-9A-F]{1,8}-[0-9A-F]{1,4}-[0-9A-F]{1,4}-[0-9A-F]{2,4}-[0-9A-F]{6,12}");
    EXPECT_TRUE(std::regex_match(fs::path(a).filename().string(), format)) << a;
    // A name that is not empty is used as given, in the same folder as the generated ones.
    EXPECT_EQ(Utf16ToUtf8(manager.GetWorkFilePath(u"named")), fs::path(a).parent_path().string() + "/named");
    struct stat st {};
    ASSERT_EQ(::stat(fs::path(a).parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(WorkArea, RefusesAFolderThatIsASymlink) {
    CScopedTmpDir tmp;
    const fs::path target = tmp.Path() / "elsewhere";
    fs::create_directories(target);
    fs::create_directory_symlink(target, tmp.Path() / ("MORVEKSQL-" + std::to_string(::geteuid())));
    std::string folder, why;
    EXPECT_FALSE(CFileManager::PrepareWorkFolder(&folder, &why));
    EXPECT_NE(why.find("symbolic link"), std::string::npos) << why;
    EXPECT_TRUE(CFileManager().GetWorkFilePath(u"").empty());  // nothing is written through it
    // and the run that asked for the path ends on the folder's reason
    EXPECT_NE(CWorkFileFailure::GetMessage().find("the work folder cannot be used: " + why), std::string::npos)
        << CWorkFileFailure::GetMessage();
    EXPECT_TRUE(IsStopRequested());
    CWorkFileFailure::Clear();
}

// Checked before the first table is decoded: a work folder that refuses writes is named at once,
// whether it exists already or cannot be made.
TEST(WorkArea, RefusesAFolderItCannotWrite) {
    for (const auto trap : {testmount::EWorkFolderTrap::kReadOnly, testmount::EWorkFolderTrap::kReadOnlyWithFolder}) {
        const fs::path parent = TempPath("trap-" + std::to_string(int(trap)));
        fs::create_directories(parent);
        const testmount::CWorkFolderTrap folder(parent.string(), trap);
        if (!folder.IsReady()) GTEST_SKIP() << folder.Why();
        const char* old = std::getenv("TMPDIR");
        const std::string kept = old ? old : "";
        ::setenv("TMPDIR", folder.Path().c_str(), 1);
        std::string path, why;
        EXPECT_FALSE(CFileManager::PrepareWorkFolder(&path, &why));
        old ? ::setenv("TMPDIR", kept.c_str(), 1) : ::unsetenv("TMPDIR");
        EXPECT_NE(why.find(folder.WorkFolder()), std::string::npos) << why;
        EXPECT_NE(why.find(folder.Reason()), std::string::npos) << why;
    }
}

TEST(WorkArea, KeepsAnExistingFolderAndMakesItPrivate) {
    CScopedTmpDir tmp;
    const fs::path folder = tmp.Path() / ("MORVEKSQL-" + std::to_string(::geteuid()));
    fs::create_directories(folder);
    ::chmod(folder.c_str(), 0755);
    // The file stands for work left from before; preparing the folder must tighten its mode from
    // 0755 to 0700 without emptying it.
    WriteFile(folder / "left-by-earlier-run", {1, 2, 3});
    std::string path, why;
    ASSERT_TRUE(CFileManager::PrepareWorkFolder(&path, &why)) << why;
    EXPECT_TRUE(fs::exists(folder / "left-by-earlier-run"));
    struct stat st {};
    ::stat(folder.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(CodePage, WidensAndNarrowsWindows1252) {
    // 0x80, 0x93 and 0x9F lie in the range where Windows-1252 differs from Latin-1, so copying
    // bytes straight to code units would fail here.
    const uint8_t bytes[] = {'A', 0x80, 0x93, 0xE9, 0x9F};
    const std::u16string wide = CAnsiCodePage::Widen(bytes, sizeof bytes);
    EXPECT_EQ(wide, std::u16string(u"A\u20AC\u201C\u00E9\u0178"));
    EXPECT_EQ(CAnsiCodePage::Narrow(wide), std::string(reinterpret_cast<const char*>(bytes), sizeof bytes));
    EXPECT_EQ(CAnsiCodePage::Narrow(u"\u4E2D"), "?");
    // The last character lies outside the basic plane and needs a surrogate pair in UTF-16, so
    // both directions must treat the pair as one character.
    EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16("h\xC3\xA9llo \xF0\x9F\x98\x80")), "h\xC3\xA9llo \xF0\x9F\x98\x80");
}

TEST(RecordStore, EntriesRoundTripAndEmptyIsNotNull) {
    const fs::path path = TempPath("store");
    // The writer appends, so a file left at this path would put its old entries ahead of the ones
    // expected below.
    fs::remove(path);
    const std::u16string wpath = Utf8ToUtf16(path.string());
    {
        CRecordStoreWriter writer;
        ASSERT_TRUE(writer.Open(wpath));
        const uint8_t value[] = {1, 2, 3};
        writer.AppendValue(value, 3);
        writer.AppendNull();
        // A length of 0 stores an empty value, which must stay distinct from the null before it.
        writer.AppendValue(nullptr, 0);
        const uint8_t longValue[] = {'l', 'o', 'n', 'g'};
        writer.AppendLongValue(longValue, 4);
        ASSERT_TRUE(writer.Close());
    }
    {
        CRecordStoreWriter writer;  // reopening appends, never truncates
        ASSERT_TRUE(writer.Open(wpath));
        const uint8_t value[] = {9};
        // There is no Close call here; the value is read back below, so leaving the scope has to
        // be enough to get it on disk.
        writer.AppendValue(value, 1);
    }
    CRecordStoreReader reader;
    ASSERT_TRUE(reader.Open(wpath));
    std::vector<STStoreEntry> row;
    // One row of five spans both writing sessions: four entries from the first and one from the
    // second.
    ASSERT_TRUE(reader.ReadRow(5, row));
    EXPECT_EQ(row[0].nWord, 3);
    EXPECT_EQ(row[0].payload, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_TRUE(row[1].IsNull());
    EXPECT_TRUE(row[2].IsEmptyValue());
    EXPECT_FALSE(row[2].IsLongValue());
    EXPECT_TRUE(row[3].IsLongValue());
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(row[3].ReadLongValue(bytes));
    EXPECT_EQ(bytes, (std::vector<uint8_t>{'l', 'o', 'n', 'g'}));
    EXPECT_EQ(row[4].payload, (std::vector<uint8_t>{9}));
    STStoreEntry entry;
    EXPECT_FALSE(reader.ReadEntry(entry));
}

// A record store or long-value file that cannot be created or written ends the run on that
// failure, named with the file's folder and the system's reason, so no row goes missing unsaid.
TEST(RecordStore, AFileThatCannotBeWrittenIsTheRunsFailure) {
    CScopedTmpDir tmp;
    const fs::path folder = tmp.Path() / "store";
    fs::create_directories(folder);
    fs::create_directories(folder / "taken.long");  // a folder where the long-value file would go
    const std::vector<uint8_t> value(3 << 20, 7);  // past the writer's buffer: the write itself fails
    const struct {
        const char* pszWhat;
        std::string strStore;
        bool bLongValue;
        std::string strExpected;
    } cases[] = {
        {"store on a full device", "/dev/full", false, "the work folder /dev cannot take the recovered rows: writing its "
                                                       "file full failed: No space left on device"},
        {"store in a missing folder", (folder / "gone" / "store").string(), false,
         "creating its file store failed: No such file or directory"},
        {"long-value file not creatable", (folder / "taken").string(), true,
         "creating its file taken.long failed: Is a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        CWorkFileFailure::Clear();
        {
            CRecordStoreWriter writer;
            writer.Open(Utf8ToUtf16(c.strStore));
            if (c.bLongValue)
                writer.AppendLongValue(value.data(), value.size());
            else
                for (size_t i = 0; i + 1000 <= value.size(); i += 1000) writer.AppendValue(value.data() + i, 1000);
            EXPECT_TRUE(IsStopRequested());  // noticed at once, not only at Close
            EXPECT_FALSE(writer.Close());
        }
        EXPECT_NE(CWorkFileFailure::GetMessage().find(c.strExpected), std::string::npos) << CWorkFileFailure::GetMessage();
    }
    CWorkFileFailure::Clear();
    EXPECT_FALSE(IsStopRequested());
}

TEST(RecordStore, ShortFilesHaveNoRows) {
    // No bytes at all, half of a length word, and a length of 5 followed by just two bytes.
    // Opening succeeds for all three; it is ReadEntry that must notice the shortage.
    for (const std::vector<uint8_t>& bytes : {std::vector<uint8_t>{}, std::vector<uint8_t>{5},
                                              std::vector<uint8_t>{5, 0, 1, 2}}) {
        const fs::path path = TempPath("short");
        WriteFile(path, bytes);
        CRecordStoreReader reader;
        ASSERT_TRUE(reader.Open(Utf8ToUtf16(path.string())));
        STStoreEntry entry;
        EXPECT_FALSE(reader.ReadEntry(entry)) << bytes.size();
    }
}

TEST(CatalogModel, SearchesAndOwnership) {
    CSqlDataContainer container;
    EXPECT_EQ(container.m_pObjectList->SearchNode(5), nullptr);
    EXPECT_EQ(container.m_pObjectList->GetItemCount(), 0);
    auto* first = new CSqlTable;
    first->SetId(7);
    first->SetName(u"Orders");
    auto* second = new CSqlObjectProps;
    second->SetId(7);
    second->SetName(u"orders");
    AddTail(container.m_pObjectList, first);
    AddTail(container.m_pObjectList, second);
    EXPECT_EQ(container.m_pObjectList->SearchNode(7), first);  // the first appended wins
    // Name searches respect case: "orders" passes over "Orders", although that node comes first.
    EXPECT_EQ(container.m_pObjectList->SearchNode(std::u16string(u"orders")), second);
    EXPECT_EQ(container.m_pObjectList->SearchNode(std::u16string(u"ORDERS")), nullptr);
    EXPECT_EQ(container.m_pObjectList->GetItemCount(), 2);
    EXPECT_EQ(container.m_pObjectList->m_pTail, second);

    auto* type = new CSqlUserType;
    type->SetUserDataType(-2);
    AddTail(container.m_pUserTypeList, type);
    EXPECT_EQ(container.m_pUserTypeList->m_pHead->Search(static_cast<int16_t>(-2)), type);
    // The type number is signed, so -2 and 2 must stay different keys.
    EXPECT_EQ(container.m_pUserTypeList->m_pHead->Search(static_cast<int16_t>(2)), nullptr);
}

TEST(CatalogModel, TableRemovesItsFilesAndToleratesMissingOnes) {
    const fs::path store = TempPath("table-store");
    const fs::path side = TempPath("table-long");
    WriteFile(store, {1});
    WriteFile(side, {2});
    {
        CSqlTable table;
        table.m_strRecordStorePath = Utf8ToUtf16(store.string());
        table.AddLongValueFile(Utf8ToUtf16(side.string()));
    }
    EXPECT_FALSE(fs::exists(store));
    EXPECT_FALSE(fs::exists(side));
    // Its destructor runs at the end of the test and finds nothing to delete; that must pass
    // quietly.
    CSqlTable missing;
    missing.m_strRecordStorePath = u"/nonexistent/store";
}

TEST(CatalogModel, PageListMembershipFollowsResizes) {
    CPageList list;
    EXPECT_TRUE(list.AddUnique(P(80)));
    EXPECT_FALSE(list.AddUnique(P(80)));
    // The same page number in another file is another page.
    EXPECT_TRUE(list.AddUnique({3, 80}));
    list.SetSize(4);
    EXPECT_TRUE(list.Contains({}));
    list.SetAt(2, P(90));
    list.SetSize(2);
    EXPECT_FALSE(list.Contains(P(90)));
    EXPECT_FALSE(list.Contains({}));
    EXPECT_TRUE(list.Contains(P(80)));
    EXPECT_TRUE(list.Contains({3, 80}));
}
