/*
 * Keeps one replaceable engine factory for the whole process behind a mutex, and creates engines
 * through it or, when it is empty, through the system's own function.
 */
#include "platform/ocr/ocr_engine.h"

#include <mutex>

namespace pelora::ocr {
namespace {

std::mutex& factory_mutex() {
    static std::mutex mutex;
    return mutex;
}

OcrEngineFactory& factory_slot() {
    // Built on first use, so it is ready even for a call made during static initialisation.
    static OcrEngineFactory factory;
    return factory;
}

}  // namespace

void set_ocr_engine_factory(OcrEngineFactory factory) {
    std::lock_guard lock(factory_mutex());
    factory_slot() = std::move(factory);
}

std::unique_ptr<OcrEngine> create_greek_ocr_engine() {
    OcrEngineFactory factory;
    {
        // Only the copy is made under the lock; the factory then runs without it and may take long
        // or replace the factory itself.
        std::lock_guard lock(factory_mutex());
        factory = factory_slot();
    }
    try {
        return factory ? factory() : create_system_greek_ocr_engine();
    } catch (...) {
        // An exception from either way of creating an engine becomes "no engine".
        return nullptr;
    }
}

}  // namespace pelora::ocr
