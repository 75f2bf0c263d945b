#pragma once

#include <string>

// While one lives, the thread that made it formats and reads numbers in the "C" locale (a point
// as the decimal mark), whatever locale the rest of the program runs in: the other threads are
// not disturbed. Made and destroyed on the same thread; nesting is the caller's to count.
class ThreadCNumericLocale {
public:
    ThreadCNumericLocale();
    ~ThreadCNumericLocale();
    ThreadCNumericLocale(const ThreadCNumericLocale &) = delete;
    ThreadCNumericLocale &operator=(const ThreadCNumericLocale &) = delete;

private:
#if defined(_WIN32)
    int m_previousMode = 0;
    std::string m_saved;
#else
    // The locale objects of the C library (locale_t), kept opaque here.
    void *m_c = nullptr;
    void *m_previous = nullptr;
#endif
};
