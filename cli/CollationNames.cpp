#include "CollationNames.h"

#include <utility>

#include "platform/Collations.h"

namespace tarnwick {

std::optional<std::string> GetCollationName(int32_t collationId) {
    std::optional<ferrox::STCollation> collation = ferrox::DescribeCollation(collationId);
    if (!collation) return std::nullopt;
    return std::move(collation->strName);
}

}  // namespace tarnwick
