#pragma once

#include <cstdlib>

// Sets and removes environment variables on Linux and Windows alike. On Windows a variable set to "" is
// removed: there a variable cannot be set and empty.
inline void setEnvironment (const char* name, const char* value)
{
#if defined(_WIN32)
    _putenv_s (name, value);
#else
    setenv (name, value, 1);
#endif
}

inline void unsetEnvironment (const char* name)
{
#if defined(_WIN32)
    _putenv_s (name, "");
#else
    unsetenv (name);
#endif
}
