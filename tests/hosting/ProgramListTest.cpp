#include "HostedPlugin.h"

#include <gtest/gtest.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstunits.h>

#include <dlfcn.h>

using namespace hosting;

namespace
{
using namespace Steinberg;

// The names in the VST3 edit controller's program lists, read through the interface a host (and the
// format's validator) reads them with: JUCE's own hosting shows no list of a single program.
juce::StringArray vst3ProgramNames (juce::String& error)
{
    const auto libraries = juce::File (DEDE_VST3_BUNDLE).findChildFiles (juce::File::findFiles, true, "*.so");
    auto* module =
        libraries.size() == 1 ? dlopen (libraries[0].getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL) : nullptr;
    if (module == nullptr)
    {
        error = "cannot load the module";
        return {};
    }
    auto entry = reinterpret_cast<bool (*) (void*)> (dlsym (module, "ModuleEntry"));
    auto exit = reinterpret_cast<bool (*)()> (dlsym (module, "ModuleExit"));
    auto getFactory = reinterpret_cast<GetFactoryProc> (dlsym (module, "GetPluginFactory"));
    juce::StringArray names;
    if (entry != nullptr && exit != nullptr && getFactory != nullptr && entry (module))
    {
        auto* factory = getFactory();
        // A host's order: the component and its controller made and initialised, then connected, which is
        // how JUCE's controller reaches the processor it describes.
        Vst::IComponent* component = nullptr;
        Vst::IEditController* controller = nullptr;
        for (int32 i = 0; factory != nullptr && i < factory->countClasses(); ++i)
        {
            PClassInfo info {};
            factory->getClassInfo (i, &info);
            if (juce::String (info.category) == kVstAudioEffectClass)
                factory->createInstance (info.cid, Vst::IComponent::iid, (void**) &component);
            else if (juce::String (info.category) == kVstComponentControllerClass)
                factory->createInstance (info.cid, Vst::IEditController::iid, (void**) &controller);
        }
        Vst::IConnectionPoint *componentPoint = nullptr, *controllerPoint = nullptr;
        Vst::IUnitInfo* units = nullptr;
        if (component != nullptr && controller != nullptr && component->initialize (nullptr) == kResultOk
            && controller->initialize (nullptr) == kResultOk
            && component->queryInterface (Vst::IConnectionPoint::iid, (void**) &componentPoint) == kResultOk
            && controller->queryInterface (Vst::IConnectionPoint::iid, (void**) &controllerPoint) == kResultOk
            && componentPoint->connect (controllerPoint) == kResultOk
            && controllerPoint->connect (componentPoint) == kResultOk
            && controller->queryInterface (Vst::IUnitInfo::iid, (void**) &units) == kResultOk)
        {
            for (int32 l = 0; l < units->getProgramListCount(); ++l)
            {
                Vst::ProgramListInfo list {};
                units->getProgramListInfo (l, list);
                for (int32 p = 0; p < list.programCount; ++p)
                {
                    Vst::String128 name {};
                    units->getProgramName (list.id, p, name);
                    names.add (
                        juce::String (juce::CharPointer_UTF16 ((const juce::CharPointer_UTF16::CharType*) name)));
                }
            }
            units->release();
            componentPoint->disconnect (controllerPoint);
            controllerPoint->disconnect (componentPoint);
        }
        else
            error = "no connected component and controller";
        for (auto* point : { componentPoint, controllerPoint })
            if (point != nullptr)
                point->release();
        if (controller != nullptr)
        {
            controller->terminate();
            controller->release();
        }
        if (component != nullptr)
        {
            component->terminate();
            component->release();
        }
        if (factory != nullptr)
            factory->release();
        exit();
    }
    else
        error = "not a VST3 module";
    dlclose (module);
    return names;
}
} // namespace

// The plug-in's one program has a name, which VST3 hosts show in the program list. In LV2 the program
// would be a preset that restores nothing, so the bundle lists the factory presets alone.
TEST (ProgramList, TheOneProgramIsNamedForVst3HostsAndNoLv2PresetStandsForIt)
{
    juce::String error;
    EXPECT_EQ (vst3ProgramNames (error), juce::StringArray ("Default")) << error;

    PluginHost lv2 (Format::lv2);
    auto instance = lv2.create (48000.0, 512, error);
    ASSERT_NE (instance, nullptr) << error;
    EXPECT_GT (instance->getNumPrograms(), 0);
    for (int i = 0; i < instance->getNumPrograms(); ++i)
        EXPECT_NE (instance->getProgramName (i), "Default");
}
