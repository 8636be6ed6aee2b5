#pragma once
// Comma lists in XML attributes and the reader of the required list sections.
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace pugi {
class xml_document;
}

namespace lks {

// Pieces between commas, nothing trimmed, empty pieces dropped.
std::vector<std::string> splitCommaList(std::string_view text);

// Every non-empty piece of `attribute` of the `element` children of
// root/`section`. Throws UserErrorException 61 when root or the section is
// missing or when not one piece was found.
std::set<std::string, std::less<>> readRequiredSet(const pugi::xml_document& doc, const char* section,
                                                   const char* element, const char* attribute);

}  // namespace lks
