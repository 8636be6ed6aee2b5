/*
 * Chooses an installed livery title for an aircraft by walking a ladder of steps, from its
 * registration down to any airline's livery of a similar model, and keeps process-wide counts of
 * the results. walk builds a Ladder over the aircraft and stops at the first step whose candidate
 * title accept takes; each step asks the LiveryIndex for candidate lists, and choose picks one
 * that is not a special title. The MatchBook returned by matchBook() counts hits per step, holds
 * titles the simulator refused, which accept then skips, and tallies aircraft types left without a
 * match. matchLive adds its failures to that tally, while matchStatic keeps a title the aircraft
 * already carries and only logs its failures.
 */
#include "liveries/livery_matcher.h"

#include <fmt/format.h>
#include <random>

#include "core/log.h"
#include "core/parameters.h"
#include "core/time_format.h"

namespace lks {

namespace {

// Number of random picks choose tries before it filters the whole list; a list made mostly of
// special titles still yields an ordinary one in the filtering pass.
constexpr int kPicksBeforeFallback = 5;

// One generator per thread, seeded once from random_device, so matchers on different threads share
// no generator state.
std::mt19937_64& generator() {
    thread_local std::mt19937_64 g{std::random_device{}()};
    return g;
}

// Uniform index from 0 to n-1; every caller here passes n of at least 1, since n - 1 would wrap
// around for 0.
std::size_t randomBelow(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(generator()); }

bool isSmallCategory(AircraftCategory c) {
    return c == AircraftCategory::Light || c == AircraftCategory::Buzjets || c == AircraftCategory::Rotorcraft;
}

}  // namespace

// ---- bookkeeping ----

bool MatchBook::isRefused(std::string_view title) const {
    std::lock_guard lock(mutex_);
    return refused_.count(std::string(title)) > 0;
}

std::size_t MatchBook::addRefused(std::string title, std::string summaryLine) {
    std::lock_guard lock(mutex_);
    // A title refused twice keeps a single summary line, because the line is added only when the
    // insert is new; the returned count includes earlier refusals.
    if (refused_.insert(std::move(title)).second) refusedLines_.push_back(std::move(summaryLine));
    return refused_.size();
}

std::size_t MatchBook::refusedCount() const {
    std::lock_guard lock(mutex_);
    return refused_.size();
}

void MatchBook::addNoMatch(const std::string& aimo) {
    std::lock_guard lock(mutex_);
    ++noMatch_[aimo];
}

std::vector<std::string> MatchBook::noMatchLines() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> lines;
    // An empty tally gives no header either. Because noMatch_ is a std::map, the lines follow the
    // sorted airline-and-type text, each with its count.
    if (noMatch_.empty()) return lines;
    lines.push_back(fmt::format("{:5} aircraft type{} without a livery match:", noMatch_.size(),
                                plural(static_cast<long long>(noMatch_.size()))));
    for (const auto& [aimo, count] : noMatch_) lines.push_back(fmt::format("  {} {:5}x", aimo, count));
    return lines;
}

bool MatchBook::applyNoMatchReset() {
    // exchange clears the request before the list is cleared, so a request made in between stays
    // set and clears the list again on the next call.
    if (!resetRequested_.exchange(false)) return false;
    std::lock_guard lock(mutex_);
    noMatch_.clear();
    return true;
}

std::vector<std::string> MatchBook::summaryLines() const {
    std::vector<std::string> lines;
    lines.push_back(banner("live traffic livery matching summary", 80, true));
    lines.push_back("Matches at step: ");
    // Steps without hits are left out; a step line reads, for example, "  2: 15". The step
    // counters are atomic and are read before taking the lock, which only refusedLines_ needs.
    for (int s = 0; s < kMatchSteps; ++s) {
        if (stepCount(s) > 0) lines.push_back(fmt::format("  {}: {}", s, stepCount(s)));
    }
    lines.push_back("\nCould not be created");
    std::lock_guard lock(mutex_);
    for (const auto& line : refusedLines_) lines.push_back("  " + line);
    return lines;
}

void MatchBook::clear() {
    for (auto& s : steps_) s = 0;
    std::lock_guard lock(mutex_);
    refused_.clear();
    refusedLines_.clear();
    noMatch_.clear();
    resetRequested_ = false;
}

MatchBook& matchBook() {
    static MatchBook book;
    return book;
}

MatchSettings MatchSettings::fromParameters() {
    return MatchSettings{params::MATCHING_DEPTH.value(), params::RANDOM.value()};
}

std::string aimoText(const ReferenceDatabase& db, AirlineIndex airline, ModelIndex model) {
    return fmt::format("{:3} {:4}", db.airlineTable().text(airline), db.modelTable().text(model));
}

// ---- choosing ----

std::string_view LiveryMatcher::choose(const LiveryIndex::Titles& candidates) const {
    // Works in two passes: first up to five picks skipping special titles (a single pick, the
    // front one, when RANDOM is off or there is only one candidate); then, if every pick was
    // special, the list is filtered and an ordinary title taken. An empty result means no ordinary
    // title exists, and accept treats it as no match.
    if (candidates.empty()) return {};
    const RegcodeTables& codes = index_.regcodes();
    // With a single candidate, random picking would only repeat it.
    bool pickAtRandom = settings_.random && candidates.size() >= 2;
    for (int i = 0; i < kPicksBeforeFallback; ++i) {
        std::string_view pick = pickAtRandom ? candidates[randomBelow(candidates.size())] : candidates.front();
        if (!codes.isSpecialTitle(pick)) return pick;
        if (!pickAtRandom) break;  // the same pick again would change nothing
    }
    LiveryIndex::Titles open;
    for (auto t : candidates) {
        if (!codes.isSpecialTitle(t)) open.push_back(t);
    }
    if (open.empty()) return {};
    return settings_.random ? open[randomBelow(open.size())] : open.front();
}

// ---- the ladder (see livery_matching.md) ----

struct LiveryMatcher::Ladder {
    // Holds the matcher, the aircraft being matched and whether it is live; each step method
    // returns true once accept has written a title into the aircraft.
    const LiveryMatcher& m;
    MatchAircraft& ac;
    bool live;

    bool accept(std::string_view title, int step) {
        // An empty choice or a refused title makes the caller fall through to the next list or
        // step, so a title the simulator would not create is not offered again. fsltl marks titles
        // containing "FSLTL_".
        if (title.empty() || m.book_.isRefused(title)) return false;
        m.book_.countStep(step);
        logLine("{}{} ={}= {}", kLogIndent, ac.label, step, title);
        ac.livery = title;
        ac.fsltl = title.find("FSLTL_") != std::string_view::npos;
        return true;
    }
    // The aircraft's own edition first, then the other one: a freighter may
    // wear its airline's passenger livery, and a passenger aircraft its
    // airline's freighter livery of the very type (`otherEdition`), rather
    // than another airline's or a generic one.
    bool tryAirline(AirlineIndex airline, ModelIndex model, int step, bool otherEdition = false) {
        if (const auto* t = m.index_.airlineModel(airline, model, ac.cargo); t && accept(m.choose(*t), step)) {
            return true;
        }
        // A freighter always tries the passenger list next; a passenger aircraft tries the
        // freighter list only when otherEdition is set, as ownAirlineStep does.
        if (!ac.cargo && !otherEdition) return false;
        const auto* other = m.index_.airlineModel(airline, model, !ac.cargo);
        return other && accept(m.choose(*other), step);
    }
    bool tryAnyAirline(ModelIndex model, int step) {
        const auto* t = m.index_.anyAirline(model, ac.cargo);
        return t && accept(m.choose(*t), step);
    }
    // An airline whose code text is empty counts as no airline.
    bool hasAirline() const { return !m.db_.airlineTable().text(ac.airline).empty(); }
    AirlineIndex recordAirline() const {
        // 0 means no usable record: no registration, no record found, or a record whose airline
        // has no code text.
        if (ac.registration.empty()) return 0;
        const RegRecord* r = m.db_.findRegistration(ac.registration);
        return (r && !m.db_.airlineTable().text(r->airline).empty()) ? r->airline : 0;
    }

    bool registrationStep() {
        const std::string* title = m.index_.regcodes().liveryOf(ac.registration);
        if (!title) return false;
        // Step 0 when the registration owns its livery alone, step 1 when it shares it; the two
        // differ only in which counter they raise.
        return accept(*title, m.index_.regcodes().ownsUniqueLivery(ac.registration) ? 0 : 1);
    }
    bool privateStep(AirlineIndex zzz, AirlineIndex pvt) {
        // Only aircraft of airline PVT take this step: they get the ZZZ livery of their own model
        // at step 4, before their own airline is tried. Either index being 0 skips the step.
        return pvt != 0 && ac.airline == pvt && tryAirline(zzz, ac.model, 4);
    }
    bool ownAirlineStep() {
        if (!hasAirline()) return false;
        if (tryAirline(ac.airline, ac.model, 2, true)) return true;
        AirlineIndex rec = recordAirline();
        // When the flight's airline has no livery of the type in either edition, the airline of
        // the registration record is tried the same way.
        return rec != 0 && tryAirline(rec, ac.model, 2, true);
    }
    bool similarModelStep() {
        if (!hasAirline()) return false;
        // The flight's airline first, then the record's; recordAirline gives 0 when there is none,
        // and the loop skips it.
        for (AirlineIndex airline : {ac.airline, recordAirline()}) {
            if (airline == 0) continue;
            const auto* subs = m.index_.airlineSubstitutes(airline, ac.model);
            if (!subs) continue;
            for (ModelIndex sub : *subs) {
                // Live aircraft keep their size class; a parked one only needs a look-alike.
                if (live && m.db_.category(sub) != ac.category) continue;
                if (tryAirline(airline, sub, 3)) return true;
            }
        }
        return false;
    }
    bool genericAndSubstituteSteps(AirlineIndex zzz, AirlineIndex pvt) {
        // At depth 4 any aircraft may take the ZZZ livery of its model; at depth 3 only the small
        // categories go on past this point.
        if (m.settings_.depth == 4 && zzz != 0 && tryAirline(zzz, ac.model, 4)) return true;
        if (!isSmallCategory(ac.category)) return false;
        // PVT aircraft are left out here because privateStep already tried ZZZ for them.
        if (ac.airline != pvt && zzz != 0 && tryAirline(zzz, ac.model, 4)) return true;
        // Step 5 is any airline's livery of the very model; step 6 goes through the model's
        // substitutes, or else one model of the same small category.
        if (tryAnyAirline(ac.model, 5)) return true;
        std::vector<ModelIndex> models;
        if (const auto* subs = m.index_.substitutes(ac.model)) {
            models = *subs;
        } else {
            const auto& pool = m.index_.categoryModels(ac.category);
            if (pool.empty()) return false;  // nothing of this class installed
            // Only one model of the class is tried, picked at random even when RANDOM is off; if
            // it yields no usable title the aircraft stays unmatched.
            models.push_back(pool[randomBelow(pool.size())]);
        }
        for (ModelIndex model : models) {
            if (tryAnyAirline(model, 6)) return true;
        }
        return false;
    }
};

// Clears the output first, so a failed walk leaves ac.livery empty. Depth gates the steps: 1
// allows only the registration step, 2 adds the private and own-airline steps, and 3 and 4 the
// rest. A label set by the caller is kept.
bool LiveryMatcher::walk(MatchAircraft& ac, bool live) const {
    if (ac.label.empty()) {
        ac.label = fmt::format("{} {:8} {}", aimoText(db_, ac.airline, ac.model), ac.callsign, ac.registration);
    }
    ac.livery = {};
    ac.fsltl = false;
    Ladder ladder{*this, ac, live};
    const int depth = settings_.depth;
    // Either index may be 0; each step that uses them checks for that first.
    AirlineIndex zzz = db_.airlineTable().find("ZZZ");
    AirlineIndex pvt = db_.airlineTable().find("PVT");

    if (ladder.registrationStep()) return true;
    if (depth < 2) return false;
    if (ladder.privateStep(zzz, pvt)) return true;
    if (ladder.ownAirlineStep()) return true;
    if (depth < 3) return false;
    if (ladder.similarModelStep()) return true;
    return ladder.genericAndSubstituteSteps(zzz, pvt);
}

bool LiveryMatcher::matchLive(MatchAircraft& ac) const {
    if (walk(ac, true)) return true;
    // The tally key is the airline-and-type text, so every unmatched aircraft of one airline and
    // type counts under a single line.
    book_.addNoMatch(aimoText(db_, ac.airline, ac.model));
    return false;
}

bool LiveryMatcher::matchStatic(MatchAircraft& ac) const {
    // A parked aircraft that already carries a title keeps it without a walk or a step count and
    // is logged with =s=.
    if (!ac.livery.empty()) {
        if (ac.label.empty()) ac.label = aimoText(db_, ac.airline, ac.model);
        logLine("{}{} =s= {}", kLogIndent, ac.label, ac.livery);
        return true;
    }
    if (walk(ac, false)) return true;
    logLine("{:8}: {} no livery match ...", ac.callsign, aimoText(db_, ac.airline, ac.model));
    return false;
}

}  // namespace lks
