// The complete schema of every real file, SQL Server 2000 to 2016: the foreign keys, indexes
// and user types the catalog readers yield equal the file's known schema, and the scripts
// written from them hold one statement for each.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MiniJson.h"
#include "RealData.h"
#include "RecoverySummary.h"
#include "SchemaText.h"
#include "TestFiles.h"
#include "api/Interface2K.h"
#include "catalog/SqlDataContainer.h"
#include "catalog/SqlTable.h"
#include "export/ExportNames.h"
#include "export/ExportRecovery.h"
#include "export/SavingState.h"
#include "platform/TextCodec.h"

namespace fs = std::filesystem;
using schematest::STSchemaLines;

namespace {

using STRealFile = realdata::STRecovered;

// Every file of the set: 539 (2000), 611 (2005) and 655 and later (2008 to 2016).
const std::vector<STRealFile>& Recovered() {
    static const std::vector<STRealFile> all = realdata::RecoverAll(realdata::Files());
    return all;
}

// "[column]" of the table's xml column (xtype 241), which its XML index is made over.
std::u16string XmlColumn(const testjson::CValue& expected, const std::string& table) {
    for (const auto& t : expected["tables"].items)
        if (t["name"].strValue == table)
            for (const auto& c : t["columns"].items)
                if (c["xtype"].dValue == 241) return u"[" + tarnwick::names::Bracket(ferrox::Utf8ToUtf16(c["name"].strValue)) + u"]";
    return u"[?]";
}

// The schema of the catalog's user type named like the expectation's entry.
std::u16string UserTypeSchema(const CSqlDataContainer& container, const std::string& name) {
    for (const CSqlUserType* t = container.m_pUserTypeList->m_pHead; t; t = t->m_pNext)
        if (ferrox::Utf16ToUtf8(t->GetTypeName()) == name) return t->GetOwnerName();
    return u"?";
}

// How Schema.sql names a user type: bare for a dbo type of a 2000 file, else with its schema.
std::u16string TypeInScript(const CSqlDataContainer& container, int nVersion, const std::string& name) {
    const std::u16string schema = UserTypeSchema(container, name);
    const std::u16string bare = u"[" + tarnwick::names::Bracket(ferrox::Utf8ToUtf16(name)) + u"]";
    if (nVersion < 600 && schema == u"dbo") return bare;
    return u"[" + tarnwick::names::Bracket(schema) + u"]." + bare;
}

// The format the command line names for a file of the version.
std::string FormatOf(int nVersion) { return nVersion < 600 ? "2000" : nVersion < 655 ? "2005" : "2008"; }

#define SKIP_WITHOUT_REALDATA() \
    if (Recovered().empty()) GTEST_SKIP() << "no database files in " TARNWICK_REALDATA_DIR " (real data set absent)"

std::string Flag(const testjson::CValue& v) { return v.bValue ? "1" : "0"; }
std::string Int(const testjson::CValue& v) { return std::to_string(static_cast<long long>(v.dValue)); }

std::string Joined(const testjson::CValue& list) {
    std::string text;
    for (const auto& item : list.items) text += (text.empty() ? "" : ",") + item.strValue;
    return text;
}

// The expectation in the lines' form. A descending flag the reference reader could not tell
// (null: no 2000 file has a descending key) counts as ascending.
STSchemaLines FromExpected(const testjson::CValue& e) {
    STSchemaLines lines;
    for (const auto& k : e["foreign_keys"].items)
        lines.foreignKeys.push_back(k["name"].strValue + " | " + k["table"].strValue + " (" + Joined(k["columns"]) +
                                    ") -> " + k["referenced_table"].strValue + " (" +
                                    Joined(k["referenced_columns"]) + ") via " + k["key_index"].strValue +
                                    " | not trusted " + Flag(k["not_trusted"]) + " disabled " + Flag(k["disabled"]) +
                                    " system named " + Flag(k["system_named"]));
    for (const auto& i : e["indexes"].items) {
        std::string keys;
        for (const auto& key : i["keys"].items)
            keys += (keys.empty() ? "" : ",") + key["column"].strValue + (key["desc"].bValue ? " DESC" : "");
        lines.indexes.push_back(i["table"].strValue + "." + i["name"].strValue + " #" + Int(i["id"]) + " " +
                                i["type"].strValue + " unique " + Flag(i["unique"]) + " pk " +
                                Flag(i["primary_key"]) + " uq " + Flag(i["unique_constraint"]) + " fill " +
                                Int(i["fill_factor"]) + " (" + keys + ") include (" + Joined(i["included"]) + ")");
    }
    for (const auto& t : e["user_types"].items) {
        const testjson::CValue& owner = t["owner_id"].IsNull() ? t["schema_id"] : t["owner_id"];
        lines.userTypes.push_back(t["name"].strValue + " #" + Int(t["id"]) + " xtype " + Int(t["xtype"]) + " length " +
                                  Int(t["length"]) + " prec " + Int(t["prec"]) + " scale " + Int(t["scale"]) +
                                  " nullable " + Flag(t["nullable"]) + " owner " + Int(owner) + " default " +
                                  Int(t["default_id"]) + " rule " + Int(t["rule_id"]));
    }
    std::sort(lines.foreignKeys.begin(), lines.foreignKeys.end());
    std::sort(lines.indexes.begin(), lines.indexes.end());
    std::sort(lines.userTypes.begin(), lines.userTypes.end());
    return lines;
}

size_t Count(const std::u16string& text, const std::u16string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::u16string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

// The statement that starts where the text first holds the head, up to its GO.
std::u16string Statement(const std::u16string& script, const std::u16string& head) {
    const size_t at = script.find(head);
    if (at == std::u16string::npos) return {};
    const size_t end = script.find(u"\r\nGO\r\n", at);
    return script.substr(at, end == std::u16string::npos ? std::u16string::npos : end - at);
}

std::u16string W(const std::string& s) { return ferrox::Utf8ToUtf16(s); }
std::u16string B(const std::string& s) { return u"[" + tarnwick::names::Bracket(W(s)) + u"]"; }

// "[schema].[name]" of the expectation's table entry named so (every table of a file is listed).
std::u16string QualifiedTable(const testjson::CValue& expected, const std::string& table) {
    for (const auto& t : expected["tables"].items)
        if (t["name"].strValue == table) return B(t["schema"].strValue) + u"." + B(table);
    return u"[?]." + B(table);
}

}  // namespace

TEST(RealSchema, CatalogYieldsTheKnownSchema) {
    SKIP_WITHOUT_REALDATA();
    for (const STRealFile& r : Recovered()) {
        SCOPED_TRACE(r.strName);
        ASSERT_TRUE(r.bParsed);
        ASSERT_FALSE(r.expected["indexes"].eKind != testjson::CValue::kArray) << "expectation lacks the schema";
        const STSchemaLines got = schematest::FromCatalog(*r.container);
        const STSchemaLines want = FromExpected(r.expected);
        EXPECT_EQ(got.foreignKeys, want.foreignKeys);
        EXPECT_EQ(got.indexes, want.indexes);
        EXPECT_EQ(got.userTypes, want.userTypes);
    }
}

std::string Option(const std::optional<bool>& value) { return value ? (*value ? "ON" : "OFF") : "-"; }
std::string Option(const testjson::CValue& value) { return value.IsNull() ? "-" : (value.bValue ? "ON" : "OFF"); }

// Every module's SET options, and whether it is the user's own: shipped with the server, or
// marked by the server's tools as their support object.
TEST(RealSchema, ModuleOptionsAndShippedMark) {
    SKIP_WITHOUT_REALDATA();
    for (const STRealFile& r : Recovered()) {
        SCOPED_TRACE(r.strName);
        CSqlObject* head = r.container->m_pObjectList->m_pHead;
        for (const auto& m : r.expected["modules"].items) {
            CSqlObject* object = head ? head->Search(static_cast<uint32_t>(m["id"].dValue)) : nullptr;
            ASSERT_NE(object, nullptr) << m["name"].strValue;
            EXPECT_EQ(Option(object->GetQuotedIdentifier()) + Option(object->GetAnsiNulls()),
                      Option(m["quoted_identifier"]) + Option(m["ansi_nulls"]))
                << m["name"].strValue;
            EXPECT_EQ(object->IsShipped(), m["ms_shipped"].bValue || m["db_tools_support"].bValue) << m["name"].strValue;
        }
    }
}

// FKeys.sql, Indexes.sql and Types.sql read back: one statement per key, index and type, with
// the key columns in key order.
TEST(RealSchema, ScriptsHoldAStatementForEach) {
    SKIP_WITHOUT_REALDATA();
    for (const STRealFile& r : Recovered()) {
        SCOPED_TRACE(r.strName);
        CTempFolder folder;
        g_bSavingStopped = false;
        std::u16string output;
        std::string error;
        ASSERT_TRUE(ExportRecovery(r.container.get(), folder.Path16(), &output, &error)) << error;
        const std::string out = ferrox::Utf16ToUtf8(output) + "/";
        const std::u16string fkeys = ReadUtf16File(out + "FKeys.sql");
        const std::u16string indexes = ReadUtf16File(out + "Indexes.sql");
        const std::u16string types = ReadUtf16File(out + "Types.sql");

        for (const auto& k : r.expected["foreign_keys"].items) {
            const std::u16string head = u"ADD CONSTRAINT " + B(k["name"].strValue) + u" FOREIGN KEY";
            EXPECT_EQ(Count(fkeys, head), 1u) << k["name"].strValue;
            std::u16string columns, referenced;
            for (const auto& c : k["columns"].items) columns += (columns.empty() ? u"" : u",\r\n") + B(c.strValue);
            for (const auto& c : k["referenced_columns"].items)
                referenced += (referenced.empty() ? u"" : u",\r\n") + B(c.strValue);
            const std::u16string statement = Statement(fkeys, head);
            EXPECT_NE(statement.find(u"(\r\n" + columns + u")\r\nREFERENCES " +
                                     QualifiedTable(r.expected, k["referenced_table"].strValue) +
                                     u"\r\n(\r\n" + referenced + u")"),
                      std::u16string::npos)
                << k["name"].strValue;
        }
        for (const auto& i : r.expected["indexes"].items) {
            const bool constraint = i["primary_key"].bValue || i["unique_constraint"].bValue;
            const std::u16string head = constraint ? u"ADD CONSTRAINT " + B(i["name"].strValue) + u" "
                                                   : u"INDEX " + B(i["name"].strValue) + u"\r\nON " +
                                                         QualifiedTable(r.expected, i["table"].strValue) + u" ";
            EXPECT_EQ(Count(indexes, head), 1u) << i["name"].strValue;
            // An XML index is made over the table's xml column, which is no key.
            if (i["type"].strValue == "type 3") {
                EXPECT_EQ(Count(indexes, u"CREATE PRIMARY XML " + head + u"\r\n( " +
                                             XmlColumn(r.expected, i["table"].strValue) + u" )"),
                          1u);
                continue;
            }
            std::u16string keys;
            for (const auto& key : i["keys"].items)
                keys += (keys.empty() ? u"" : u",\r\n") + B(key["column"].strValue) +
                        (key["desc"].bValue ? u" DESC" : u" ASC");
            EXPECT_NE(Statement(indexes, head).find(u"( " + keys + u" )"), std::u16string::npos) << i["name"].strValue;
        }
        // A 2000 file's dbo types are added with sp_addtype; every other type is created in its schema.
        for (const auto& t : r.expected["user_types"].items) {
            const bool added = r.nVersion < 600 && ferrox::Utf16ToUtf8(UserTypeSchema(*r.container, t["name"].strValue)) == "dbo";
            const std::u16string statement =
                added ? u"sp_addtype " + B(t["name"].strValue) + u",\r\n"
                      : u"CREATE TYPE [" + tarnwick::names::Bracket(UserTypeSchema(*r.container, t["name"].strValue)) + u"]." +
                            B(t["name"].strValue) + u" FROM ";
            EXPECT_EQ(Count(types, statement), 1u) << t["name"].strValue;
        }
        // Columns of a user type are declared with the type's name.
        const std::u16string schema = ReadUtf16File(out + "Schema.sql");
        for (const auto& t : r.expected["tables"].items)
            for (const auto& c : t["columns"].items)
                if (!c["user_type"].IsNull())
                    EXPECT_NE(Statement(schema, u"CREATE TABLE " + B(t["schema"].strValue) + u"." +
                                                    B(t["name"].strValue) + u"(")
                                  .find(u" " + B(c["name"].strValue) + u" " + TypeInScript(*r.container, r.nVersion,
                                                                                          c["user_type"].strValue) + u" "),
                              std::u16string::npos)
                        << t["name"].strValue << "." << c["name"].strValue;
    }
}

namespace {

// Equal JSON values; a null expectation of a descending flag also accepts false (see above).
bool SameValue(const testjson::CValue& got, const testjson::CValue& want, const std::string& key) {
    if (want.IsNull() && key == "desc") return got.eKind == testjson::CValue::kBool && !got.bValue;
    if (got.eKind != want.eKind) return false;
    switch (want.eKind) {
    case testjson::CValue::kNull: return true;
    case testjson::CValue::kBool: return got.bValue == want.bValue;
    case testjson::CValue::kNumber: return got.dValue == want.dValue;
    case testjson::CValue::kString: return got.strValue == want.strValue;
    case testjson::CValue::kArray:
        if (got.items.size() != want.items.size()) return false;
        for (size_t i = 0; i < want.items.size(); ++i)
            if (!SameValue(got.items[i], want.items[i], key)) return false;
        return true;
    case testjson::CValue::kObject:
        for (const auto& [name, value] : want.members)
            if (!SameValue(got[name], value, name)) return false;
        return true;
    }
    return false;
}

const testjson::CValue* FindEntry(const testjson::CValue& list, const testjson::CValue& like) {
    for (const auto& item : list.items)
        if (item["name"].strValue == like["name"].strValue && item["table"].strValue == like["table"].strValue)
            return &item;
    return nullptr;
}

// The command line's JSON summary of the recovered file, parsed.
testjson::CValue SummaryJson(const STRealFile& r) {
    tarnwick::STRecoverySummary summary;
    summary.strFormat = FormatOf(r.nVersion);
    tarnwick::CollectRecoverySummary(*r.container, true, &summary);
    return testjson::CParser(tarnwick::FormatSummaryJson(summary)).Parse();
}

}  // namespace

// Every table and module lives in the schema the file gives it (the owner's name in 2000
// files), in the catalog and in the command line's JSON alike.
TEST(RealSchema, EveryTableAndModuleCarriesItsSchema) {
    SKIP_WITHOUT_REALDATA();
    for (const STRealFile& r : Recovered()) {
        SCOPED_TRACE(r.strName);
        const testjson::CValue json = SummaryJson(r);
        EXPECT_TRUE(json["unknown_schemas"].items.empty());
        for (const char* list : {"tables", "modules"}) {
            for (const auto& want : r.expected[list].items) {
                const CSqlObject* object = r.container->FindObject(static_cast<uint32_t>(want["id"].dValue));
                ASSERT_NE(object, nullptr) << want["name"].strValue;
                EXPECT_EQ(ferrox::Utf16ToUtf8(object->GetOwnerName()), want["schema"].strValue) << want["name"].strValue;
                const testjson::CValue* got = nullptr;
                for (const auto& item : json[list].items)
                    if (item["id"].dValue == want["id"].dValue) got = &item;
                ASSERT_NE(got, nullptr) << list << " " << want["name"].strValue;
                EXPECT_EQ((*got)["schema"].strValue, want["schema"].strValue) << want["name"].strValue;
            }
        }
    }
}

// The command line's JSON summary carries the same foreign keys, indexes and user types, field
// for field.
TEST(RealSchema, CommandLineJsonCarriesTheSchema) {
    SKIP_WITHOUT_REALDATA();
    for (const STRealFile& r : Recovered()) {
        SCOPED_TRACE(r.strName);
        const testjson::CValue json = SummaryJson(r);
        for (const char* list : {"foreign_keys", "indexes", "user_types"}) {
            EXPECT_EQ(json[list].items.size(), r.expected[list].items.size()) << list;
            for (const auto& want : r.expected[list].items) {
                const testjson::CValue* got = FindEntry(json[list], want);
                ASSERT_NE(got, nullptr) << list << " " << want["name"].strValue;
                EXPECT_TRUE(SameValue(*got, want, {})) << list << " " << want["name"].strValue;
            }
        }
    }
}
