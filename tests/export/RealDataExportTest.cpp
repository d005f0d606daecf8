#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "TestFiles.h"
#include "api/Interface2K.h"
#include "catalog/SqlDataContainer.h"
#include "catalog/SqlTable.h"
#include "export/ExportNames.h"
#include "export/ExportRecovery.h"
#include "export/SavingState.h"
#include "export/SqlScriptManager.h"

namespace {

const std::string kRealData = TARNWICK_REALDATA_DIR;

size_t Count(const std::u16string& text, const std::u16string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::u16string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

}  // namespace

// The real pubs file of a 2000 server: every table's data file holds one line per decoded row
// with a field per column, every CHECK constraint is scripted once and every primary key too.
TEST(RealDataExport, Pubs2000) {
    const std::string file = kRealData + "/539__ahaoouba__sqldata__pubs.mdf";
    if (!std::filesystem::exists(file)) GTEST_SKIP() << "real database files not found at " << kRealData;
    CTempFolder folder;
    CSqlDataContainer container;
    container.m_strFilePath = ferrox::Utf8ToUtf16(file);
    CInterface2K::SetFileVersion(false);
    CInterface2K().ParseFile(&container);
    g_bSavingStopped = false;
    std::u16string output;
    std::string error;
    ASSERT_TRUE(ExportRecovery(&container, folder.Path16(), &output, &error)) << error;
    const std::string out = ferrox::Utf16ToUtf8(output) + "/";

    const std::string commit = ReadBytes(out + "commit.bat");
    size_t tables = 0, ownTerminators = 0;
    for (const auto& entry : tarnwick::names::BuildExportPlan(&container)) {
        if (entry.pTable->GetObjType() != u"U ") continue;
        ++tables;
        const std::string name = ferrox::Utf16ToUtf8(entry.strFileName);
        // The terminators the bcp line names: a table whose values hold tabs or line breaks
        // has its own pair.
        std::u16string field = u"\t", row = u"\r\n";
        const std::string lineStart = "in \"" + name + "\" -w -q -E -k -t \"";
        const size_t at = commit.find(lineStart);
        if (at != std::string::npos) {
            ++ownTerminators;
            field = std::u16string(1, char16_t(commit[at + lineStart.size()]));
            row = std::u16string(1, char16_t(commit[at + lineStart.size() + 7])) + u"\r\n";
        }
        const std::u16string data = ReadUtf16File(out + name);
        const size_t rows = Count(data, row);
        EXPECT_EQ(rows, entry.pTable->GetRecords()) << name;
        const size_t columns = static_cast<size_t>(entry.pTable->m_pColumnList->GetItemCount());
        EXPECT_EQ(Count(data, field), rows * (columns - 1)) << name;
    }
    EXPECT_EQ(ownTerminators, 1u);  // pub_info: its pr_info texts hold line breaks
    EXPECT_EQ(tables, 11u);

    const std::u16string constraints = ReadUtf16File(out + "Constraints.sql");
    const std::u16string indexes = ReadUtf16File(out + "Indexes.sql");
    size_t checks = 0, keys = 0;
    for (CSqlObject* o = container.m_pObjectList->m_pHead; o; o = o->m_pNext) {
        const std::u16string bracketed = u"ADD CONSTRAINT [" + tarnwick::names::Bracket(o->GetName()) + u"] ";
        if (o->GetObjType() == u"C ") {
            ++checks;
            EXPECT_EQ(Count(constraints, bracketed + u"CHECK "), 1u) << ferrox::Utf16ToUtf8(o->GetName());
        } else if (o->GetObjType() == u"PK") {
            ++keys;
            EXPECT_EQ(Count(indexes, bracketed + u"PRIMARY KEY "), 1u) << ferrox::Utf16ToUtf8(o->GetName());
        }
    }
    EXPECT_GT(checks, 0u);
    EXPECT_GT(keys, 0u);
}
