#pragma once

// JUCE 7.0.5 reads the window-manager atoms WM_PROTOCOLS and WM_STATE only if they exist on the X server,
// then uses them unchecked when it creates a window and asks whether it is minimised. On a server that no
// window manager has run on they do not exist, and Xlib's default error handler (a plug-in installs none)
// ends the host's process. Atoms are server-wide: this makes them exist and has JUCE read them again.
// Call it on the message thread before JUCE creates a window. Does nothing off X11 or without a display.
void ensureWindowManagerAtoms();
