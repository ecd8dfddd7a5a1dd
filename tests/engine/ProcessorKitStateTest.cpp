#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <thread>

#include "engine/AudioProcessor.h"
#include "engine/core/LogLine.h"
#include "engine/pads/PadParameters.h"
#include "engine/pads/SampledSound.h"
#include "engine/voices/VoiceDispatcher.h"
#include "platform/registry/Registry.h"
#include "samples/SampleResource.h"
#include "state/document/StateIdentifiers.h"
#include "state/kits/KitManager.h"
#include "support/TestEnvironment.h"
#include "../state/KitFixtures.h"

namespace ids = StateIdentifiers;
using vantor::test::pumpFor;
using vantor::test::pumpUntil;

namespace
{
// The build's data folder holds the factory kit.
struct FactoryInstall
{
    Registry::ScopedOverride registry { "InstallLocation=" + juce::String (VANTOR_BUILD_DIR) + "/data\n" };
};

bool allPadsLoaded (AudioProcessor& p)
{
    int loaded = 0;
    for (auto& s : p.getVoiceDispatcher().getSounds())
        loaded += (s != nullptr && s->isLoaded() && s->isAnalysed (false)) ? 1 : 0;
    return loaded == 16;
}

void prepare (AudioProcessor& p)
{
    p.setRateAndBufferSizeDetails (48000.0, 512);
    p.prepareToPlay (48000.0, 512);
}

// Renders one note for the given number of samples, in 512-sample blocks; left channel of the main bus.
std::vector<float> renderNote (AudioProcessor& p, int note, int length)
{
    std::vector<float> out;
    juce::AudioBuffer<float> block (32, 512);
    for (int done = 0; done < length; done += 512)
    {
        juce::MidiBuffer midi;
        if (done == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 127), 0);
        block.clear();
        p.processBlock (block, midi);
        for (int i = 0; i < 512; ++i)
            out.push_back (block.getSample (0, i));
    }
    // Let the voice end before the next note.
    juce::MidiBuffer none;
    for (int k = 0; k < 400; ++k)
    {
        block.clear();
        p.processBlock (block, none);
    }
    return out;
}

// How well b is a scaled copy of a: 1 for a perfect match.
double similarity (const std::vector<float>& a, const float* b, int n)
{
    double ab = 0, aa = 0, bb = 0;
    for (int i = 0; i < n && i < (int) a.size(); ++i)
    {
        ab += (double) a[(size_t) i] * b[i];
        aa += (double) a[(size_t) i] * a[(size_t) i];
        bb += (double) b[i] * b[i];
    }
    return aa > 0 && bb > 0 ? ab / std::sqrt (aa * bb) : 0.0;
}

juce::String stateText (AudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block.toString();
}

using ParameterValues = std::vector<float>;

// Every pad parameter to a random value well away from its current one; gives the normalised
// values. With `storable`, the reserved switches go off, the only value a document gives them.
ParameterValues scrambleParameters (AudioProcessor& p, juce::Random& random, bool storable)
{
    ParameterValues values;
    const auto ids = getAllPadParameterIds();
    for (size_t i = 0; i < ids.size(); ++i)
    {
        auto* parameter = p.getParameterState().getParameter (ids[i]);
        const auto before = parameter->getValue();
        const int kind = (int) i % 12; // mute, solo, then pan, tone and the four reserved switches
        float value;
        if (storable && kind >= 8)
            value = 0.0f;
        else if (kind == 4 || kind == 5 || kind >= 8)
            value = before >= 0.5f ? 0.0f : 1.0f;
        else
            do
                value = random.nextFloat();
            while (std::abs (value - before) < 0.3f);
        parameter->setValueNotifyingHost (value);
        values.push_back (parameter->getValue());
    }
    return values;
}

// Any thread: how many pad parameters differ from the given values (pan is stored in whole steps).
int countDifferent (AudioProcessor& p, const ParameterValues& expected)
{
    int different = 0;
    const auto ids = getAllPadParameterIds();
    for (size_t i = 0; i < ids.size(); ++i)
        if (std::abs (p.getParameterState().getParameter (ids[i])->getValue() - expected[i]) > 0.01f)
            ++different;
    return different;
}

// One element of the document's state, as XML text.
juce::String stateElement (const juce::String& document, const char* name)
{
    auto xml = juce::parseXML (document);
    if (xml == nullptr || xml->getChildByName ("state") == nullptr)
        return {};
    auto* element = xml->getChildByName ("state")->getChildByName (name);
    return element != nullptr ? element->toString (juce::XmlElement::TextFormat().withoutHeader().singleLine()) : juce::String();
}

juce::String attributesOf (const juce::XmlElement& element)
{
    juce::StringArray pairs;
    for (int i = 0; i < element.getNumAttributes(); ++i)
        pairs.add (element.getAttributeName (i) + "=" + element.getAttributeValue (i));
    pairs.sort (false);
    return element.getTagName() + " " + pairs.joinIntoString (" ");
}

// A document's pads: each sound's attributes and children, and of its parameters each value in
// name order (the order of the values is left out). Without wholeValues only each value's own
// attributes count, not the settings that analyses of the loaded samples derive under it.
juce::StringArray padsOf (const juce::String& document, bool wholeValues = false)
{
    juce::StringArray pads;
    const auto format = juce::XmlElement::TextFormat().withoutHeader().singleLine();
    auto xml = juce::parseXML (document);
    auto* state = xml != nullptr ? xml->getChildByName ("state") : nullptr;
    auto* sounds = state != nullptr ? state->getChildByName ("sounds") : nullptr;
    if (sounds == nullptr)
        return pads;

    for (auto* sound : sounds->getChildIterator())
    {
        pads.add (attributesOf (*sound));
        juce::StringArray values;
        for (auto* child : sound->getChildIterator())
            if (child->hasTagName ("parameters"))
                for (auto* value : child->getChildIterator())
                    values.add ("  " + (wholeValues ? value->toString (format) : attributesOf (*value)));
            else
                pads.add ("  " + child->toString (format));
        values.sort (false);
        pads.addArray (values);
    }
    return pads;
}

juce::String soundsOf (const juce::String& document)
{
    return padsOf (document, true).joinIntoString ("\n");
}

bool hasMeta (AudioProcessor& p, const juce::String& creator)
{
    return p.getState().getChildWithName (ids::meta).getProperty (ids::creator).toString() == creator;
}

juce::String withMeta (const juce::String& document, const juce::String& creator)
{
    return document.replace ("<sounds", "<meta creator=\"" + creator + "\"/><sounds");
}

void restore (AudioProcessor& p, const juce::String& document)
{
    p.setStateInformation (document.toRawUTF8(), (int) document.getNumBytesAsUTF8());
}

// Runs the call on another thread while this, the message thread, runs its loop.
void onHostThread (const std::function<void()>& call)
{
    std::atomic<bool> finished { false };
    std::thread host ([&] {
        call();
        finished = true;
    });
    while (! finished)
        pumpFor (1);
    host.join();
}
} // namespace

TEST (ProcessorKitState, DefaultKitLoadsAndEveryNotePlaysItsPad)
{
    FactoryInstall install;
    AudioProcessor processor (true, false);
    EXPECT_EQ (processor.getKitLabel(), "Verir 808");
    prepare (processor);
    ASSERT_TRUE (pumpUntil ([&] { return allPadsLoaded (processor); }, 20000));
    EXPECT_FALSE (processor.getUnsavedChangesListener().isModified());

    for (int pad = 0; pad < 16; ++pad)
    {
        auto sound = processor.getVoiceDispatcher().getSound (pad);
        const auto& sample = sound->getResource()->getBuffer();
        const int n = std::min (sample.getNumSamples(), 4096);
        const auto out = renderNote (processor, 36 + pad, n);
        EXPECT_GT (similarity (out, sample.getReadPointer (0), n), 0.98) << "pad " << pad << " " << sound->getState().getProperty (ids::name).toString();
    }
}

TEST (ProcessorKitState, StateDocumentFormatAndInstanceId)
{
    AudioProcessor processor (false, false);
    EXPECT_FALSE (processor.getState().hasProperty (ids::instanceId));
    const auto text = stateText (processor);
    EXPECT_TRUE (text.startsWith ("<?xml"));
    EXPECT_TRUE (text.contains ("\r\n"));
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n'));
    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "vantor");
    EXPECT_EQ (xml->getStringAttribute ("version"), "5");
    EXPECT_EQ (xml->getStringAttribute ("minorVersion"), "1");
    EXPECT_EQ (xml->getStringAttribute ("creator"), "Vantor 2.1.1");

    const auto id = processor.getState().getProperty (ids::instanceId).toString();
    EXPECT_EQ (id.length(), 32);
    EXPECT_TRUE (id.containsOnly ("0123456789abcdef"));
    EXPECT_FALSE (processor.getUnsavedChangesListener().isModified());
}

TEST (ProcessorKitState, RestoredStateSoundsTheSameAndKeepsItsId)
{
    FactoryInstall install;
    AudioProcessor first (true, false);
    prepare (first);
    ASSERT_TRUE (pumpUntil ([&] { return allPadsLoaded (first); }, 20000));
    first.getParameterState().getParameter (makePadParameterId (2, ids::volume))->setValueNotifyingHost (0.3f);
    const auto saved = stateText (first);

    AudioProcessor second (false, false);
    prepare (second);
    second.setStateInformation (saved.toRawUTF8(), (int) saved.getNumBytesAsUTF8());
    ASSERT_TRUE (pumpUntil ([&] { return allPadsLoaded (second); }, 20000));
    EXPECT_NE (second.getInstanceIdText(), first.getInstanceIdText()); // both live: the second mints a new id

    for (int pad : { 0, 2, 6 })
    {
        const auto a = renderNote (first, 36 + pad, 4096);
        const auto b = renderNote (second, 36 + pad, 4096);
        double worst = 0;
        for (size_t i = 0; i < a.size(); ++i)
            worst = std::max (worst, (double) std::abs (a[i] - b[i]));
        EXPECT_LT (worst, 1e-5) << "pad " << pad;
    }
}

TEST (ProcessorKitState, RestoredParametersFillTheRest)
{
    AudioProcessor processor (false, false);
    const juce::String doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                             "<vantor version=\"5\" minorVersion=\"1\" creator=\"Vantor 2.1.1\"><state instanceId=\"00ff\">"
                             "<sounds/><parameters><PARAM id=\"0:volume\" value=\"-12\"/></parameters></state></vantor>";
    processor.setStateInformation (doc.toRawUTF8(), (int) doc.getNumBytesAsUTF8());
    EXPECT_EQ (processor.getLastLoadError().getCode(), 0);

    const auto params = processor.getState().getChildWithName (ids::parameters);
    EXPECT_EQ (params.getNumChildren(), 192);
    EXPECT_FLOAT_EQ (*processor.getRawParameterValue ("0:volume"), -12.0f);
    EXPECT_FLOAT_EQ (*processor.getRawParameterValue ("1:volume"), 0.0f);
    EXPECT_EQ (processor.getInstanceId().toString(), "00ff0000000000000000000000000000");
}

TEST (ProcessorKitStateThreaded, HostThreadsNeverTouchTheLiveTree)
{
    AudioProcessor processor (false, false);
    const auto before = stateText (processor);

    // A restore from a worker while the message thread is held up returns after the wait's
    // bound and applies once the message thread runs.
    juce::String doc = before.replace ("<sounds", "<meta creator=\"worker\"/><sounds");
    std::thread restorer ([&] { processor.setStateInformation (doc.toRawUTF8(), (int) doc.getNumBytesAsUTF8()); });
    restorer.join();
    EXPECT_FALSE (processor.getState().getChildWithName (ids::meta).isValid());
    ASSERT_TRUE (pumpUntil ([&] { return processor.getState().getChildWithName (ids::meta).isValid(); }, 2000));

    // A state request from a worker while the message thread is busy gets the latest document in time.
    pumpFor (50);
    juce::String fromWorker;
    const auto start = juce::Time::getMillisecondCounter();
    std::thread requester ([&] {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        fromWorker = block.toString();
    });
    requester.join(); // the message thread does not run meanwhile
    const auto elapsed = juce::Time::getMillisecondCounter() - start;
    EXPECT_LT (elapsed, (juce::uint32) AudioProcessor::stateRequestTimeoutMs + 500);
    EXPECT_TRUE (fromWorker.contains ("creator=\"worker\"")) << fromWorker;
    pumpFor (20); // the late request runs harmlessly
}

TEST (ProcessorKitStateThreaded, HostThreadRestoreIsInPlaceWhenItReturns)
{
    FactoryInstall install;
    AudioProcessor processor (true, false);
    ASSERT_TRUE (pumpUntil ([&] { return allPadsLoaded (processor); }, 20000));
    juce::Random random (23);
    auto pad0 = processor.getState().getChildWithName (ids::sounds).getChild (0);
    ASSERT_TRUE (pad0.isValid());

    for (int round = 0; round < 5; ++round)
    {
        // The document comes from analysed pads: the last round's restore analyses them again.
        ASSERT_TRUE (pumpUntil ([&] { return allPadsLoaded (processor); }, 20000)) << round;
        const auto saved = scrambleParameters (processor, random, true);
        const auto creator = "round " + juce::String (round);
        const auto document = withMeta (stateText (processor), creator);
        scrambleParameters (processor, random, false);
        pad0.setProperty (ids::name, "Renamed " + juce::String (round), nullptr);
        processor.getState().getChildWithName (ids::mapping).setProperty (ids::preset, "changed", nullptr);

        int wrong = -1;
        juce::String after;
        double millis = 0;
        onHostThread ([&] {
            const auto start = juce::Time::getMillisecondCounterHiRes();
            restore (processor, document);
            millis = juce::Time::getMillisecondCounterHiRes() - start;
            wrong = countDifferent (processor, saved);
            juce::MemoryBlock block;
            processor.getStateInformation (block);
            after = block.toString();
        });

        EXPECT_EQ (wrong, 0) << round;
        EXPECT_TRUE (hasMeta (processor, creator)) << round;
        EXPECT_LT (millis, (double) AudioProcessor::stateRequestTimeoutMs) << round;
        // The document asked for at once is the restored one, not the one before; its sounds
        // carry the pads' parameter values.
        EXPECT_EQ (padsOf (after).size(), padsOf (document).size());
        EXPECT_EQ (padsOf (after).joinIntoString ("\n"), padsOf (document).joinIntoString ("\n")) << round;
        EXPECT_TRUE (stateElement (document, "mapping").isNotEmpty());
        EXPECT_EQ (stateElement (after, "mapping"), stateElement (document, "mapping")) << round;
        // The settings derived from the samples too, though the pads analyse them again.
        EXPECT_EQ (soundsOf (after), soundsOf (document)) << round;
        processor.getState().removeChild (processor.getState().getChildWithName (ids::meta), nullptr);
    }
}

TEST (ProcessorKitStateThreaded, RestoreWhileTheMessageThreadIsBusyFinishesLater)
{
    FactoryInstall install;
    AudioProcessor processor (true, false);
    ASSERT_TRUE (pumpUntil ([&] { return allPadsLoaded (processor); }, 20000));
    const auto base = stateText (processor);
    juce::Random random (5);
    const auto saved = scrambleParameters (processor, random, true);
    const auto document = withMeta (stateText (processor), "late");
    const auto scrambled = scrambleParameters (processor, random, false);

    LogLine::Capture capture;
    double returnedAfter = 0;
    int restoredOnReturn = -1;
    juce::String askedMeanwhile;
    std::thread host ([&] {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        restore (processor, document);
        returnedAfter = juce::Time::getMillisecondCounterHiRes() - start;
        restoredOnReturn = countDifferent (processor, scrambled);
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        askedMeanwhile = block.toString();
    });
    juce::Thread::sleep (2000); // the message thread is busy
    host.join();

    EXPECT_GE (returnedAfter, AudioProcessor::stateRequestTimeoutMs - 20.0);
    EXPECT_LT (returnedAfter, AudioProcessor::stateRequestTimeoutMs + 500.0);
    EXPECT_EQ (restoredOnReturn, 0); // nothing changed yet
    const auto lines = capture.linesContaining ("did not restore the state within");
    ASSERT_EQ (lines.size(), 1u);
    EXPECT_EQ (lines[0].level, 2);
    // Asked while the restore was pending: the document being restored, not the state before.
    EXPECT_EQ (askedMeanwhile, document);

    ASSERT_TRUE (pumpUntil ([&] { return hasMeta (processor, "late"); }, 2000));
    EXPECT_EQ (countDifferent (processor, saved), 0);
    EXPECT_EQ (padsOf (stateText (processor)).joinIntoString ("\n"), padsOf (document).joinIntoString ("\n"));

    // A late restore never lands after a newer one.
    const auto newer = withMeta (base, "newer");
    const auto older = withMeta (base, "older");
    std::thread late ([&] { restore (processor, older); });
    late.join();
    restore (processor, newer);
    pumpFor (100);
    EXPECT_TRUE (hasMeta (processor, "newer"));
}

// A plug-in without an editor runs its messages on a thread of its own, which no host holds up:
// a host thread asking for the state while that thread is busy past the usual bound waits for
// the state as it is, rather than taking the latest document.
TEST (ProcessorKitStateThreaded, AMessageThreadOfTheModulesOwnIsWaitedForPastTheBound)
{
    FactoryInstall install;
    AudioProcessor processor (true, false);
    prepare (processor);
    ASSERT_TRUE (pumpUntil ([&] { return allPadsLoaded (processor); }, 20000));
    auto* messages = juce::MessageManager::getInstance();

    struct OwnMessageThread : juce::Thread
    {
        OwnMessageThread() : juce::Thread ("own messages") {}
        void run() override
        {
            juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
            running.signal();
            while (! threadShouldExit())
                juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
        }
        juce::WaitableEvent running;
    } own;
    own.startThread();
    ASSERT_TRUE (own.running.wait (5000));
    // A request the thread answers at once lets the processor see whose thread it is.
    stateText (processor);

    juce::Random random (3);
    const auto saved = scrambleParameters (processor, random, true);
    const int busyMs = AudioProcessor::stateRequestTimeoutMs + 600;
    messages->callAsync ([busyMs] { juce::Thread::sleep (busyMs); });

    LogLine::Capture capture;
    const auto start = juce::Time::getMillisecondCounterHiRes();
    const auto document = stateText (processor);
    const auto millis = juce::Time::getMillisecondCounterHiRes() - start;

    EXPECT_TRUE (capture.linesContaining ("did not write the state within").empty());

    // A thread that plays is not held that long: it takes the latest document after the usual
    // bound, and says nothing.
    juce::AudioBuffer<float> block (processor.getTotalNumOutputChannels(), 256);
    juce::MidiBuffer none;
    messages->callAsync ([busyMs] { juce::Thread::sleep (busyMs + 1000); });
    double playingMillis = 0;
    std::thread audio ([&] {
        processor.processBlock (block, none);
        const auto asked = juce::Time::getMillisecondCounterHiRes();
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        playingMillis = juce::Time::getMillisecondCounterHiRes() - asked;
    });
    audio.join();

    own.signalThreadShouldExit();
    ASSERT_TRUE (own.stopThread (5000));
    messages->setCurrentThreadAsMessageThread();

    EXPECT_GE (millis, busyMs - 50.0);
    // Waiting for the busy thread would take all of its 2.6 s.
    EXPECT_LT (playingMillis, AudioProcessor::stateRequestTimeoutMs + 900.0);
    EXPECT_TRUE (capture.linesContaining ("did not write the state within").empty());
    scrambleParameters (processor, random, false);
    restore (processor, document);
    EXPECT_EQ (countDifferent (processor, saved), 0);
}

TEST (ProcessorKitStateThreaded, RestoresThatMustNotWait)
{
    FactoryInstall install;
    AudioProcessor processor (true, false);
    prepare (processor);
    ASSERT_TRUE (pumpUntil ([&] { return allPadsLoaded (processor); }, 20000));
    juce::Random random (11);
    const auto saved = scrambleParameters (processor, random, true);
    const auto document = withMeta (stateText (processor), "locked");
    scrambleParameters (processor, random, false);

    // A thread holding the message manager's lock restores itself: waiting for the message
    // thread, which the lock holds off, would only run out the bound.
    LogLine::Capture capture;
    int wrong = -1;
    onHostThread ([&] {
        const juce::MessageManagerLock hold;
        restore (processor, document);
        wrong = countDifferent (processor, saved);
    });
    EXPECT_EQ (wrong, 0);
    EXPECT_TRUE (hasMeta (processor, "locked"));
    EXPECT_TRUE (capture.linesContaining ("did not restore the state within").empty());

    // The audio thread never waits (the message thread here would not answer before the bound):
    // its restore is done shortly after, on the message thread.
    double millis = 0;
    const auto fromAudio = document.replace ("creator=\"locked\"", "creator=\"audio\"");
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (32, 512);
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
        const auto start = juce::Time::getMillisecondCounterHiRes();
        restore (processor, fromAudio);
        millis = juce::Time::getMillisecondCounterHiRes() - start;
    });
    audio.join();
    EXPECT_LT (millis, AudioProcessor::stateRequestTimeoutMs / 2.0);
    ASSERT_TRUE (pumpUntil ([&] { return hasMeta (processor, "audio"); }, 2000));
}

// A host thread that played and stopped, or whose processor was released, is no audio thread:
// its restore is in place when it returns, as is one from a host thread while the message
// thread is the one that played.
TEST (ProcessorKitStateThreaded, RestoreFromAThreadThatNoLongerPlaysIsInPlaceWhenItReturns)
{
    FactoryInstall install;
    AudioProcessor processor (true, false);
    prepare (processor);
    ASSERT_TRUE (pumpUntil ([&] { return allPadsLoaded (processor); }, 20000));

    const auto render = [&processor] (int blocks) {
        juce::AudioBuffer<float> buffer (32, 512);
        for (int i = 0; i < blocks; ++i)
        {
            juce::MidiBuffer midi;
            if (i == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 36 + i % 16, (juce::uint8) 100), 0);
            processor.processBlock (buffer, midi);
        }
    };
    const auto stoppedFor = 4 * AudioProcessor::minPlayingWindowMs;

    struct Case
    {
        const char* name;
        std::function<void()> onMessageThread, onHostThreadFirst;
    };
    const Case cases[] = {
        { "played, then stopped", {}, [&] {
             render (40); // an offline render
             juce::Thread::sleep (stoppedFor);
         } },
        { "played, then released", {}, [&] {
             render (40);
             processor.releaseResources();
         } },
        { "the message thread played", [&] { render (40); }, {} },
    };

    juce::Random random (31);
    LogLine::Capture capture;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        prepare (processor);
        const auto saved = scrambleParameters (processor, random, true);
        const auto document = withMeta (stateText (processor), c.name);
        scrambleParameters (processor, random, false);
        if (c.onMessageThread)
            c.onMessageThread();

        int wrong = -1;
        bool restoredOnReturn = false;
        double millis = 0;
        onHostThread ([&] {
            if (c.onHostThreadFirst)
                c.onHostThreadFirst();
            const auto start = juce::Time::getMillisecondCounterHiRes();
            restore (processor, document);
            millis = juce::Time::getMillisecondCounterHiRes() - start;
            wrong = countDifferent (processor, saved);
            restoredOnReturn = stateText (processor).contains (juce::String ("creator=\"") + c.name + "\"");
        });

        EXPECT_EQ (wrong, 0);
        EXPECT_TRUE (restoredOnReturn);
        EXPECT_LT (millis, (double) AudioProcessor::stateRequestTimeoutMs);
        processor.getState().removeChild (processor.getState().getChildWithName (ids::meta), nullptr);
    }
    EXPECT_TRUE (capture.linesContaining ("did not restore the state within").empty());
}

// A save before the pads have loaded and analysed their samples again writes the settings the
// restored document carried beside each value, not ones made from a sample not yet analysed.
TEST (ProcessorKitState, SaveRightAfterARestoreWritesTheDocumentsSettings)
{
    FactoryInstall install;
    AudioProcessor first (true, false);
    ASSERT_TRUE (pumpUntil ([&] { return allPadsLoaded (first); }, 20000));
    juce::Random random (17);
    scrambleParameters (first, random, true);
    const auto document = stateText (first);
    const auto sounds = soundsOf (document);
    ASSERT_TRUE (sounds.contains ("<decay ")) << sounds;
    ASSERT_TRUE (sounds.contains ("<notch ")) << sounds;

    // The same instance holds the samples: they load at once, their analyses run later.
    // A fresh instance loads them first.
    AudioProcessor second (false, false);
    for (auto* processor : { &first, &second })
    {
        SCOPED_TRACE (processor == &first ? "samples held" : "samples not loaded");
        restore (*processor, document);
        ASSERT_FALSE (allPadsLoaded (*processor));
        EXPECT_EQ (soundsOf (stateText (*processor)), sounds);
        // Once analysed again, the pads write the same from their own analyses.
        ASSERT_TRUE (pumpUntil ([&] { return allPadsLoaded (*processor); }, 20000));
        EXPECT_EQ (soundsOf (stateText (*processor)), sounds);
    }

    // An amount changed before the analyses came has no settings from the document to write.
    restore (first, document);
    first.getParameterState().getParameter (makePadParameterId (3, ids::shape))->setValueNotifyingHost (0.01f);
    auto xml = juce::parseXML (stateText (first));
    ASSERT_NE (xml, nullptr);
    auto* pad3 = xml->getChildByName ("state")->getChildByName ("sounds")->getChildByAttribute ("slot", "3");
    ASSERT_NE (pad3, nullptr);
    auto* shape = pad3->getChildByName ("parameters")->getChildByName ("shape");
    ASSERT_NE (shape, nullptr);
    EXPECT_EQ (shape->getNumChildElements(), 0) << shape->toString();
    auto* tone = pad3->getChildByName ("parameters")->getChildByName ("tone");
    ASSERT_NE (tone, nullptr);
    EXPECT_GT (tone->getNumChildElements(), 0);
    ASSERT_TRUE (pumpUntil ([&] { return allPadsLoaded (first); }, 20000));
}

TEST (ProcessorKitState, MappingFilesAndKitCommands)
{
    AudioProcessor processor (false, false);
    auto mapping = processor.getState().getChildWithName (ids::mapping);
    const auto before = mapping.createCopy();

    vantor::test::ScopedTempFolder temp;
    LogLine::Capture capture;
    EXPECT_FALSE (processor.loadMappingFile (temp / "missing.vantorMapping"));
    ASSERT_TRUE ((temp / "bad.vantorMapping").replaceWithText ("<not xml"));
    EXPECT_FALSE (processor.loadMappingFile (temp / "bad.vantorMapping"));
    ASSERT_TRUE ((temp / "empty.vantorMapping").replaceWithText ("<vantorMappingPreset version=\"0\" name=\"x\"/>"));
    EXPECT_FALSE (processor.loadMappingFile (temp / "empty.vantorMapping"));
    EXPECT_TRUE (mapping.isEquivalentTo (before));

    ASSERT_TRUE ((temp / "one.vantorMapping").replaceWithText (
        "<vantorMappingPreset version=\"0\" name=\"one\"><mapping><triggerMap><item midiNote=\"60\" slot=\"3\"/></triggerMap></mapping></vantorMappingPreset>"));
    EXPECT_TRUE (processor.loadMappingFile (temp / "one.vantorMapping"));
    EXPECT_EQ ((int) mapping.getChildWithName (ids::triggerMap).getChild (0).getProperty (ids::midiNote), 60);

    // A kit-select mapping that names a folder is logged and loads nothing.
    juce::ValueTree commands (ids::commandsMap);
    juce::ValueTree item (ids::item);
    item.setProperty (ids::id, "KitSelectA", nullptr);
    item.setProperty (ids::kitPath, temp.get().getFullPathName(), nullptr);
    commands.appendChild (item, nullptr);
    mapping.appendChild (commands, nullptr);
    processor.handleCommandRequested ("KitSelectA");
    processor.handleCommandRequested ("Other");
    EXPECT_EQ (capture.linesContaining ("Mapped kit file does not exist: ").size(), 1u);
}

TEST (ProcessorKitState, KitLabelsFromFileNames)
{
    vantor::test::ScopedTempFolder temp;
    AudioProcessor processor (false, false);
    for (auto [file, label] : { std::pair<const char*, const char*> { "My.Kit.Two.vantor", "My.Kit.Two" }, { "Plain", "Plain" }, { ".hidden", ".hidden" } })
    {
        processor.setKitReference (std::make_shared<Kit> (temp / file), {});
        EXPECT_EQ (processor.getKitLabel(), label);
    }
}

TEST (ProcessorKitState, StateNamingAnUninstalledKitSurvivesARestoreAndSave)
{
    const auto kitFile = KitManager::getUserKitsFolder().getChildFile ("Friends Kit.vantor");
    kitFile.deleteFile();
    const juce::String location = "kit://Friends%20Kit/Samples/kick.wav";
    const juce::String doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                             "<vantor version=\"5\" minorVersion=\"1\" creator=\"Vantor 2.1.1\"><state>"
                             "<sounds><sound slot=\"0\" location=\"" + location + "\"/></sounds></state></vantor>";

    auto savedLocation = [] (AudioProcessor& p)
    {
        const auto xml = juce::parseXML (stateText (p));
        const auto* sound = xml != nullptr ? xml->getChildByName ("state")->getChildByName ("sounds")->getChildByName ("sound") : nullptr;
        return sound != nullptr ? sound->getStringAttribute ("location") : juce::String ("(no sound)");
    };
    auto pad0Settled = [] (AudioProcessor& p, bool wantLoaded)
    {
        return pumpUntil ([&] {
            auto sound = p.getVoiceDispatcher().getSound (0);
            return sound != nullptr && (wantLoaded ? sound->isLoaded() : sound->isMissing());
        }, 10000);
    };

    {
        AudioProcessor processor (false, false);
        processor.setStateInformation (doc.toRawUTF8(), (int) doc.getNumBytesAsUTF8());
        ASSERT_TRUE (pad0Settled (processor, false));
        EXPECT_EQ (processor.getState().getChildWithName (ids::sounds).getChild (0).getProperty (ids::location).toString(), location);
        EXPECT_EQ (savedLocation (processor), location);
    }

    // Installed later, the same document plays the pad.
    std::vector<vantor::test::ZipItem> items { { "Samples/kick.wav", vantor::test::KitFixtures::wav() },
                                               { "kit1.xml", vantor::test::KitFixtures::text (vantor::test::KitFixtures::manifest ({})) } };
    ASSERT_TRUE (vantor::test::KitFixtures::writeZip (kitFile, items));
    {
        AudioProcessor processor (false, false);
        processor.setStateInformation (doc.toRawUTF8(), (int) doc.getNumBytesAsUTF8());
        EXPECT_TRUE (pad0Settled (processor, true));
        EXPECT_EQ (savedLocation (processor), location);
    }
    kitFile.deleteFile();
}

TEST (ProcessorKitState, NonFiniteValuesInAStateGiveDefaults)
{
    AudioProcessor processor (false, false);
    const juce::String doc = "<vantor version=\"5\" minorVersion=\"1\" creator=\"Vantor 2.1.1\"><state><sounds>"
                             "<sound slot=\"0\"><parameters><volume db=\"nan\"/><tuning ct=\"inf\"/><shape macro=\"-inf\"/>"
                             "<compression macro=\"NaN\"/><tone macro=\"nan\"/><pan position=\"nan\"/></parameters></sound>"
                             "</sounds></state></vantor>";
    processor.setStateInformation (doc.toRawUTF8(), (int) doc.getNumBytesAsUTF8());
    EXPECT_EQ (processor.getLastLoadError().getCode(), 0);

    for (const auto* name : { "volume", "tuning", "shape", "compression", "reserved0", "reserved1" })
    {
        const auto id = makePadParameterId (0, name);
        auto* parameter = processor.getParameterState().getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        EXPECT_TRUE (std::isfinite (parameter->getValue())) << id;
        EXPECT_FLOAT_EQ (parameter->getValue(), parameter->getDefaultValue()) << id;
        EXPECT_TRUE (std::isfinite (*processor.getRawParameterValue (id))) << id;
    }

    const auto saved = stateText (processor).toLowerCase();
    EXPECT_FALSE (saved.contains ("nan")) << saved;
    EXPECT_FALSE (saved.contains ("inf")) << saved;
}
