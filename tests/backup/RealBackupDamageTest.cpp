// The database a real backup holds, restored to a data file and damaged in its catalog: the
// salvage finds every table's rows as the intact restore gives them (a heap with forwarded rows,
// a table with a dropped column, views whose catalog rows went with the tables').
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "RealBackups.h"
#include "api/Interface2K.h"
#include "catalog/SqlDataContainer.h"
#include "catalog/SqlTable.h"
#include "pages/ByteOrder.h"

namespace {

namespace fs = std::filesystem;

const fs::path kNorthwind = "655__mikhailtarrasov__SalesReport__Northwind.bak";

// Rows per user table of the recovered file, by object id; a placeholder's name by its id too.
struct STRecovered {
    std::map<uint32_t, uint64_t> rows;
    std::map<uint32_t, std::u16string> names;
    std::vector<uint32_t> modules;  // views and functions, whose columns syscolpars lists too
};

STRecovered Recover(const std::string& path) {
    CSqlDataContainer container;
    container.m_strFilePath = ferrox::Utf8ToUtf16(path);
    CInterface2K::SetFileVersion2008();
    EXPECT_TRUE(CInterface2K().ParseFile(&container));
    STRecovered out;
    for (CSqlObject* o = container.m_pObjectList->m_pHead; o; o = o->m_pNext) {
        if (auto* t = dynamic_cast<CSqlTable*>(o); t && t->GetObjType() == u"U ") {
            out.rows[t->GetId()] = t->GetRecords();
            out.names[t->GetId()] = t->GetName();
        }
        const std::u16string type = o->GetObjType();
        if (type == u"V " || type == u"IF" || type == u"TF") out.modules.push_back(o->GetId());
    }
    return out;
}

// Writes the restore of the backup with every data page of the system table zeroed, and says
// how many were.
size_t WriteWithout(const std::string& restored, const std::string& path, uint32_t systemTable) {
    std::ifstream in(restored, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    size_t zeroed = 0;
    for (size_t p = 0; (p + 1) * 8192 <= bytes.size(); ++p) {
        const auto* page = reinterpret_cast<const uint8_t*>(bytes.data()) + p * 8192;
        if (ferrox::LoadU16(page) == 0x0101 && ferrox::LoadU16(page + 6) < 256 && ferrox::LoadU32(page + 24) == systemTable) {
            std::fill_n(bytes.begin() + std::ptrdiff_t(p * 8192), 8192, '\0');
            ++zeroed;
        }
    }
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    return zeroed;
}

}  // namespace

TEST(RealBackupDamage, LostStorageAndObjectRowsOfTheRestoredDatabaseKeepEveryRow) {
    const fs::path bak = realbak::Dir() / kNorthwind;
    if (!fs::exists(bak)) GTEST_SKIP() << bak << " absent (real backup set absent)";
    const std::string restored = (fs::temp_directory_path() / "tarnwick-restored-northwind.mdf").string();
    const auto source = realbak::OpenSource({bak.string()});
    ASSERT_NE(source, nullptr);
    realbak::WriteRestoredPrimary(*source, restored);
    const STRecovered intact = Recover(restored);
    ASSERT_GE(intact.rows.size(), 9u);
    // sysallocunits (7): OrderDetail is a heap with forwarded rows, whose link back to their stub
    // is no column; sysschobjs (34): the views' columns repeat the tables' and must not take their
    // units; syscolpars (41): the columns come back from sysrscols, timestamps and the places of a
    // dropped column included.
    for (uint32_t systemTable : {7u, 34u, 41u}) {
        SCOPED_TRACE(systemTable);
        const std::string path = (fs::temp_directory_path() / "tarnwick-damaged-northwind.mdf").string();
        ASSERT_GT(WriteWithout(restored, path, systemTable), 0u);
        const STRecovered damaged = Recover(path);
        fs::remove(path);
        for (const auto& [id, rows] : intact.rows) {
            SCOPED_TRACE(ferrox::Utf16ToUtf8(intact.names.at(id)));
            ASSERT_TRUE(damaged.rows.count(id));
            EXPECT_EQ(damaged.rows.at(id), rows);
        }
        // No view or function comes back as a table.
        ASSERT_FALSE(intact.modules.empty());
        for (uint32_t id : intact.modules) EXPECT_FALSE(damaged.rows.count(id)) << "module " << id;
    }
    fs::remove(restored);
}
