// A table whose IAM page is lost still finds its data pages by their headers, among the pages
// the PFS pages mark allocated: every row comes back once, and none of a stale page twice.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "PageIds.h"
#include "RealData.h"
#include "catalog/SqlDataContainer.h"
#include "catalog/SqlTable.h"
#include "pages/PageFormat.h"

using namespace pageids;

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

CSqlTable* TableNamed(const CSqlDataContainer& container, const std::u16string& name) {
    return dynamic_cast<CSqlTable*>(container.m_pObjectList->SearchNode(name));
}

}  // namespace

TEST(IamDamage, ATableWhoseIamPageIsLostFindsItsPagesByTheirHeaders) {
    const struct {
        const char* file;
        const char16_t* table;
        bool bOnlyByHeader;  // no other way leads to the pages: 2000 tables also follow page links
    } cases[] = {
        {"655__itsligo__sampledbs__northwnd.mdf", u"Order Details", true},  // 2008: by allocation unit
        {"655__itsligo__sampledbs__northwnd.mdf", u"Orders", true},
        {"539__ahaoouba__sqldata__pubs.mdf", u"roysched", false},  // 2000: by object id
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path original = realdata::Dir() / c.file;
        if (!fs::exists(original)) GTEST_SKIP() << original << " absent (real data set absent)";
        const auto intact = realdata::Recover(original);
        const CSqlTable* before = TableNamed(*intact, c.table);
        ASSERT_NE(before, nullptr);
        ASSERT_FALSE(before->GetFirstIAMPage().IsNull());
        EXPECT_EQ(before->GetPagesFoundByHeader(), 0u);

        std::vector<uint8_t> bytes = ReadAll(original);
        std::fill_n(bytes.begin() + std::ptrdiff_t(before->GetFirstIAMPage().nPage) * ferrox::page::kPageSize,
                    ferrox::page::kPageSize, uint8_t{0});
        const fs::path copy = fs::temp_directory_path() / ("tarnwick-iam-" + std::to_string(::getpid()) + ".mdf");
        std::ofstream(copy, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        const auto damaged = realdata::Recover(copy, realdata::VersionOf(original));
        fs::remove(copy);

        const CSqlTable* after = TableNamed(*damaged, c.table);
        ASSERT_NE(after, nullptr);
        if (c.bOnlyByHeader) EXPECT_GT(after->GetPagesFoundByHeader(), 0u);
        EXPECT_EQ(after->GetRecords(), before->GetRecords());
    }
}
