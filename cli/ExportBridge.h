#pragma once
// The command line's one door to the output-folder export.
#include <functional>
#include <ostream>
#include <string>
#include <vector>

class CSqlDataContainer;

namespace tarnwick {

// Writes the output folder inside destination; *outputFolder names it on success. Runs the
// export on a worker thread so a Ctrl+C can stop it; progressLine as for RunRecovery.
bool RunExport(CSqlDataContainer* container, const std::string& destination, std::string* outputFolder,
               std::string* error, std::ostream* progressLine, int width);

// Writes the SQLite database file (nothing is left under that name when it fails); report
// gives the text of _tarnwick_report once the tables are written; *notes receives what the
// database keeps otherwise than the catalog has it. Stoppable like RunExport.
bool RunSqliteExport(CSqlDataContainer* container, const std::string& path,
                     const std::function<std::string()>& report, std::vector<std::string>* notes, std::string* error,
                     std::ostream* progressLine, int width);

// Writes the CSV folder inside destination; *csvFolder names it once it is created (also when
// the writing failed or was stopped later); *notes: rows left out. Stoppable like RunExport.
bool RunCsvExport(CSqlDataContainer* container, const std::string& destination, std::string* csvFolder,
                  std::vector<std::string>* notes, std::string* error, std::ostream* progressLine, int width);

}  // namespace tarnwick
