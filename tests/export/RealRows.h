#pragma once
// The rows the real database files are known to hold (expected/NAME.rows.json.gz) in their
// canonical text, and the multiset comparison of a table's rows with them: shared by every
// test that reads a written table back (data files, SQLite database, CSV files).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MiniJson.h"
#include "RealValues.h"
#include "RealData.h"
#include "catalog/SqlTable.h"
#include "conversion/StorageType.h"
#include "export/ExportNames.h"
#include "platform/TextCodec.h"

namespace realrows {

using Row = std::vector<std::optional<std::string>>;

inline const std::string& RealDataDir() {
    static const std::string dir = TARNWICK_REALDATA_DIR;
    return dir;
}

// The names of the files of the versions in [nLowest, nHighest].
inline std::vector<std::string> RealFiles(int nLowest, int nHighest) {
    std::vector<std::string> names;
    for (const std::filesystem::path& mdf : realdata::Files(nLowest, nHighest)) names.push_back(mdf.filename().string());
    return names;
}

// The parsed rows file of a real file ({"tables": {name: [[value, ...], ...]}, "modules": ...});
// a null value when it cannot be read.
inline testjson::CValue ReadRowsFile(const std::string& name) {
    const std::string json = ReadGzip(RealDataDir() + "/expected/" + name + ".rows.json.gz");
    if (json.empty()) return testjson::CValue();
    return testjson::CParser(json).Parse();
}

// A value of the rows file in the form it is compared in.
inline std::optional<std::string> CanonicalExpected(uint8_t type, const testjson::CValue& value) {
    using namespace tarnwick::xtype;
    if (value.IsNull()) return std::nullopt;
    switch (type) {
    case kFloat: return ValueText<double>(value.strValue);
    case kReal: return ValueText<float>(value.strValue);
    default: return value.strValue;
    }
}

inline std::string Show(const Row& row) {
    std::string text;
    for (const auto& v : row) {
        if (!text.empty()) text += " | ";
        text += v ? "'" + v->substr(0, 60) + (v->size() > 60 ? "...'" : "'") : "NULL";
    }
    return text;
}

inline const testjson::CValue* Member(const testjson::CValue& object, const std::string& key) {
    for (const auto& m : object.members)
        if (m.first == key) return &m.second;
    return nullptr;
}

// How the rows file names a table: "schema.table" outside dbo.
inline std::string RowsFileName(const tarnwick::names::STExportTable& entry) {
    return (entry.strSchema == u"dbo" ? "" : ferrox::Utf16ToUtf8(entry.strSchema) + ".") +
           ferrox::Utf16ToUtf8(entry.strName);
}

// The storage types of the columns that hold values (the rows file leaves computed ones out).
inline std::vector<uint8_t> StoredTypes(const CSqlTable& table) {
    std::vector<uint8_t> types;
    for (const CSqlColumn* c = table.m_pColumnList->m_pHead; c; c = c->m_pNext)
        if (!c->IsComputed()) types.push_back(c->GetDataType());
    return types;
}

// The expected rows of one table, canonical; mapped lets a caller adjust a value's form.
inline std::vector<Row> ExpectedRows(const testjson::CValue& rows, const std::vector<uint8_t>& types,
                                     std::optional<std::string> (*canonical)(uint8_t, const testjson::CValue&) =
                                         CanonicalExpected) {
    std::vector<Row> want;
    for (const auto& values : rows.items) {
        Row row;
        for (size_t i = 0; i < values.items.size() && i < types.size(); ++i)
            row.push_back(canonical(types[i], values.items[i]));
        want.push_back(std::move(row));
    }
    return want;
}

// The two row lists hold the same rows as multisets; the first differences are shown.
inline void ExpectSameRows(std::vector<Row> got, std::vector<Row> want, const std::string& what) {
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    std::vector<Row> missing, extra;
    std::set_difference(want.begin(), want.end(), got.begin(), got.end(), std::back_inserter(missing));
    std::set_difference(got.begin(), got.end(), want.begin(), want.end(), std::back_inserter(extra));
    for (size_t i = 0; i < missing.size() && i < 5; ++i) ADD_FAILURE() << "row not " << what << ": " << Show(missing[i]);
    for (size_t i = 0; i < extra.size() && i < 5; ++i) ADD_FAILURE() << "row not in the file: " << Show(extra[i]);
    EXPECT_EQ(missing.size() + extra.size(), 0u) << got.size() << " rows " << what << ", " << want.size() << " expected";
}

}  // namespace realrows
