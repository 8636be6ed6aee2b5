/*
 * Splits comma-separated attribute text into pieces. Results come either as an ordered list or,
 * for required sections, as a sorted set gathered from every matching element. Both walk the text
 * the same way and drop empty pieces.
 */
#include "liveries/xml_lists.h"

#include <fmt/format.h>
#include <pugixml.hpp>

#include "core/user_error.h"

namespace lks {

std::vector<std::string> splitCommaList(std::string_view text) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    // The <= lets the piece after the last comma be read; example: "a,,b," gives a and b, dropping
    // the empty piece between the commas and the one after the trailing comma.
    while (start <= text.size()) {
        std::size_t comma = text.find(',', start);
        if (comma == std::string_view::npos) comma = text.size();
        if (comma > start) pieces.emplace_back(text.substr(start, comma - start));
        start = comma + 1;
    }
    return pieces;
}

std::set<std::string, std::less<>> readRequiredSet(const pugi::xml_document& doc, const char* section,
                                                   const char* element, const char* attribute) {
    constexpr int kCode = 61;
    pugi::xml_node root = doc.child("root");
    if (!root) throw UserErrorException(kCode, "XML root missing: root");
    pugi::xml_node node = root.child(section);
    if (!node) throw UserErrorException(kCode, std::string("Missing section: ") + section);
    std::set<std::string, std::less<>> result;
    for (pugi::xml_node child : node.children(element)) {
        std::string_view text = child.attribute(attribute).as_string();
        std::size_t start = 0;
        while (start <= text.size()) {
            std::size_t comma = text.find(',', start);
            if (comma == std::string_view::npos) comma = text.size();
            // Lists are usually written sorted: the end hint makes each insert O(1).
            if (comma > start) result.emplace_hint(result.end(), text.substr(start, comma - start));
            start = comma + 1;
        }
    }
    // The set merges duplicates across elements, and this check runs after all elements, so one
    // non-empty piece anywhere is enough.
    if (result.empty())
        throw UserErrorException(kCode, fmt::format("In XML file section [{}], element [{}], attribute [{}] is empty.",
                                                    section, element, attribute));
    return result;
}

}  // namespace lks
