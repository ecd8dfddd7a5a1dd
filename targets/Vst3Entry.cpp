// The VST3 module's entry point. The framework's wrapper renders into scratch buffers of the
// length the host prepared (setupProcessing's maxSamplesPerBlock) and runs past them in a longer
// block, which VST3 forbids but hosts may still send. Our factory stands in front of the
// framework's (renamed by the build) and hands the host, for every audio component it creates, a
// wrapper whose process() plays a longer block as pieces no longer than the prepared length: each
// piece its slice of every bus's channels, the input events and parameter changes of its stretch
// counted from its own start, and the process context moved on to it. Everything else goes to the
// framework's objects unchanged.
//
// Nothing here allocates on the audio thread: a wrapper sizes its storage when the host sets it
// up (setupProcessing) and activates it (setActive), when the bus arrangement is settled.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <mutex>
#include <vector>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wextra-semi"
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstevents.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>

#include "targets/Vst3Borrowed.h"
#pragma GCC diagnostic pop

using namespace Steinberg;

namespace
{
bool sameIid (const TUID a, const TUID b)
{
    return FUnknownPrivate::iidEqual (a, b);
}

// The lists handed to the framework for one piece live in the wrapper and last the process call.

// A stretch of the host's block played as a block of its own.
struct Piece
{
    int32 start = 0, length = 0;
    bool first = true, last = true;

    // An entry before the block belongs to its first piece, one past its end to its last.
    bool holds (int32 offset) const noexcept { return (offset >= start || first) && (offset - start < length || last); }
};

// The entries of one of the host's lists that lie in a piece, found by reading the list. The
// framework reads a list index after index, and each step then goes on from the last one; any
// other order reads from the start again.
class PieceScan
{
public:
    void restart (int32 entries) noexcept
    {
        hostCount = entries;
        count = -1;
        rewind();
    }

    // The list answers inPiece (index).
    template <typename List>
    int32 size (List& list)
    {
        if (count < 0)
        {
            count = 0;
            for (int32 i = 0; i < hostCount; ++i)
                if (list.inPiece (i))
                    ++count;
        }
        return count;
    }

    // The host's index of the piece's entry, or -1.
    template <typename List>
    int32 find (int32 index, List& list)
    {
        if (index < 0 || (count >= 0 && index >= count))
            return -1;
        if (index < own)
            rewind();
        while (own < index)
        {
            ++host;
            while (host < hostCount && ! list.inPiece (host))
                ++host;
            if (host >= hostCount)
            {
                rewind();
                return -1;
            }
            ++own;
        }
        return host;
    }

private:
    void rewind() noexcept { own = host = -1; }

    int32 hostCount = 0, count = -1, own = -1, host = -1;
};

// The host's input events of one piece, their sample offsets counted from the piece's start.
class PieceEvents final : public Vst3Borrowed<Vst::IEventList>
{
public:
    // A list in sample order, as hosts send it, is cut into one run of entries a piece.
    void startBlock (Vst::IEventList* list)
    {
        host = list;
        hostCount = list != nullptr ? std::max (0, (int) list->getEventCount()) : 0;
        next = 0;
        sorted = true;
        int32 previous = std::numeric_limits<int32>::min();
        for (int32 i = 0; i < hostCount && sorted; ++i)
        {
            const int32 offset = offsetOf (i);
            sorted = offset != unreadable && offset >= previous;
            previous = offset;
        }
    }

    void startPiece (const Piece& p)
    {
        piece = p;
        if (sorted)
        {
            runStart = next;
            while (next < hostCount && (p.last || offsetOf (next) - p.start < p.length))
                ++next;
            runEnd = next;
        }
        else
        {
            scan.restart (hostCount);
        }
    }

    int32 PLUGIN_API getEventCount() override
    {
        return sorted ? runEnd - runStart : scan.size (*this);
    }

    tresult PLUGIN_API getEvent (int32 index, Vst::Event& e) override
    {
        const int32 at = sorted ? (index >= 0 && index < runEnd - runStart ? runStart + index : -1) : scan.find (index, *this);
        if (at < 0 || host->getEvent (at, e) != kResultOk)
            return kInvalidArgument;
        e.sampleOffset -= piece.start;
        return kResultOk;
    }

    tresult PLUGIN_API addEvent (Vst::Event&) override { return kResultFalse; }

private:
    static constexpr int32 unreadable = std::numeric_limits<int32>::min();

    int32 offsetOf (int32 index) const
    {
        Vst::Event e {};
        return host->getEvent (index, e) == kResultOk ? e.sampleOffset : unreadable;
    }

    friend class PieceScan;
    bool inPiece (int32 index) const
    {
        const int32 offset = offsetOf (index);
        return offset != unreadable && piece.holds (offset);
    }

    Vst::IEventList* host = nullptr;
    int32 hostCount = 0, next = 0, runStart = 0, runEnd = 0;
    bool sorted = true;
    Piece piece;
    PieceScan scan;
};

// The host's output events, a piece's offsets moved back to the block's.
class ShiftedOutputEvents final : public Vst3Borrowed<Vst::IEventList>
{
public:
    void bind (Vst::IEventList* list, int32 pieceStart)
    {
        host = list;
        shift = pieceStart;
    }

    int32 PLUGIN_API getEventCount() override { return host->getEventCount(); }

    tresult PLUGIN_API getEvent (int32 index, Vst::Event& e) override
    {
        const auto result = host->getEvent (index, e);
        if (result == kResultOk)
            e.sampleOffset -= shift;
        return result;
    }

    tresult PLUGIN_API addEvent (Vst::Event& e) override
    {
        Vst::Event moved = e;
        moved.sampleOffset += shift;
        return host->addEvent (moved);
    }

private:
    Vst::IEventList* host = nullptr;
    int32 shift = 0;
};

// The points of one of the host's parameter queues in a piece, counted from the piece's start.
class PieceQueue final : public Vst3Borrowed<Vst::IParamValueQueue>
{
public:
    void bind (Vst::IParamValueQueue* queue, const Piece* p)
    {
        host = queue;
        piece = p;
        scan.restart (std::max (0, (int) queue->getPointCount()));
    }

    Vst::ParamID PLUGIN_API getParameterId() override { return host->getParameterId(); }

    int32 PLUGIN_API getPointCount() override { return scan.size (*this); }

    tresult PLUGIN_API getPoint (int32 index, int32& sampleOffset, Vst::ParamValue& value) override
    {
        const int32 at = scan.find (index, *this);
        if (at < 0 || host->getPoint (at, sampleOffset, value) != kResultOk)
            return kResultFalse;
        sampleOffset -= piece->start;
        return kResultTrue;
    }

    tresult PLUGIN_API addPoint (int32, Vst::ParamValue, int32& index) override
    {
        index = -1;
        return kResultFalse;
    }

private:
    friend class PieceScan;
    bool inPiece (int32 index) const
    {
        int32 offset = 0;
        Vst::ParamValue value = 0.0;
        return host->getPoint (index, offset, value) == kResultOk && piece->holds (offset);
    }

    Vst::IParamValueQueue* host = nullptr;
    const Piece* piece = nullptr;
    PieceScan scan;
};

// The host's input parameter changes of one piece. Every queue asked for gets a view of its own
// from a ring; the framework reads a queue before it asks for the next, so no view is taken again
// while it is still read (a caller would have to hold a ring's worth of queues at once).
class PieceParameterChanges final : public Vst3Borrowed<Vst::IParameterChanges>
{
public:
    static constexpr size_t ringSize = 256;

    // Off the audio thread.
    void prepare() { queues.resize (ringSize); }

    void bind (Vst::IParameterChanges* changes, const Piece* p)
    {
        host = changes;
        piece = p;
    }

    int32 PLUGIN_API getParameterCount() override { return host->getParameterCount(); }

    Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
    {
        auto* queue = host->getParameterData (index);
        if (queue == nullptr || queues.empty())
            return nullptr;
        auto& view = queues[next];
        next = (next + 1) % queues.size();
        view.bind (queue, piece);
        return &view;
    }

    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID&, int32& index) override
    {
        index = -1;
        return nullptr;
    }

private:
    Vst::IParameterChanges* host = nullptr;
    const Piece* piece = nullptr;
    std::vector<PieceQueue> queues;
    size_t next = 0;
};

// The host's process context moved on by a piece's start: the clocks that run always, and the
// transport's positions while it plays. A cycle the transport would wrap at inside the block is
// not known here, and the position runs on past its end as the block's context says it would.
void advance (Vst::ProcessContext& context, int32 samples, double fallbackRate)
{
    using Context = Vst::ProcessContext;
    if (samples == 0)
        return;

    const double rate = context.sampleRate > 0.0 ? context.sampleRate : fallbackRate;
    const double seconds = rate > 0.0 ? samples / rate : 0.0;

    if ((context.state & Context::kSystemTimeValid) != 0)
        context.systemTime += (int64) std::llround (seconds * 1.0e9);
    if ((context.state & Context::kContTimeValid) != 0)
        context.continousTimeSamples += samples;

    if ((context.state & Context::kPlaying) == 0)
        return;

    context.projectTimeSamples += samples;

    const bool tempo = (context.state & Context::kTempoValid) != 0 && context.tempo > 0.0 && rate > 0.0;
    if (! tempo)
        return;

    if ((context.state & Context::kProjectTimeMusicValid) != 0)
    {
        context.projectTimeMusic += seconds * context.tempo / 60.0;

        if ((context.state & Context::kBarPositionValid) != 0 && (context.state & Context::kTimeSigValid) != 0
            && context.timeSigNumerator > 0 && context.timeSigDenominator > 0)
        {
            const double bar = context.timeSigNumerator * 4.0 / context.timeSigDenominator;
            const double bars = std::floor ((context.projectTimeMusic - context.barPositionMusic) / bar);
            if (bars > 0.0)
                context.barPositionMusic += bars * bar;
        }
    }

    if ((context.state & Context::kClockValid) != 0)
    {
        // 24 clocks a quarter note; the nearest one, which may lie behind.
        const double clock = rate * 60.0 / context.tempo / 24.0;
        context.samplesToNextClock = (int32) std::lround (std::remainder (context.samplesToNextClock - (double) samples, clock));
    }
}

// The audio component the host gets: the framework's, with a block longer than prepared played
// in pieces. The component's own interfaces (IComponent, IAudioProcessor and their bases) are
// this object, every other one the framework's; this object owns one reference on it.
class SplittingComponent final : public Vst::IComponent, public Vst::IAudioProcessor
{
public:
    // Takes over the caller's reference on the component.
    SplittingComponent (Vst::IComponent* real, Vst::IAudioProcessor* realProcessor) : component (real), processor (realProcessor) {}

    ~SplittingComponent() { component->release(); }

    // FUnknown
    tresult PLUGIN_API queryInterface (const TUID queried, void** obj) override
    {
        if (obj == nullptr)
            return kInvalidArgument;
        if (sameIid (queried, FUnknown::iid) || sameIid (queried, IPluginBase::iid) || sameIid (queried, Vst::IComponent::iid))
        {
            addRef();
            *obj = static_cast<Vst::IComponent*> (this);
            return kResultOk;
        }
        if (sameIid (queried, Vst::IAudioProcessor::iid))
        {
            addRef();
            *obj = static_cast<Vst::IAudioProcessor*> (this);
            return kResultOk;
        }
        return component->queryInterface (queried, obj);
    }

    uint32 PLUGIN_API addRef() override { return ++refCount; }

    uint32 PLUGIN_API release() override
    {
        const uint32 left = --refCount;
        if (left == 0)
            delete this;
        return left;
    }

    // IPluginBase
    tresult PLUGIN_API initialize (FUnknown* hostContext) override { return component->initialize (hostContext); }
    tresult PLUGIN_API terminate() override { return component->terminate(); }

    // IComponent
    tresult PLUGIN_API getControllerClassId (TUID classId) override { return component->getControllerClassId (classId); }
    tresult PLUGIN_API setIoMode (Vst::IoMode mode) override { return component->setIoMode (mode); }
    int32 PLUGIN_API getBusCount (Vst::MediaType type, Vst::BusDirection dir) override { return component->getBusCount (type, dir); }
    tresult PLUGIN_API getBusInfo (Vst::MediaType type, Vst::BusDirection dir, int32 index, Vst::BusInfo& bus) override
    {
        return component->getBusInfo (type, dir, index, bus);
    }
    tresult PLUGIN_API getRoutingInfo (Vst::RoutingInfo& inInfo, Vst::RoutingInfo& outInfo) override
    {
        return component->getRoutingInfo (inInfo, outInfo);
    }
    tresult PLUGIN_API activateBus (Vst::MediaType type, Vst::BusDirection dir, int32 index, TBool state) override
    {
        return component->activateBus (type, dir, index, state);
    }
    tresult PLUGIN_API setState (IBStream* state) override { return component->setState (state); }
    tresult PLUGIN_API getState (IBStream* state) override { return component->getState (state); }

    tresult PLUGIN_API setActive (TBool state) override
    {
        // The buses are settled once the host activates: the pieces' storage is sized for them.
        if (state != 0)
            prepareBuses();
        return component->setActive (state);
    }

    // IAudioProcessor
    tresult PLUGIN_API setBusArrangements (Vst::SpeakerArrangement* inputs, int32 numIns, Vst::SpeakerArrangement* outputs, int32 numOuts) override
    {
        return processor->setBusArrangements (inputs, numIns, outputs, numOuts);
    }
    tresult PLUGIN_API getBusArrangement (Vst::BusDirection dir, int32 index, Vst::SpeakerArrangement& arr) override
    {
        return processor->getBusArrangement (dir, index, arr);
    }
    tresult PLUGIN_API canProcessSampleSize (int32 symbolicSampleSize) override { return processor->canProcessSampleSize (symbolicSampleSize); }
    uint32 PLUGIN_API getLatencySamples() override { return processor->getLatencySamples(); }
    tresult PLUGIN_API setProcessing (TBool state) override { return processor->setProcessing (state); }
    uint32 PLUGIN_API getTailSamples() override { return processor->getTailSamples(); }

    tresult PLUGIN_API setupProcessing (Vst::ProcessSetup& setup) override
    {
        const auto result = processor->setupProcessing (setup);
        if (result == kResultOk)
        {
            // VST3 sets a component up only while it is inactive: no block runs meanwhile.
            maxSamples = setup.maxSamplesPerBlock;
            sampleRate = setup.sampleRate;
            parameterChanges.prepare();
            prepareBuses();
        }
        return result;
    }

    // A block no longer than prepared goes through as it came. A longer one plays as pieces of
    // the prepared length, the last one shorter: each piece the same buses from its start, the
    // input events and parameter points of its stretch (counted from its start; those before
    // the block in the first piece, those past its end in the last), its process context, and
    // output events moved back to the block's offsets. The framework applies a parameter's last
    // point in each block it plays, so a change lands in the piece it falls in, as it would in
    // blocks of the prepared length.
    tresult PLUGIN_API process (Vst::ProcessData& data) override
    {
        if (maxSamples <= 0 || data.numSamples <= maxSamples)
            return processor->process (data);

        if (! fits (data))
        {
            silence (data);
            return kResultOk;
        }

        const bool doubles = data.symbolicSampleSize == Vst::kSample64;
        events.startBlock (data.inputEvents);
        for (int32 bus = 0; bus < data.numOutputs; ++bus)
            outputSilence[(size_t) bus] = ~(uint64) 0;

        Piece piece;
        for (int32 start = 0; start < data.numSamples; start += maxSamples)
        {
            piece.start = start;
            piece.length = std::min (maxSamples, data.numSamples - start);
            piece.first = start == 0;
            piece.last = data.numSamples - start <= maxSamples;

            Vst::ProcessData part = data;
            part.numSamples = piece.length;

            size_t nextChannel = 0;
            part.inputs = slice (data.inputs, data.numInputs, inputBuses, nextChannel, start, doubles);
            part.outputs = slice (data.outputs, data.numOutputs, outputBuses, nextChannel, start, doubles);

            if (data.inputEvents != nullptr)
            {
                events.startPiece (piece);
                part.inputEvents = &events;
            }
            if (data.outputEvents != nullptr)
            {
                outputEvents.bind (data.outputEvents, start);
                part.outputEvents = &outputEvents;
            }
            if (data.inputParameterChanges != nullptr)
            {
                parameterChanges.bind (data.inputParameterChanges, &piece);
                part.inputParameterChanges = &parameterChanges;
            }
            // The framework writes the parameters that changed after it played, at the start of
            // the block: on the last piece they are those of the whole block.
            part.outputParameterChanges = piece.last ? data.outputParameterChanges : nullptr;

            if (data.processContext != nullptr)
            {
                context = *data.processContext;
                advance (context, start, sampleRate);
                part.processContext = &context;
            }

            const auto result = processor->process (part);
            if (result != kResultOk)
                return result;

            for (int32 bus = 0; bus < data.numOutputs && data.outputs != nullptr; ++bus)
                outputSilence[(size_t) bus] &= outputBuses[(size_t) bus].silenceFlags;
        }

        for (int32 bus = 0; bus < data.numOutputs && data.outputs != nullptr; ++bus)
            data.outputs[bus].silenceFlags = outputSilence[(size_t) bus];
        return kResultOk;
    }

private:
    // Off the audio thread: room for every bus the component has and all their channels. It
    // only grows, so that storage handed out stays valid.
    void prepareBuses()
    {
        size_t channels = 0;
        const auto busesOf = [&] (Vst::BusDirection direction) {
            const int32 buses = std::max (0, (int) component->getBusCount (Vst::kAudio, direction));
            for (int32 i = 0; i < buses; ++i)
            {
                Vst::BusInfo info {};
                if (component->getBusInfo (Vst::kAudio, direction, i, info) == kResultOk)
                    channels += (size_t) std::max (0, (int) info.channelCount);
            }
            return (size_t) buses;
        };

        const size_t inputs = busesOf (Vst::kInput);
        const size_t outputs = busesOf (Vst::kOutput);
        inputBuses.resize (std::max (inputBuses.size(), inputs));
        outputBuses.resize (std::max (outputBuses.size(), outputs));
        outputSilence.resize (std::max (outputSilence.size(), outputs));
        channels32.resize (std::max (channels32.size(), channels));
        channels64.resize (std::max (channels64.size(), channels));
    }

    // Whether the host's buses fit the storage. A host that plays buses the component did not
    // report can only be answered with silence.
    bool fits (const Vst::ProcessData& data) const
    {
        if (data.numInputs < 0 || data.numOutputs < 0 || (size_t) data.numInputs > inputBuses.size() || (size_t) data.numOutputs > outputBuses.size()
            || (data.numInputs > 0 && data.inputs == nullptr) || (data.numOutputs > 0 && data.outputs == nullptr))
            return false;
        size_t channels = 0;
        for (int32 bus = 0; bus < data.numInputs; ++bus)
            channels += (size_t) std::max (0, (int) data.inputs[bus].numChannels);
        for (int32 bus = 0; bus < data.numOutputs; ++bus)
            channels += (size_t) std::max (0, (int) data.outputs[bus].numChannels);
        return channels <= channels32.size();
    }

    static void silence (Vst::ProcessData& data)
    {
        const bool doubles = data.symbolicSampleSize == Vst::kSample64;
        for (int32 bus = 0; bus < data.numOutputs && data.outputs != nullptr; ++bus)
        {
            auto& buffers = data.outputs[bus];
            for (int32 channel = 0; channel < buffers.numChannels; ++channel)
            {
                if (doubles && buffers.channelBuffers64 != nullptr && buffers.channelBuffers64[channel] != nullptr)
                    std::fill_n (buffers.channelBuffers64[channel], data.numSamples, 0.0);
                else if (! doubles && buffers.channelBuffers32 != nullptr && buffers.channelBuffers32[channel] != nullptr)
                    std::fill_n (buffers.channelBuffers32[channel], data.numSamples, 0.0f);
            }
            buffers.silenceFlags = buffers.numChannels >= 64 ? ~(uint64) 0 : (((uint64) 1 << buffers.numChannels) - 1);
        }
    }

    // The piece's view of the host's buses: the same buses, each channel from the piece's start.
    Vst::AudioBusBuffers* slice (const Vst::AudioBusBuffers* source, int32 buses, std::vector<Vst::AudioBusBuffers>& into, size_t& nextChannel,
                                 int32 start, bool doubles)
    {
        if (source == nullptr)
            return nullptr;

        for (int32 bus = 0; bus < buses; ++bus)
        {
            const auto& from = source[bus];
            auto& to = into[(size_t) bus];
            const int32 numChannels = std::max (0, (int) from.numChannels);
            to.numChannels = from.numChannels;
            to.silenceFlags = from.silenceFlags;

            // Every channel from the piece's start, in this wrapper's storage.
            const auto offset = [&] (auto* const* fromChannels, auto& storage, auto*& toChannels) {
                toChannels = nullptr;
                if (fromChannels == nullptr)
                    return;
                auto* channels = storage.data() + nextChannel;
                for (int32 c = 0; c < numChannels; ++c)
                    channels[c] = fromChannels[c] != nullptr ? fromChannels[c] + start : nullptr;
                toChannels = channels;
            };
            if (doubles)
                offset (from.channelBuffers64, channels64, to.channelBuffers64);
            else
                offset (from.channelBuffers32, channels32, to.channelBuffers32);
            nextChannel += (size_t) numChannels;
        }
        return into.data();
    }

    std::atomic<uint32> refCount { 1 };
    Vst::IComponent* const component;
    // The same object as the component, kept alive by its reference.
    Vst::IAudioProcessor* const processor;

    int32 maxSamples = 0;
    double sampleRate = 0.0;

    std::vector<Vst::AudioBusBuffers> inputBuses, outputBuses;
    std::vector<uint64> outputSilence;
    std::vector<Vst::Sample32*> channels32;
    std::vector<Vst::Sample64*> channels64;
    PieceEvents events;
    ShiftedOutputEvents outputEvents;
    PieceParameterChanges parameterChanges;
    Vst::ProcessContext context {};
};

// Our factory, in front of the framework's: the same classes, the audio component wrapped.
class Factory final : public IPluginFactory3
{
public:
    // Takes over the caller's reference on the framework's factory.
    explicit Factory (IPluginFactory* real) : factory (real)
    {
        // The framework's factory is one object with all three interfaces, kept alive by our reference.
        factory2 = borrow<IPluginFactory2> (IPluginFactory2::iid);
        factory3 = borrow<IPluginFactory3> (IPluginFactory3::iid);
    }

    ~Factory() { factory->release(); }

    // The factory the host has, made on first use and gone when the host lets go of the last reference.
    static IPluginFactory* acquire()
    {
        const std::lock_guard hold (mutex());
        if (current != nullptr)
        {
            ++current->refCount;
            return current;
        }
        // The framework's own entry, renamed for this module by the build (ipluginbase.h declares
        // it under the new name here).
        auto* real = vantorFrameworkGetPluginFactory();
        if (real == nullptr)
            return nullptr;
        current = new Factory (real);
        return current;
    }

    // FUnknown
    tresult PLUGIN_API queryInterface (const TUID queried, void** obj) override
    {
        if (obj == nullptr)
            return kInvalidArgument;
        if (sameIid (queried, FUnknown::iid) || sameIid (queried, IPluginFactory::iid) || (sameIid (queried, IPluginFactory2::iid) && factory2 != nullptr)
            || (sameIid (queried, IPluginFactory3::iid) && factory3 != nullptr))
        {
            addRef();
            *obj = static_cast<IPluginFactory3*> (this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }

    uint32 PLUGIN_API addRef() override
    {
        const std::lock_guard hold (mutex());
        return ++refCount;
    }

    uint32 PLUGIN_API release() override
    {
        {
            const std::lock_guard hold (mutex());
            if (--refCount > 0)
                return refCount;
            if (current == this)
                current = nullptr;
        }
        delete this;
        return 0;
    }

    // IPluginFactory
    tresult PLUGIN_API getFactoryInfo (PFactoryInfo* info) override { return factory->getFactoryInfo (info); }
    int32 PLUGIN_API countClasses() override { return factory->countClasses(); }
    tresult PLUGIN_API getClassInfo (int32 index, PClassInfo* info) override { return factory->getClassInfo (index, info); }

    tresult PLUGIN_API createInstance (FIDString cid, FIDString wanted, void** obj) override
    {
        if (obj == nullptr)
            return kInvalidArgument;
        *obj = nullptr;
        if (cid == nullptr || wanted == nullptr || ! isAudioComponent (cid))
            return factory->createInstance (cid, wanted, obj);

        Vst::IComponent* component = nullptr;
        const auto created = factory->createInstance (cid, Vst::IComponent::iid, (void**) &component);
        if (created != kResultOk || component == nullptr)
            return created != kResultOk ? created : kNoInterface;

        Vst::IAudioProcessor* processor = nullptr;
        if (component->queryInterface (Vst::IAudioProcessor::iid, (void**) &processor) != kResultOk || processor == nullptr)
        {
            const auto result = component->queryInterface (wanted, obj);
            component->release();
            return result;
        }
        // One object: the component's reference keeps the processor alive.
        processor->release();

        auto* wrapper = new SplittingComponent (component, processor);
        const auto result = wrapper->queryInterface (wanted, obj);
        wrapper->release();
        return result;
    }

    // IPluginFactory2
    tresult PLUGIN_API getClassInfo2 (int32 index, PClassInfo2* info) override
    {
        return factory2 != nullptr ? factory2->getClassInfo2 (index, info) : kNotImplemented;
    }

    // IPluginFactory3
    tresult PLUGIN_API getClassInfoUnicode (int32 index, PClassInfoW* info) override
    {
        return factory3 != nullptr ? factory3->getClassInfoUnicode (index, info) : kNotImplemented;
    }
    tresult PLUGIN_API setHostContext (FUnknown* context) override
    {
        return factory3 != nullptr ? factory3->setHostContext (context) : kNotImplemented;
    }

private:
    static std::mutex& mutex()
    {
        static std::mutex m;
        return m;
    }

    template <typename Interface>
    Interface* borrow (const TUID wanted)
    {
        Interface* found = nullptr;
        if (factory->queryInterface (wanted, (void**) &found) != kResultOk || found == nullptr)
            return nullptr;
        found->release();
        return found;
    }

    // A class of the audio module category ("Audio Module Class").
    bool isAudioComponent (FIDString cid)
    {
        const int32 classes = factory->countClasses();
        for (int32 i = 0; i < classes; ++i)
        {
            PClassInfo info {};
            if (factory->getClassInfo (i, &info) == kResultOk && sameIid (info.cid, cid)
                && std::strncmp (info.category, kVstAudioEffectClass, PClassInfo::kCategorySize) == 0)
                return true;
        }
        return false;
    }

    static inline Factory* current = nullptr;

    uint32 refCount = 1;
    IPluginFactory* const factory;
    IPluginFactory2* factory2 = nullptr;
    IPluginFactory3* factory3 = nullptr;
};
} // namespace

extern "C" __attribute__ ((visibility ("default"))) IPluginFactory* PLUGIN_API vantorGetPluginFactory() __asm__ ("GetPluginFactory");

IPluginFactory* PLUGIN_API vantorGetPluginFactory()
{
    return Factory::acquire();
}
