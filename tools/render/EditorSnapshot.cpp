#include "EditorSnapshot.h"

#include "Errors.h"
#include "ox/ScaledEditor.h"

namespace render
{
juce::Image snapshotEditor (EchoProcessor& processor, int scalePercent)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    auto* scaled = dynamic_cast<ox::ScaledEditor*> (editor.get());
    if (scaled == nullptr)
        throw RunError ("the processor's editor is not a scaled editor");

    // The wrapper opened at the size the user last chose; switching it the way the size button would
    // would also rewrite the user's choice, so the new scale goes through the wrapper's own rescale instead.
    scaled->scale = (float) scalePercent / 100.0f;
    scaled->childBoundsChanged (scaled->inner.get());

    // The level meter and the echo display update on their timers, as they would in an open window.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);

    return editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
}

void writePng (const juce::Image& image, const juce::File& file)
{
    juce::FileOutputStream stream (file);
    const bool written = stream.openedOk() && stream.setPosition (0) && stream.truncate().wasOk()
        && juce::PNGImageFormat().writeImageToStream (image, stream);
    stream.flush();
    if (! written || stream.getStatus().failed())
        throw RunError ("could not write the editor snapshot to " + file.getFullPathName());
}
} // namespace render
