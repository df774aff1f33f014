#pragma once
// A look at an SVG's entity declarations before any renderer reads it: a small document can
// declare one large entity and reference it thousands of times, and a renderer that expands it
// takes gigabytes.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zbl {

// Most text that the entity references of one logo may expand to. A real logo declares a few
// namespace addresses at most.
inline constexpr size_t SVG_ENTITY_EXPANSION_LIMIT = size_t{64} << 10;  // 64 KiB

// Why the document must not be rendered, or nullopt: its internal entities would expand to more
// than `limit` bytes (references inside entity values count through), an entity refers to itself,
// or it declares an external or a parameter entity (which no logo needs, and which would read
// other files).
std::optional<std::string> svg_entity_refusal(std::string_view document, size_t limit = SVG_ENTITY_EXPANSION_LIMIT);

}  // namespace zbl
