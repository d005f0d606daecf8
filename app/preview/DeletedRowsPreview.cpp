#include "DeletedRowsPreview.h"

#include <QTreeWidgetItem>

#include <memory>
#include <mutex>
#include <vector>

#include "catalog/SqlDataContainer.h"
#include "export/DeletedRowsExport.h"

namespace tarnwick::preview {

namespace {
std::mutex g_mutex;
std::vector<std::unique_ptr<CDeletedRowsTable>> g_tables;
}  // namespace

void AddDeletedRowsItem(const CSqlTable& table, QTreeWidgetItem* tableItem, int role) {
    const STDeletedRows& rows = table.GetDeletedRows();
    if (!tableItem || rows.GetTotal() == 0 || rows.strStorePath.empty()) return;
    auto deleted = std::make_unique<CDeletedRowsTable>(table, false);
    auto* item = new QTreeWidgetItem(tableItem, QStringList(QString("Deleted rows (%1)").arg(rows.GetTotal())));
    item->setIcon(0, tableItem->icon(0));
    item->setToolTip(0, QString("%1 ghost records, %2 freed slots, %3 from freed pages")
                            .arg(rows.nGhost)
                            .arg(rows.nFreedSlot)
                            .arg(rows.nFreedPage));
    item->setData(0, role, QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(deleted.get())));
    std::lock_guard<std::mutex> lock(g_mutex);
    g_tables.push_back(std::move(deleted));
}

void ClearDeletedRowsTables() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_tables.clear();
}

CSqlTable* FindDeletedRowsTable(quintptr key, const CSqlDataContainer* container) {
    if (!container || !container->m_pObjectList) return nullptr;
    std::lock_guard<std::mutex> lock(g_mutex);
    for (const auto& table : g_tables) {
        if (reinterpret_cast<quintptr>(table.get()) != key) continue;
        for (const CSqlObject* o = container->m_pObjectList->m_pHead; o; o = o->m_pNext)
            if (o == &table->GetSource()) return table.get();
        return nullptr;
    }
    return nullptr;
}

}  // namespace tarnwick::preview
