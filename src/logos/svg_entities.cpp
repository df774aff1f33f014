#include "logos/svg_entities.hpp"

#include <limits>
#include <map>
#include <set>
#include <vector>

namespace zbl {

namespace {

constexpr std::string_view DECLARATION = "<!ENTITY";
constexpr size_t UNBOUNDED = std::numeric_limits<size_t>::max();
constexpr size_t LONGEST_NAME = 256;  // a reference's name is looked for this far only
constexpr int DEEPEST_NESTING = 32;   // entities inside entities, deeper counts as unbounded

// XML's white space (no \v or \f, unlike the sniffing of a file's type).
bool is_xml_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

size_t skip_space(std::string_view text, size_t at) {
    while (at < text.size() && is_xml_space(text[at])) ++at;
    return at;
}

size_t add(size_t a, size_t b) { return a > UNBOUNDED - b ? UNBOUNDED : a + b; }
size_t times(size_t a, size_t b) { return b != 0 && a > UNBOUNDED / b ? UNBOUNDED : a * b; }

struct Entities {
    std::map<std::string, std::string, std::less<>> values;
    size_t body_start = 0;  // where the text after the last declaration begins
};

// The internal general entities, name -> literal value; the refusal text for anything else.
std::optional<std::string> read_declarations(std::string_view doc, Entities& out) {
    for (size_t at = doc.find(DECLARATION); at != std::string_view::npos; at = doc.find(DECLARATION, at)) {
        size_t i = skip_space(doc, at + DECLARATION.size());
        if (i < doc.size() && doc[i] == '%') return "a parameter entity";
        const size_t name_start = i;
        while (i < doc.size() && !is_xml_space(doc[i]) && doc[i] != '"' && doc[i] != '\'') ++i;
        std::string name(doc.substr(name_start, i - name_start));
        i = skip_space(doc, i);
        if (i >= doc.size() || (doc[i] != '"' && doc[i] != '\'')) return "an external entity";
        const size_t close = doc.find(doc[i], i + 1);
        if (close == std::string_view::npos) return "an unterminated entity";
        out.values.insert_or_assign(std::move(name), std::string(doc.substr(i + 1, close - i - 1)));
        at = close + 1;
        out.body_start = at;
    }
    return std::nullopt;
}

// How often each declared entity is referenced in the text.
std::map<std::string, size_t, std::less<>> references(std::string_view text, const Entities& entities) {
    std::map<std::string, size_t, std::less<>> counts;
    for (size_t at = text.find('&'); at != std::string_view::npos; at = text.find('&', at + 1)) {
        const size_t end = text.substr(at + 1, LONGEST_NAME).find(';');
        if (end == std::string_view::npos) continue;
        std::string_view name = text.substr(at + 1, end);
        if (entities.values.count(name)) ++counts[std::string(name)];
    }
    return counts;
}

class Expansion {
public:
    explicit Expansion(const Entities& entities) : entities_(entities) {}

    // The length of the entity's value with its own references expanded; UNBOUNDED for a cycle.
    size_t length(const std::string& name, int depth = 0) {
        if (auto known = done_.find(name); known != done_.end()) return known->second;
        if (depth > DEEPEST_NESTING) return UNBOUNDED;
        if (!open_.insert(name).second) return UNBOUNDED;  // met again while expanding it
        const std::string& value = entities_.values.find(name)->second;
        size_t total = value.size();
        for (const auto& [inner, count] : references(value, entities_)) {
            const size_t reference = inner.size() + 2;  // "&name;" is replaced by its expansion
            total = add(total - std::min(total, times(reference, count)), times(length(inner, depth + 1), count));
        }
        open_.erase(name);
        done_[name] = total;
        return total;
    }

private:
    const Entities& entities_;
    std::map<std::string, size_t> done_;
    std::set<std::string> open_;
};

}  // namespace

std::optional<std::string> svg_entity_refusal(std::string_view document, size_t limit) {
    Entities entities;
    if (auto refusal = read_declarations(document, entities)) return refusal;
    if (entities.values.empty()) return std::nullopt;
    Expansion expansion(entities);
    size_t total = 0;
    for (const auto& [name, count] : references(document.substr(entities.body_start), entities))
        total = add(total, times(expansion.length(name), count));
    if (total > limit)
        return "entities that expand to " + (total == UNBOUNDED ? std::string("no end") : std::to_string(total)) +
               " bytes, over " + std::to_string(limit);
    return std::nullopt;
}

}  // namespace zbl
