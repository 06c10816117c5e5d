#pragma once

#include <QObject>

#include "platform/app/Application.h"

namespace player {

// The application's events as a component of a window: while it exists, its shortcut handler
// sees every key press of the program's windows before the focused control does.
class ApplicationEvents : public QObject {
    Q_OBJECT

public:
    explicit ApplicationEvents(QObject* parent = nullptr) : QObject(parent) {}
    ~ApplicationEvents() override {
        if (bound_) setOnShortCut({});
    }

    void setOnShortCut(platform::Application::ShortCutHandler handler) {
        bound_ = bool(handler);
        if (auto* app = platform::Application::instance())
            app->setShortCutHandler(std::move(handler));
    }

private:
    bool bound_ = false;
};

}  // namespace player
