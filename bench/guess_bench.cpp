// How well column types are guessed from records alone. Each real file is recovered with its
// catalog intact; then every user table's columns are guessed from its records as if its
// column definitions were lost, and the guess is compared with the catalog's columns: type,
// length, place in the record and in the null bitmap, and column order.
//   guess_bench FILE...     (files named VERSION__..., as in ../shared/realdata)
// One line per table that holds records (whether the places of its variable-length columns are
// certain, and the first difference), then the certain ones and
//   tables_guessed=N/M rows_in_guessed_tables=P%
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "api/Interface2K.h"
#include "salvage/InferredColumns.h"
#include "catalog/SqlDataContainer.h"
#include "catalog/SqlTable.h"
#include "platform/TextCodec.h"

using namespace ferrox;

namespace {

constexpr uint8_t kVarBinary = 165, kVarChar = 167, kNVarChar = 231;

bool IsVariable(uint8_t type) { return type == kVarBinary || type == kVarChar || type == kNVarChar; }

// The first difference between the guess and the catalog's column, or "".
std::string Difference(const CSqlColumn& truth, const STGuessedColumn& guess) {
    const std::string name = Utf16ToUtf8(truth.GetColName());
    const uint8_t type = truth.GetDataType();
    if (type != guess.nType) return name + ": type " + std::to_string(type) + " guessed " + GuessedTypeName(guess);
    if (truth.GetXOffset() > 0 && truth.GetXOffset() != guess.nOffset)
        return name + ": offset " + std::to_string(truth.GetXOffset()) + " guessed " + std::to_string(guess.nOffset);
    if (!IsVariable(type) && truth.GetXOffset() > 0 && truth.GetLength() != guess.nLength)
        return name + ": length " + std::to_string(truth.GetLength()) + " guessed " + std::to_string(guess.nLength);
    if (type == 104 && truth.GetBitPos() != guess.nBitPos) return name + ": bit position";
    if ((type == 106 || type == 108) && (truth.GetScale() != guess.nScale || truth.GetPrecision() != guess.nPrecision))
        return name + ": decimal(" + std::to_string(truth.GetPrecision()) + ", " + std::to_string(truth.GetScale()) +
               ") guessed " + GuessedTypeName(guess);
    return "";
}

}  // namespace

int main(int argc, char** argv) {
    size_t tables = 0, guessed = 0, certainTables = 0, certainRight = 0;
    uint64_t rows = 0, guessedRows = 0, certainRows = 0, certainRightRows = 0;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path mdf = argv[i];
        const int version = std::atoi(mdf.filename().string().c_str());
        if (version >= 655)
            CInterface2K::SetFileVersion2008();
        else
            CInterface2K::SetFileVersion(version >= 600);
        CSqlDataContainer container;
        container.m_strFilePath = Utf8ToUtf16(mdf.string());
        if (!CInterface2K().ParseFile(&container)) {
            std::printf("%s: not recovered\n", mdf.filename().c_str());
            continue;
        }
        for (CSqlObject* o = container.m_pObjectList->m_pHead; o; o = o->m_pNext) {
            auto* table = dynamic_cast<CSqlTable*>(o);
            if (!table || table->GetObjType() != u"U " || !table->m_pColumnList || table->GetRecords() == 0) continue;
            std::vector<const CSqlColumn*> truth;
            for (const CSqlColumn* c = table->m_pColumnList->m_pHead; c; c = c->m_pNext)
                if (!c->IsComputed()) truth.push_back(c);
            std::stable_sort(truth.begin(), truth.end(),
                             [](const CSqlColumn* a, const CSqlColumn* b) { return a->GetColOrder() < b->GetColOrder(); });
            const std::vector<STGuessedColumn> guess = GuessTableColumns(container, *table, version >= 655, false);
            const bool certain = !GuessTableColumns(container, *table, version >= 655, true).empty();
            std::string outcome;
            if (guess.empty()) outcome = "no guess";
            else if (guess.size() != truth.size()) outcome = "column count " + std::to_string(guess.size());
            for (size_t c = 0; outcome.empty() && c < truth.size(); ++c) {
                outcome = Difference(*truth[c], guess[c]);
                if (outcome.empty() && c > 0 && truth[c]->GetColId() < truth[c - 1]->GetColId())
                    outcome = "column ids not in null-bitmap order";
            }
            // GUESS_BENCH_TRUTH=1 prints the catalog's layout of every table the guess gets wrong.
            if (!outcome.empty() && std::getenv("GUESS_BENCH_TRUTH")) {
                std::string layout;
                for (const CSqlColumn* c : truth)
                    layout += " " + std::to_string(c->GetDataType()) + "/" + std::to_string(c->GetLength()) + "@" +
                              std::to_string(c->GetXOffset()) + "#" + std::to_string(c->GetColOrder()) + "b" +
                              std::to_string(c->GetBitPos());
                std::printf("  truth:%s\n  guess:", layout.c_str());
                for (const STGuessedColumn& g : guess)
                    std::printf(" %u/%d@%d#%db%u", g.nType, g.nLength, g.nOffset, g.nNullBit, g.nBitPos);
                std::printf("\n");
            }
            std::string types;
            for (const STGuessedColumn& g : guess) types += (types.empty() ? "" : ",") + GuessedTypeName(g);
            ++tables;
            rows += table->GetRecords();
            if (outcome.empty()) {
                ++guessed;
                guessedRows += table->GetRecords();
            }
            if (certain) {
                ++certainTables;
                certainRight += outcome.empty();
                certainRows += table->GetRecords();
                if (outcome.empty()) certainRightRows += table->GetRecords();
            }
            std::printf("%-40.40s %-28.28s %7llu %-9s %s  [%s]\n", mdf.filename().c_str(),
                        Utf16ToUtf8(table->GetName()).c_str(), static_cast<unsigned long long>(table->GetRecords()),
                        certain ? "certain" : "uncertain", outcome.empty() ? "OK" : outcome.c_str(), types.c_str());
        }
    }
    std::printf("certain places: %zu tables (%llu rows), right %zu (%llu rows)\n", certainTables,
                static_cast<unsigned long long>(certainRows), certainRight,
                static_cast<unsigned long long>(certainRightRows));
    std::printf("tables_guessed=%zu/%zu rows_in_guessed_tables=%.2f%%\n", guessed, tables,
                rows ? 100.0 * double(guessedRows) / double(rows) : 0.0);
    return 0;
}
