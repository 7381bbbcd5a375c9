#include "Vst3Classes.h"

#include <dlfcn.h>

#include <cstdint>

namespace pin
{
// The part of the VST3 factory interface a host calls first; its layout is the format's binary interface.
// Outside an anonymous namespace: there the compiler would see that nothing here implements it, and call
// the pure functions instead of the module's.
struct ClassInfo
{
    unsigned char id[16];
    std::int32_t cardinality;
    char category[32];
    char name[64];
};

struct PluginFactory
{
    virtual std::int32_t queryInterface (const char* interfaceId, void** object) = 0;
    virtual std::uint32_t addRef() = 0;
    virtual std::uint32_t release() = 0;
    virtual std::int32_t getFactoryInfo (void* info) = 0;
    virtual std::int32_t countClasses() = 0;
    virtual std::int32_t getClassInfo (std::int32_t index, ClassInfo* info) = 0;
};

namespace
{
using GetFactory = PluginFactory* (*) ();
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
    auto getFactory = reinterpret_cast<GetFactory> (dlsym (module, "GetPluginFactory"));
    if (entry == nullptr || exit == nullptr || getFactory == nullptr || ! entry (module))
        error = "not a VST3 module: " + moduleLibrary.getFullPathName();
    else
    {
        if (auto* factory = getFactory())
        {
            for (std::int32_t i = 0; i < factory->countClasses(); ++i)
            {
                ClassInfo info {};
                if (factory->getClassInfo (i, &info) == 0)
                    classes.push_back ({ juce::String::toHexString (info.id, 16, 0).toUpperCase(),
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
