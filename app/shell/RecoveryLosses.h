#pragma once
// What the last recovery lost or guessed, in the words of its report, for the places a user
// looks without opening any file: a mark on each table of the tree that lost or guessed
// anything and on the root, the table's lines in its Summary, the lines of the whole file in
// the root's Summary, and one line in the status bar.
#include <QString>
#include <map>
#include <string>
#include <vector>

class CSqlDataContainer;
class CSqlTable;

namespace tarnwick {

class CRecoveryLosses {
public:
    // Taken from the container once the engine has finished. With scanPages, the file's pages
    // in use are looked at for zeroed or overwritten ones, as the report does; stopped() ends
    // that scan early.
    void Collect(const CSqlDataContainer& container, bool scanPages, bool (*stopped)());
    void Clear();

    // Every loss or guess, as the report's last lines list them; empty for a complete recovery.
    const std::vector<std::string>& GetLines() const { return m_lines; }
    bool IsEmpty() const { return m_lines.empty(); }
    // The table's own; empty for one that lost nothing (or that is not of this recovery).
    const std::vector<std::string>& GetTableLines(const CSqlTable* table) const;
    // Those of no one table's pages or rows: the file's pages, the catalog's tables, schemas,
    // collations, keys and indexes left out.
    const std::vector<std::string>& GetFileLines() const { return m_fileLines; }
    int GetTablesWithLosses() const { return int(m_tableLines.size()); }
    int GetTablesThatLostRows() const { return m_nTablesLostRows; }
    // "Recovered with losses: 2 tables lost rows — see Summary"; empty when nothing was lost.
    QString GetStatusLine() const;
    // Where the pages came from, in the text report's "Source:" lines (a backup's set, kind,
    // database, server, times and the files it lists; each database file and where it was
    // read), for the root's Summary; empty for a lone data file, which the file's name says.
    const QString& GetSourceText() const { return m_strSource; }
    // What to try when the pages lacking may lie in files not chosen; empty otherwise.
    const QString& GetHint() const { return m_strHint; }

private:
    std::vector<std::string> m_lines;
    std::vector<std::string> m_fileLines;
    std::map<const CSqlTable*, std::vector<std::string>> m_tableLines;
    int m_nTablesLostRows = 0;
    QString m_strSource;
    QString m_strHint;
};

}  // namespace tarnwick
