#pragma once
// Names the export writes: bracketed identifiers, string literals, commit.bat arguments and
// data file names. Names come from a damaged file and are outside input: none of them may
// change what a script or commit.bat does, or put a file outside the output folder.
#include <string>
#include <string_view>
#include <vector>

class CSqlColumn;
class CSqlDataContainer;
class CSqlObject;
class CSqlTable;

namespace tarnwick::names {

// "]" doubled, for a name between square brackets.
std::u16string Bracket(std::u16string_view name);
// "'" doubled, for a text inside '...' or N'...'.
std::u16string Literal(std::u16string_view text);
// For a double-quoted commit.bat argument: "%" and "\"" doubled (cmd.exe then expands
// nothing and the quoting never ends inside the name), line breaks and other control
// characters, which would end the command line, replaced by "_".
std::u16string BatchArgument(std::u16string_view text);
// The part of a data file name before ".bcp": characters a Windows file name cannot hold,
// control characters and characters the ANSI code page cannot represent become "_"; a
// device name (CON, NUL, COM1 ...) gets a leading "_".
std::u16string DataFileStem(std::u16string_view tableName);

bool IsExportedTable(const CSqlObject* object);

struct STExportTable {
    CSqlTable* pTable = nullptr;
    std::u16string strName;      // the stored name, or Rec_Table##n when it is empty
    std::u16string strFileName;  // unique data file name inside the output folder
};

// Every exported table in object list order, with the names every writer uses for it.
std::vector<STExportTable> BuildExportPlan(const CSqlDataContainer* container);
// Column names as the scripts write them: the stored name, or Rec_Column##n when it is empty.
std::vector<std::u16string> ColumnNames(const CSqlTable* table);

}  // namespace tarnwick::names
