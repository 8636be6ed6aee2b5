/*
 * Provides the single process-wide Status object, created on first use as a function-local static.
 */
#include "core/status.h"

namespace lks {

Status& status() {
    static Status s;
    return s;
}

}  // namespace lks
