// Schemas whose catalog rows are lost, named from the texts of their modules: a module is
// created under its qualified name, so its text names its schema.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "HardeningSupport.h"
#include "api/Interface2K.h"
#include "catalog/SqlDataContainer.h"
#include "pages/ByteOrder.h"
#include "pages/PageFormat.h"
#include "platform/TextCodec.h"
#include "salvage/ModuleSchemaNames.h"

namespace {

TEST(ModuleSchemaNames, TheStatementThatCreatesTheModuleNamesItsSchema) {
    const struct {
        const char16_t* text;
        const char16_t* object;
        const char16_t* schema;  // null: none
    } cases[] = {
        {u"CREATE VIEW [SalesLT].[vOrders] AS SELECT 1", u"vOrders", u"SalesLT"},
        {u"-- made by hand\r\n/* v2 */ create   procedure Sales.GetAll as select 1", u"GetAll", u"Sales"},
        {u"CREATE PROC \"odd]name\".[p] AS SELECT 1", u"p", u"odd]name"},
        {u"CREATE TRIGGER [a]]b].[t] ON [x].[y] FOR INSERT AS SELECT 1", u"T", u"a]b"},
        {u"CREATE FUNCTION [Sales].[f]() RETURNS int AS BEGIN RETURN 1 END", u"f", u"Sales"},
        {u"CREATE VIEW vOrders AS SELECT 1", u"vOrders", nullptr},            // no schema named
        {u"CREATE VIEW [Sales].[Other] AS SELECT 1", u"vOrders", nullptr},    // another object's name
        {u"CREATE TABLE [Sales].[vOrders] (a int)", u"vOrders", nullptr},     // no module
        {u"SELECT 1 -- CREATE VIEW [Sales].[vOrders]", u"vOrders", nullptr},  // no CREATE first
        {u"CREATE VIEW [Sales", u"Sales", nullptr},                           // cut short
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ferrox::Utf16ToUtf8(c.text));
        const std::optional<std::u16string> got = ferrox::SchemaNamedByModuleText(c.text, c.object);
        ASSERT_EQ(got.has_value(), c.schema != nullptr);
        if (c.schema) EXPECT_EQ(*got, c.schema);
    }
}

// A real file that loses its schema rows and sysclsobjs' index on names with them: its tables
// keep their schema, named by the texts of the schema's modules, and the report says so.
TEST(ModuleSchemaNames, ARealFileLosingEveryRowOfItsSchemasKeepsTheirNames) {
    const std::string original =
        std::string(TARNWICK_REALDATA_DIR) + "/661__EugeneSu0515__t4CodeTemplate__AdventureWorksLT2008_Data.mdf";
    std::ifstream in(original, std::ios::binary);
    if (!in) GTEST_SKIP() << original << " absent (real data set absent)";
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    constexpr uint32_t kSysClsObjsId = 64;
    size_t zeroed = 0;
    for (size_t p = 0; (p + 1) * 8192 <= bytes.size(); ++p) {
        const auto* page = reinterpret_cast<const uint8_t*>(bytes.data()) + p * 8192;
        const uint16_t word = ferrox::LoadU16(page);
        if ((word == ferrox::page::kDataPage || word == ferrox::page::kIndexPage) && ferrox::LoadU16(page + 6) < 256 &&
            ferrox::LoadU32(page + 24) == kSysClsObjsId) {
            std::fill_n(bytes.begin() + std::ptrdiff_t(p * 8192), 8192, '\0');
            ++zeroed;
        }
    }
    ASSERT_GE(zeroed, 2u);
    CScratchFile file("module_schemas.mdf");
    std::ofstream(file.Path(), std::ios::binary) << bytes;
    CSqlDataContainer container;
    container.m_strFilePath = ferrox::Utf8ToUtf16(file.Path());
    CInterface2K::SetFileVersion2008();
    ASSERT_TRUE(CInterface2K().ParseFile(&container));
    EXPECT_TRUE(container.GetUnknownSchemaIds().empty());
    size_t inSalesLT = 0;
    for (CSqlObject* o = container.m_pObjectList->m_pHead; o; o = o->m_pNext)
        inSalesLT += o->GetObjType() == u"U " && o->GetOwnerName() == u"SalesLT";
    EXPECT_EQ(inSalesLT, 10u);
    bool said = false;
    for (const STCatalogTableDamage& d : container.m_catalogDamage)
        for (const std::string& f : d.fallbacks) said = said || f.find("was read from the texts of its modules") != std::string::npos;
    EXPECT_TRUE(said);
}

}  // namespace
