/*
 * Holds the process-wide tick counter, which starts at zero on first use.
 */
#include "core/tick.h"

namespace lks {

std::atomic<Tick>& globalTick() {
    static std::atomic<Tick> tick{0};
    return tick;
}

}  // namespace lks
