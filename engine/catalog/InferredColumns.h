#pragma once
// Tables whose column definitions are lost (their syscolumns or syscolpars rows): the records still hold the
// data, so the table is
// exported under columns inferred from its records, the fixed part as one binary column and
// each variable column as varbinary(max), named so. No row is decoded under columns it does
// not fit, and none is lost for want of its definition.
class CSqlDataContainer;

namespace ferrox {

void InferLostColumns(CSqlDataContainer* container);

}  // namespace ferrox
