// The page source: pages by (file id, page id) from one data file or several, what a source
// cannot deliver, and the binding of a source to the name a database is opened by.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "ProcessFolder.h"
#include "RealData.h"
#include "catalog/DatabaseFiles.h"
#include "catalog/SqlDataContainer.h"
#include "pages/DataFileSource.h"
#include "pages/PageReader.h"
#include "platform/TextCodec.h"

namespace fs = std::filesystem;
using namespace ferrox;

namespace {

fs::path TempPath(const std::string& name) { return testfolders::ProcessPath("tarnwick-source", name); }

// A file of `pages` pages whose page p holds the byte mark + p everywhere, plus `tail` bytes.
std::u16string WritePages(const std::string& name, uint32_t pages, uint8_t mark, size_t tail = 0) {
    const fs::path path = TempPath(name);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (uint32_t p = 0; p < pages; ++p) {
        const std::vector<char> bytes(page::kPageSize, static_cast<char>(mark + p));
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    const std::vector<char> rest(tail, 0x7F);
    out.write(rest.data(), static_cast<std::streamsize>(rest.size()));
    return Utf8ToUtf16(path.string());
}

}  // namespace

TEST(PageSource, LoneFileIsFileOneAndPagesPastItsEndAreSaidSo) {
    const std::u16string path = WritePages("lone.mdf", 3, 0x10, 100);
    CPageReader reader;
    ASSERT_TRUE(reader.Open(path));
    EXPECT_EQ(reader.GetSource()->GetKind(), "data files");
    ASSERT_EQ(reader.GetFileIds(), std::vector<uint16_t>{kPrimaryFile});
    EXPECT_EQ(reader.GetPageCount(), 3u);
    EXPECT_EQ(reader.GetPagesBegun(), 4u);  // the cut-short last page begins inside
    std::vector<uint8_t> page(page::kPageSize);
    ASSERT_TRUE(reader.ReadPage(STPageId::Primary(2), page.data()));
    EXPECT_EQ(page[100], 0x12);
    EXPECT_EQ(reader.Locate(STPageId::Primary(2)), EPageState::kInside);
    EXPECT_EQ(reader.Locate(STPageId::Primary(3)), EPageState::kPastEnd);
    EXPECT_FALSE(reader.ReadPage(STPageId::Primary(3), page.data()));
    // A pointer into a file the source does not have is no page it can give.
    EXPECT_EQ(reader.Locate({3, 1}), EPageState::kNoFile);
    EXPECT_FALSE(reader.ReadPage({3, 1}, page.data()));
    EXPECT_EQ(reader.ReadHeaderWord({3, 1}), 0);

    CPageReader missing;
    EXPECT_FALSE(missing.Open(Utf8ToUtf16(TempPath("none.mdf").string())));
    EXPECT_FALSE(missing.GetLastError().empty());
}

TEST(PageSource, SeveralFilesAreReadByTheirIdsAndAMissingOneIsNamed) {
    auto source = std::make_shared<CDataFileSource>();
    ASSERT_TRUE(source->AddFile(kPrimaryFile, WritePages("multi.mdf", 4, 0x20)));
    ASSERT_TRUE(source->AddFile(3, WritePages("multi_3.ndf", 2, 0x60)));
    source->AddMissingFile(4, "not found");
    source->SetListedNames(4, u"Data4", u"D:\\db\\multi_4.ndf");
    std::string why;
    EXPECT_FALSE(source->AddFile(5, Utf8ToUtf16(TempPath("absent.ndf").string()), &why));
    EXPECT_FALSE(why.empty());

    const std::vector<STSourceFile> files = source->GetFiles();
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[2].nFileId, 4);
    EXPECT_TRUE(files[2].IsMissing());
    EXPECT_EQ(files[2].strListedPath, u"D:\\db\\multi_4.ndf");
    EXPECT_EQ(files[2].strProblem, "not found");

    CPageReader reader(source);
    EXPECT_EQ(reader.GetFileIds(), (std::vector<uint16_t>{1, 3}));
    EXPECT_EQ(reader.GetPageCount(3), 2u);
    EXPECT_EQ(reader.Locate({4, 1}), EPageState::kNoFile);
    EXPECT_EQ(reader.Locate({3, 2}), EPageState::kPastEnd);
    // Probes that run page after page through one file, then jump to another, give what a
    // direct read gives.
    for (uint32_t p = 0; p < 4; ++p) EXPECT_EQ(reader.ReadHeaderWord(STPageId::Primary(p)), (0x20 + p) * 0x101);
    EXPECT_EQ(reader.ReadU32({3, 1}, 8), 0x61616161u);
    EXPECT_EQ(reader.ReadU32({3, 0}, 8), 0x60606060u);
    std::vector<uint8_t> run(3 * page::kPageSize);
    EXPECT_EQ(reader.ReadRun({1, 2}, 3, run.data()), 2u);  // the file ends after two
    EXPECT_EQ(run[page::kPageSize], 0x23);
}

TEST(PageSource, ABindingServesItsNameWhileItLives) {
    const std::u16string name = WritePages("bound.mdf", 2, 0x30);
    auto other = std::make_shared<CDataFileSource>();
    ASSERT_TRUE(other->AddFile(kPrimaryFile, WritePages("other.mdf", 5, 0x40)));
    EXPECT_EQ(CPageReader(OpenPageSource(name)).GetPageCount(), 2u);
    {
        CSqlDataContainer container;
        container.m_strFilePath = name;
        container.SetPageSource(other);
        EXPECT_EQ(CPageReader(OpenPageSource(name)).GetPageCount(), 5u);
        EXPECT_EQ(container.GetPageSource(), other);
        {
            auto inner = CDataFileSource::OpenLone(WritePages("inner.mdf", 7, 0x50));
            const CPageSourceBinding binding(name, inner);
            EXPECT_EQ(CPageReader(OpenPageSource(name)).GetPageCount(), 7u);
        }
        EXPECT_EQ(CPageReader(OpenPageSource(name)).GetPageCount(), 5u);
    }
    // Once the container is gone its name is the lone file again.
    EXPECT_EQ(CPageReader(OpenPageSource(name)).GetPageCount(), 2u);
}

// Every real file lists itself as file 1 of filegroup 1 and one log file, and its header page
// says the same: the primary file's catalog and file header read as the server wrote them.
TEST(DatabaseFiles, RealFilesListTheirDataAndLogFile) {
    const std::vector<fs::path> files = realdata::Files();
    if (files.empty()) GTEST_SKIP() << "no real files in " << realdata::Dir();
    for (const fs::path& mdf : files) {
        SCOPED_TRACE(mdf.filename().string());
        CPageReader reader;
        ASSERT_TRUE(reader.Open(Utf8ToUtf16(mdf.string())));
        const STFileHeader header = ReadFileHeader(reader);
        ASSERT_TRUE(header.bReadable) << header.strProblem;
        EXPECT_EQ(header.nFileId, kPrimaryFile);
        EXPECT_EQ(header.nFileGroupId, 1);
        EXPECT_EQ(header.nPages, reader.GetPageCount());
        const std::vector<STListedFile> listed = ReadFileCatalog(reader, Utf8ToUtf16(mdf.string()));
        ASSERT_EQ(listed.size(), 2u);
        EXPECT_EQ(listed[0].nFileId, 1);
        EXPECT_FALSE(listed[0].bLog);
        EXPECT_EQ(listed[1].nFileId, 2);
        EXPECT_TRUE(listed[1].bLog);
        const std::string physical = Utf16ToUtf8(listed[0].strPhysicalName);
        EXPECT_TRUE(physical.size() > 4 && (physical.ends_with(".mdf") || physical.ends_with(".MDF"))) << physical;
        EXPECT_FALSE(listed[0].strLogicalName.empty());
        if (realdata::VersionOf(mdf) >= 611) EXPECT_EQ(listed[0].nFileGroupId, 1);
    }
}
