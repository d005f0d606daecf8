#pragma once
// Fixtures shared by the desktop suites: containers with tables whose rows are written to
// record store files, and a temporary folder that goes away with the test.
#include <QDir>
#include <atomic>
#include <QTemporaryDir>
#include <memory>
#include <string>
#include <vector>

#include "catalog/SqlColumn.h"
#include "catalog/SqlDataContainer.h"
#include "catalog/SqlTable.h"
#include "records/RecordStore.h"

namespace desktoptest {

struct STPreviewColumn {
    std::u16string strName;
    uint8_t nType;
    uint8_t nBitPos = 0;
    uint8_t nPrecision = 0;
    uint8_t nScale = 0;
};

// A user table whose record store holds `rows` rows; each value is given by `value(row, col)`:
// an empty optional means NULL.
inline CSqlTable* AddTable(CSqlDataContainer* c, const std::u16string& name, const std::vector<STPreviewColumn>& cols,
                           int rows, const QString& folder,
                           const std::function<std::vector<uint8_t>(int, int)>& value, const std::u16string& type = u"U ") {
    auto* t = new CSqlTable();
    t->SetName(name);
    t->SetObjType(type);
    for (const STPreviewColumn& s : cols) {
        auto* col = new CSqlColumn();
        col->SetColName(s.strName);
        col->SetDataType(s.nType);
        col->SetBitPos(s.nBitPos);
        col->SetPrecision(s.nPrecision);
        col->SetScale(s.nScale);
        AddTail(t->m_pColumnList, col);
    }
    // A name of its own for every file of the run: the files of a discarded recovery are removed
    // in the background, so a new table at a freed address must not meet its predecessor's file.
    static std::atomic<int> s_nFiles{0};
    const QString path = QDir(folder).filePath(QString::fromStdU16String(name.empty() ? u"nameless" : name) + "-" +
                                               QString::number(++s_nFiles) + ".rs");
    t->m_strRecordStorePath = path.toStdU16String();
    CRecordStoreWriter w;
    w.Open(t->m_strRecordStorePath);
    for (int r = 0; r < rows; ++r)
        for (int k = 0; k < static_cast<int>(cols.size()); ++k) {
            const std::vector<uint8_t> v = value(r, k);
            if (v.empty())
                w.AppendNull();
            else
                w.AppendValue(v.data(), v.size());
        }
    w.Close();
    t->SetRecords(static_cast<uint64_t>(rows));
    AddTail(c->m_pObjectList, t);
    return t;
}

inline std::vector<uint8_t> Int32(int32_t v) {
    return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}
inline std::vector<uint8_t> Ansi(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

}  // namespace desktoptest
