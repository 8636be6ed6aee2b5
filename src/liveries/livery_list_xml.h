#pragma once
// output/LiveriesScanned.xml: the scan's result, read back by every start-up.
#include <filesystem>
#include <string>
#include <vector>

#include "liveries/livery.h"
#include "liveries/reference_db.h"

namespace lks {

// The document text: root/meta (author, version, date, copyright, sim) and
// root/liveries with one <l a m [c] t [r]/> per livery, in list order.
std::string liveriesXmlText(const std::vector<Livery>& liveries, const CodeTable& models, const CodeTable& airlines);

// Reads the file back; every livery gets priority 0 and its codes interned.
// Throws UserErrorException: "File {} not found", "{} does not contain a
// <liveries> section", "{} does not contain liveries", "Missing required
// attribute '{}' in <{}>".
std::vector<Livery> readLiveriesXml(const std::filesystem::path& file, CodeTable& models, CodeTable& airlines);

}  // namespace lks
