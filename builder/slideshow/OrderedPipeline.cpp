/*
 * hardware_concurrency gives 0 when the core count is unknown.
 */
#include "builder/slideshow/OrderedPipeline.h"

namespace builder {

unsigned defaultWorkerCount() {
    const unsigned cores = std::thread::hardware_concurrency();
    return cores > 0 ? cores : 1;
}

}  // namespace builder
