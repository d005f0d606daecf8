#include "InputChoice.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <vector>

#include "BackupSetDlg.h"
#include "MessageBox.h"
#include "platform/TextCodec.h"
#include "util/RecoveryInput.h"

namespace tarnwick {

namespace {

std::string Local(const QString& path) { return QFile::encodeName(path).toStdString(); }
QString FromLocal(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

std::vector<std::string> LocalNames(const QStringList& files) {
    std::vector<std::string> names;
    for (const QString& f : files) names.push_back(Local(f));
    return names;
}

// A differential is laid over the full backup before it among the files: they go in the order
// their first sets were written, whatever order the chooser gave them in.
QStringList InWrittenOrder(const ferrox::backup::CBackupReader& reader, const QStringList& files) {
    std::vector<std::string> first(static_cast<size_t>(files.size()));
    std::vector<bool> seen(first.size(), false);
    for (const ferrox::backup::STBackupSet& s : reader.GetSets())
        for (size_t m : s.media)
            if (m < first.size() && (!seen[m] || s.strStart < first[m])) {
                first[m] = s.strStart;
                seen[m] = true;
            }
    std::vector<qsizetype> order(first.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = qsizetype(i);
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) { return first[size_t(a)] < first[size_t(b)]; });
    QStringList ordered;
    for (qsizetype i : order) ordered << files[i];
    return ordered;
}

}  // namespace

QStringList SplitFileList(const QString& text) {
    if (text.isEmpty()) return {};
    if (!text.startsWith('"') || QFileInfo::exists(text)) return {text};
    static const QRegularExpression quoted("\\G\"([^\"]+)\"\\s*");
    QStringList files;
    qsizetype end = 0;
    for (auto it = quoted.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        files << m.captured(1);
        end = m.capturedEnd();
    }
    return end == text.size() && !files.isEmpty() ? files : QStringList{text};
}

QString JoinFileList(const QStringList& files) {
    if (files.size() == 1) return files.first();
    QStringList quoted;
    for (const QString& f : files) quoted << "\"" + f + "\"";
    return quoted.join(' ');
}

std::string BackupRefusedMessage(const std::string& path, const std::string& why) {
    // The reader names the file a reason is about; the message names it once.
    const std::string reason = why.rfind(path + ": ", 0) == 0 ? why.substr(path.size() + 2) : why;
    return "Nothing was recovered from the backup \"" + path + "\": " + reason + ".";
}

bool CheckBackupFiles(QWidget* parent, const QStringList& files) {
    for (const QString& f : files)
        if (!IsBackupFile(Local(f))) {
            ShowError(parent, "\"" + f + "\" is not a backup: the files chosen with a backup must be its other stripes, "
                              "or a differential backup taken after it.");
            return false;
        }
    return true;
}

STBackupRequest OpenBackup(const QStringList& chosen, std::string* why) {
    auto reader = OpenBackupFiles(LocalNames(chosen), why);
    if (!reader) return {nullptr, 0, chosen};
    const QStringList files = InWrittenOrder(*reader, chosen);
    if (files != chosen) reader = OpenBackupFiles(LocalNames(files), why);
    return {std::move(reader), 0, files};
}

bool ChooseBackupSet(QWidget* parent, STBackupRequest* request, const std::string& opening) {
    const std::string why = request->pReader ? WhyNoDataSet(*request->pReader) : opening;
    if (!why.empty()) {
        ShowError(parent, QString::fromStdString(BackupRefusedMessage(Local(request->files.first()), why)));
        return false;
    }
    int set = request->pReader->GetDefaultSet();
    if (request->pReader->GetSets().size() > 1) {
        CBackupSetDlg dlg(*request->pReader, parent);
        if (dlg.exec() != QDialog::Accepted || dlg.GetChosenSet() < 0) return false;
        set = dlg.GetChosenSet();
    }
    request->nSet = static_cast<uint32_t>(set + 1);
    return true;
}

QStringList ChooseDataFiles(QWidget* parent, const QStringList& chosen) {
    QStringList files = chosen;
    // The primary file goes first wherever the chooser listed it; a damaged one whose header
    // cannot be read counts as one.
    const auto primary = std::find_if(files.begin(), files.end(), [](const QString& f) { return !LookAtSecondaryFile(Local(f)); });
    if (primary != files.end()) {
        std::rotate(files.begin(), primary, primary + 1);
    } else {
        const QString first = files.first();
        const STSecondaryFile secondary = *LookAtSecondaryFile(Local(first));
        if (secondary.strPrimary.empty()) {
            ShowError(parent, QString("\"%1\" is a secondary data file (file %2) of a database: its tables are listed in "
                                      "the database's primary file (.mdf), and none lies beside it.\r\nPlease select "
                                      "the primary file using [Select file]; the secondary files in its folder are "
                                      "read with it.")
                                  .arg(first)
                                  .arg(secondary.nFileId));
            return {};
        }
        const QString found = FromLocal(secondary.strPrimary);
        if (!AskYesNo(parent, QString("\"%1\" is a secondary data file (file %2) of a database. Its primary file, which "
                                      "lists the tables and every file of the database, is \"%3\" beside it.\r\n"
                                      "Recover \"%3\" with its secondary files?")
                                  .arg(first)
                                  .arg(secondary.nFileId)
                                  .arg(found)))
            return {};
        files.removeAll(found);
        files.prepend(found);
    }
    if (files.size() > 1) {
        ferrox::CPageReader reader;
        std::string why = "it cannot be opened";
        if (!reader.Open(ferrox::Utf8ToUtf16(Local(files.first()))) ||
            !CheckSecondaryFiles(LocalNames(files.mid(1)), reader, &why)) {
            ShowError(parent, QString("The files chosen with \"%1\" must be secondary files of its database: %2.")
                                  .arg(files.first(), QString::fromStdString(why)));
            return {};
        }
    }
    return files;
}

}  // namespace tarnwick
