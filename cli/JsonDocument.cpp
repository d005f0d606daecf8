#include "JsonDocument.h"

#include <charconv>

namespace tarnwick {

JsonDocument JsonInteger(std::string_view digits) {
    const bool negative = !digits.empty() && digits[0] == '-';
    const std::string_view magnitude = digits.substr(negative ? 1 : 0);
    // Leading zeros and signs make no JSON number.
    const bool number = !magnitude.empty() && (magnitude == "0" || magnitude[0] != '0') &&
                        magnitude.find_first_not_of("0123456789") == std::string_view::npos;
    const char* end = digits.data() + digits.size();
    if (number && negative) {
        int64_t value = 0;
        if (std::from_chars(digits.data(), end, value).ec == std::errc()) return value;
    } else if (number) {
        uint64_t value = 0;
        if (std::from_chars(digits.data(), end, value).ec == std::errc()) return value;
    }
    return std::string(digits);
}

}  // namespace tarnwick
