/*
 * Loads one airport from three sources. loadAirport reads runways from a CSV file and sets the
 * reference point and elevation as means over the runways. iataCodeOf decrypts an XML airport
 * database and looks up the code. loadStandPositions adds gates and helicopter pads from an XML
 * airport file. A missing file gives nullopt, an empty string or false rather than an exception.
 */
#include "standin_runways.h"

#include <iterator>
#include <pugixml.hpp>

#include "liveries/stream_decrypt.h"

#include <fstream>
#include <sstream>

namespace standin {

std::optional<Airport> loadAirport(const std::string& csvPath, const std::string& icao) {
    std::ifstream in(csvPath);
    if (!in) return std::nullopt;
    Airport a;
    a.icao = icao;
    std::string line;
    std::getline(in, line);  // header
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::stringstream ss(line);
        std::string cell;
        while (std::getline(ss, cell, ',')) f.push_back(cell);
        // The ICAO code must match exactly, including case.
        if (f.size() < 10 || f[0] != icao) continue;
        try {
            Runway r;
            r.lowIdent = f[1];
            r.highIdent = f[2];
            r.low = {std::stod(f[3]), std::stod(f[4])};
            r.high = {std::stod(f[5]), std::stod(f[6])};
            // The heading is derived from the threshold coordinates.
            r.lowHeading = bearingDeg(r.low, r.high);
            r.lengthFt = std::stod(f[8]);
            r.elevationFt = std::stod(f[9]);
            a.runways.push_back(r);
        } catch (const std::exception&) {
            // a row without coordinates is of no use here
        }
    }
    if (a.runways.empty()) return std::nullopt;
    // The reference point is the mean of the runway midpoints. Midpoints (47.0, 8.0) and (47.2,
    // 8.2) give (47.1, 8.1).
    double lat = 0, lon = 0, elev = 0;
    for (const auto& r : a.runways) {
        lat += (r.low.lat + r.high.lat) / 2;
        lon += (r.low.lon + r.high.lon) / 2;
        elev += r.elevationFt;
    }
    const double n = static_cast<double>(a.runways.size());
    a.reference = {lat / n, lon / n};
    a.elevationFt = elev / n;
    return a;
}

}  // namespace standin

namespace standin {

std::string iataCodeOf(const std::string& airportsEncPath, const std::string& icao) {
    try {
        std::ifstream in(airportsEncPath, std::ios::binary);
        if (!in) return {};
        const std::string encrypted((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string xml = lks::streamDecryptToString(encrypted);
        pugi::xml_document doc;
        if (!doc.load_buffer(xml.data(), xml.size())) return {};
        // Takes the first node in document order, at any depth, whose "c" attribute equals the
        // code.
        const pugi::xml_node ap = doc.find_node([&](pugi::xml_node n) { return icao == n.attribute("c").value(); });
        return ap ? ap.attribute("i").value() : std::string();
    } catch (const std::exception&) {
        return {};
    }
}

bool loadStandPositions(const std::string& path, Airport& airport) {
    pugi::xml_document doc;
    if (!doc.load_file(path.c_str())) return false;
    pugi::xml_node root = doc.child("root");
    // Files without a "root" element are read from the document itself.
    if (!root) root = doc;
    for (const pugi::xml_node p : root.child("parkpositions").children("parkpos")) {
        const LatLon pos{p.attribute("latitude").as_double(), p.attribute("longitude").as_double()};
        // Missing coordinate attributes read as 0, so such stands are skipped.
        if (pos.lat == 0 && pos.lon == 0) continue;
        if (p.attribute("heli").as_int()) {
            airport.pads.push_back(pos);
        } else {
            // A gate and its heading are pushed together so their indices stay paired; a missing
            // heading reads as 0.
            airport.gates.push_back(pos);
            airport.gateHeadings.push_back(p.attribute("heading").as_double());
        }
    }
    return true;
}

}  // namespace standin
