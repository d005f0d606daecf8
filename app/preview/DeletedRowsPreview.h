#pragma once
// The "Deleted rows (N)" entries of the table tree: each names a table of deleted rows (see
// export/DeletedRowsExport.h) that the preview loads like any table, its source column last.
#include <QtGlobal>

class CSqlDataContainer;
class CSqlTable;
class QTreeWidgetItem;

namespace tarnwick::preview {

// Adds the entry under the table's item when the table has deleted rows; the table of
// deleted rows lives until the tree is filled again.
void AddDeletedRowsItem(const CSqlTable& table, QTreeWidgetItem* tableItem, int role);
// Forgets every table of deleted rows; the tree must no longer name them.
void ClearDeletedRowsTables();
// The table of deleted rows kept under the key, while its source is still in the container.
CSqlTable* FindDeletedRowsTable(quintptr key, const CSqlDataContainer* container);

}  // namespace tarnwick::preview
