/*
 * Copies pads to an in-memory clipboard as XML fragments, pastes them into the same or another
 * processor, and clears pads, checking the sound trees, the pad parameters and in one case the
 * rendered audio. Most tests start from addSourcePad, whose groups and parameter values are chosen
 * so that a lost or wrongly renumbered value shows up. The clipboard text is the state shared
 * between copy and paste, so tests also edit it directly to make rejected or mixed content. Sounds
 * live in the processor's state tree and parameters in its parameter state, so both are checked.
 */
#include "state/editing/SampleEditTargetFixture.h"

#include "state/document/StateLoader.h"
#include "state/editing/Clipboard.h"

using namespace vantor::test;
namespace ids = StateIdentifiers;

namespace
{
class SampleEditTargetPasteTest : public SampleEditTargetTest
{
protected:
    juce::AudioProcessorParameter* parameter (AudioProcessor& owner, int pad, const juce::Identifier& identifier)
    {
        auto* p = owner.getParameterState().getParameter (makePadParameterId (pad, identifier));
        EXPECT_NE (p, nullptr) << identifier.toString();
        return p;
    }

    // Pad 3 with groups naming other pads and itself, and none of its parameters at their defaults.
    std::shared_ptr<SampledSound> addSourcePad()
    {
        auto sound = addPad (3, "Snare", 8000, [] (juce::ValueTree& e) {
            // The sound tree comes with a choke group already. It is removed first, because a
            // lookup by type finds the first match and would miss a second group appended behind
            // it.
            e.removeChild (e.getChildWithName (ids::chokeGroup), nullptr);
            e.appendChild (makeGroup (ids::chokeGroup, { 5, 3 }), nullptr);
            e.appendChild (makeGroup (ids::triggerGroup, { 1, 2 }), nullptr);
        });
        // Set after loading, which consumes it.
        sound->getState().setProperty (ids::newSample, true, nullptr);

        // Set just before copying: the copy must not miss them.
        int i = 0;
        for (const auto& identifier : PadParameters::getPadParameterIdentifiers())
        {
            // Values are normalised to 0..1. Switches go fully on, and the others step up by 0.1
            // per position: the third identifier, with i = 2, gets 0.15 + 0.2 = 0.35 unless it is
            // a switch. The counter also advances for switches.
            const bool isSwitch = identifier == ids::mute || identifier == ids::solo;
            parameter (processor, 3, identifier)->setValueNotifyingHost (isSwitch ? 1.0f : 0.15f + 0.1f * (float) i);
            ++i;
        }
        return sound;
    }

    // Searches the state tree rather than the voice dispatcher, so it works for either processor.
    // A sound without a slot property reads as -1 and matches no real pad; if nothing matches, the
    // result is an invalid tree.
    juce::ValueTree soundOf (AudioProcessor& owner, int slot)
    {
        for (const auto& s : owner.getState().getChildWithName (ids::sounds))
            if ((int) s.getProperty (ids::slot, -1) == slot)
                return s;
        return {};
    }

    juce::ValueTree clipboardDocument()
    {
        // The stream reads the clipboard's bytes in place without copying them, so the text must
        // not change until readDocument has returned.
        juce::MemoryInputStream stream (clipboard.text.toRawUTF8(), clipboard.text.getNumBytesAsUTF8(), false);
        return StateLoader::readDocument (stream);
    }
};
} // namespace

TEST_F (SampleEditTargetPasteTest, CopyWritesOneSoundAsAFragmentDocument)
{
    addSourcePad();
    addPad (5, "Hat");
    SampleEditTarget target (processor, 3);

    const auto before = juce::Time::getCurrentTime();
    target.copyToClipboard();

    const auto payload = Clipboard::getData (ids::clipboardFragmentFormat);
    // The payload holds one byte more than the text: the terminating zero, checked on the next
    // line.
    ASSERT_EQ (payload.getSize(), (size_t) clipboard.text.getNumBytesAsUTF8() + 1);
    EXPECT_EQ (static_cast<const char*> (payload.getData())[payload.getSize() - 1], 0);
    EXPECT_TRUE (clipboard.text.startsWith ("<?xml"));
    EXPECT_TRUE (clipboard.text.contains ("\r\n"));

    const auto document = clipboardDocument();
    EXPECT_TRUE (document.hasType (ids::vantor));
    EXPECT_EQ (document.getProperty (ids::version).toString(), "5");
    EXPECT_EQ (document.getProperty (ids::minorVersion).toString(), "1");
    EXPECT_EQ (document.getProperty (ids::creator).toString(), "Vantor 2.1.1");

    const auto fragment = document.getChildWithName (ids::fragment);
    EXPECT_EQ (fragment.getProperty (ids::instanceId).toString(), processor.getInstanceId().toString());
    const auto date = juce::Time::fromISO8601 (fragment.getProperty ("date").toString());
    // The date is compared with a tolerance of five seconds either way, since it is stamped while
    // copying and may be written with less precision than the clock.
    EXPECT_LE (std::abs ((date - before).inSeconds()), 5.0);

    const auto copiedSounds = fragment.getChildWithName (ids::sounds);
    // Pad 5 also has a sound, so a count of one shows that only the target's pad was copied.
    ASSERT_EQ (copiedSounds.getNumChildren(), 1);
    const auto copied = copiedSounds.getChild (0);
    EXPECT_EQ (copied.getProperty (ids::slot).toString(), "3");
    EXPECT_EQ (copied.getProperty (ids::name).toString(), "Snare");
    // addSourcePad set this mark on the live pad. It must be missing from the copy yet still
    // present on the pad, so the copy has to strip it from a duplicate and not from the live tree.
    EXPECT_FALSE (copied.hasProperty (ids::newSample));
    EXPECT_TRUE (copied.getChildWithName (ids::parameters).isValid());

    // The live pad keeps its own attributes.
    EXPECT_TRUE (soundOf (processor, 3).hasProperty (ids::newSample));

    // Empty pads copy nothing.
    clipboard.text = "untouched";
    SampleEditTarget empty (processor, 9);
    empty.copyToClipboard();
    // The marker text survives, so copying an empty pad leaves the clipboard alone instead of
    // clearing it.
    EXPECT_EQ (clipboard.text, "untouched");
}

TEST_F (SampleEditTargetPasteTest, PasteIntoTheSameInstanceRenumbersTheSelfChoke)
{
    auto source = addSourcePad();
    addPad (7, "Old");
    SampleEditTarget from (processor, 3), to (processor, 7);

    from.copyToClipboard();
    to.paste();
    pumpFor (50);

    const auto pasted = soundOf (processor, 7);
    ASSERT_TRUE (pasted.isValid());
    EXPECT_EQ (pasted.getProperty (ids::name).toString(), "Snare");
    EXPECT_EQ (pasted.getProperty (ids::location).toString(), soundOf (processor, 3).getProperty (ids::location).toString());
    // The source's choke group was { 5, 3 }. Its own index 3 becomes the new slot 7, while 5 still
    // names a pad of this instance and stays; the trigger group does not contain the pad itself
    // and is unchanged.
    EXPECT_EQ (indicesOf (pasted.getChildWithName (ids::chokeGroup)), (std::vector<int> { 5, 7 }));
    EXPECT_EQ (indicesOf (pasted.getChildWithName (ids::triggerGroup)), (std::vector<int> { 1, 2 }));

    // Counts the sounds on slot 7, each comparison adding 0 or 1: the pasted sound must replace
    // "Old" and not sit beside it.
    int count = 0;
    for (const auto& s : sounds())
        count += (int) s.getProperty (ids::slot) == 7;
    EXPECT_EQ (count, 1);

    for (const auto& identifier : PadParameters::getPadParameterIdentifiers())
        EXPECT_NEAR (parameter (processor, 7, identifier)->getValue(), parameter (processor, 3, identifier)->getValue(), 1.0e-6f)
            << identifier.toString();

    // The pasted pad plays as the copied one, once both are heard without mute or solo.
    for (int pad : { 3, 7 })
        for (const auto& identifier : { ids::mute, ids::solo })
            parameter (processor, pad, identifier)->setValueNotifyingHost (0.0f);

    auto copy = processor.getVoiceDispatcher().getSound (7);
    ASSERT_NE (copy, nullptr);
    // Both sounds must have finished their analysis before rendering, or the two renders could
    // start from different states. The limit is 20 seconds.
    ASSERT_TRUE (pumpUntil ([&] { return copy->isLoaded() && copy->isAnalysed (false) && source->isAnalysed (false); }, 20000));

    const auto original = renderSound (source);
    const auto repeated = renderSound (copy);
    ASSERT_EQ (original.getNumSamples(), repeated.getNumSamples());
    // Two silent buffers would also be equal, so the original must be audible for the comparison
    // to mean anything.
    ASSERT_GT (original.getMagnitude (0, original.getNumSamples()), 0.01f);
    // Samples are compared exactly, without a tolerance, as both pads play the same file with the
    // same settings.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < original.getNumSamples(); ++i)
            ASSERT_EQ (original.getSample (c, i), repeated.getSample (c, i)) << c << " " << i;
}

TEST_F (SampleEditTargetPasteTest, PasteIntoAnotherInstanceKeepsOnlyTheSelfChoke)
{
    addSourcePad();
    SampleEditTarget from (processor, 3);
    from.copyToClipboard();

    // A second processor has its own instance id, which differs from the one written into the
    // fragment.
    AudioProcessor other { false, false };
    ASSERT_NE (other.getInstanceId(), processor.getInstanceId());
    SampleEditTarget to (other, 7);
    to.paste();

    const auto pasted = soundOf (other, 7);
    ASSERT_TRUE (pasted.isValid());
    // Of { 5, 3 } only the pad's own index survives, renumbered to 7. Index 5 and the trigger
    // group's 1 and 2 name pads of the other instance and are dropped.
    EXPECT_EQ (indicesOf (pasted.getChildWithName (ids::chokeGroup)), std::vector<int> { 7 });
    EXPECT_TRUE (indicesOf (pasted.getChildWithName (ids::triggerGroup)).empty());
    EXPECT_NEAR (parameter (other, 7, ids::volume)->getValue(), parameter (processor, 3, ids::volume)->getValue(), 1.0e-6f);
    pumpFor (50);
}

TEST_F (SampleEditTargetPasteTest, RejectedFragmentsChangeNothing)
{
    addSourcePad();
    addPad (7, "Old");
    SampleEditTarget from (processor, 3), to (processor, 7);
    from.copyToClipboard();
    const auto good = clipboard.text;

    // Four variants of a valid fragment: another version, no version, slot 16, and a child that is
    // not a sound. The space after "<sound" in the last one keeps the enclosing sounds element
    // from being changed too.
    const juce::String rejected[] = {
        good.replace ("version=\"5\"", "version=\"4\""),
        good.replace ("version=\"5\" ", ""),
        good.replace ("slot=\"3\"", "slot=\"16\""),
        good.replace ("<sound ", "<notASound "),
    };

    const auto volumeBefore = parameter (processor, 7, ids::volume)->getValue();
    for (const auto& text : rejected)
    {
        // Guards the replacements themselves: if one found nothing to replace, the text would
        // still be a valid fragment.
        ASSERT_NE (text, good);
        clipboard.text = text;
        to.paste();
        EXPECT_EQ (soundOf (processor, 7).getProperty (ids::name).toString(), "Old") << text;
        // Name and volume together show that neither the sound nor the parameters were touched
        // before the fragment was turned down.
        EXPECT_EQ (parameter (processor, 7, ids::volume)->getValue(), volumeBefore);
    }

    // Slot -1 pastes nothing.
    clipboard.text = good;
    SampleEditTarget none (processor, -1);
    none.paste();
    // Only the sounds on slots 3 and 7 exist, so the valid fragment added nothing for slot -1.
    EXPECT_EQ (sounds().getNumChildren(), 2);
}

TEST_F (SampleEditTargetPasteTest, FragmentWinsOverFilesAndFilesGoToTheGrid)
{
    addSourcePad();
    SampleEditTarget from (processor, 3);
    from.copyToClipboard();

    TestEditor editor (processor);
    TestPad pad (processor, 7);
    // The pad has to sit inside the editor, as that is the grid host which receives pasted files;
    // its pasted list records the slots.
    editor.addChildComponent (pad);

    // Both on the clipboard: the fragment's document followed by file lines.
    clipboard.text = clipboard.text + "\n/home/user/kick.wav\n";
    // Both kinds must be recognised in the same text, otherwise the paste below would not show
    // which one wins.
    ASSERT_TRUE (Clipboard::hasAudioFiles());
    ASSERT_TRUE (Clipboard::hasData (ids::clipboardFragmentFormat));
    pad.paste();
    EXPECT_TRUE (editor.pasted.empty());
    EXPECT_EQ (soundOf (processor, 7).getProperty (ids::name).toString(), "Snare");

    clipboard.text = "/home/user/kick.wav\n/home/user/snare.wav";
    TestPad next (processor, 9);
    editor.addChildComponent (next);
    next.paste();
    // Two file lines lead to a single call carrying the pad's slot. TestEditor only records it, so
    // no sound appears on slot 9.
    EXPECT_EQ (editor.pasted, std::vector<int> { 9 });
    EXPECT_FALSE (soundOf (processor, 9).isValid());
    editor.removeAllChildren();
}

TEST_F (SampleEditTargetPasteTest, ClearRemovesThePadAndResetsItsParameters)
{
    addSourcePad();
    // Adds index 3 to the choke group of pad 5, so the cleared pad is still named by another one.
    // The item is copied because a tree node can have only one parent and this one already belongs
    // to the temporary group.
    addPad (5, "Hat", 2000, [] (juce::ValueTree& e) { e.getChildWithName (ids::chokeGroup).appendChild (makeGroup (ids::chokeGroup, { 3 }).getChild (0).createCopy(), nullptr); });
    SampleEditTarget target (processor, 3);

    target.clearPad();
    EXPECT_FALSE (soundOf (processor, 3).isValid());
    for (const auto& identifier : PadParameters::getPadParameterIdentifiers())
    {
        auto* p = parameter (processor, 3, identifier);
        // addSourcePad moved the parameters away from their defaults, so equality here comes from
        // the reset.
        EXPECT_EQ (p->getValue(), p->getDefaultValue()) << identifier.toString();
    }

    pumpFor (50);
    SampleEditTarget empty (processor, 3);
    empty.clearPad(); // nothing to clear
    // Only pad 5 is left; clearing the empty pad a second time took nothing else away.
    EXPECT_EQ (sounds().getNumChildren(), 1);
}
