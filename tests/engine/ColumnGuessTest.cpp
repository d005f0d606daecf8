// The column guess on records made here byte by byte: cases whose shape alone decides.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "salvage/GuessedColumns.h"

using namespace ferrox;

namespace {

STSampledValue Value(const std::string& bytes) {
    STSampledValue v;
    v.bytes.assign(bytes.begin(), bytes.end());
    return v;
}

// An int key and a varchar name (NULL now and then, which places it), each row led by the
// uniquifier slot of a clustered index that is not unique: empty for a key's first row, four
// bytes after.
std::vector<STSampledRecord> RowsWithUniquifier() {
    std::vector<STSampledRecord> rows;
    for (uint32_t i = 0; i < 60; ++i) {
        STSampledRecord r;
        const uint32_t key = 100 + i / 2;
        r.fixed = {uint8_t(key), uint8_t(key >> 8), 0, 0};
        const bool nameNull = i % 7 == 3;
        r.nulls = {false, nameNull};
        r.variable.push_back(i % 2 ? Value(std::string("\x01\0\0\0", 4)) : Value(""));
        r.variable.push_back(nameNull ? Value("") : Value("name " + std::to_string(i)));
        rows.push_back(r);
    }
    return rows;
}

}  // namespace

TEST(ColumnGuess, AUniquifierSlotIsNoColumn) {
    STGuessOptions options;
    options.bUniquifier = true;
    const std::vector<STGuessedColumn> columns = GuessColumns(RowsWithUniquifier(), options);
    ASSERT_EQ(columns.size(), 2u);
    EXPECT_EQ(GuessedTypeName(columns[0]), "int");
    EXPECT_EQ(columns[0].nOffset, 4);
    EXPECT_EQ(GuessedTypeName(columns[1]), "varchar(8000)");
    EXPECT_EQ(columns[1].nOffset, -2);  // the second slot: the first is the uniquifier's
    // Unless the catalog says so, the slot is a column like any other, and the records' two
    // columns cannot hold three: no guess.
    EXPECT_TRUE(GuessColumns(RowsWithUniquifier(), STGuessOptions{}).empty());
}

TEST(ColumnGuess, RecordsOfDifferentFixedPartsGetNoGuess) {
    std::vector<STSampledRecord> rows = RowsWithUniquifier();
    rows[5].fixed.push_back(0);
    STGuessOptions options;
    options.bUniquifier = true;
    EXPECT_TRUE(GuessColumns(rows, options).empty());
}
