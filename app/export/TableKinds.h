#pragma once
// Tables of 2016 and later that the scripts make as ordinary tables: a system-time period (a
// temporal table, its history beside it), a ledger's columns, a graph's node or edge table. A
// replay could not load their rows otherwise (the server refuses values for GENERATED ALWAYS
// columns, and makes graph ids itself), so their stored columns become ordinary columns with
// the values they held; what made the table special is said above its CREATE TABLE, with the
// statements that make it so again, and named in the report.
#include <string>

#include "catalog/SqlTable.h"

namespace tarnwick::kinds {

// The comment lines for Schema.sql; empty for an ordinary table.
std::u16string KindComment(const CSqlTable& table);

// What of the table the scripts do not make again, for the report ("[dbo].[T]: its system-time
// period is not recreated ..."); empty for an ordinary table.
std::string NotRecreatedKind(const CSqlTable& table);

}  // namespace tarnwick::kinds
