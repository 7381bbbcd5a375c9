/*
 * Loads a VST3 module's library into this process, starts it through its entry point and copies
 * the details of the classes its factory lists. The steps unwind in the reverse order: the factory
 * is released, then the module's exit function runs, then the library is closed. The results are
 * JUCE strings that own their text, so they outlive the unloaded library.
 */
#include "Vst3Classes.h"

#include <pluginterfaces/base/ipluginbase.h>

#include <algorithm>
#include <array>

#if JUCE_WINDOWS
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace pin
{
namespace
{
using ModuleExit = bool (*)();

// The module's library, opened the platform's way, and the entry point each platform's modules have:
// InitDll and ExitDll on Windows, ModuleEntry (given the library) and ModuleExit elsewhere.
#if JUCE_WINDOWS
using ModuleEntry = bool (*)();
constexpr const char* entryName = "InitDll";
constexpr const char* exitName = "ExitDll";
// Takes the library only so that vst3Classes can make the same call on either platform; InitDll
// has no parameter for it.
bool enter (ModuleEntry entry, void*) { return entry(); }

void* openLibrary (const juce::File& file) { return LoadLibraryW (file.getFullPathName().toWideCharPointer()); }
void* symbol (void* library, const char* name) { return (void*) GetProcAddress ((HMODULE) library, name); }
void closeLibrary (void* library) { FreeLibrary ((HMODULE) library); }
juce::String lastError() { return "cannot load the library (error " + juce::String ((int) GetLastError()) + ")"; }
#else
using ModuleEntry = bool (*) (void*);
constexpr const char* entryName = "ModuleEntry";
constexpr const char* exitName = "ModuleExit";
bool enter (ModuleEntry entry, void* library) { return entry (library); }

void* openLibrary (const juce::File& file)
{
    // RTLD_NOW resolves the undefined symbols here, so a missing dependency fails the load with a
    // message instead of failing at a later call. RTLD_LOCAL keeps the module's symbols from
    // satisfying other libraries.
    return dlopen (file.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
}
void* symbol (void* library, const char* name) { return dlsym (library, name); }
void closeLibrary (void* library) { dlclose (library); }
// dlerror forgets its message once read, so call this once, straight after the failure.
juce::String lastError() { return dlerror(); }
#endif

// The class ID's bytes in the order the SDK writes its text form on every platform. In COM's layout, used
// on Windows, the first three fields are stored little-endian.
juce::String classIdText (const Steinberg::TUID cid)
{
    std::array<char, 16> bytes;
    std::copy (cid, cid + 16, bytes.begin());
#if COM_COMPATIBLE
    // For example, a first field of 0xABCDEF01 is stored as 01 EF CD AB and reversed to AB CD EF
    // 01. The last eight bytes are single bytes and stay as they are.
    std::reverse (bytes.begin(), bytes.begin() + 4);
    std::reverse (bytes.begin() + 4, bytes.begin() + 6);
    std::reverse (bytes.begin() + 6, bytes.begin() + 8);
#endif
    return juce::String::toHexString (bytes.data(), 16, 0).toUpperCase();
}
} // namespace

std::vector<Vst3Class> vst3Classes (const juce::File& moduleLibrary, juce::String& error)
{
    auto* module = openLibrary (moduleLibrary);
    if (module == nullptr)
    {
        error = lastError();
        return {};
    }

    std::vector<Vst3Class> classes;
    auto entry = reinterpret_cast<ModuleEntry> (symbol (module, entryName));
    auto exit = reinterpret_cast<ModuleExit> (symbol (module, exitName));
    auto getFactory = reinterpret_cast<GetFactoryProc> (symbol (module, "GetPluginFactory"));
    // The tests run left to right, so the entry point is called only once all three symbols are
    // found, and exit() runs only after an entry that returned true.
    if (entry == nullptr || exit == nullptr || getFactory == nullptr || ! enter (entry, module))
        error = "not a VST3 module: " + moduleLibrary.getFullPathName();
    else
    {
        if (auto* factory = getFactory())
        {
            for (Steinberg::int32 i = 0; i < factory->countClasses(); ++i)
            {
                Steinberg::PClassInfo info {};
                // A class whose info cannot be read is skipped, so positions in the result need
                // not match factory indices.
                if (factory->getClassInfo (i, &info) == Steinberg::kResultOk)
                    classes.push_back ({ classIdText (info.cid), juce::String (juce::CharPointer_UTF8 (info.category)),
                                         juce::String (juce::CharPointer_UTF8 (info.name)) });
            }
            factory->release();
        }
        exit();
    }
    closeLibrary (module);
    return classes;
}
} // namespace pin
