#pragma once
// Schemas whose catalog rows are lost (sysclsobjs and its index on names) while their modules'
// texts survive: a view, procedure, function or trigger is created under its qualified name
// ("CREATE VIEW [Sales].[vOrders]"), so the text of a module of the schema names the schema.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

class CSqlDataContainer;

namespace ferrox {

// The schema part of the name the text's first CREATE VIEW, PROCEDURE (PROC), FUNCTION or
// TRIGGER statement creates, when that name's last part is objectName (letter case aside);
// nothing otherwise. Comments before the statement are skipped.
std::optional<std::u16string> SchemaNamedByModuleText(std::u16string_view text, std::u16string_view objectName);

// Gives every schema id objects name and the catalog does not the name its modules' texts agree
// on (a name another schema has already, or two names for one id, give none). The number named.
// Each is named under catalogTable (sysclsobjs, sysusers) in the report.
size_t NameSchemasFromModuleTexts(CSqlDataContainer* container, bool is2000);

}  // namespace ferrox
