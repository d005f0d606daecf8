#include "export/ExportNames.h"

#include <set>
#include <string>

#include "catalog/SqlDataContainer.h"
#include "catalog/SqlTable.h"
#include "export/DeletedRowsExport.h"
#include "platform/TextCodec.h"

namespace tarnwick::names {

namespace {

// The quote doubled, and control characters replaced by "_": a line break inside a name
// would let a line of its own ("GO") end the batch, or end a "--" comment that names it, so
// the rest of the name would run as statements. commit.bat spells names the same way.
std::u16string Doubled(std::u16string_view text, char16_t c) {
    std::u16string out;
    out.reserve(text.size());
    for (char16_t ch : text) {
        out += (ch < 0x20 || ch == 0x7F) ? u'_' : ch;
        if (ch == c) out += ch;
    }
    return out;
}

char16_t AsciiLower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

std::u16string Lower(std::u16string_view text) {
    std::u16string out(text);
    for (char16_t& c : out) c = AsciiLower(c);
    return out;
}

bool IsDeviceName(std::u16string_view stem) {
    // Windows resolves these names, with any extension, to devices instead of files.
    std::u16string base = Lower(stem.substr(0, stem.find(u'.')));
    while (!base.empty() && (base.back() == u' ')) base.pop_back();
    static const char16_t* const kNames[] = {u"con", u"prn", u"aux", u"nul"};
    for (const char16_t* name : kNames)
        if (base == name) return true;
    if (base.size() == 4 && (base.compare(0, 3, u"com") == 0 || base.compare(0, 3, u"lpt") == 0) &&
        base[3] >= u'1' && base[3] <= u'9')
        return true;
    return false;
}

constexpr size_t kMaxStem = 200;

}  // namespace

std::u16string Bracket(std::u16string_view name) { return Doubled(name, u']'); }

std::u16string Literal(std::u16string_view text) { return Doubled(text, u'\''); }

std::u16string BatchArgument(std::u16string_view text) {
    std::u16string out;
    out.reserve(text.size() + 4);
    size_t backslashes = 0;  // in a row just before this character
    for (char16_t c : text) {
        if (c < 0x20 || c == 0x7F) {
            out += u'_';
        } else {
            // The program's C runtime takes backslashes before a quote as escapes: doubled,
            // they stand for themselves and the quote stays the doubled one cmd.exe needs.
            if (c == u'"') out.append(backslashes, u'\\');
            out += c;
            if (c == u'%' || c == u'"') out += c;
        }
        backslashes = c == u'\\' ? backslashes + 1 : 0;
    }
    return out;
}

std::u16string ShellArgument(std::u16string_view text) {
    std::u16string out = u"'";
    out.reserve(text.size() + 2);
    for (char16_t c : text) {
        if (c < 0x20 || c == 0x7F) out += u'_';
        else if (c == u'\'') out += u"'\\''";
        else out += c;
    }
    return out + u"'";
}

std::u16string DataFileStem(std::u16string_view tableName) {
    std::u16string stem;
    stem.reserve(tableName.size());
    for (char16_t c : tableName.substr(0, kMaxStem)) {
        bool bad = c < 0x20 || c == 0x7F;
        switch (c) {
        case u'\\': case u'/': case u':': case u'*': case u'?': case u'"': case u'<': case u'>': case u'|':
            bad = true;
            break;
        default:
            break;
        }
        stem += bad ? u'_' : c;
    }
    // UTF-8 (commit.bat, commit.sh, the file's own name) cannot spell half a surrogate pair.
    for (size_t i = 0; i < stem.size(); ++i) {
        const bool high = stem[i] >= 0xD800 && stem[i] < 0xDC00;
        const bool low = stem[i] >= 0xDC00 && stem[i] < 0xE000;
        if (high && i + 1 < stem.size() && stem[i + 1] >= 0xDC00 && stem[i + 1] < 0xE000) ++i;
        else if (high || low) stem[i] = u'_';
    }
    // bcp and sqlcmd would read a leading "-" as an option.
    if (stem.empty() || stem[0] == u'-') stem.insert(0, 1, u'_');
    if (IsDeviceName(stem)) stem.insert(0, 1, u'_');
    return stem;
}

bool IsExportedTable(const CSqlObject* object) {
    const auto* table = dynamic_cast<const CSqlTable*>(object);
    // User tables only: system tables ("S "), table types ("TT", which Types.sql makes) and
    // internal tables ("IT", as a damaged catalog may leave one) hold no rows the decoder reads.
    // A dropped table found by its freed pages has deleted rows only, which go to their own folder.
    return table && table->GetObjType() == u"U " && table->GetName() != u"dtproperties" &&
           !table->GetDeletedRows().bDropped;
}

bool IsModuleType(std::u16string_view type) {
    static constexpr std::u16string_view kModuleTypes[] = {u"V ", u"P ", u"X ", u"RF", u"PC", u"TR", u"TA", u"FN",
                                                           u"IF", u"TF", u"FS", u"FT", u"D ", u"R ", u"C "};
    for (std::u16string_view module : kModuleTypes)
        if (type == module) return true;
    return false;
}

std::u16string SchemaOf(const CSqlObject* object) {
    const std::u16string schema = object ? object->GetOwnerName() : std::u16string();
    return schema.empty() ? std::u16string(u"dbo") : schema;
}

std::u16string Qualified(std::u16string_view schema, std::u16string_view name) {
    return u"[" + Bracket(schema) + u"].[" + Bracket(name) + u"]";
}

bool IsBuiltInSchema(std::u16string_view schema) {
    static constexpr std::u16string_view kBuiltIn[] = {
        u"dbo", u"guest", u"sys", u"INFORMATION_SCHEMA", u"db_owner", u"db_accessadmin", u"db_securityadmin",
        u"db_ddladmin", u"db_backupoperator", u"db_datareader", u"db_datawriter", u"db_denydatareader",
        u"db_denydatawriter"};
    for (std::u16string_view builtIn : kBuiltIn)
        if (Lower(schema) == Lower(builtIn)) return true;
    return false;
}

std::vector<std::u16string> SchemasToCreate(const CSqlDataContainer* container) {
    std::vector<std::u16string> schemas;
    auto note = [&](const std::u16string& schema) {
        if (IsBuiltInSchema(schema)) return;
        for (const std::u16string& known : schemas)
            if (Lower(known) == Lower(schema)) return;
        schemas.push_back(schema);
    };
    if (!container) return schemas;
    for (const CSqlObject* o = container->m_pObjectList ? container->m_pObjectList->m_pHead : nullptr; o;
         o = o->m_pNext) {
        if (IsExportedTable(o) || dynamic_cast<const CSqlObjectProps*>(o) || dynamic_cast<const CSqlObjectKeys*>(o))
            if (o->GetObjType() != u"S " && !o->IsShipped()) note(SchemaOf(o));
    }
    for (const CSqlUserType* t = container->m_pUserTypeList ? container->m_pUserTypeList->m_pHead : nullptr; t;
         t = t->m_pNext) {
        const std::u16string schema = t->GetOwnerName();
        note(schema.empty() ? std::u16string(u"dbo") : schema);
    }
    return schemas;
}

std::vector<STExportTable> BuildExportPlan(const CSqlDataContainer* container) {
    std::vector<STExportTable> plan;
    if (!container || !container->m_pObjectList) return plan;
    int nameless = 0;
    // File names are compared without letter case, as a Windows folder does.
    std::set<std::u16string> taken;
    for (CSqlObject* object = container->m_pObjectList->m_pHead; object; object = object->m_pNext) {
        if (!IsExportedTable(object)) continue;
        STExportTable entry;
        entry.pTable = static_cast<CSqlTable*>(object);
        entry.strSchema = SchemaOf(object);
        entry.strName = object->GetName();
        if (entry.strName.empty()) entry.strName = u"Rec_Table##" + ferrox::Utf8ToUtf16(std::to_string(nameless++));
        // A table of deleted rows in their own folder keeps its source table's file name.
        std::u16string fileName = entry.strName;
        if (const auto* deleted = dynamic_cast<const CDeletedRowsTable*>(object); deleted && deleted->IsFiledUnderSource())
            fileName = deleted->GetSource().GetName().empty() ? u"Rec_Table" : deleted->GetSource().GetName();
        // Two schemas may hold tables of one name: outside dbo the schema is part of the file name.
        const std::u16string stem =
            DataFileStem(entry.strSchema == u"dbo" ? fileName : entry.strSchema + u"." + fileName);
        std::u16string file = stem + u".bcp";
        for (int n = 2; taken.count(Lower(file)) != 0; ++n)
            file = stem + u"_" + ferrox::Utf8ToUtf16(std::to_string(n)) + u".bcp";
        taken.insert(Lower(file));
        entry.strFileName = file;
        plan.push_back(std::move(entry));
    }
    return plan;
}

std::vector<std::u16string> ColumnNames(const CSqlTable* table) {
    std::vector<std::u16string> names;
    if (!table || !table->m_pColumnList) return names;
    int nameless = 0;
    for (const CSqlColumn* column = table->m_pColumnList->m_pHead; column; column = column->m_pNext) {
        std::u16string name = column->GetColName();
        if (name.empty()) name = u"Rec_Column##" + ferrox::Utf8ToUtf16(std::to_string(nameless++));
        names.push_back(std::move(name));
    }
    return names;
}

}  // namespace tarnwick::names
