/*
 * Maps ICAO type designators and three-letter airline codes to display names through two fixed
 * lookup tables, each built once on first use as a function-local static. modelName and
 * airlineName look a code up and return the mapped name, or the code itself when it is not listed,
 * so every code yields printable text. The tables hold string_view keys and values that view
 * string literals, and each result is built as a new std::string from the view. Neither function
 * changes any shared state.
 */
#include "fleet_names.h"

#include <unordered_map>

namespace livery_gen {

namespace {

// Being a function-local static, the map is built on the first call, with initialization
// serialized by the language, and lives until exit; its keys view literals, so a lookup by any
// string_view with the same characters matches without allocating.
const std::unordered_map<std::string_view, std::string_view>& models() {
    // Several codes share one display name, as E75L and E75S both give Embraer 175, so callers
    // that need a unique title per code must tell them apart themselves. A duplicate key in this
    // list would keep only its first entry, since the initializer-list constructor inserts and
    // skips existing keys.
    static const std::unordered_map<std::string_view, std::string_view> m{
        {"A318", "Airbus A318"}, {"A319", "Airbus A319"}, {"A320", "Airbus A320"}, {"A321", "Airbus A321"},
        {"A19N", "Airbus A319neo"}, {"A20N", "Airbus A320neo"}, {"A21N", "Airbus A321neo"},
        {"A306", "Airbus A300-600"}, {"A310", "Airbus A310"}, {"A332", "Airbus A330-200"},
        {"A333", "Airbus A330-300"}, {"A339", "Airbus A330-900neo"}, {"A343", "Airbus A340-300"},
        {"A346", "Airbus A340-600"}, {"A359", "Airbus A350-900"}, {"A35K", "Airbus A350-1000"},
        {"A388", "Airbus A380-800"}, {"BCS1", "Airbus A220-100"}, {"BCS3", "Airbus A220-300"},
        {"B712", "Boeing 717-200"}, {"B733", "Boeing 737-300"}, {"B734", "Boeing 737-400"},
        {"B735", "Boeing 737-500"}, {"B736", "Boeing 737-600"}, {"B737", "Boeing 737-700"},
        {"B738", "Boeing 737-800"}, {"B739", "Boeing 737-900"}, {"B38M", "Boeing 737 MAX 8"},
        {"B39M", "Boeing 737 MAX 9"}, {"B744", "Boeing 747-400"}, {"B748", "Boeing 747-8"},
        {"B752", "Boeing 757-200"}, {"B753", "Boeing 757-300"}, {"B762", "Boeing 767-200"},
        {"B763", "Boeing 767-300"}, {"B764", "Boeing 767-400"}, {"B772", "Boeing 777-200"},
        {"B77L", "Boeing 777-200LR"}, {"B773", "Boeing 777-300"}, {"B77W", "Boeing 777-300ER"},
        {"B788", "Boeing 787-8"}, {"B789", "Boeing 787-9"}, {"B78X", "Boeing 787-10"},
        {"MD11", "McDonnell Douglas MD-11"}, {"MD82", "McDonnell Douglas MD-82"},
        {"MD88", "McDonnell Douglas MD-88"}, {"DC10", "McDonnell Douglas DC-10"},
        {"E170", "Embraer 170"}, {"E75L", "Embraer 175"}, {"E75S", "Embraer 175"}, {"E190", "Embraer 190"},
        {"E195", "Embraer 195"}, {"E290", "Embraer 190-E2"}, {"E295", "Embraer 195-E2"},
        {"E145", "Embraer ERJ-145"}, {"E135", "Embraer ERJ-135"}, {"CRJ2", "Bombardier CRJ200"},
        {"CRJ7", "Bombardier CRJ700"}, {"CRJ9", "Bombardier CRJ900"}, {"CRJX", "Bombardier CRJ1000"},
        {"DH8A", "De Havilland Dash 8-100"}, {"DH8C", "De Havilland Dash 8-300"},
        {"DH8D", "De Havilland Dash 8-400"}, {"AT43", "ATR 42-300"}, {"AT45", "ATR 42-500"},
        {"AT72", "ATR 72-200"}, {"AT75", "ATR 72-500"}, {"AT76", "ATR 72-600"}, {"F100", "Fokker 100"},
        {"F70", "Fokker 70"}, {"RJ85", "Avro RJ85"}, {"RJ1H", "Avro RJ100"}, {"SF34", "Saab 340"},
        {"SU95", "Sukhoi Superjet 100"}, {"C172", "Cessna 172 Skyhawk"}, {"C152", "Cessna 152"},
        {"C182", "Cessna 182 Skylane"}, {"C208", "Cessna 208 Caravan"}, {"P28A", "Piper PA-28 Cherokee"},
        {"PA34", "Piper PA-34 Seneca"}, {"SR22", "Cirrus SR22"}, {"DA40", "Diamond DA40"},
        {"DA42", "Diamond DA42"}, {"PC12", "Pilatus PC-12"}, {"PC24", "Pilatus PC-24"},
        {"BE20", "Beechcraft King Air 200"}, {"BE9L", "Beechcraft King Air 90"}, {"C25A", "Cessna Citation CJ2"},
        {"C25B", "Cessna Citation CJ3"}, {"C56X", "Cessna Citation Excel"}, {"C68A", "Cessna Citation Latitude"},
        {"C700", "Cessna Citation Longitude"}, {"CL30", "Bombardier Challenger 300"},
        {"CL35", "Bombardier Challenger 350"}, {"CL60", "Bombardier Challenger 604"},
        {"GLEX", "Bombardier Global Express"}, {"GL5T", "Bombardier Global 5000"},
        {"GL7T", "Bombardier Global 7500"}, {"GLF4", "Gulfstream IV"}, {"GLF5", "Gulfstream V"},
        {"GLF6", "Gulfstream G650"}, {"F2TH", "Dassault Falcon 2000"}, {"FA7X", "Dassault Falcon 7X"},
        {"FA8X", "Dassault Falcon 8X"}, {"E55P", "Embraer Phenom 300"}, {"E50P", "Embraer Phenom 100"},
        {"LJ45", "Learjet 45"}, {"LJ60", "Learjet 60"}, {"EC35", "Eurocopter EC135"},
        {"EC45", "Eurocopter EC145"}, {"AS50", "Eurocopter AS350 Ecureuil"}, {"R44", "Robinson R44"},
        {"B06", "Bell 206 JetRanger"}, {"A109", "AgustaWestland AW109"}, {"A139", "AgustaWestland AW139"},
        {"H160", "Airbus H160"}, {"F16", "General Dynamics F-16"}, {"F18", "Boeing F/A-18 Hornet"},
        {"EUFI", "Eurofighter Typhoon"}, {"C130", "Lockheed C-130 Hercules"},
    };
    // Returned by reference; the static map outlives every caller.
    return m;
}

// Same lazily built static table as models(), keyed by three-letter airline designators.
const std::unordered_map<std::string_view, std::string_view>& airlines() {
    // Related operators have separate codes (EZY, EJU, EZS), and lookups are exact and
    // case-sensitive, so swr finds nothing and comes back unchanged.
    static const std::unordered_map<std::string_view, std::string_view> m{
        {"SWR", "Swiss"}, {"EDW", "Edelweiss Air"}, {"DLH", "Lufthansa"}, {"BAW", "British Airways"},
        {"AFR", "Air France"}, {"KLM", "KLM Royal Dutch Airlines"}, {"UAL", "United Airlines"},
        {"DAL", "Delta Air Lines"}, {"AAL", "American Airlines"}, {"EZY", "easyJet"}, {"EJU", "easyJet Europe"},
        {"EZS", "easyJet Switzerland"}, {"RYR", "Ryanair"}, {"UAE", "Emirates"}, {"QTR", "Qatar Airways"},
        {"THY", "Turkish Airlines"}, {"AUA", "Austrian Airlines"}, {"SAS", "Scandinavian Airlines"},
        {"IBE", "Iberia"}, {"TAP", "TAP Air Portugal"}, {"ITY", "ITA Airways"}, {"AEE", "Aegean Airlines"},
        {"ACA", "Air Canada"}, {"CAI", "Corendon Airlines"}, {"ENT", "Enter Air"}, {"VJT", "VistaJet"},
        {"WZZ", "Wizz Air"}, {"SWA", "Southwest Airlines"}, {"JBU", "JetBlue"}, {"ASA", "Alaska Airlines"},
        {"AFL", "Aeroflot"}, {"CCA", "Air China"}, {"CES", "China Eastern"}, {"CSN", "China Southern"},
        {"AIC", "Air India"}, {"IGO", "IndiGo"}, {"SIA", "Singapore Airlines"}, {"CPA", "Cathay Pacific"},
        {"ETD", "Etihad Airways"}, {"SVA", "Saudia"}, {"ELY", "El Al"}, {"LOT", "LOT Polish Airlines"},
        {"FIN", "Finnair"}, {"BEL", "Brussels Airlines"}, {"EWG", "Eurowings"}, {"CFG", "Condor"},
        {"TUI", "TUI Airways"}, {"VLG", "Vueling"}, {"NAX", "Norwegian"}, {"HBL", "Helvetic Airways"},
        {"CTN", "Croatia Airlines"}, {"ANA", "All Nippon Airways"}, {"JAL", "Japan Airlines"},
        {"KAL", "Korean Air"}, {"QFA", "Qantas"}, {"FDX", "FedEx Express"}, {"UPS", "UPS Airlines"},
        {"DHK", "DHL Air"}, {"BCS", "DHL European Air Transport"}, {"DHL", "DHL"}, {"CLX", "Cargolux"},
        {"GEC", "Lufthansa Cargo"}, {"ABW", "AirBridgeCargo"}, {"NJE", "NetJets Europe"}, {"EJA", "NetJets"},
        {"LXJ", "Flexjet"}, {"SAZ", "Swiss Air-Ambulance"}, {"MSR", "EgyptAir"}, {"RAM", "Royal Air Maroc"},
        {"ETH", "Ethiopian Airlines"}, {"KQA", "Kenya Airways"}, {"TVF", "Transavia France"},
        {"TRA", "Transavia"}, {"BTI", "airBaltic"}, {"ICE", "Icelandair"}, {"SXS", "SunExpress"},
        {"PGT", "Pegasus Airlines"}, {"AZA", "Alitalia"}, {"NKS", "Spirit Airlines"}, {"SKW", "SkyWest Airlines"},
    };
    return m;
}

}  // namespace

// models() is called twice but both calls return the same static map, so comparing with its end()
// is valid. Example: B77W gives Boeing 777-300ER, an unlisted XXXX gives XXXX, and an empty code
// gives an empty string.
std::string modelName(std::string_view code) {
    auto it = models().find(code);
    return it == models().end() ? std::string(code) : std::string(it->second);
}

// Works like modelName on the airline table: SWR gives Swiss, while an unknown or lower-case code
// comes back as given.
std::string airlineName(std::string_view code) {
    auto it = airlines().find(code);
    return it == airlines().end() ? std::string(code) : std::string(it->second);
}

}  // namespace livery_gen
