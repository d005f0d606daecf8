#include "DataView.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLocale>
#include <algorithm>
#include <cmath>
#include <QPlainTextEdit>
#include <QStringList>
#include <QTreeWidget>

#include "CommandIds.h"
#include "DataViewer.h"
#include "DeletedRowsPreview.h"
#include "MainFrame.h"
#include "OstrelTarnwickSQLApp.h"
#include "OstrelTarnwickSQLDoc.h"
#include "PreviewConversion.h"
#include "RecoveryLosses.h"
#include "RecoverySummary.h"
#include "ViewLayouts.h"
#include "WizardFlags.h"
#include "WorkerThreads.h"
#include "catalog/DatabaseFiles.h"
#include "catalog/SqlDataContainer.h"
#include "catalog/SqlTable.h"
#include "conversion/StorageType.h"
#include "kit/KitArtwork.h"
#include "kit/KitFrame.h"

using namespace tarnwick::cmd;

CDataView::CDataView(COstrelTarnwickSQLApp* app, QWidget* parent) : CWizardView(app, tarnwick::kViewPreview, parent) {
    setObjectName("CDataView");
    setMinimumSize(tarnwick::layout::MinimumPreviewSize());
    m_pModel = new tarnwick::preview::CRecordListModel(this);
    m_pList = new QTableView(this);
    m_pList->setObjectName("RecordList32783");
    m_pList->setModel(m_pModel);
    m_pList->setGeometry(0, 0, 400, 200);
    m_pList->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pList->setShowGrid(true);
    m_pList->setWordWrap(false);
    m_pList->verticalHeader()->hide();
    // Uniform row heights and column widths set once (from the first rows) keep scrolling
    // through a million rows cheap.
    m_pList->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_pList->verticalHeader()->setDefaultSectionSize(m_pList->fontMetrics().height() + 4);
    m_pList->horizontalHeader()->setDefaultSectionSize(100);
    m_pList->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_pList->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    m_pList->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_pBack = new tarnwick::kit::CKitWizardButton("&Back", tarnwick::kit::kButtonBack, ID_SHIFT_BACK, this);
    m_pGoToSave = new tarnwick::kit::CKitWizardButton("Go to &Save", tarnwick::kit::kButtonGoToSave,
                                                      ID_FILE_SAVE_RECOVERED, this);
    m_pBack->setFont(app->GetUIFont());
    m_pGoToSave->setFont(app->GetUIFont());
    RouteClicks(m_pBack, ID_SHIFT_BACK);
    RouteClicks(m_pGoToSave, ID_FILE_SAVE_RECOVERED);
    connect(m_pModel, &tarnwick::preview::CRecordListModel::headerlessChanged, this,
            [this](bool headerless) { m_pList->horizontalHeader()->setVisible(!headerless); });

    // A click on a heading sorts the rows by that column, a second one the other way round.
    QHeaderView* header = m_pList->horizontalHeader();
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    header->setSortIndicator(-1, Qt::AscendingOrder);
    connect(header, &QHeaderView::sectionClicked, this, [this, header](int section) {
        const Qt::SortOrder order = m_pModel->GetSortColumn() == section && header->sortIndicatorOrder() == Qt::AscendingOrder
                                        ? Qt::DescendingOrder
                                        : Qt::AscendingOrder;
        header->setSortIndicator(section, order);
        m_pModel->sort(section, order);
    });
    connect(m_pModel, &tarnwick::preview::CRecordListModel::sortStarted, this, [this](int column) {
        App()->GetFrame()->GetStatusBar()->SetActivity(
            QString("Sorting %1 rows by %2 ...").arg(QLocale().toString(m_pModel->rowCount())).arg(m_pModel->GetColumnName(column)));
    });
    connect(m_pModel, &tarnwick::preview::CRecordListModel::sortFinished, this,
            [this] { App()->GetFrame()->GetStatusBar()->SetActivity(m_strIdleActivity); });
    connect(m_pModel, &QAbstractItemModel::modelReset, this, [this] {
        m_pList->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
        App()->GetFrame()->GetStatusBar()->SetActivity(m_strIdleActivity);
    });
    // The first rows of a table decide its columns' widths.
    connect(m_pModel, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int first) {
        if (first == 0) SizeColumnsToContent();
    });
    connect(m_pList, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) { ShowCellViewer(index); });
    m_pList->installEventFilter(this);
}

namespace {
// How wide the type's widest text can get in the font: where it has a digit, any digit of the
// font's widest may stand (any hexadecimal one in a GUID).
int WidestAdvance(const QString& widest, const QFont& font, bool hex) {
    // Fractional widths: a sum of rounded ones falls short over forty characters.
    const QFontMetricsF fm(font);
    qreal digit = 0;
    for (QChar c : hex ? QString("0123456789ABCDEF") : QString("0123456789")) digit = std::max(digit, fm.horizontalAdvance(c));
    qreal width = 0;
    for (QChar c : widest) width += c.isDigit() ? digit : fm.horizontalAdvance(c);
    return int(std::ceil(std::max(width, fm.horizontalAdvance(widest))));
}
}  // namespace

void CDataView::SizeColumnsToContent() {
    const QFontMetrics heading(m_pList->horizontalHeader()->font());
    const QFontMetrics cells(m_pList->font());
    const int rows = std::min(m_pModel->rowCount(), kRowsMeasured);
    // Room for the sort arrow beside the heading, and the cell's margins.
    const int headingPad = 28, cellPad = 12;
    for (int c = 0; c < m_pModel->columnCount(); ++c) {
        int width = heading.horizontalAdvance(m_pModel->GetColumnName(c)) + headingPad;
        // A number or a date is never cut: its column takes the widest text its type can have.
        const tarnwick::preview::STListColumn* column = m_pModel->GetColumn(c);
        const QString widest =
            tarnwick::preview::WidestCellText(column->nDataType, column->nPrecision, column->nScale);
        if (!widest.isEmpty()) {
            const bool hex = column->nDataType == tarnwick::xtype::kUniqueIdentifier;
            m_pList->horizontalHeader()->resizeSection(c, std::max(width, WidestAdvance(widest, m_pList->font(), hex) + cellPad));
            continue;
        }
        // Texts are cut at the column's edge, with an ellipsis; the tooltip holds them whole.
        for (int r = 0; r < rows && width < kMaxColumnWidth; ++r)
            width = std::max(width, cells.horizontalAdvance(m_pModel->GetCellText(r, c)) + cellPad);
        m_pList->horizontalHeader()->resizeSection(c, std::clamp(width, 48, kMaxColumnWidth));
    }
}

void CDataView::ShowCellViewer(const QModelIndex& index) {
    if (!index.isValid()) return;
    const tarnwick::preview::STCellValue value = m_pModel->GetCellValue(index.row(), index.column());
    if (m_pViewer) m_pViewer->close();
    m_pViewer = new tarnwick::preview::CCellViewerDlg(value, m_pModel->GetColumnName(index.column()), index.row(), this);
    m_pViewer->show();
}

bool CDataView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_pList && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            ShowCellViewer(m_pList->currentIndex());
            return true;  // the key is taken here, once: the view's default button does not see it
        }
    }
    return CWizardView::eventFilter(watched, event);
}

void CDataView::LayoutControls(int cx, int cy) {
    const auto l = tarnwick::layout::PreviewLayout(cx, cy);
    m_pList->setGeometry(l.rcList);
    m_pBack->setGeometry(l.rcBack);
    m_pGoToSave->setGeometry(l.rcGoToSave);
}

bool CDataView::HandlesCommand(uint32_t id) const {
    return id == ID_SHIFT_BACK || id == ID_FILE_SAVE_RECOVERED || id == ID_PANE_TABLES || id == ID_PANE_SUMMARY;
}

void CDataView::OnCommand(uint32_t id) {
    switch (id) {
    case ID_SHIFT_BACK: OnBack(); break;
    case ID_FILE_SAVE_RECOVERED: OnGoToSave(); break;
    case ID_PANE_TABLES:
    case ID_PANE_SUMMARY: {
        auto* mgr = App()->GetFrame()->GetDockingPaneManager();
        if (mgr->IsPaneClosed(id))
            mgr->ShowPane(id);
        else
            mgr->ClosePane(id);
        break;
    }
    default: break;
    }
}

void CDataView::OnNotify(uint32_t controlId) {
    if (controlId == IDC_TABLE_TREE) OnSelectionChanged();
}

void CDataView::SetReportStyle(bool report) { m_pModel->SetHeaderless(!report); }

namespace {

QString ColumnNameOf(const CSqlTable* table, uint32_t colId) {
    if (const CSqlColumn* column = table ? table->FindColumn(colId) : nullptr)
        return QString::fromStdU16String(column->GetColName());
    return QString("#%1").arg(colId);
}

QString ColumnNamesOf(const CSqlTable* table, const std::vector<uint32_t>& colIds) {
    QStringList names;
    for (uint32_t id : colIds) names << ColumnNameOf(table, id);
    return names.join(", ");
}

QString QualifiedName(const CSqlTable& table) {
    const std::u16string schema = table.GetOwnerName();
    const QString name = QString::fromStdU16String(table.GetName());
    return schema.empty() || schema == u"dbo" ? name : QString::fromStdU16String(schema) + "." + name;
}

QString IndexLine(const CSqlTable* table, const STSqlIndex& index) {
    QStringList keys;
    for (const STSqlIndexKey& key : index.keys)
        keys << ColumnNameOf(table, key.nColId) + (key.bDescending ? " DESC" : "");
    QString kind = index.IsPrimaryKey()          ? "PRIMARY KEY "
                   : index.IsUniqueConstraint() ? "UNIQUE KEY "
                   : index.IsUnique()           ? "UNIQUE "
                                                : "";
    kind += index.bClustered                                ? QString("CLUSTERED")
            : index.nType <= STSqlIndex::kNonclustered      ? QString("NONCLUSTERED")
            : index.nType == STSqlIndex::kXml               ? QString("XML")
                                                            : QString("kind %1").arg(index.nType);
    // No tab after the name: a long one would run into the kind.
    QString line = "  " + QString::fromStdU16String(index.strName) + ": " + kind + " (" + keys.join(", ") + ")";
    if (!index.included.empty()) line += " INCLUDE (" + ColumnNamesOf(table, index.included) + ")";
    return line;
}

}  // namespace

QString CDataView::LossLinesText(const std::vector<std::string>& lines) {
    if (lines.empty()) return {};
    QString text = "\r\nLost or guessed:";
    for (const std::string& line : lines) text += "\r\n  - " + QString::fromStdString(line);
    return text;
}

QString CDataView::RootSummaryText(const CSqlDataContainer* container, const tarnwick::CRecoveryLosses& losses) {
    if (!container) return {};
    int tables = 0;
    for (const CSqlObject* o = container->m_pObjectList ? container->m_pObjectList->m_pHead : nullptr; o; o = o->m_pNext)
        if (const auto* t = dynamic_cast<const CSqlTable*>(o); t && t->GetObjType() == u"U " && t->GetName() != u"dtproperties")
            ++tables;
    QString text = "File:\t" + QFileInfo(QString::fromStdU16String(container->m_strFilePath)).fileName() +
                   QString("\r\nTables:\t%1").arg(tables);
    if (losses.GetTablesWithLosses() > 0)
        text += QString("\r\nMarked:\t%1 of them lost or guessed something (see each)").arg(losses.GetTablesWithLosses());
    text += LossLinesText(losses.GetFileLines());
    if (!losses.GetHint().isEmpty()) text += "\r\n" + losses.GetHint();
    // Where the pages came from goes last: what was lost is what the eye must meet first.
    if (!losses.GetSourceText().isEmpty()) text += "\r\n" + losses.GetSourceText();
    return text;
}

namespace {

// Where the database's pages came from, said when they came from more than a lone data file,
// and what the table lost with a file the source lacks.
QString SourceLines(const CSqlTable* table, const CSqlDataContainer* container) {
    const std::shared_ptr<const ferrox::CPageSource> source = container ? container->GetPageSource() : nullptr;
    if (!source) return {};
    const std::vector<ferrox::STSourceFile> files = source->GetFiles();
    if (source->GetKind() == "data files" && files.size() < 2) return {};
    QStringList parts;
    for (const ferrox::STSourceFile& f : files) {
        const QString name = QString::fromStdU16String(f.IsMissing() ? ferrox::ListedFileName(f.strListedPath) : f.strPath);
        parts << QString("file %1 %2%3").arg(f.nFileId).arg(QFileInfo(name).fileName()).arg(f.IsMissing() ? " (missing)" : "");
    }
    QString text = "\r\nSource:\t" + QString::fromStdString(source->GetKind()) + ": " + parts.join(", ");
    for (const ferrox::STMissingFile& missing : ferrox::DescribeMissingFiles(*container))
        for (const ferrox::STTableLoss& loss : missing.tables)
            if (loss.pTable == table)
                text += QString("\r\nLost with file %1:\t%2 rows on %3 %4 (%5)")
                            .arg(missing.file.nFileId)
                            .arg(loss.nRows)
                            .arg(loss.nPages)
                            .arg(loss.nPages == 1 ? "page" : "pages")
                            .arg(QString::fromStdString(missing.file.strProblem));
    return text;
}

}  // namespace

QString CDataView::SummaryText(const CSqlTable* table, const CSqlDataContainer* container) {
    const int columns = table && table->m_pColumnList ? table->m_pColumnList->GetItemCount() : 0;
    const QString rows = columns > 0 ? QString::number(table->GetRecords()) : QString("0");
    QString text = "No of Rows:\t" + rows + "\r\n" + QString("No of Columns:\t%1").arg(columns);
    // Tables of dbo say nothing more; any other schema is named, as two may hold one name.
    if (table && !table->GetOwnerName().empty() && table->GetOwnerName() != u"dbo")
        text += "\r\nSchema:\t" + QString::fromStdU16String(table->GetOwnerName());
    // The storage the rows were decoded from; a columnstore's loss is among the losses below.
    if (table && table->IsCompressed()) {
        switch (table->GetCompression()) {
        case CSqlTable::kRowCompression: text += "\r\nCompressed:\trow compression"; break;
        case CSqlTable::kPageCompression: text += "\r\nCompressed:\tpage compression"; break;
        case CSqlTable::kVarDecimal: text += "\r\nCompressed:\tvardecimal storage"; break;
        default: text += "\r\nCompressed:\tcolumnstore"; break;
        }
    }
    if (!table) return text;
    // Rows that did not come back, pages that gave none, and what a fallback rebuilt, in the
    // words of the recovery report, where the eye is when the table is looked at.
    text += LossLinesText(tarnwick::GetTableLosses(tarnwick::SummariseTable(*table, true)));
    if (!table->GetIndexList().empty()) {
        text += "\r\nIndexes:";
        for (const STSqlIndex& index : table->GetIndexList()) text += "\r\n" + IndexLine(table, index);
    }
    CSqlObject* head = container && container->m_pObjectList ? container->m_pObjectList->m_pHead : nullptr;
    QStringList keys;
    for (const CSqlObject* o = head; o; o = o->m_pNext) {
        const auto* key = dynamic_cast<const CSqlObjectKeys*>(o);
        if (!key || o->GetObjType() != u"F " || key->GetObjIdFKey() != table->GetId()) continue;
        const auto* referenced = dynamic_cast<const CSqlTable*>(container->FindObject(key->GetObjIdPKey()));
        keys << "  " + QString::fromStdU16String(o->GetName()) + ": (" + ColumnNamesOf(table, key->GetFKeyColId()) +
                    ") -> " + (referenced ? QualifiedName(*referenced) : QString("?")) + " (" +
                    ColumnNamesOf(referenced, key->GetPKeyColId()) + ")";
    }
    if (!keys.isEmpty()) text += "\r\nForeign keys:\r\n" + keys.join("\r\n");
    return text + SourceLines(table, container);
}

namespace {
// The lines of a marked item's tooltip: the first few, then how many more.
QString LossTooltip(const std::vector<std::string>& lines) {
    constexpr size_t kShown = 8;
    QStringList shown;
    for (size_t i = 0; i < lines.size() && i < kShown; ++i) shown << QString::fromStdString(lines[i]);
    if (lines.size() > kShown) shown << QString("... and %1 more (see Summary)").arg(lines.size() - kShown);
    return "Lost or guessed:\n" + shown.join("\n");
}

void Mark(QTreeWidgetItem* item, int count, const QString& tooltip) {
    item->setData(0, CDataViewer::kLossRole, count);
    item->setIcon(0, tarnwick::kit::CKitArtwork::LossMarked(item->icon(0)));
    item->setToolTip(0, tooltip);
}

// A table that lost or guessed anything carries the mark, and so do its schema's item and the
// root; the root also for what the file as a whole lost.
void MarkLosses(QTreeWidget* tree, const tarnwick::CRecoveryLosses& losses) {
    QTreeWidgetItem* root = tree->topLevelItem(0);
    if (!root || losses.IsEmpty()) return;
    QList<QTreeWidgetItem*> pending{root};
    while (!pending.isEmpty()) {
        QTreeWidgetItem* item = pending.takeFirst();
        for (int i = 0; i < item->childCount(); ++i) pending << item->child(i);
        const QVariant kept = item->data(0, CDataViewer::kTableRole);
        if (!kept.isValid()) continue;
        const auto* table = reinterpret_cast<const CSqlTable*>(kept.value<quintptr>());
        const std::vector<std::string>& lines = losses.GetTableLines(table);
        if (lines.empty()) continue;
        Mark(item, int(lines.size()), LossTooltip(lines));
        if (QTreeWidgetItem* group = item->parent(); group && group != root && !group->data(0, CDataViewer::kLossRole).isValid())
            Mark(group, 1, "Tables of this schema lost or guessed something");
    }
    Mark(root, int(losses.GetLines().size()), losses.GetStatusLine());
}
}  // namespace

void CDataView::StartLoad(CSqlTable* table) {
    auto request = std::make_unique<tarnwick::RecordLoadRequest>();
    request->pTable = table;
    request->pContainer = App()->GetDocument()->m_pContainer;
    request->pList = m_pModel;
    request->nRequest = ++g_nLoadRequest;
    ++g_nLoadThreads;
    auto* raw = request.release();
    m_pLoadThread = tarnwick::CWorkerRegistry::Get().Start(
        [raw] { return tarnwick::RecordLoadThreadProc(std::unique_ptr<tarnwick::RecordLoadRequest>(raw)); });
}

CSqlTable* CDataView::TableOfSelection() const {
    QTreeWidgetItem* item = App()->GetFrame()->GetTableTree()->currentItem();
    CSqlDataContainer* c = App()->GetDocument()->m_pContainer;
    if (!item || !c || !c->m_pObjectList) return nullptr;
    // A table item keeps its table; schema group items and the root name no table. The table
    // is only taken while the container still holds it.
    const QVariant kept = item->data(0, CDataViewer::kTableRole);
    if (!kept.isValid()) return nullptr;
    const auto wanted = kept.value<quintptr>();
    for (CSqlObject* o = c->m_pObjectList->m_pHead; o; o = o->m_pNext)
        if (reinterpret_cast<quintptr>(o) == wanted) return dynamic_cast<CSqlTable*>(o);
    return tarnwick::preview::FindDeletedRowsTable(wanted, c);
}

void CDataView::OnShowView() {
    m_pBack->setEnabled(true);
    m_pGoToSave->setEnabled(true);
    m_nLeaveDirection = 0;
    SetReportStyle(true);
    g_bLoadsCancelled = false;
    g_nLoadRequest = 0;
    g_evLoadRecords.Signal();
    CMainFrame* frame = App()->GetFrame();
    frame->GetDockingPaneManager()->ShowPane(ID_PANE_TABLES);
    frame->GetDockingPaneManager()->ShowPane(ID_PANE_SUMMARY);
    QTreeWidget* tree = frame->GetTableTree();
    {
        // Filling the tree must not start loads of its own; the first table is selected below.
        const QSignalBlocker block(tree);
        CDataViewer().FillTableTree(App()->GetDocument()->m_pContainer, tree);
        MarkLosses(tree, App()->GetDocument()->m_losses);
    }
    m_strIdleActivity = App()->GetDocument()->m_losses.GetStatusLine();
    frame->GetStatusBar()->SetActivity(m_strIdleActivity);
    QTreeWidgetItem* root = tree->topLevelItem(0);
    // The first table, also when the tables are grouped under their schemas.
    QTreeWidgetItem* first = root && root->childCount() > 0 ? root->child(0) : nullptr;
    while (first && !first->data(0, CDataViewer::kTableRole).isValid() && first->childCount() > 0) first = first->child(0);
    if (!first) return;
    frame->FitTablesPane();
    {
        const QSignalBlocker block(tree);
        tree->setCurrentItem(first);
    }
    if (CSqlTable* table = TableOfSelection()) {
        frame->GetSummaryEdit()->setPlainText(SummaryText(table, App()->GetDocument()->m_pContainer));
        StartLoad(table);
    }
}

void CDataView::OnSelectionChanged() {
    g_bStopLoading = g_bLoadingRecords.load();
    CMainFrame* frame = App()->GetFrame();
    if (CSqlTable* table = TableOfSelection()) {
        SetReportStyle(true);
        frame->GetSummaryEdit()->setPlainText(SummaryText(table, App()->GetDocument()->m_pContainer));
        StartLoad(table);
    } else {
        // The root speaks for the whole file; a schema's item says nothing of its own.
        QTreeWidget* tree = frame->GetTableTree();
        if (tree->currentItem() && tree->currentItem() == tree->topLevelItem(0))
            frame->GetSummaryEdit()->setPlainText(
                RootSummaryText(App()->GetDocument()->m_pContainer, App()->GetDocument()->m_losses));
        else
            frame->GetSummaryEdit()->clear();
        m_pModel->DeleteAllItemsAndColumns();
        SetReportStyle(false);
    }
}

void CDataView::OnHideView() {
    g_bStopLoading = false;
    CMainFrame* frame = App()->GetFrame();
    m_strIdleActivity.clear();
    frame->GetStatusBar()->SetActivity(QString());
    {
        const QSignalBlocker block(frame->GetTableTree());
        frame->GetTableTree()->clear();
    }
    frame->GetSummaryEdit()->clear();
    m_pModel->DeleteAllItemsAndColumns();
    SetReportStyle(false);
    frame->GetDockingPaneManager()->ClosePane(ID_PANE_TABLES);
    frame->GetDockingPaneManager()->ClosePane(ID_PANE_SUMMARY);
}

void CDataView::LeaveAfterLoads(uint32_t direction) {
    g_bStopLoading = true;
    g_bLoadsCancelled = true;
    m_nLeaveDirection = direction;
    StartTimer();
    m_pBack->setEnabled(false);
    m_pGoToSave->setEnabled(false);
}

void CDataView::OnBack() { LeaveAfterLoads(ID_SHIFT_BACK); }

void CDataView::OnGoToSave() { LeaveAfterLoads(ID_SHIFT_NEXT); }

void CDataView::OnUpdate() {
    if (App()->GetActiveView() != this) return;
    m_pModel->RefreshTexts();
    SizeColumnsToContent();
}

void CDataView::OnTimerTick() {
    // Loads still running or waiting for their turn end without loading; the switch waits
    // for the last of them.
    if (g_bLoadingRecords || g_nLoadThreads.load() > 0) return;
    if (g_bCloseRequested) {
        StopTimer();
        App()->GetFrame()->close();
        return;
    }
    if (!g_bStopLoading && m_nLeaveDirection == 0) return;
    StopTimer();
    const uint32_t direction = m_nLeaveDirection ? m_nLeaveDirection : ID_SHIFT_BACK;
    m_nLeaveDirection = 0;
    App()->ShiftView(direction);
    if (direction == ID_SHIFT_NEXT) App()->GetDocument()->UpdateAllViews();
}
