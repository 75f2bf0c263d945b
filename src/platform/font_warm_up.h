#pragma once

#include <QString>
#include <future>
#include <thread>

// The font system's one-time set-up - reading the font configuration and listing the installed
// fonts - takes longer than anything else before the first text can be measured. It runs on a
// second thread while the main thread loads the window system and builds the first screen, so
// the first text finds it done (or waits only for what is left of it).
//
//     FontWarmUp fonts;                       // before the application object: reads the configuration
//     QApplication app(argc, argv);
//     const FontWarmUp::Listing list(fonts);  // settles the font family, lists the fonts; waited for
//                                             // before app goes
class FontWarmUp {
public:
    FontWarmUp();
    ~FontWarmUp();
    FontWarmUp(const FontWarmUp &) = delete;
    FontWarmUp &operator=(const FontWarmUp &) = delete;

    // Made once the application object exists, and destroyed before it.
    //
    // Without a font chosen by the desktop, the application font names the generic "Sans Serif",
    // which is no installed family: every new size or weight of it then fails a look-up, is sorted
    // against all installed fonts and has its face set up twice. The Listing names the family the
    // font configuration gives for it instead - the same face - so each size is found directly.
    class Listing {
    public:
        explicit Listing(FontWarmUp &warmUp);
        ~Listing();
        Listing(const Listing &) = delete;
        Listing &operator=(const Listing &) = delete;

    private:
        FontWarmUp &m_warmUp;
    };

private:
    void release(bool list);
    void join();

    std::promise<bool> m_go;
    std::future<QString> m_sansSerif;
    bool m_released = false;
    std::thread m_thread;
};
