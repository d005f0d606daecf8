#pragma once
// A strict RFC 4180 reader for the CSV tests: it refuses every file a lenient reader would
// guess at, so a writer fault shows as a parse error rather than as shifted fields.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace csvtest {

// nullopt: an empty unquoted field (NULL); a quoted field is a string, "" included.
using Field = std::optional<std::string>;
using Record = std::vector<Field>;

struct STCsvFile {
    std::vector<Record> records;
    std::string strError;  // empty: the file is well formed
};

// Every record, the last included, ends with CR LF; a quote only opens a field, closes it
// (followed by a comma or CR LF) or, doubled, stands for itself inside quotes; CR and LF occur
// bare only inside quotes; every record has the first record's field count; no byte order mark.
inline STCsvFile Parse(std::string_view bytes) {
    STCsvFile file;
    auto fail = [&](const std::string& why, size_t at) {
        file.strError = why + " at byte " + std::to_string(at);
        file.records.clear();
        return file;
    };
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") return fail("byte order mark", 0);
    size_t i = 0;
    while (i < bytes.size()) {
        Record record;
        for (;;) {
            Field field;
            if (i < bytes.size() && bytes[i] == '"') {
                std::string text;
                for (++i;; ++i) {
                    if (i >= bytes.size()) return fail("quoted field not closed", i);
                    if (bytes[i] != '"') {
                        text += bytes[i];
                    } else if (i + 1 < bytes.size() && bytes[i + 1] == '"') {
                        text += '"';
                        ++i;
                    } else {
                        ++i;
                        break;
                    }
                }
                field = std::move(text);
            } else {
                std::string text;
                while (i < bytes.size() && bytes[i] != ',' && bytes[i] != '\r' && bytes[i] != '\n') {
                    if (bytes[i] == '"') return fail("quote inside an unquoted field", i);
                    text += bytes[i++];
                }
                if (!text.empty()) field = std::move(text);
            }
            record.push_back(std::move(field));
            if (i < bytes.size() && bytes[i] == ',') {
                ++i;
                continue;
            }
            if (bytes.substr(i, 2) != "\r\n") return fail("record not ended by CR LF", i);
            i += 2;
            break;
        }
        if (!file.records.empty() && record.size() != file.records.front().size())
            return fail("record of " + std::to_string(record.size()) + " fields after records of " +
                            std::to_string(file.records.front().size()),
                        i);
        file.records.push_back(std::move(record));
    }
    return file;
}

}  // namespace csvtest
