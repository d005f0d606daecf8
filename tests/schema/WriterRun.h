#pragma once
// A writer-made database of one server version, recovered by that version's catalog reader and
// exported: the container, the scripts and the data files as a replay would read them.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "BcpReader.h"
#include "TestBackup.h"
#include "TestCatalog2008.h"
#include "TestDatabase.h"
#include "TestFiles.h"
#include "api/Interface2K.h"
#include "backup/BackupPageSource.h"
#include "backup/BackupReader.h"
#include "catalog/SqlDataContainer.h"
#include "catalog/SqlTable.h"
#include "export/ExportRecovery.h"
#include "export/SavingState.h"
#include "platform/TextCodec.h"

namespace writerrun {

// The server versions the writer imitates, by the dbi_version of their boot page.
constexpr uint16_t kDbi2000 = 539;
constexpr uint16_t kDbi2005 = 611;
constexpr uint16_t kDbi2008 = 655;
constexpr uint16_t kDbi2019 = 852;

inline std::string VersionName(const ::testing::TestParamInfo<uint16_t>& info) {
    return "Dbi" + std::to_string(info.param);
}

// A database description for the version: the 2008 catalog writer from 655 on.
inline std::unique_ptr<testdb::CTestDatabase> NewDatabase(uint16_t dbi, std::u16string name = u"testdb") {
    auto db = std::make_unique<testdb::CTestDatabase>(dbi == kDbi2000 ? testdb::k2000 : testdb::k2005, name);
    if (dbi >= kDbi2008) {
        db->SetDbiVersion(dbi);
        db->SetCatalogWriter(std::make_unique<testdb::CCatalogWriter2008>());
    }
    return db;
}

// Where a run reads the database from: the files the writer wrote, or a full backup of them.
enum class EInput { kDataFiles, kTapeBackup, kCompressedBackup };

inline std::string InputName(EInput input) {
    return input == EInput::kDataFiles ? "data files" : input == EInput::kTapeBackup ? "tape backup" : "compressed backup";
}

class CRun {
public:
    // export = false stops after the recovery.
    CRun(testdb::CTestDatabase& db, uint16_t dbi, bool exportIt = true, EInput input = EInput::kDataFiles) {
        const std::string mdf = m_folder.File("db.mdf");
        EXPECT_TRUE(db.Write(mdf));
        m_container.m_strFilePath = ferrox::Utf8ToUtf16(mdf);
        if (input != EInput::kDataFiles) ReadFromBackup(db, input == EInput::kCompressedBackup);
        if (dbi >= kDbi2008)
            CInterface2K::SetFileVersion2008();
        else
            CInterface2K::SetFileVersion(dbi != kDbi2000);
        m_bParsed = CInterface2K().ParseFile(&m_container);
        if (m_bParsed && exportIt) {
            std::filesystem::create_directory(m_folder.File("out"));
            g_bSavingStopped = false;
            std::u16string output;
            m_bExported = ExportRecovery(&m_container, m_folder.File16("out"), &output, &m_strError);
            m_strOut = ferrox::Utf16ToUtf8(output);
        }
        // The export reads records by the version too; later tests start from 2000.
        CInterface2K::SetFileVersion(false);
    }
    bool IsParsed() const { return m_bParsed; }
    bool IsExported() const { return m_bExported; }
    const std::string& GetError() const { return m_strError; }
    CSqlDataContainer& Container() { return m_container; }
    CSqlObject* Find(uint32_t id) { return m_container.FindObject(id); }
    CSqlTable* Table(uint32_t id) { return dynamic_cast<CSqlTable*>(m_container.FindObject(id)); }

    // A script's text (UTF-16LE with its byte order mark) as UTF-8.
    std::string Script(const std::string& file) const {
        return ferrox::Utf16ToUtf8(ReadUtf16File(m_strOut + "/" + file));
    }
    bool Exists(const std::string& file) const { return std::filesystem::exists(m_strOut + "/" + file); }
    std::map<std::u16string, bcptest::STBcpLine> BcpLines() const {
        return bcptest::ReadBcpLines(m_strOut + "/commit.bat");
    }
    // The data file commit.bat names for the table argument ("[s].[t]"); no rows when there
    // is no such line.
    bcptest::STDataFile DataFileOf(const std::u16string& tableArgument, std::u16string* file = nullptr) const {
        for (const auto& [name, line] : BcpLines())
            if (line.strTable == tableArgument) {
                if (file) *file = name;
                return bcptest::ReadDataFile(m_strOut + "/" + ferrox::Utf16ToUtf8(name), line);
            }
        ADD_FAILURE() << "no bcp line for " << ferrox::Utf16ToUtf8(tableArgument);
        return {};
    }

private:
    // The recovery reads a backup of the database's files, as `tarnwick recover X.bak` does.
    void ReadFromBackup(testdb::CTestDatabase& db, bool compressed) {
        const std::string bak = m_folder.File("db.bak");
        testbackup::Write(bak, {testbackup::FullBackupOf(db)}, {.bCompressed = compressed});
        auto reader = std::make_shared<ferrox::backup::CBackupReader>();
        std::string why;
        EXPECT_TRUE(reader->OpenPaths({bak}, &why)) << why;
        EXPECT_TRUE(reader->Select(static_cast<size_t>(reader->GetDefaultSet()), 2, &why)) << why;
        m_container.m_strFilePath = ferrox::Utf8ToUtf16(bak);
        m_container.SetPageSource(std::make_shared<ferrox::backup::CBackupPageSource>(reader, m_container.m_strFilePath));
    }

    CTempFolder m_folder;
    CSqlDataContainer m_container;
    bool m_bParsed = false;
    bool m_bExported = false;
    std::string m_strError;
    std::string m_strOut;
};

// One data file row as UTF-8 texts, "NULL" for an empty field.
inline std::vector<std::string> RowText(const std::vector<bcptest::Field>& row) {
    std::vector<std::string> out;
    for (const auto& f : row) out.push_back(f ? ferrox::Utf16ToUtf8(*f) : "NULL");
    return out;
}

}  // namespace writerrun
