// The VST3 module's audio component as a host gets it from the module's own factory, driven
// through the VST3 interfaces directly: what the framework's hosting never sends (events out of
// sample order, parameter changes inside a block) and the component's COM identity.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include <juce_audio_processors/juce_audio_processors.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstevents.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>

#include "targets/Vst3Borrowed.h"

#if defined(VANTOR_VST3_MODULE)

namespace
{
using namespace Steinberg;

// The host's lists live in the test for the length of a process call.
struct EventList final : Vst3Borrowed<Vst::IEventList>
{
    // The count comes from the vector's current size, so a list can still grow between process
    // calls.
    int32 PLUGIN_API getEventCount() override { return (int32) events.size(); }
    tresult PLUGIN_API getEvent (int32 index, Vst::Event& e) override
    {
        // Both ends are checked, so a bad index leaves the caller's event untouched and returns an
        // error.
        if (index < 0 || index >= (int32) events.size())
            return kInvalidArgument;
        e = events[(size_t) index];
        return kResultOk;
    }
    // Appends at the end whatever the sample offset. The list keeps the order of the calls, which
    // is what lets a test hand over events out of sample order.
    tresult PLUGIN_API addEvent (Vst::Event& e) override
    {
        events.push_back (e);
        return kResultOk;
    }

    // Queues a note-on at a sample offset counted from the start of the block. The event is zeroed
    // first, so fields not set here, such as the tuning and the flags, go out as 0.
    void noteOn (int32 offset, int16 channel, int16 pitch, float velocity)
    {
        Vst::Event e {};
        e.sampleOffset = offset;
        e.type = Vst::Event::kNoteOnEvent;
        e.noteOn.channel = channel;
        e.noteOn.pitch = pitch;
        e.noteOn.velocity = velocity;
        // In VST3 a note id of -1 means the host gives none, so the note is identified by channel
        // and pitch.
        e.noteOn.noteId = -1;
        events.push_back (e);
    }

    // Open to the tests, which shuffle it and copy single events out of it.
    std::vector<Vst::Event> events;
};

// The points of one parameter for one block, kept in the order they were added.
struct Queue final : Vst3Borrowed<Vst::IParamValueQueue>
{
    explicit Queue (Vst::ParamID parameter) : id (parameter) {}

    Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return (int32) points.size(); }
    tresult PLUGIN_API getPoint (int32 index, int32& offset, Vst::ParamValue& value) override
    {
        if (index < 0 || index >= (int32) points.size())
            return kResultFalse;
        offset = points[(size_t) index].first;
        value = points[(size_t) index].second;
        return kResultTrue;
    }
    // Adds at the end and reports that position in index. Nothing is sorted or merged here: two
    // points at one offset stay two points, and sample order is up to the caller.
    tresult PLUGIN_API addPoint (int32 offset, Vst::ParamValue value, int32& index) override
    {
        index = (int32) points.size();
        points.emplace_back (offset, value);
        return kResultTrue;
    }

    Vst::ParamID id;
    std::vector<std::pair<int32, Vst::ParamValue>> points;
};

// One queue for each parameter that changes in a block.
struct Changes final : Vst3Borrowed<Vst::IParameterChanges>
{
    int32 PLUGIN_API getParameterCount() override { return (int32) queues.size(); }
    Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
    {
        return index >= 0 && index < (int32) queues.size() ? queues[(size_t) index].get() : nullptr;
    }
    // Gives back the existing queue when the parameter already has one, so an id appears at most
    // once in the list. Otherwise it adds an empty queue. Either way index tells the queue's
    // position.
    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID& id, int32& index) override
    {
        for (size_t i = 0; i < queues.size(); ++i)
            if (queues[i]->id == id)
            {
                index = (int32) i;
                return queues[i].get();
            }
        index = (int32) queues.size();
        queues.push_back (std::make_unique<Queue> (id));
        return queues.back().get();
    }

    // Held by pointer because addParameterData hands out raw addresses: these stay valid when the
    // vector grows and moves its elements.
    std::vector<std::unique_ptr<Queue>> queues;
};

// The module, loaded as a VST3 host loads it.
struct Module
{
    // Goes through load, entry, factory and class lookup in that order and stops at the first
    // failure. Factory is then still null, which the tests check before anything else.
    Module()
    {
        // RTLD_NOW makes an unresolved symbol fail here instead of in the middle of a test.
        // RTLD_LOCAL keeps the module's symbols from being used to resolve libraries loaded later.
        handle = dlopen (VANTOR_VST3_MODULE, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
            return;
        auto* entry = reinterpret_cast<bool (*) (void*)> (dlsym (handle, "ModuleEntry"));
        auto* getFactory = reinterpret_cast<IPluginFactory* (*) ()> (dlsym (handle, "GetPluginFactory"));
        // The entry function gets the library handle and must have succeeded before the factory is
        // asked for. The result is kept because the destructor may call ModuleExit only after a
        // successful entry.
        entered = entry != nullptr && entry (handle);
        factory = entered && getFactory != nullptr ? getFactory() : nullptr;
        if (factory == nullptr)
            return;
        for (int32 i = 0; i < factory->countClasses(); ++i)
        {
            PClassInfo info {};
            // The category picks the audio component out of the factory's classes. The 16 bytes of
            // its class id are copied, since info lives for one pass of the loop.
            if (factory->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
                std::memcpy (componentClass, info.cid, sizeof (TUID));
        }
    }

    // Undoes the constructor in reverse: the factory's code is in the library, so it is released
    // before ModuleExit, and the library is closed last. Objects made from the factory have to be
    // gone by then, which is why the tests declare the Module before their Components.
    ~Module()
    {
        if (factory != nullptr)
            factory->release();
        if (entered)
            if (auto* exit = reinterpret_cast<bool (*)()> (dlsym (handle, "ModuleExit")))
                exit();
        if (handle != nullptr)
            dlclose (handle);
    }

    void* handle = nullptr;
    bool entered = false;
    IPluginFactory* factory = nullptr;
    TUID componentClass {};
};

// An audio component set up, its buses active and playing, with the host's buffers for every bus.
class Component
{
public:
    // The component is promised blocks of at most maxBlock samples, while the host buffers hold
    // capacity samples. With a larger capacity a test can send blocks far beyond the promise. On
    // failure it returns early with ready still false, and the destructor releases whatever was
    // obtained.
    Component (Module& module, int32 maxBlock, int32 capacity) : length (capacity)
    {
        if (module.factory->createInstance (module.componentClass, Vst::IComponent::iid, (void**) &component) != kResultOk || component == nullptr)
            return;
        component->initialize (nullptr);
        if (component->queryInterface (Vst::IAudioProcessor::iid, (void**) &processor) != kResultOk)
            return;

        // Realtime, 32-bit float, 48 kHz. The processing setup has to be made while the component
        // is still inactive, so this comes before setActive.
        Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, maxBlock, 48000.0 };
        processor->setupProcessing (setup);
        // Every output bus on: each piece gets its slice of all of them.
        component->activateBus (Vst::kEvent, Vst::kInput, 0, 1);
        buses.resize ((size_t) component->getBusCount (Vst::kAudio, Vst::kOutput));
        for (size_t b = 0; b < buses.size(); ++b)
            component->activateBus (Vst::kAudio, Vst::kOutput, (int32) b, 1);

        // Two channels for each output bus, stored one bus after the other.
        channels.resize (buses.size() * 2);
        // Sized once before any address is taken: the buses below point into this vector, and a
        // later resize could leave them dangling.
        pointers.resize (channels.size());
        for (size_t c = 0; c < channels.size(); ++c)
        {
            channels[c].assign ((size_t) capacity, 0.0f);
            pointers[c] = channels[c].data();
        }
        for (size_t b = 0; b < buses.size(); ++b)
        {
            buses[b].numChannels = 2;
            // Bus b uses the pointers 2b and 2b + 1, so bus 3 starts at pointer 6.
            buses[b].channelBuffers32 = pointers.data() + 2 * b;
        }

        // Activation comes before processing starts; the destructor stops the two in the opposite
        // order.
        component->setActive (1);
        processor->setProcessing (1);
        ready = true;
    }

    // A processor exists only if the interface query succeeded, so a half-built component skips
    // the stop calls and is still terminated and released.
    ~Component()
    {
        if (processor != nullptr)
        {
            processor->setProcessing (0);
            component->setActive (0);
            processor->release();
        }
        if (component != nullptr)
        {
            component->terminate();
            component->release();
        }
    }

    // Sends one block and returns the component's result. numSamples may exceed the prepared
    // length but not the capacity the buffers were made with. The three optional arguments go out
    // as null when left off.
    tresult process (int32 numSamples, Vst::IEventList* events = nullptr, Vst::IParameterChanges* changes = nullptr,
                     Vst::ProcessContext* context = nullptr)
    {
        // The whole capacity is cleared, not just numSamples, so sound from an earlier block can't
        // be taken for output of this one.
        for (auto& channel : channels)
            std::fill (channel.begin(), channel.end(), 0.0f);
        // The constructor of ProcessData zeroes its fields, so the component sees no audio inputs
        // and no output lists for events or parameters.
        Vst::ProcessData data;
        data.processMode = Vst::kRealtime;
        data.symbolicSampleSize = Vst::kSample32;
        data.numSamples = numSamples;
        data.numOutputs = (int32) buses.size();
        data.outputs = buses.data();
        data.inputEvents = events;
        data.inputParameterChanges = changes;
        data.processContext = context;
        return processor->process (data);
    }

    // The largest absolute sample over all channels of all buses in the first numSamples. Exactly
    // 0 means digital silence, which the helpers below rely on.
    float magnitude (int32 numSamples) const
    {
        float loudest = 0.0f;
        for (const auto& channel : channels)
            for (int32 i = 0; i < numSamples; ++i)
                loudest = std::max (loudest, std::abs (channel[(size_t) i]));
        return loudest;
    }

    bool ready = false;
    const int32 length;
    Vst::IComponent* component = nullptr;
    Vst::IAudioProcessor* processor = nullptr;
    std::vector<Vst::AudioBusBuffers> buses;
    std::vector<std::vector<float>> channels;
    std::vector<float*> pointers;
};

// Pads sit on sixteen consecutive notes, 36 to 51.
constexpr int firstPadNote = 36;
constexpr int numPads = 16;

// Derives the id the way JUCE's wrapper does, from the hash of the parameter's string id, here
// "3:volume" for pad 3. The mask drops the top bit because VST3 ids stay within 31 bits, while the
// hash may be negative.
Vst::ParamID volumeOf (int pad)
{
    return (Vst::ParamID) ((juce::uint32) (juce::String (pad) + ":volume").hashCode() & 0x7fffffffu);
}

// Plays each pad until it sounds: the factory kit loads in the background.
bool waitForEveryPad (Component& c, int32 block)
{
    // Any sample above zero ends the wait. The first pad that stays silent until its deadline
    // makes the whole wait fail.
    for (int pad = 0; pad < numPads; ++pad)
    {
        bool sounded = false;
        // The ten seconds start afresh for each pad.
        const auto deadline = juce::Time::getMillisecondCounter() + 10000;
        while (! sounded && juce::Time::getMillisecondCounter() < deadline)
        {
            EventList hit;
            hit.noteOn (0, 0, (int16) (firstPadNote + pad), 0.8f);
            for (int i = 0; i < 16; ++i)
            {
                // The note goes out in the first of the sixteen blocks only; the others let it
                // ring. With blocks of 96 that is 1536 samples, or 32 ms.
                c.process (block, i == 0 ? &hit : nullptr);
                sounded = sounded || c.magnitude (block) > 0.0f;
            }
            // A pause between attempts leaves time to the loading thread.
            if (! sounded)
                juce::Thread::sleep (20);
        }
        if (! sounded)
            return false;
    }
    return true;
}

// Sends empty blocks until more than a second in a row is exactly zero, and gives up after a
// minute of audio. For a block of 96 that means 501 silent blocks in a row out of at most 30000.
bool playUntilSilent (Component& c, int32 block)
{
    int silent = 0;
    for (int i = 0; i < 60 * 48000 / block && silent <= 48000 / block; ++i)
    {
        c.process (block);
        // A single non-zero sample starts the count again, so a gap inside a decaying tail is not
        // mistaken for the end.
        silent = c.magnitude (block) == 0.0f ? silent + 1 : 0;
    }
    return silent > 48000 / block;
}

// Both components played the same notes in the same blocks until they agree twice in a row:
// the pads' analyses land in each on its own time.
bool settleAlike (Component& a, Component& b, int32 block)
{
    // Counts passes in a row without a difference. One differing pass sets it back to zero, since
    // background work may have landed in one component and not yet in the other.
    int agreeing = 0;
    const auto deadline = juce::Time::getMillisecondCounter() + 20000;
    while (agreeing < 2 && juce::Time::getMillisecondCounter() < deadline)
    {
        // Real time has to pass for the background work; playing blocks runs much faster than the
        // sound they hold.
        juce::Thread::sleep (100);
        // Both start each pass from silence, so notes left from the pass before can't cause or
        // hide a difference.
        if (! playUntilSilent (a, block) || ! playUntilSilent (b, block))
            return false;
        bool alike = true;
        // Four seconds of audio: 2000 blocks of 96. All pads are struck every 50 blocks, here
        // every 100 ms, at velocities going round 0.25, 0.5, 0.75 and 1.
        for (int i = 0; i < 4 * 48000 / block; ++i)
        {
            EventList hits;
            if (i % 50 == 0)
                for (int pad = 0; pad < numPads; ++pad)
                    hits.noteOn ((pad * 7) % block, 0, (int16) (firstPadNote + pad), (float) (1 + (i / 50) % 4) / 4.0f);
            a.process (block, &hits);
            b.process (block, &hits);
            // Compares bit for bit. After a difference the comparing stops but the playing goes
            // on, so both components still get the same blocks.
            for (size_t c = 0; c < a.channels.size() && alike; ++c)
                alike = std::memcmp (a.channels[c].data(), b.channels[c].data(), sizeof (float) * (size_t) block) == 0;
        }
        agreeing = alike ? agreeing + 1 : 0;
    }
    // Leaves both silent as well, so the caller starts from equal states with no voice sounding.
    return agreeing >= 2 && playUntilSilent (a, block) && playUntilSilent (b, block);
}
} // namespace

// The component the factory makes is the module's wrapper: one object for IComponent,
// IAudioProcessor and their bases, the framework's for every other interface, counted right.
TEST (PluginModules, Vst3ComponentKeepsItsIdentity)
{
    Module module;
    ASSERT_NE (module.factory, nullptr);

    FUnknown* unknown = nullptr;
    // Asked for as FUnknown, so the pointer is the one that stands for the object's identity in
    // COM terms.
    ASSERT_EQ (module.factory->createInstance (module.componentClass, FUnknown::iid, (void**) &unknown), kResultOk);
    ASSERT_NE (unknown, nullptr);

    Vst::IComponent* component = nullptr;
    Vst::IAudioProcessor* processor = nullptr;
    IPluginBase* base = nullptr;
    FUnknown* again = nullptr;
    ASSERT_EQ (unknown->queryInterface (Vst::IComponent::iid, (void**) &component), kResultOk);
    ASSERT_EQ (component->queryInterface (Vst::IAudioProcessor::iid, (void**) &processor), kResultOk);
    ASSERT_EQ (processor->queryInterface (IPluginBase::iid, (void**) &base), kResultOk);
    // COM asks that a query for FUnknown give the same pointer from any interface of an object;
    // that pointer is how a host tells whether two interfaces belong together.
    ASSERT_EQ (processor->queryInterface (FUnknown::iid, (void**) &again), kResultOk);
    EXPECT_EQ (again, unknown);
    EXPECT_EQ (static_cast<FUnknown*> (base), static_cast<FUnknown*> (component));
    EXPECT_EQ (static_cast<FUnknown*> (component), unknown);

    // The framework's object answers the rest; it is not the wrapper.
    Vst::IConnectionPoint* connection = nullptr;
    ASSERT_EQ (component->queryInterface (Vst::IConnectionPoint::iid, (void**) &connection), kResultOk);
    ASSERT_NE (connection, nullptr);
    EXPECT_NE ((void*) connection, (void*) component);
    Vst::IProcessContextRequirements* requirements = nullptr;
    ASSERT_EQ (processor->queryInterface (Vst::IProcessContextRequirements::iid, (void**) &requirements), kResultOk);
    EXPECT_NE (requirements->getProcessContextRequirements(), 0u);
    // Both are given back before the count is checked, leaving just the references listed below.
    requirements->release();
    connection->release();

    // Five references on the wrapper: the instance and four queried ones.
    EXPECT_EQ (unknown->addRef(), 6u);
    EXPECT_EQ (unknown->release(), 5u);
    again->release();
    base->release();
    processor->release();
    component->release();
    // With the four queried references gone this is the last one; a count of zero shows none was
    // leaked or released twice.
    EXPECT_EQ (unknown->release(), 0u);

    // The factory, asked again, is the same object with one more reference.
    auto* getFactory = reinterpret_cast<IPluginFactory* (*) ()> (dlsym (module.handle, "GetPluginFactory"));
    ASSERT_NE (getFactory, nullptr);
    // This call hands out a reference of its own and the query below another. Both are released at
    // the end, and the one held by the Module stays for its destructor.
    auto* factory = getFactory();
    EXPECT_EQ (factory, module.factory);
    IPluginFactory3* factory3 = nullptr;
    ASSERT_EQ (factory->queryInterface (IPluginFactory3::iid, (void**) &factory3), kResultOk);
    EXPECT_EQ (static_cast<FUnknown*> (factory3), static_cast<FUnknown*> (factory));
    factory3->release();
    factory->release();
}

// A block of many times the prepared length, its events out of sample order and parameter
// changes inside it, sounds sample for sample as the same notes and changes sent in blocks of
// the prepared length, each block its own events and points.
TEST (PluginModules, Vst3LongBlockSoundsAsPreparedBlocksWithEventsOutOfOrderAndParameterChanges)
{
    Module module;
    ASSERT_NE (module.factory, nullptr);
    constexpr int32 prepared = 96;
    // Both are prepared for 96 samples. Only the host buffers differ: played can take a block of
    // 8192, expected gets the same sound in pieces.
    Component played (module, prepared, 8192), expected (module, prepared, prepared);
    ASSERT_TRUE (played.ready && expected.ready);

    // Order matters: first every pad must be loaded in both, then their outputs must agree.
    // Otherwise a difference in the rounds could come from loading and not from the splitting.
    ASSERT_TRUE (waitForEveryPad (played, prepared));
    ASSERT_TRUE (waitForEveryPad (expected, prepared));
    ASSERT_TRUE (settleAlike (played, expected, prepared));

    // A fixed seed repeats the same lengths, notes and changes on each run, so a reported
    // difference can be found again.
    juce::Random random (9601);
    int differing = 0, sounding = 0, samples = 0;
    juce::String firstDifference;
    for (int round = 0; round < 20; ++round)
    {
        // From 97 to 8192 samples: longer than prepared in every round, and within the buffers of
        // played.
        const int32 length = prepared + 1 + random.nextInt (8192 - prepared);

        EventList events;
        // The limit is drawn again at each check of the loop, which gives between 4 and 15 notes.
        for (int i = 0; i < 4 + random.nextInt (12); ++i)
            events.noteOn (random.nextInt (length), (int16) random.nextInt (16), (int16) (firstPadNote + random.nextInt (numPads)),
                           (float) (1 + random.nextInt (127)) / 127.0f);
        // The last sample of the block is the edge a wrong split would lose, so a note is put
        // there in every round.
        events.noteOn (length - 1, 0, firstPadNote, 1.0f);
        // Seeded by the round, so the order is mixed but repeatable.
        std::shuffle (events.events.begin(), events.events.end(), std::mt19937 ((unsigned) round));

        // Volume changes on a few pads, points in sample order inside the block.
        Changes changes;
        for (int i = 0; i < 3; ++i)
        {
            int32 index = 0;
            auto* queue = changes.addParameterData (volumeOf (random.nextInt (numPads)), index);
            std::vector<int32> offsets;
            for (int p = 0; p < 1 + random.nextInt (5); ++p)
                offsets.push_back (random.nextInt (length));
            std::sort (offsets.begin(), offsets.end());
            for (const auto offset : offsets)
                queue->addPoint (offset, 0.3 + 0.7 * random.nextDouble(), index);
        }

        ASSERT_EQ (played.process (length, &events, &changes), kResultOk) << length;
        // Cuts the block as the prepared length demands: 250 samples become pieces of 96, 96 and
        // 58. Voices ring on from piece to piece and round to round in both components.
        for (int32 start = 0; start < length; start += prepared)
        {
            const int32 numSamples = std::min (prepared, length - start);
            EventList part;
            for (const auto& e : events.events)
                if (e.sampleOffset >= start && e.sampleOffset < start + numSamples)
                {
                    // The window is half open, so each event falls into exactly one piece. An
                    // offset of 200 belongs to the piece starting at 192 and becomes 8 there.
                    auto moved = e;
                    moved.sampleOffset -= start;
                    part.events.push_back (moved);
                }
            // Stable, so notes on the same sample keep the order they have in the shuffled list;
            // another order could start voices differently.
            std::stable_sort (part.events.begin(), part.events.end(), [] (const auto& a, const auto& b) { return a.sampleOffset < b.sampleOffset; });
            Changes partChanges;
            for (const auto& queue : changes.queues)
            {
                int32 index = 0;
                // Each changed parameter gets a queue in every piece, even one without points
                // there.
                auto* into = partChanges.addParameterData (queue->id, index);
                for (const auto& [offset, value] : queue->points)
                    if (offset >= start && offset < start + numSamples)
                        into->addPoint (offset - start, value, index);
            }
            ASSERT_EQ (expected.process (numSamples, &part, &partChanges), kResultOk);

            samples += numSamples;
            for (size_t c = 0; c < expected.channels.size(); ++c)
                for (int32 i = 0; i < numSamples; ++i)
                {
                    // Sample i of this piece is sample start + i of the long block.
                    const float got = played.channels[c][(size_t) (start + i)], want = expected.channels[c][(size_t) i];
                    // Counted on the first channel alone, to be comparable with samples, which
                    // counts each moment once.
                    if (c == 0 && want != 0.0f)
                        ++sounding;
                    // Counts each difference but describes only the first; later ones often just
                    // follow from it.
                    if (got != want && differing++ == 0)
                        firstDifference << "block " << round << " of " << length << ", channel " << (int) c << ", sample " << start + i << ": "
                                        << juce::String (got, 9) << " instead of " << juce::String (want, 9);
                }
        }
    }
    // Exact equality with no tolerance: splitting must not change a single sample.
    EXPECT_EQ (differing, 0) << firstDifference;
    // Two silent outputs would agree as well, so more than half of the samples must carry sound.
    EXPECT_GT (sounding, samples / 2) << sounding << " of " << samples;
}

// Blocks of every length, up to thousands of times the prepared one, with a process context that
// has every field: they play, finite, their last sample's note included.
TEST (PluginModules, Vst3LongBlocksOfEveryLengthPlayWithAProcessContext)
{
    Module module;
    ASSERT_NE (module.factory, nullptr);
    // The buffers hold 70000 samples, just above the longest block below, which is some 2187 times
    // the prepared 32.
    Component component (module, 32, 70000);
    ASSERT_TRUE (component.ready);
    ASSERT_TRUE (waitForEveryPad (component, 32));

    Vst::ProcessContext context {};
    // The flags declare the fields valid, including those still at zero for the first block.
    context.state = Vst::ProcessContext::kPlaying | Vst::ProcessContext::kTempoValid | Vst::ProcessContext::kProjectTimeMusicValid
                    | Vst::ProcessContext::kBarPositionValid | Vst::ProcessContext::kTimeSigValid | Vst::ProcessContext::kContTimeValid
                    | Vst::ProcessContext::kSystemTimeValid | Vst::ProcessContext::kClockValid;
    context.sampleRate = 48000.0;
    context.tempo = 120.0;
    context.timeSigNumerator = 4;
    context.timeSigDenominator = 4;

    // One sample, the prepared length and its neighbours, an exact multiple, and long blocks that
    // leave a remainder, such as 4097 = 128 * 32 + 1.
    for (const int32 length : { 1, 31, 32, 33, 64, 1000, 4097, 65536, 69999 })
    {
        EventList events;
        events.noteOn (0, 0, firstPadNote, 1.0f);
        // At length 1 both notes fall on sample 0.
        events.noteOn (length - 1, 0, firstPadNote + 1, 1.0f);
        ASSERT_EQ (component.process (length, &events, nullptr, &context), kResultOk) << length;
        for (const auto& channel : component.channels)
            for (int32 i = 0; i < length; ++i)
                ASSERT_TRUE (std::isfinite (channel[(size_t) i])) << length;
        // The kick sounds to the block's end.
        if (length >= 64)
        {
            // Looks at the last 16 samples of the first channel. Shorter blocks are left out; for
            // a length of 1 this window would begin before the buffer.
            float end = 0.0f;
            for (int32 i = length - 16; i < length; ++i)
                end = std::max (end, std::abs (component.channels[0][(size_t) i]));
            EXPECT_GT (end, 0.0f) << length;
        }

        // Moves the clock on by the block just played, so the next one continues in time. At 120
        // beats per minute and 48 kHz a quarter note lasts 24000 samples.
        context.projectTimeSamples += length;
        context.continousTimeSamples += length;
        context.projectTimeMusic += length / 24000.0;
    }
}

#endif
