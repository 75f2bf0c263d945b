/*
 * Registers the frame's scenes: the login screen built by MyApp with no user inserted, the
 * signed-in home window, and that window shrunk to 1000×560 with rail entry 7 chosen.
 */
#include "../scene.h"

#include "HomePage.h"
#include "MyApp.h"
#include "widgets/navigator.h"

#include <QScrollArea>

namespace {
SceneRegistrar login{{QStringLiteral("login"), [] {
                          Navigator *w = MyApp::build();
                          // The same 1280×800 that windowWith gives the other scenes.
                          w->setGeometry(0, 0, 1280, 800);
                          w->show();
                          return w;
                      }}};

SceneRegistrar home{{QStringLiteral("main_window"), [] { return signedInWindow(); }}};

// A short window: the rail scrolls so that "Logout" stays reachable.
SceneRegistrar shortWindow{{QStringLiteral("main_window_short"), [] {
                                Navigator *w = signedInWindow();
                                w->setGeometry(0, 0, 1000, 560);
                                settle(200);
                                if (auto *home = qobject_cast<HomePage *>(w->top()))
                                    home->choose(7);
                                return w;
                            }}};
} // namespace
