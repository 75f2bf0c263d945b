/*
 * Gives the constructing thread a C numeric locale until destruction. On Windows the runtime
 * locale is made per-thread and its numeric name is saved and restored; elsewhere a separate
 * locale object is installed with uselocale and freed afterwards.
 */
#include "thread_locale.h"

#include <clocale>
#include <locale.h>

#if defined(_WIN32)

ThreadCNumericLocale::ThreadCNumericLocale()
{
    // The C library's locale becomes this thread's own, then its numeric part is set.
    m_previousMode = _configthreadlocale(_ENABLE_PER_THREAD_LOCALE);
    if (const char *current = std::setlocale(LC_NUMERIC, nullptr))
        m_saved = current;
    std::setlocale(LC_NUMERIC, "C");
}

ThreadCNumericLocale::~ThreadCNumericLocale()
{
    if (!m_saved.empty())
        std::setlocale(LC_NUMERIC, m_saved.c_str());
    _configthreadlocale(m_previousMode);
}

#else

ThreadCNumericLocale::ThreadCNumericLocale()
{
    const locale_t c = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr));
    // When newlocale fails nothing changes, and the destructor then does nothing.
    if (c) {
        m_c = c;
        m_previous = uselocale(c);
    }
}

ThreadCNumericLocale::~ThreadCNumericLocale()
{
    if (m_c) {
        uselocale(static_cast<locale_t>(m_previous));
        freelocale(static_cast<locale_t>(m_c));
    }
}

#endif
