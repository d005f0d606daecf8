// The scripts of the real pubs files of a 2000 and a 2005 server: every CHECK constraint and
// every primary key the catalog holds is scripted once, in full, on its own table.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>

#include "BcpReader.h"
#include "MiniJson.h"
#include "RealData.h"
#include "Sha256.h"
#include "TestFiles.h"
#include "api/Interface2K.h"
#include "catalog/SqlDataContainer.h"
#include "catalog/SqlTable.h"
#include "export/ExportNames.h"
#include "export/ExportRecovery.h"
#include "export/SavingState.h"

namespace {

const std::string kRealData = TARNWICK_REALDATA_DIR;

size_t Count(const std::u16string& text, const std::u16string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::u16string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

std::u16string U16(const std::string& utf8) { return ferrox::Utf8ToUtf16(utf8); }

struct STPubsFile {
    const char* strFile;
    bool b2005;
};

class RealPubsExport : public ::testing::TestWithParam<STPubsFile> {
protected:
    void SetUp() override {
        const std::string file = kRealData + "/" + GetParam().strFile;
        if (!std::filesystem::exists(file)) GTEST_SKIP() << "real database file not found: " << file;
        m_expected = realdata::Expected(file);
        ASSERT_EQ(m_expected.eKind, testjson::CValue::kObject);
        m_pContainer = std::make_unique<CSqlDataContainer>();
        m_pContainer->m_strFilePath = U16(file);
        CInterface2K::SetFileVersion(GetParam().b2005);
        ASSERT_TRUE(CInterface2K().ParseFile(m_pContainer.get()));
        g_bSavingStopped = false;
        std::u16string output;
        std::string error;
        ASSERT_TRUE(ExportRecovery(m_pContainer.get(), m_folder.Path16(), &output, &error)) << error;
        m_strOut = ferrox::Utf16ToUtf8(output) + "/";
    }

    // Names of the catalog's objects of one type.
    std::vector<std::string> CatalogNames(const std::u16string& type) const {
        std::vector<std::string> names;
        for (CSqlObject* o = m_pContainer->m_pObjectList->m_pHead; o; o = o->m_pNext)
            if (o->GetObjType() == type) names.push_back(ferrox::Utf16ToUtf8(o->GetName()));
        std::sort(names.begin(), names.end());
        return names;
    }

    // "[schema].[table]" of the expectation's table, found by id or by name.
    std::u16string QualifiedTable(double id) const {
        for (const auto& t : m_expected["tables"].items)
            if (t["id"].dValue == id) return Qualified(t);
        return u"?";
    }
    std::u16string QualifiedTable(const std::string& name) const {
        for (const auto& t : m_expected["tables"].items)
            if (t["name"].strValue == name) return Qualified(t);
        return u"?";
    }
    static std::u16string Qualified(const testjson::CValue& table) {
        return u"[" + tarnwick::names::Bracket(U16(table["schema"].strValue)) + u"].[" +
               tarnwick::names::Bracket(U16(table["name"].strValue)) + u"]";
    }

    CTempFolder m_folder;
    testjson::CValue m_expected;
    std::unique_ptr<CSqlDataContainer> m_pContainer;
    std::string m_strOut;
};

// Each CHECK constraint of the file, on the table it belongs to, with the text the server
// stored for it.
TEST_P(RealPubsExport, EveryCheckConstraintIsScriptedOnceWithItsWholeText) {
    std::vector<std::string> expected;
    for (const auto& m : m_expected["modules"].items)
        if (m["type"].strValue == "C ") expected.push_back(m["name"].strValue);
    std::sort(expected.begin(), expected.end());
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(CatalogNames(u"C "), expected);

    const std::u16string script = ReadUtf16File(m_strOut + "Constraints.sql");
    for (const auto& m : m_expected["modules"].items) {
        if (m["type"].strValue != "C ") continue;
        const std::string name = m["name"].strValue;
        SCOPED_TRACE(name);
        const std::u16string head = u"ADD CONSTRAINT [" + tarnwick::names::Bracket(U16(name)) + u"] CHECK ";
        ASSERT_EQ(Count(script, head), 1u);
        const size_t at = script.find(head);
        const std::u16string table = u"ALTER TABLE " + QualifiedTable(m["parent"].dValue) + u" WITH NOCHECK\r\n";
        ASSERT_GE(at, table.size());
        EXPECT_EQ(script.substr(at - table.size(), table.size()), table);
        const size_t textStart = at + head.size();
        const size_t textEnd = script.find(u"\r\nGO\r\n", textStart);
        ASSERT_NE(textEnd, std::u16string::npos);
        const std::string text = ferrox::Utf16ToUtf8(script.substr(textStart, textEnd - textStart));
        EXPECT_EQ(testsha::Sha256Hex(text), m["text_sha256"].strValue) << text;
    }
}

// Each primary key of the file, with its table, its kind and its key columns in key order.
TEST_P(RealPubsExport, EveryPrimaryKeyIsScriptedOnceWithItsKeys) {
    std::vector<std::string> expected;
    for (const auto& index : m_expected["indexes"].items)
        if (index["primary_key"].bValue) expected.push_back(index["name"].strValue);
    std::sort(expected.begin(), expected.end());
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(CatalogNames(u"PK"), expected);

    const std::u16string script = ReadUtf16File(m_strOut + "Indexes.sql");
    for (const auto& index : m_expected["indexes"].items) {
        if (!index["primary_key"].bValue) continue;
        const std::string name = index["name"].strValue;
        SCOPED_TRACE(name);
        std::u16string keys;
        for (const auto& key : index["keys"].items) {
            if (!keys.empty()) keys += u",\r\n";
            keys += u"[" + tarnwick::names::Bracket(U16(key["column"].strValue)) + u"]" +
                    (key["desc"].bValue ? u" DESC" : u" ASC");
        }
        EXPECT_EQ(Count(script, u"ADD CONSTRAINT [" + tarnwick::names::Bracket(U16(name)) + u"] PRIMARY KEY "), 1u);
        const std::u16string statement = u"ALTER TABLE " + QualifiedTable(index["table"].strValue) +
                                         u" WITH NOCHECK\r\n" +
                                         u"ADD CONSTRAINT [" + tarnwick::names::Bracket(U16(name)) + u"] PRIMARY KEY " +
                                         U16(index["type"].strValue) + u" \r\n( " + keys + u" ) \r\n";
        EXPECT_EQ(Count(script, statement), 1u) << ferrox::Utf16ToUtf8(statement);
    }
}

// pub_info's pr_info texts hold line breaks: that table alone is written with its own
// terminators, and its bcp line names them.
TEST_P(RealPubsExport, OnlyTheTableWithLineBreaksGetsItsOwnTerminators) {
    const auto lines = bcptest::ReadBcpLines(m_strOut + "commit.bat");
    EXPECT_EQ(lines.size(), m_expected["tables"].items.size());
    for (const auto& [file, line] : lines) {
        SCOPED_TRACE(ferrox::Utf16ToUtf8(file));
        const bool own = file == u"pub_info.bcp";
        EXPECT_EQ(line.strField == u"\t" && line.strRow == u"\r\n", !own);
        EXPECT_EQ(std::find(line.options.begin(), line.options.end(), u"-t") != line.options.end(), own);
        if (own) {
            EXPECT_EQ(line.strField.size(), 1u);
            EXPECT_EQ(line.strRow.size(), 3u);
            EXPECT_EQ(line.strRow.substr(1), u"\r\n");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Pubs, RealPubsExport,
                         ::testing::Values(STPubsFile{"539__ahaoouba__sqldata__pubs.mdf", false},
                                           STPubsFile{"611__anhnbt-it__hna-c-sharp-assignment-6-mdi-example__pubs.mdf",
                                                      true}),
                         [](const auto& info) { return std::string(info.param.b2005 ? "Server2005" : "Server2000"); });

}  // namespace
