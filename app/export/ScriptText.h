#pragma once
// Small helpers shared by the script writers.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/TextCodec.h"
#include "util/FileInputOutput.h"

namespace tarnwick::script {

inline std::u16string Number(int64_t value) { return ferrox::Utf8ToUtf16(std::to_string(value)); }

constexpr std::u16string_view kGo = u"\r\nGO\r\n\r\n";

// osql and sqlcmd take a line that starts (after blanks) with GO, EXIT, QUIT, RESET, ED, "!!"
// or ":" (":r", ":setvar", ":connect" ...) as a command of their own, wherever it stands in a
// batch: such a line in a module's text would end the batch there, run a shell command or read
// another file. Any letter case counts; a word that only starts so ("GOTO") does not.
bool IsClientCommandLine(std::u16string_view line);
bool HasClientCommandLine(std::u16string_view text);

// The batch as it is, or, when a line of it would be read as a command, the same batch run
// from a string literal ("EXEC (N'...')") in which every such line starts after the quote that
// closes the literal before it: the server gets exactly the batch's text.
std::u16string ClientSafeBatch(std::u16string_view batch);

// A "--" comment line of the text: a line break in it (a name the catalog gives, say) would end
// the comment and make the rest of the line SQL, so every control character becomes a blank.
std::u16string CommentLine(std::u16string_view text);

}  // namespace tarnwick::script
