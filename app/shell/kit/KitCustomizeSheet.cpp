#include "KitCustomizeSheet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QGroupBox>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "KitCommandBars.h"

namespace tarnwick::kit {

namespace {
const char* kAllCommands = "All Commands";
}

CKitCustomizeSheet::CKitCustomizeSheet(CKitCommandBars* bars, QWidget* parent) : QDialog(parent), m_pBars(bars) {
    setWindowTitle("Customize");
    setObjectName("CustomizeSheet");
    auto* layout = new QVBoxLayout(this);
    m_pTabs = new QTabWidget(this);
    m_pTabs->addTab(CreateKeyboardPage(), "&Keyboard");
    m_pTabs->addTab(CreateOptionsPage(), "&Options");
    layout->addWidget(m_pTabs);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::accept);
    layout->addWidget(box);
    resize(520, 380);
}

QWidget* CKitCustomizeSheet::CreateKeyboardPage() {
    auto* page = new QWidget(this);
    auto* columns = new QHBoxLayout;
    // Left: the category and its commands.
    auto* left = new QVBoxLayout;
    auto* categoryLabel = new QLabel("&Category:", page);
    m_pCategory = new QComboBox(page);
    m_pCategory->addItems(m_pBars->GetCategories());
    m_pCategory->addItem(kAllCommands);
    categoryLabel->setBuddy(m_pCategory);
    auto* commandsLabel = new QLabel("C&ommands:", page);
    m_pCommands = new QListWidget(page);
    commandsLabel->setBuddy(m_pCommands);
    left->addWidget(categoryLabel);
    left->addWidget(m_pCategory);
    left->addSpacing(6);
    left->addWidget(commandsLabel);
    left->addWidget(m_pCommands, 1);
    // Middle: the keys of the selected command and the key to add.
    auto* middle = new QVBoxLayout;
    auto* keysLabel = new QLabel("Current &Keys:", page);
    m_pKeys = new QListWidget(page);
    keysLabel->setBuddy(m_pKeys);
    auto* newKeyLabel = new QLabel("Press &New Shortcut Key:", page);
    m_pNewKey = new QKeySequenceEdit(page);
    newKeyLabel->setBuddy(m_pNewKey);
    m_pAssignedTo = new QLabel(page);
    middle->addWidget(keysLabel);
    middle->addWidget(m_pKeys, 1);
    middle->addSpacing(6);
    middle->addWidget(newKeyLabel);
    middle->addWidget(m_pNewKey);
    middle->addWidget(m_pAssignedTo);
    // Right: what can be done with them.
    auto* buttons = new QVBoxLayout;
    auto* assign = new QPushButton("&Assign", page);
    auto* remove = new QPushButton("&Remove", page);
    auto* reset = new QPushButton("Reset A&ll", page);
    buttons->addSpacing(QFontMetrics(font()).height() + 4);
    buttons->addWidget(assign);
    buttons->addWidget(remove);
    buttons->addWidget(reset);
    buttons->addStretch();
    columns->addLayout(left, 1);
    columns->addLayout(middle, 1);
    columns->addLayout(buttons);
    auto* outer = new QVBoxLayout(page);
    outer->addLayout(columns, 1);
    m_pDescription = new QLabel(page);
    m_pDescription->setWordWrap(true);
    outer->addWidget(m_pDescription);
    connect(m_pCategory, &QComboBox::currentIndexChanged, this, [this] { FillCommands(); });
    connect(m_pCommands, &QListWidget::currentRowChanged, this, [this] { FillKeys(); });
    connect(assign, &QPushButton::clicked, this, [this] { Assign(); });
    connect(remove, &QPushButton::clicked, this, [this] { RemoveSelectedKey(); });
    connect(reset, &QPushButton::clicked, this, [this] { ResetAll(); });
    connect(m_pNewKey, &QKeySequenceEdit::keySequenceChanged, this, [this](const QKeySequence& k) {
        const uint32_t holder = m_pBars->FindCommandByKey(k);
        const STCommandInfo* info = holder ? m_pBars->GetInfo(holder) : nullptr;
        m_pAssignedTo->setText(info ? "Assigned to: " + QString(info->strText).remove('&') : QString());
    });
    FillCommands();
    return page;
}

QWidget* CKitCustomizeSheet::CreateOptionsPage() {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    auto* group = new QGroupBox("Toolbars", page);
    auto* g = new QVBoxLayout(group);
    m_pTextBelow = new QCheckBox("Show &text below icons", group);
    m_pTextBelow->setChecked(m_pBars->IsTextBelowIcons());
    m_pToolTips = new QCheckBox("Show Screen&Tips on toolbars", group);
    m_pToolTips->setChecked(m_pBars->IsShowToolTips());
    g->addWidget(m_pTextBelow);
    g->addWidget(m_pToolTips);
    layout->addWidget(group);
    layout->addStretch();
    connect(m_pTextBelow, &QCheckBox::toggled, this, [this](bool on) { m_pBars->ShowTextBelowIcons(on); });
    connect(m_pToolTips, &QCheckBox::toggled, this, [this](bool on) { m_pBars->ShowToolTips(on); });
    return page;
}

void CKitCustomizeSheet::FillCommands() {
    m_pCommands->clear();
    const QString cat = m_pCategory->currentText();
    for (uint32_t id : m_pBars->GetCommandIds()) {
        const STCommandInfo* info = m_pBars->GetInfo(id);
        // Commands the program does not offer (hidden ones) take no keys either.
        if (!info || info->strText.isEmpty() || !m_pBars->GetAction(id)->isVisible()) continue;
        if (cat != kAllCommands && info->strCategory != cat) continue;
        auto* item = new QListWidgetItem(QString(info->strText).remove('&'), m_pCommands);
        item->setData(Qt::UserRole, id);
    }
    if (m_pCommands->count() > 0) m_pCommands->setCurrentRow(0);
    FillKeys();
}

uint32_t CKitCustomizeSheet::CurrentCommand() const {
    QListWidgetItem* item = m_pCommands->currentItem();
    return item ? item->data(Qt::UserRole).toUInt() : 0;
}

void CKitCustomizeSheet::FillKeys() {
    m_pKeys->clear();
    const uint32_t id = CurrentCommand();
    for (const QKeySequence& k : m_pBars->GetShortcuts(id)) m_pKeys->addItem(k.toString(QKeySequence::NativeText));
    const STCommandInfo* info = id ? m_pBars->GetInfo(id) : nullptr;
    m_pDescription->setText(info ? "Description: " + info->strPrompt : QString());
}

bool CKitCustomizeSheet::SelectCommand(uint32_t id) {
    m_pCategory->setCurrentText(kAllCommands);
    for (int i = 0; i < m_pCommands->count(); ++i) {
        if (m_pCommands->item(i)->data(Qt::UserRole).toUInt() == id) {
            m_pCommands->setCurrentRow(i);
            return true;
        }
    }
    return false;
}

void CKitCustomizeSheet::Assign() {
    const uint32_t id = CurrentCommand();
    const QKeySequence key = m_pNewKey->keySequence();
    if (!id || key.isEmpty()) return;
    const uint32_t holder = m_pBars->FindCommandByKey(key);
    if (holder != 0 && holder != id && m_fnAskTakeOver) {
        auto name = [this](uint32_t command) {
            const STCommandInfo* info = m_pBars->GetInfo(command);
            return info ? QString(info->strText).remove('&') : QString::number(command);
        };
        const QString question = QString("%1 is assigned to %2. Do you want to assign it to %3 instead?")
                                     .arg(key.toString(QKeySequence::NativeText), name(holder), name(id));
        if (!m_fnAskTakeOver(question)) return;
    }
    QList<QKeySequence> keys = m_pBars->GetShortcuts(id);
    if (!keys.contains(key)) keys.append(key);
    m_pBars->SetShortcuts(id, keys);
    m_pNewKey->clear();
    FillKeys();
}

void CKitCustomizeSheet::RemoveSelectedKey() {
    const uint32_t id = CurrentCommand();
    const int row = m_pKeys->currentRow();
    QList<QKeySequence> keys = m_pBars->GetShortcuts(id);
    if (!id || row < 0 || row >= keys.size()) return;
    keys.removeAt(row);
    m_pBars->SetShortcuts(id, keys);
    FillKeys();
}

void CKitCustomizeSheet::ResetAll() {
    m_pBars->ResetShortcuts();
    FillKeys();
}

}  // namespace tarnwick::kit
