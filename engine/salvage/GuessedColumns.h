#pragma once
// Column types guessed from a table's records, for a table that lost its column definitions
// and every other source of its layout. The records still say how long their fixed part is,
// how many columns and variable-length columns they hold and which are NULL; the bytes say
// the rest: a datetime's halves lie in narrow ranges, UTF-16 text of Latin letters has a zero
// in every other byte, a bit column uses only its own bit. The fixed part is cut into as many
// columns as the records count, the cut whose pieces read most plausibly winning, and each
// column is given the place in the null bitmap its NULLs agree with. A guess, named so in the
// report: when no cut fits, none is made.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "salvage/SampledRecord.h"

namespace ferrox {

struct STGuessedColumn {
    uint8_t nType = 0;
    int16_t nLength = 0;
    uint8_t nPrecision = 0;
    uint8_t nScale = 0;
    int16_t nOffset = 0;   // fixed: the offset in the record; variable: -k for the k-th one
    int16_t nNullBit = 0;  // 1-based place in the null bitmap, which is also the column's id
    uint8_t nBitPos = 0;   // a bit column's bit in its byte
};

struct STGuessOptions {
    bool bTypes2008 = false;  // the file may hold date columns (2008 and later)
    // Ids of columns known to be of a fixed-length type (their default is a number, a date
    // function, a new GUID): the places of the variable-length columns are not these.
    std::vector<int32_t> fixedColumnIds;
    // Ids of columns known to be of a variable-length type (a foreign key's column that refers
    // to a varchar column, say).
    std::vector<int32_t> variableColumnIds;
    // The table has a clustered index that is not unique: its records' first variable slot may
    // hold the uniquifier, which is no column (as in records written by 2000).
    bool bUniquifier = false;
    // No guess unless each column's place among the fixed and the variable ones is told by the
    // records' NULLs or the catalog (otherwise the variable ones are put last).
    bool bCertainPlacesOnly = false;
};

// How far a guess can be trusted: whether every column's kind (fixed or variable length) at its
// place was told by the records or the catalog, and what the places chosen cost against the
// records' NULLs (a NULL over a value counts against them), which known kinds can only raise.
struct STGuessQuality {
    bool bPlacesCertain = false;
    double placeCost = 0;
};

// The columns in null-bitmap order; empty when the records allow no guess (their shape varies,
// or no cut of the fixed part into the counted columns reads as values of any type).
std::vector<STGuessedColumn> GuessColumns(const std::vector<STSampledRecord>& records, const STGuessOptions& options,
                                          STGuessQuality* quality = nullptr);

// The cut of the fixed part, made once for a table's records (which must outlive it); the
// columns' places are chosen anew for each set of known kinds.
class CColumnGuess {
public:
    CColumnGuess(const std::vector<STSampledRecord>& records, const STGuessOptions& options);
    // 0 when the records allow no cut.
    size_t GetColumnCount() const;
    // The fixed-length columns' types in their order in the record.
    std::vector<uint8_t> GetFixedTypes() const;
    std::vector<STGuessedColumn> Columns(const STGuessOptions& options, STGuessQuality* quality = nullptr) const;

private:
    struct STState;
    std::shared_ptr<STState> m_state;
};

// The type as a script declares it: "int", "nchar(5)", "nvarchar(max)".
std::string GuessedTypeName(const STGuessedColumn& column);

}  // namespace ferrox
