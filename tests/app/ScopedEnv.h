#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace tavro::test
{
    /** An environment variable set (or, with null, removed) for one test and put back afterwards. */
    class ScopedEnv
    {
    public:
        ScopedEnv (const char* name, const char* value) : name (name)
        {
            if (const char* old = std::getenv (name))
                previous = old;
            if (value != nullptr)
                setenv (name, value, 1);
            else
                unsetenv (name);
        }

        ~ScopedEnv()
        {
            if (previous.has_value())
                setenv (name, previous->c_str(), 1);
            else
                unsetenv (name);
        }

    private:
        const char* name;
        std::optional<std::string> previous;
    };
}
