#pragma once
// Names the export writes: bracketed identifiers, string literals, commit.bat and commit.sh
// arguments and data file names. Names come from a damaged file and are outside input: none
// of them may change what a script, commit.bat or commit.sh does, or put a file outside the
// output folder.
#include <string>
#include <string_view>
#include <vector>

class CSqlColumn;
class CSqlDataContainer;
class CSqlObject;
class CSqlTable;

namespace tarnwick::names {

// "]" doubled, for a name between square brackets. Control characters (line breaks above all)
// become "_", as in BatchArgument, so no name can start a line of a script.
std::u16string Bracket(std::u16string_view name);
// "'" doubled, for a text inside '...' or N'...'; control characters become "_" likewise.
std::u16string Literal(std::u16string_view text);
// For a double-quoted commit.bat argument: "%" and "\"" doubled (cmd.exe then expands
// nothing and the quoting never ends inside the name), backslashes just before a "\"" doubled
// (the C runtime of osql and bcp would take one as escaping the quote), line breaks and other
// control characters, which would end the command line, replaced by "_".
std::u16string BatchArgument(std::u16string_view text);
// One single-quoted bash word, quotes included: a "'" is written as '\'' (the quoting ends,
// an escaped quote, the quoting starts again), so bash expands nothing of the text; control
// characters become "_" as in BatchArgument.
std::u16string ShellArgument(std::u16string_view text);
// The part of a data file name before ".bcp": characters a Windows file name cannot hold,
// control characters and characters the ANSI code page cannot represent become "_"; a
// device name (CON, NUL, COM1 ...) gets a leading "_".
std::u16string DataFileStem(std::u16string_view tableName);

bool IsExportedTable(const CSqlObject* object);
// Views, procedures, triggers, functions, defaults, rules and check constraints (by their
// catalog type, e.g. "V "): the objects whose definition is their text.
bool IsModuleType(std::u16string_view type);

// The object's schema (its owner in a 2000 file); dbo when the catalog gave none.
std::u16string SchemaOf(const CSqlObject* object);
// "[schema].[name]", both parts bracketed.
std::u16string Qualified(std::u16string_view schema, std::u16string_view name);
inline std::u16string Qualified(const CSqlObject* object, std::u16string_view name) {
    return Qualified(SchemaOf(object), name);
}
// Schemas every database has (dbo, guest, sys, INFORMATION_SCHEMA and the fixed roles').
bool IsBuiltInSchema(std::u16string_view schema);
// Every other schema that an exported table, module or user type names, in first-use order.
std::vector<std::u16string> SchemasToCreate(const CSqlDataContainer* container);

struct STExportTable {
    CSqlTable* pTable = nullptr;
    std::u16string strSchema;    // "dbo" when the catalog named none
    std::u16string strName;      // the stored name, or Rec_Table##n when it is empty
    std::u16string strFileName;  // unique data file name inside the output folder:
                                 // NAME.bcp in dbo, SCHEMA.NAME.bcp in any other schema
    std::u16string QualifiedName() const { return Qualified(strSchema, strName); }
};

// Every exported table in object list order, with the names every writer uses for it.
std::vector<STExportTable> BuildExportPlan(const CSqlDataContainer* container);
// Column names as the scripts write them: the stored name, or Rec_Column##n when it is empty.
std::vector<std::u16string> ColumnNames(const CSqlTable* table);

}  // namespace tarnwick::names
