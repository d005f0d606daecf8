#pragma once
// The command line's JSON documents, built with nlohmann-json, which does their escaping and
// their commas; an object keeps its keys in the order they were set.
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace tarnwick {

using JsonDocument = nlohmann::ordered_json;

// One line of JSON. Text from outside (a file name need not be UTF-8) has each byte that is
// not UTF-8 replaced by U+FFFD, so the document always stays valid.
inline std::string DumpJson(const JsonDocument& document) {
    return document.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

template <class T>
JsonDocument JsonOrNull(const std::optional<T>& value) {
    return value ? JsonDocument(*value) : JsonDocument(nullptr);
}

// An integer of any size given as its decimal digits ("-" before them when negative): a JSON
// number while 64 bits hold it, its digits as a string beyond that (a JSON reader keeps no
// more exactly), and anything that is not such digits as a string.
JsonDocument JsonInteger(std::string_view digits);

}  // namespace tarnwick
