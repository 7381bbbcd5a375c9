// JUCE's X11 declarations, which it hides from its users unless asked.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "WindowManagerAtoms.h"

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX || JUCE_BSD

void ensureWindowManagerAtoms()
{
    using juce::XWindowSystemUtilities::Atoms;

    auto* windowSystem = juce::XWindowSystem::getInstance();
    auto* display = windowSystem->getDisplay();
    if (display == nullptr)
        return;

    const auto& atoms = windowSystem->getAtoms();
    if (atoms.protocols != None && atoms.state != None)
        return;

    juce::XWindowSystemUtilities::ScopedXLock lock;
    // The ICCCM atoms a window manager would have made; JUCE's list of protocols names the last two.
    for (const auto* name : { "WM_PROTOCOLS", "WM_STATE", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW" })
        Atoms::getCreating (display, name);
    // JUCE keeps the atoms it read in a member it hands out as const only; the member itself is not const.
    const_cast<Atoms&> (atoms) = Atoms (display);
}

#else

void ensureWindowManagerAtoms() {}

#endif
