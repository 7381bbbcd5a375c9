// GoogleTest before Xlib, whose macros (None, Bool) would otherwise rename GoogleTest's own names.
#include <gtest/gtest.h>

// JUCE's X11 declarations, which it hides from its users unless asked.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "HostedPlugin.h"

#include <atomic>
#include <dlfcn.h>

using namespace hosting;

// Runs under a fresh Xvfb that no window manager has touched (CTest starts one per format), so the atoms a
// window manager would have made do not exist.
namespace
{
::Display* hostDisplay = nullptr;
std::atomic<int> pluginErrors { 0 };
std::atomic<int> firstErrorCode { 0 }, firstRequestCode { 0 };

// Xlib's default handler ends the process on any error. This one counts the errors of every connection but
// the host's own: each JUCE copy in the process (the host's and the plug-in's) opens its own. The host's
// JUCE, which has the fault the plug-in guards against, is not what is under test.
int recordError (::Display* display, XErrorEvent* event)
{
    if (display != hostDisplay && pluginErrors.fetch_add (1) == 0)
    {
        firstErrorCode = event->error_code;
        firstRequestCode = event->request_code;
    }
    return 0;
}

class BareX : public ::testing::TestWithParam<Format>
{
protected:
    // JUCE loads Xlib at run time and unloads it when it shuts down; the leak checker would then report what
    // Xlib's own globals still point to as lost. Kept loaded, nothing is.
    static void SetUpTestSuite() { dlopen ("libX11.so.6", RTLD_NOW | RTLD_NODELETE); }
};
} // namespace

TEST_P (BareX, EditorOpensAndClosesWithoutAnXError)
{
    auto* x11 = juce::X11Symbols::getInstance();
    hostDisplay = juce::XWindowSystem::getInstance()->getDisplay();
    ASSERT_NE (hostDisplay, nullptr) << "no X display";
    ASSERT_EQ (x11->xInternAtom (hostDisplay, "WM_PROTOCOLS", True), (Atom) None)
        << "the X server is not bare: a window manager or an earlier client made WM_PROTOCOLS";
    x11->xSetErrorHandler (recordError);

    PluginHost host (GetParam());
    juce::String error;
    auto instance = host.create (48000.0, 512, error);
    ASSERT_NE (instance, nullptr) << error;
    instance->prepareToPlay (48000.0, 512);

    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    editor->setVisible (true);
    editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (1500);
    EXPECT_NE (editor->getPeer(), nullptr);
    EXPECT_GT (editor->getWidth(), 100);

    editor.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    instance.reset();
    x11->xSync (hostDisplay, False);

    EXPECT_EQ (pluginErrors.load(), 0) << "first X error: code " << firstErrorCode.load() << ", request "
                                       << firstRequestCode.load();
    EXPECT_NE (x11->xInternAtom (hostDisplay, "WM_PROTOCOLS", True), (Atom) None)
        << "the plug-in did not make the atom its window needs";
}

INSTANTIATE_TEST_SUITE_P (Formats, BareX, ::testing::Values (Format::vst3, Format::lv2),
                          [] (const auto& test) { return formatName (test.param); });
