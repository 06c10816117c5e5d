/*
 * Routes errors caught by guarded handlers to the application's error box, or to stderr when there
 * is none.
 */
#include "Guarded.h"

#include <cstdio>
#include <stdexcept>

#include "Application.h"

namespace platform {

void reportHandlerError(const std::exception& error) noexcept {
    try {
        if (Application* app = Application::instance()) {
            app->handleException(error);
            return;
        }
        // Reached only when Application::instance() is null, as under a plain QApplication.
        std::fprintf(stderr, "%s\n", error.what());
    } catch (...) {
        // Reporting must never throw out of a handler.
    }
}

void reportUnknownHandlerError() noexcept {
    reportHandlerError(std::runtime_error("Unknown error"));
}

}  // namespace platform
