// The Standalone app's own entry point: JUCE's start-up assumes a display and crashes without one, so the
// app first makes sure it can open one and otherwise says so and exits.
#include <juce_events/juce_events.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>

juce::JUCEApplicationBase* juce_CreateApplication();

namespace
{
// Opens and closes a connection to the X server the way JUCE will, through the library it loads itself.
bool canOpenDisplay()
{
    auto* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
    if (x11 == nullptr)
        return false;

    using OpenDisplay = void* (*) (const char*);
    using CloseDisplay = int (*) (void*);
    auto open = reinterpret_cast<OpenDisplay> (dlsym (x11, "XOpenDisplay"));
    auto close = reinterpret_cast<CloseDisplay> (dlsym (x11, "XCloseDisplay"));
    auto* display = open != nullptr && close != nullptr ? open (nullptr) : nullptr;
    if (display != nullptr)
        close (display);
    dlclose (x11);
    return display != nullptr;
}

std::string displayName()
{
    const char* name = std::getenv ("DISPLAY");
    return name != nullptr && *name != '\0' ? std::string ("DISPLAY is ") + name : std::string ("DISPLAY is not set");
}
} // namespace

int main (int argc, char* argv[])
{
    if (! canOpenDisplay())
    {
        std::fprintf (stderr, "ox-dede: needs a graphical display and could not open one (%s)\n",
                      displayName().c_str());
        return 1;
    }

    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
}
