#pragma once

#include <QString>
#include <functional>

class Navigator;
class QWidget;

// One screenshot: `show` seeds the (fresh, empty) database and returns the window to grab.
// Helpers for scenes live here so that each area's file stays short.
struct Scene {
    QString name; // file name without .png
    std::function<Navigator *()> show;
};

// Registers a scene at start-up: static SceneRegistrar r{{"login", [] { ... }}};
struct SceneRegistrar {
    explicit SceneRegistrar(Scene scene);
};

// A window holding a signed-in main window (account "admin"/"admin" created first).
Navigator *signedInWindow();
// A window holding `screen` alone.
Navigator *windowWith(QWidget *screen);
// Lets the window settle (layouts, loads, timers) for `ms` milliseconds.
void settle(int ms = 400);
