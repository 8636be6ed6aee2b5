#pragma once
// What the session (start-up, links, run loop, closing down) calls of the
// livery code. All paths are relative to the program folder (the current
// directory); the reference database must be loaded first.
#include <cstddef>
#include <string>

#include "liveries/livery_matcher.h"

namespace lks {

// Start-up step 5, first half: the scan when SCAN_LIVERIES is set; nothing
// otherwise. `workers` is the scan task limit of step 4. Throws
// UserErrorException 243, 48 or 53, and std::runtime_error when a scan task
// does not deliver within 10 seconds.
void gf_scanLiveriesIfAsked(unsigned workers);

// Start-up step 5, second half, always: builds the livery index once per
// process ("Processing scanned liveries skipped; already done in previous
// start-up" afterwards). Throws UserErrorException for a missing or malformed
// output/LiveriesScanned.xml.
void gf_processScannedLiveries();

// lf_startLinks step 2: makes sure the index exists (builds it if start-up
// did not) and takes MATCHING_DEPTH and RANDOM for this session.
void gf_prepareLiveryMatching();

// The main window's SCAN_LIVERIES tick before RealTraffic connected: the next
// start-up scans and builds the index again. Titles handed out before stay valid.
void gf_resetLiveryTables();

// Matching (live traffic cycle thread, static parking). False: no livery;
// ac.livery stays empty.
bool gf_matchLiveAircraft(MatchAircraft& ac);
bool gf_matchStaticAircraft(MatchAircraft& ac);

// The simulator refused a title: it is never chosen again. Returns the number
// of refused titles (the caller ends the run with error 81 at 20).
std::size_t gf_addRefusedLivery(std::string title, std::string summaryLine);

// Closing down step 8 and the 86400-cycle housekeeping: the summary block.
void gf_logLiveryMatchingSummary();
// Closing down step 8 and the 1200-cycle housekeeping.
void gf_logNoLiveryMatchList();
// MATCHING_DEPTH raised in the window: ask for a reset of that list ...
void gf_requestNoMatchListReset();
// ... which the 30-cycle housekeeping carries out.
void gf_resetNoMatchListIfRequested();

}  // namespace lks
