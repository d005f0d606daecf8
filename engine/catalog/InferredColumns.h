#pragma once
// Tables whose column definitions are lost (their syscolumns or syscolpars rows): the records still hold the
// data, so the table is
// exported under columns inferred from its records, the fixed part as one binary column and
// each variable column as varbinary(max), named so. No row is decoded under columns it does
// not fit, and none is lost for want of its definition.
#include <cstdint>
#include <string>

class CSqlDataContainer;
class CSqlTable;

namespace ferrox {

void InferLostColumns(CSqlDataContainer* container);
// Replaces the table's columns with the inferred ones of records whose fixed part ends at
// fixedEnd and that have up to variableCount variable columns, each read under null-bitmap
// place `place`; the columns made, as the report names them.
std::string SetInferredColumns(CSqlTable* table, int32_t fixedEnd, int32_t variableCount, int16_t place);

}  // namespace ferrox
