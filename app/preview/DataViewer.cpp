#include "DataViewer.h"

#include <QTreeWidget>

#include <map>
#include <vector>

#include "DeletedRowsPreview.h"
#include "PreviewConversion.h"
#include "RecordFileReader.h"
#include "RecordListModel.h"
#include "WizardFlags.h"
#include "catalog/SqlDataContainer.h"
#include "catalog/SqlTable.h"
#include "kit/KitArtwork.h"
#include "pages/ByteOrder.h"
#include "records/RecordStoreFormat.h"

using tarnwick::kit::CKitArtwork;
using tarnwick::preview::CRecordFileReader;
using tarnwick::preview::CRecordListModel;
using tarnwick::preview::STListColumn;

namespace {
QString SchemaText(const CSqlTable& table) {
    const std::u16string schema = table.GetOwnerName();
    return schema.empty() ? QStringLiteral("dbo") : QString::fromStdU16String(schema);
}

QIcon TableIcon() {
    QIcon icon(CKitArtwork::TreeImage(3));
    icon.addPixmap(CKitArtwork::TreeImage(2), QIcon::Selected);
    return icon;
}
}  // namespace

bool CDataViewer::FillTableTree(CSqlDataContainer* container, QTreeWidget* tree) {
    if (!container || !tree) return false;
    tarnwick::preview::ClearDeletedRowsTables();
    auto* root = new QTreeWidgetItem(tree, QStringList("Tables"));
    root->setIcon(0, QIcon(CKitArtwork::TreeImage(3)));
    int nameless = 0;
    const QIcon tableIcon = TableIcon();
    std::vector<CSqlTable*> tables;
    QStringList schemas;
    for (CSqlObject* obj = container->m_pObjectList ? container->m_pObjectList->m_pHead : nullptr; obj;
         obj = obj->m_pNext) {
        auto* table = dynamic_cast<CSqlTable*>(obj);
        if (!table || table->GetObjType() != u"U " || table->GetName() == u"dtproperties") continue;
        tables.push_back(table);
        const QString schema = SchemaText(*table);
        if (!schemas.contains(schema)) schemas.push_back(schema);
    }
    // Tables are grouped under their schema once the file has more than one; an item keeps its
    // table itself, since two schemas may hold tables of one name and a damaged catalog may
    // give two tables one id.
    std::map<QString, QTreeWidgetItem*> groups;
    for (CSqlTable* table : tables) {
        QTreeWidgetItem* parent = root;
        if (schemas.size() > 1) {
            QTreeWidgetItem*& group = groups[SchemaText(*table)];
            if (!group) {
                group = new QTreeWidgetItem(root, QStringList(SchemaText(*table)));
                group->setIcon(0, QIcon(CKitArtwork::TreeImage(3)));
                group->setExpanded(true);
            }
            parent = group;
        }
        QString text = QString::fromStdU16String(table->GetName());
        if (text.isEmpty()) text = QString("Rec_Table##%1").arg(nameless++);
        auto* item = new QTreeWidgetItem(parent, QStringList(text));
        item->setIcon(0, tableIcon);
        item->setData(0, kTableRole, QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(table)));
        tarnwick::preview::AddDeletedRowsItem(*table, item, kTableRole);
    }
    root->setExpanded(true);
    return true;
}

bool CDataViewer::IsStopRequested() const {
    if (m_stop) return m_stop();
    // Held here while the user answers the Confirm dialog of a close.
    g_gateLoad.WaitIfPaused();
    return g_bStopLoading.load() || g_bLoadsCancelled.load();
}

std::u16string CDataViewer::ConvertValue(const uint8_t* data, uint8_t dataType, uint16_t byteCount, uint8_t scale,
                                         const CLongValueFile* longValues) {
    return tarnwick::preview::PreviewValueText(data, dataType, byteCount, scale, longValues);
}

bool CDataViewer::LoadRecords(CSqlTable* table, CRecordListModel* list, const CSqlDataContainer* container) {
    if (!table || !list || IsStopRequested()) return false;
    std::vector<STListColumn> columns;
    for (CSqlColumn* c = table->m_pColumnList ? table->m_pColumnList->m_pHead : nullptr; c; c = c->m_pNext)
        columns.push_back({QString::fromStdU16String(c->GetColName()), c->GetDataType(), c->GetBitPos(), c->GetScale(),
                           container ? container->CodePageOf(c->GetCollationId()) : 0u, c->GetPrecision()});
    list->BeginLoad(table->m_strRecordStorePath, columns);
    CRecordFileReader reader;
    if (!reader.Open(table->m_strRecordStorePath)) return false;
    const size_t nColumns = columns.size();
    // A table without columns has no rows to show, whatever its file holds.
    bool stopped = false;
    while (nColumns > 0) {
        const uint64_t rowStart = reader.GetPos();
        size_t cells = 0;
        bool endOfFile = false;
        for (; cells < nColumns; ++cells) {
            if (IsStopRequested()) {
                stopped = true;
                break;
            }
            uint8_t word[ferrox::store::kLengthWordSize];
            if (!reader.Read(word, sizeof word) || !reader.Skip(ferrox::store::PayloadSize(ferrox::LoadU16(word)))) {
                endOfFile = true;
                break;
            }
        }
        if (cells > 0) {
            list->AddRow(rowStart);
            if (cells < nColumns) list->SetLastRowCells(static_cast<int>(cells));
        }
        if (stopped || endOfFile) break;
    }
    list->EndLoad();
    return !stopped;
}
