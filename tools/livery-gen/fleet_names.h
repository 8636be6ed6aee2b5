#pragma once
// Display names for the generated livery titles: what a livery painter would
// write for the common types and airlines. Codes without a name stand as
// they are.
#include <string>
#include <string_view>

namespace livery_gen {

std::string modelName(std::string_view code);
std::string airlineName(std::string_view code);

}  // namespace livery_gen
