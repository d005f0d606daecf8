#include "OstrelTarnwickSQLDoc.h"

#include <QApplication>
#include <QProgressBar>

#include "Dialogs.h"
#include "MainFrame.h"
#include "OstrelTarnwickSQLApp.h"
#include "WizardView.h"
#include "catalog/SqlDataContainer.h"
#include "catalog/SqlTable.h"

namespace {
// Below this many tables the files go too quickly for a progress dialog to be worth showing.
constexpr int kTablesForProgress = 25;
}

COstrelTarnwickSQLDoc::~COstrelTarnwickSQLDoc() { DeleteContainer(); }

void COstrelTarnwickSQLDoc::DeleteContainer() {
    CSqlDataContainer* c = m_pContainer;
    m_pContainer = nullptr;
    if (!c) return;
    int tables = 0;
    for (CSqlObject* o = c->m_pObjectList ? c->m_pObjectList->m_pHead : nullptr; o; o = o->m_pNext)
        if (dynamic_cast<CSqlTable*>(o)) ++tables;
    CMainFrame* frame = m_pApp ? m_pApp->GetFrame() : nullptr;
    CDeleteTempFilesDlg* dlg = frame ? frame->GetDeleteTempFilesDialog() : nullptr;
    if (dlg && tables >= kTablesForProgress && c->m_pObjectList) {
        // Each table removes its record store file and long-value file as it is deleted; deleting
        // them one at a time lets the dialog show how far it has got.
        dlg->GetProgress()->setRange(0, tables);
        dlg->GetProgress()->setValue(0);
        dlg->show();
        int done = 0;
        CSqlList<CSqlObject>* list = c->m_pObjectList;
        while (CSqlObject* head = list->m_pHead) {
            list->m_pHead = head->m_pNext;
            if (!list->m_pHead) list->m_pTail = nullptr;
            const bool isTable = dynamic_cast<CSqlTable*>(head) != nullptr;
            delete head;
            if (isTable) {
                dlg->GetProgress()->setValue(++done);
                QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            }
        }
        dlg->hide();
    }
    delete c;
}

void COstrelTarnwickSQLDoc::SetFilePath(const QString& path) {
    DeleteContainer();
    m_pContainer = new CSqlDataContainer();
    m_pContainer->m_strFilePath = path.toStdU16String();
}

QString COstrelTarnwickSQLDoc::GetFilePath() const {
    return m_pContainer ? QString::fromStdU16String(m_pContainer->m_strFilePath) : QString();
}

void COstrelTarnwickSQLDoc::UpdateAllViews() {
    if (!m_pApp) return;
    for (int i = 0; i < tarnwick::kViewCount; ++i)
        if (CWizardView* v = m_pApp->GetView(i)) v->OnUpdate();
}
