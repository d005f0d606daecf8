#include "salvage/ModuleSchemaNames.h"

#include <map>
#include <set>

#include "catalog/SqlDataContainer.h"
#include "catalog/SqlObject.h"
#include "platform/TextCodec.h"

namespace ferrox {

namespace {

char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c; }

bool SameName(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

bool IsSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }
bool IsWordChar(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'@' ||
           c == u'#' || c == u'$' || c > 0x7F;
}

// A scanner over T-SQL text that skips blanks and comments between tokens.
class CScanner {
public:
    explicit CScanner(std::u16string_view text) : m_text(text) {}

    void SkipBlanks() {
        for (;;) {
            while (m_at < m_text.size() && IsSpace(m_text[m_at])) ++m_at;
            if (m_text.substr(m_at, 2) == u"--") {
                while (m_at < m_text.size() && m_text[m_at] != u'\n') ++m_at;
            } else if (m_text.substr(m_at, 2) == u"/*") {
                const size_t end = m_text.find(u"*/", m_at + 2);
                m_at = end == std::u16string_view::npos ? m_text.size() : end + 2;
            } else {
                return;
            }
        }
    }
    std::u16string_view Word() {
        SkipBlanks();
        const size_t from = m_at;
        while (m_at < m_text.size() && IsWordChar(m_text[m_at])) ++m_at;
        return m_text.substr(from, m_at - from);
    }
    // A bracketed, quoted or bare identifier; empty when none stands here.
    std::optional<std::u16string> Identifier() {
        SkipBlanks();
        if (m_at >= m_text.size()) return std::nullopt;
        const char16_t open = m_text[m_at];
        if (open == u'[' || open == u'"') {
            const char16_t close = open == u'[' ? u']' : u'"';
            std::u16string name;
            for (size_t i = m_at + 1; i < m_text.size(); ++i) {
                if (m_text[i] != close) {
                    name += m_text[i];
                    continue;
                }
                if (i + 1 < m_text.size() && m_text[i + 1] == close) {  // a doubled closing mark
                    name += close;
                    ++i;
                    continue;
                }
                m_at = i + 1;
                return name;
            }
            return std::nullopt;
        }
        const std::u16string_view word = Word();
        if (word.empty()) return std::nullopt;
        return std::u16string(word);
    }
    bool Take(char16_t c) {
        SkipBlanks();
        if (m_at < m_text.size() && m_text[m_at] == c) {
            ++m_at;
            return true;
        }
        return false;
    }

private:
    std::u16string_view m_text;
    size_t m_at = 0;
};

}  // namespace

std::optional<std::u16string> SchemaNamedByModuleText(std::u16string_view text, std::u16string_view objectName) {
    CScanner scan(text);
    if (!SameName(scan.Word(), u"create")) return std::nullopt;
    const std::u16string_view kind = scan.Word();
    static constexpr std::u16string_view kKinds[] = {u"view", u"procedure", u"proc", u"function", u"trigger"};
    bool known = false;
    for (std::u16string_view k : kKinds) known = known || SameName(kind, k);
    if (!known) return std::nullopt;
    const std::optional<std::u16string> first = scan.Identifier();
    if (!first || !scan.Take(u'.')) return std::nullopt;
    const std::optional<std::u16string> second = scan.Identifier();
    if (!second || !SameName(*second, objectName) || first->empty()) return std::nullopt;
    return first;
}

size_t NameSchemasFromModuleTexts(CSqlDataContainer* container, bool is2000) {
    if (!container || !container->m_pObjectList) return 0;
    // Schema id -> the names its modules give it (more than one: none is taken).
    std::map<int32_t, std::set<std::u16string>> named;
    for (const CSqlObject* o = container->m_pObjectList->m_pHead; o; o = o->m_pNext) {
        const int32_t schema = o->GetOwnerId();
        if (schema <= 0 || container->m_schemaNames.count(schema) || CSqlDataContainer::FixedSchemaName(schema, is2000))
            continue;
        const auto* module = dynamic_cast<const CSqlObjectProps*>(o);
        if (!module) continue;
        if (auto name = SchemaNamedByModuleText(module->GetValue(), o->GetName())) named[schema].insert(*name);
    }
    std::set<std::u16string> taken;
    for (const auto& [id, name] : container->m_schemaNames) taken.insert(name);
    size_t count = 0;
    for (const auto& [id, names] : named) {
        if (names.size() != 1 || taken.count(*names.begin())) continue;
        container->m_schemaNames[id] = *names.begin();
        taken.insert(*names.begin());
        container->AddCatalogFallback(is2000 ? "sysusers" : "sysclsobjs",
                                      "the row of " + std::string(is2000 ? "user" : "schema") + " id " +
                                          std::to_string(id) + " is lost; its name " + Utf16ToUtf8(*names.begin()) +
                                          " was read from the texts of its modules");
        ++count;
    }
    return count;
}

}  // namespace ferrox
