#pragma once
// The worker behind the record preview: fills the table tree from the container and loads
// one table's rows from its record store file into the record list.
#include <QIcon>
#include <cstdint>
#include <functional>
#include <string>

class CLongValueFile;
class CSqlDataContainer;
class CSqlTable;
class QTreeWidget;

namespace tarnwick::preview {
class CRecordListModel;
}

class CDataViewer {
public:
    CDataViewer() = default;
    virtual ~CDataViewer() = default;

    // False only without a container.
    bool FillTableTree(CSqlDataContainer* container, QTreeWidget* tree);
    // The item data role under which a table item of the tree keeps its table (a CSqlTable* as
    // quintptr); DataView looks it up in the container before using it.
    static constexpr int kTableRole = Qt::UserRole + 1;
    // On an item marked as having lost or guessed something: how many lines its losses are.
    static constexpr int kLossRole = Qt::UserRole + 2;
    // True when the rows were loaded to the end of the file; false without a table, when
    // the record store file cannot be opened, or when a stop was requested.
    bool LoadRecords(CSqlTable* table, tarnwick::preview::CRecordListModel* list,
                     const CSqlDataContainer* container = nullptr);
    static std::u16string ConvertValue(const uint8_t* data, uint8_t dataType, uint16_t byteCount, uint8_t scale,
                                       const CLongValueFile* longValues);

    // Between values the loader asks this; the record preview's flags by default.
    void SetStopPredicate(std::function<bool()> stop) { m_stop = std::move(stop); }

private:
    bool IsStopRequested() const;
    std::function<bool()> m_stop;
};
