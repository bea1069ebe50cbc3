/*
 * Sets glibc's fast-list size limit to zero; elsewhere does nothing.
 */
#include "platform/allocator_tuning.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace pelora {

void merge_freed_memory_at_once() {
#if defined(__GLIBC__)
    ::mallopt(M_MXFAST, 0);
#endif
}

}  // namespace pelora
