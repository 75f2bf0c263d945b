#pragma once

#include "settings_store.h"

#include <QString>

// The name of this PC's counter: shown in the window's title and stored with every bill it
// saves, so that several counters sharing one server can be told apart in the invoice report.
namespace CounterName {

// The name the settings hold (key "counter/name"), else the computer's name, else "Counter".
QString current();
// What a PC is called when nothing is set: the computer's name, else "Counter".
QString fallback();
// Stores `name` (trimmed); an empty name removes the setting, so the fallback is used again.
SettingsStore::Written set(const QString &name);

} // namespace CounterName
