#pragma once
// Tables whose column definitions are lost (their syscolumns or syscolpars rows): the records still hold the
// data, so the table is
// exported under columns inferred from its records, the fixed part as one binary column and
// each variable column as varbinary(max), named so. No row is decoded under columns it does
// not fit, and none is lost for want of its definition.
#include <cstdint>
#include <string>
#include <vector>

#include "salvage/ColumnFacts.h"
#include "salvage/GuessedColumns.h"

class CSqlDataContainer;
class CSqlTable;

namespace ferrox {

// Tables without any column definition get columns guessed from their records, or, where no
// guess fits, inferred ones. types2008: the file's server has the date type.
void InferLostColumns(CSqlDataContainer* container, bool types2008 = false);
// The columns a guess gives the table from the records on its pages (empty when none fits),
// whatever columns it has now.
// Whether a guess is given to a table rather than its bytes: there are records enough to tie the
// cut down, and every column's place is told by the records' NULLs, or the catalog still says
// enough of the columns (IsTelling) to tie the places down with them.
bool IsGuessShown(const STGuessQuality& quality, size_t records, const STColumnFacts& facts);
// The table's records a guess weighs, long values followed to their first bytes; whole: every
// record of the table is among them.
std::vector<STSampledRecord> SampleTableRecords(const CSqlDataContainer& container, const CSqlTable& table,
                                                bool* whole = nullptr);
// Gives the table the guessed columns (named Column1, Column2 ... by column id); the columns
// made, as the report names them.
std::string ApplyGuessedColumns(CSqlTable* table, const std::vector<STGuessedColumn>& guessed);
// The same for a table that kept some of its column definitions: those keep their names and
// types and take the guessed places; the others are added (the columns made, as above).
std::string MergeGuessedColumns(CSqlTable* table, const std::vector<STGuessedColumn>& guessed);
std::vector<STGuessedColumn> GuessTableColumns(const CSqlDataContainer& container, const CSqlTable& table,
                                               bool types2008, bool certainPlacesOnly = true);
// Replaces the table's columns with the inferred ones of records whose fixed part ends at
// fixedEnd and that have up to variableCount variable columns, each read under null-bitmap
// place `place`; the columns made, as the report names them.
std::string SetInferredColumns(CSqlTable* table, int32_t fixedEnd, int32_t variableCount, int16_t place);

}  // namespace ferrox
