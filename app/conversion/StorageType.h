#pragma once
// Storage type codes (syscolumns.xtype) of the values the conversions understand: the engine's.
#include "catalog/StorageTypes.h"

namespace tarnwick {
namespace xtype = ferrox::xtype;
}  // namespace tarnwick
