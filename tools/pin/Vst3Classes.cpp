/*
 * Loads a VST3 library, runs its entry function and copies the details of the classes its factory
 * lists. It then unwinds in reverse: the factory is released, the exit function called and the
 * library closed. The results own their text, so they outlast the library.
 */
#include "Vst3Classes.h"

#include <pluginterfaces/base/ipluginbase.h>

#include <dlfcn.h>

namespace pin
{
namespace
{
using ModuleEntry = bool (*) (void*);
using ModuleExit = bool (*)();
} // namespace

std::vector<Vst3Class> vst3Classes (const juce::File& moduleLibrary, juce::String& error)
{
    auto* module = dlopen (moduleLibrary.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr)
    {
        error = dlerror();
        return {};
    }

    std::vector<Vst3Class> classes;
    auto entry = reinterpret_cast<ModuleEntry> (dlsym (module, "ModuleEntry"));
    auto exit = reinterpret_cast<ModuleExit> (dlsym (module, "ModuleExit"));
    auto getFactory = reinterpret_cast<GetFactoryProc> (dlsym (module, "GetPluginFactory"));
    // Entry is called last, once all three functions are found, so exit runs only after an entry
    // that succeeded.
    if (entry == nullptr || exit == nullptr || getFactory == nullptr || ! entry (module))
        error = "not a VST3 module: " + moduleLibrary.getFullPathName();
    else
    {
        if (auto* factory = getFactory())
        {
            for (Steinberg::int32 i = 0; i < factory->countClasses(); ++i)
            {
                Steinberg::PClassInfo info {};
                // A group size of 0 leaves out spaces, giving 32 hex digits. Classes whose details
                // cannot be read are skipped.
                if (factory->getClassInfo (i, &info) == Steinberg::kResultOk)
                    classes.push_back ({ juce::String::toHexString (info.cid, 16, 0).toUpperCase(),
                                         juce::String (juce::CharPointer_UTF8 (info.category)),
                                         juce::String (juce::CharPointer_UTF8 (info.name)) });
            }
            factory->release();
        }
        exit();
    }
    dlclose (module);
    return classes;
}
} // namespace pin
