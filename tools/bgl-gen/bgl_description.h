#pragma once
// The readable description of a BGL file, one statement per line:
//
//   # comment
//   airport LSZH alt 1416 name "Zurich" [long] [record_size N] [parking_count N]
//            [ident_raw N] [alt_mm N] [no_parking]
//   stand <prefix> <number> <type> <lat> <lon> [radius M] [heading DEG] [airlines SWR,EDW]
//   helipad <lat> <lon> [length M]
//   subrecord <id> <claimed size> [bytes N]
//   header_size N | section_count N | records_offset N | subsections_offset N
//   other_section_first | pad N | empty | text "not a BGL at all"
//
// Stands, helipads and subrecords belong to the airport above them. <prefix>
// is "-" (none), r, p, np, ep, sep, sp, swp, wp, nwp, g, a letter A-Z, or #N
// for a raw name code; <type> is a number or one of ramp_ga, ramp_ga_small,
// ramp_ga_medium, ramp_ga_large, ramp_cargo, ramp_mil_cargo, ramp_mil_combat,
// gate_small, gate_medium, gate_heavy, dock_ga, fuel, vehicles,
// ramp_ga_extra, gate_extra.
#include <stdexcept>
#include <string_view>

#include "bgl_writer.h"

namespace bglgen {

// Throws std::runtime_error "line N: ..." for a statement it does not know.
FileLayout parseDescription(std::string_view text);

}  // namespace bglgen
