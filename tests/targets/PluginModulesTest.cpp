/*
 * Loads the built VST3 and VST 2.4 modules through JUCE's hosting classes and checks what a host
 * gets from them: names, buses, parameters, note names, sound, the editor and restored state. Each
 * test starts from an instance made by load. Audio is driven by hand, one block at a time, with
 * the message loop run between blocks, because samples arrive in the background and a note may
 * stay silent at first. Where JUCE's hosting does not expose enough, the tests take the raw
 * component or effect pointer from the instance and talk to the plug-in interface directly. The
 * editor test needs an X display it can read back.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/resource.h>
#include <X11/Xlib.h>

using XImageLike = XImage;

#include <juce_audio_processors/juce_audio_processors.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstunits.h>

#include "engine/pads/PadParameters.h"
#include "state/KitFixtures.h"
#include "support/TestEnvironment.h"
#include "../ui/toolkit/ToolkitFixtures.h"

#if defined(VANTOR_VST3_MODULE) && defined(VANTOR_VST_MODULE)

namespace
{
// The bundle folder "Vantor.vst3" two levels above the module binary.
juce::File vst3Bundle()
{
    // From a/b/c/file the three steps give a/b/c, a/b and a: the first only drops the file name.
    return juce::File (VANTOR_VST3_MODULE).getParentDirectory().getParentDirectory().getParentDirectory();
}

std::unique_ptr<juce::AudioPluginInstance> load (juce::AudioPluginFormat& format, const juce::String& path,
                                                  juce::String* category = nullptr)
{
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, path);
    // A module that cannot be scanned yields no types, so it ends here too; callers assert on the
    // null.
    if (types.size() != 1)
        return nullptr;

    // These checks are EXPECT because gtest's ASSERT needs a function returning void. A mismatch
    // is recorded and the instance is still handed back.
    EXPECT_EQ (types[0]->name, "Vantor");
    EXPECT_EQ (types[0]->manufacturerName, "Orbiquelle");
    EXPECT_TRUE (types[0]->version.startsWith ("2.1.1")) << types[0]->version; // VST 2.4 hosts read four parts
    EXPECT_TRUE (types[0]->isInstrument);
    if (category != nullptr)
        *category = types[0]->category;

    juce::String error;
    auto instance = format.createInstanceFromDescription (*types[0], 48000.0, 512, error);
    EXPECT_TRUE (error.isEmpty()) << error;
    return instance;
}

// Indexed by parameter number modulo 12, so the order here is the order in which a pad's
// parameters are created.
const char* const suffixes[] = { ": Volume", ": Shape", ": Compression", ": Tuning", ": Mute", ": Solo",
                                 ": Pan", ": Tone", ": (reserved)", ": (reserved)", ": (reserved)", ": (reserved)" };
// Same order as the suffixes. Entries 6 and 7 are shown as Pan and Tone but keep the identifiers
// reserved0 and reserved1. The VST3 ids are hashed from these texts, so a renamed identifier would
// be a different parameter to a host.
const char* const identifiers[] = { "volume", "shape", "compression", "tuning", "mute", "solo",
                                    "reserved0", "reserved1", "reserved2", "reserved3", "reserved4", "reserved5" };

// Names of the first 192 parameters, pad by pad in creation order.
void expectPadParameterNames (juce::AudioPluginInstance& instance)
{
    const auto& parameters = instance.getParameters();
    // Guards the indexing below. An ASSERT in a helper leaves only the helper, so the calling test
    // goes on after a failure.
    ASSERT_GE (parameters.size(), 192);

    // Names count pads from 1: parameter 13 is pad 13 / 12 + 1 = 2 with suffix 1, giving "2:
    // Shape".
    for (int i = 0; i < 192; ++i)
        EXPECT_EQ (parameters[i]->getName (64), juce::String (i / 12 + 1) + suffixes[i % 12]) << i;
}

void expectRendersABlock (juce::AudioPluginInstance& instance)
{
    // The buses are enabled before preparing, and the buffer is sized after that, so that it has
    // room for all 16 stereo outputs, 32 channels.
    instance.enableAllBuses();
    instance.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (instance.getTotalNumOutputChannels(), 512);

    // The module opens the factory kit, whose samples load in the background: note 36 plays the kick.
    float loudest = 0.0f;
    const auto deadline = juce::Time::getMillisecondCounter() + 5000;
    // Each pass sends a new note-on, since one that arrives before the sample is loaded makes no
    // sound and is not made up for later. The loop ends at the first block that is not pure
    // silence.
    while (loudest == 0.0f && juce::Time::getMillisecondCounter() < deadline)
    {
        buffer.clear();
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8) 100), 0);
        instance.processBlock (buffer, midi);
        loudest = buffer.getMagnitude (0, 512);
        // Gives messages on this thread 20 ms between blocks, and keeps the wait for the samples
        // from being a busy loop.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }
    instance.releaseResources();
    EXPECT_EQ (buffer.getNumChannels(), 32);
    // After a timeout loudest is still 0, so this is also the check that the kit loaded in time.
    // The upper bound catches output far beyond full scale.
    EXPECT_GT (loudest, 0.1f);
    EXPECT_LE (loudest, 2.0f);
}
} // namespace

TEST (PluginModules, Vst3ModuleLoadsThroughJuceHosting)
{
    ASSERT_TRUE (vst3Bundle().isDirectory()) << vst3Bundle().getFullPathName();
    juce::VST3PluginFormat format;
    juce::String category;
    auto instance = load (format, vst3Bundle().getFullPathName(), &category);
    ASSERT_NE (instance, nullptr);
    EXPECT_EQ (category, "Instrument|Instrument Drum Sampler");

    EXPECT_EQ (instance->getName(), "Vantor");
    // An ASSERT, because the loop below indexes 16 buses.
    ASSERT_EQ (instance->getBusCount (false), 16);
    EXPECT_EQ (instance->getBusCount (true), 0);
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ (instance->getBus (false, i)->getName(), "Output #" + juce::String (i + 1));
        EXPECT_EQ (instance->getBus (false, i)->getLastEnabledLayout(), juce::AudioChannelSet::stereo());
    }

    expectPadParameterNames (*instance);

    // VST3 carries each parameter id as the hash of our "<pad>:<identifier>" text.
    const auto& parameters = instance->getParameters();
    for (int i = 0; i < 192; ++i)
    {
        // Identifiers count pads from 0, unlike the names: parameter 13 is "1:shape" here and "2:
        // Shape" on screen.
        const auto id = juce::String (i / 12) + ":" + identifiers[i % 12];
        // hashCode is a signed 32-bit value. Clearing the top bit keeps the id in the range VST3
        // leaves to plug-ins, so a hash of -1 would become 0x7fffffff.
        const auto hashed = (juce::uint32) id.hashCode() & 0x7fffffffu;
        auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameters[i]);
        ASSERT_NE (hosted, nullptr);
        // The hosting gives the numeric id back as decimal text, hence the comparison of strings.
        EXPECT_EQ (hosted->getParameterID(), juce::String (hashed)) << id;
    }

    expectRendersABlock (*instance);
}

TEST (PluginModules, Vst3ModuleNamesThePadsNotesThroughTheEditControllersUnitInfo)
{
    using namespace Steinberg;
    juce::VST3PluginFormat format;
    auto instance = load (format, vst3Bundle().getFullPathName());
    ASSERT_NE (instance, nullptr);

    struct : juce::ExtensionsVisitor
    {
        // The pointer is borrowed from the instance: it is not released below and must not be used
        // after the instance is gone.
        void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
        Vst::IComponent* component = nullptr;
    } visitor;
    instance->getExtensions (visitor);
    ASSERT_NE (visitor.component, nullptr);

    // An edit controller of the module's own factory, connected to the hosted component as a
    // host connects the two.
    auto* module = dlopen (VANTOR_VST3_MODULE, RTLD_NOW | RTLD_NOLOAD);
    // RTLD_NOLOAD succeeds only if the module is already in the process, so a handle here means
    // the factory belongs to the same loaded image as the hosted component. It still counts as a
    // reference, which dlclose gives back at the end.
    ASSERT_NE (module, nullptr);
    // The entry point that a VST3 module exports. The factory comes with a reference that this
    // test releases.
    auto* getFactory = reinterpret_cast<IPluginFactory* (*)()> (dlsym (module, "GetPluginFactory"));
    ASSERT_NE (getFactory, nullptr);
    auto* factory = getFactory();
    TUID controllerId {};
    // The component names the class of its own controller, so the test needs no hard-coded id.
    ASSERT_EQ (visitor.component->getControllerClassId (controllerId), kResultOk);
    Vst::IEditController* controller = nullptr;
    ASSERT_EQ (factory->createInstance (controllerId, Vst::IEditController::iid, reinterpret_cast<void**> (&controller)), kResultOk);
    // Has to come before the controller is used, and is paired with terminate before the last
    // release.
    controller->initialize (nullptr);
    Vst::IConnectionPoint* controllerPoint = nullptr;
    Vst::IConnectionPoint* componentPoint = nullptr;
    ASSERT_EQ (controller->queryInterface (Vst::IConnectionPoint::iid, reinterpret_cast<void**> (&controllerPoint)), kResultOk);
    ASSERT_EQ (visitor.component->queryInterface (Vst::IConnectionPoint::iid, reinterpret_cast<void**> (&componentPoint)), kResultOk);
    // Only the controller is told of its peer; the component does not get a connection back to
    // this second controller.
    ASSERT_EQ (controllerPoint->connect (componentPoint), kResultOk);

    Vst::IUnitInfo* units = nullptr;
    ASSERT_EQ (controller->queryInterface (Vst::IUnitInfo::iid, reinterpret_cast<void**> (&units)), kResultOk);
    EXPECT_EQ (units->hasProgramPitchNames (0, 0), kResultTrue);

    // The factory kit's pads, mapped to notes 36 and up, as the instance's state names them.
    // The hosting wraps the component's data, our state document, as base 64.
    juce::MemoryBlock state;
    instance->getStateInformation (state);
    // The state has three layers: JUCE's binary wrapper around an XML element, base 64 text in its
    // IComponent child, and the plug-in's own XML inside that.
    const auto wrapped = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    ASSERT_NE (wrapped, nullptr);
    juce::MemoryBlock componentData;
    if (auto* component = wrapped->getChildByName ("IComponent"))
        componentData.fromBase64Encoding (component->getAllSubText());
    const auto document = juce::parseXML (componentData.toString());
    ASSERT_NE (document, nullptr) << state.toString();
    std::map<int, juce::String> names;
    // A std::function, since the lambda has to call itself by name. It walks the whole tree, so it
    // does not matter how deep the sound elements sit.
    std::function<void (const juce::XmlElement&)> collect = [&] (const juce::XmlElement& e) {
        if (e.hasTagName ("sound") && e.hasAttribute ("slot"))
            names[e.getIntAttribute ("slot")] = e.getStringAttribute ("name");
        for (auto* child : e.getChildIterator())
            collect (*child);
    };
    collect (*document);
    ASSERT_FALSE (names.empty());

    auto pitchName = [units] (int pitch, juce::String& text) {
        // Zeroed for each call, so a name from an earlier note cannot be taken for this one's. The
        // text is copied even when the call refuses, which lets the tests check that it is empty.
        Vst::String128 field {};
        const auto result = units->getProgramPitchName (0, 0, (int16) pitch, field);
        text = juce::String (juce::CharPointer_UTF16 (reinterpret_cast<juce::CharPointer_UTF16::CharType*> (field)));
        return result;
    };
    juce::String text;
    for (int pad = 0; pad < 16; ++pad)
    {
        // Pad 0 answers to note 36 and pad 15 to note 51. A slot without a sound in the state must
        // be refused with kResultFalse and leave no text.
        const auto expected = names.find (pad);
        EXPECT_EQ (pitchName (36 + pad, text), expected != names.end() ? kResultOk : kResultFalse) << pad;
        EXPECT_EQ (text, expected != names.end() ? expected->second : juce::String()) << pad;
    }
    // Note 20 lies below the first pad's note 36.
    EXPECT_EQ (pitchName (20, text), kResultFalse);
    EXPECT_TRUE (text.isEmpty());
    EXPECT_EQ (units->getProgramListCount(), 1);

    // Taken down in reverse: the two are disconnected while both still exist, the controller is
    // terminated before its last reference goes, and the module handle is closed last because the
    // releases run code inside the module.
    units->release();
    controllerPoint->disconnect (componentPoint);
    componentPoint->release();
    controllerPoint->release();
    controller->terminate();
    controller->release();
    factory->release();
    dlclose (module);
}

TEST (PluginModules, VstModuleLoadsThroughJuceHostingWithOurInterfaceHeaders)
{
    const juce::File module (VANTOR_VST_MODULE);
    // The VST 2.4 module is a single file, whereas the VST3 one is a folder.
    ASSERT_TRUE (module.existsAsFile()) << module.getFullPathName();
    EXPECT_EQ (module.getFileName(), "Vantor.so");
    juce::VSTPluginFormat format;
    auto instance = load (format, module.getFullPathName());
    ASSERT_NE (instance, nullptr);

    EXPECT_EQ (instance->getName(), "Vantor");
    EXPECT_EQ (instance->getTotalNumOutputChannels(), 32);
    EXPECT_EQ (instance->getTotalNumInputChannels(), 0);
    ASSERT_EQ (instance->getBusCount (false), 16);
    for (int i = 0; i < 16; ++i)
    {
        // VST 2.4 has pins, not buses: the host names each bus after its first pin.
        EXPECT_EQ (instance->getBus (false, i)->getName(), "Output #" + juce::String (i + 1) + " L");
        EXPECT_EQ (instance->getBus (false, i)->getLastEnabledLayout(), juce::AudioChannelSet::stereo());
    }

    // An exact count here; expectPadParameterNames alone would accept more.
    EXPECT_EQ (instance->getParameters().size(), 192);
    expectPadParameterNames (*instance);

    // MIDI key names: the factory kit's pads (notes 36 and up), the field cleared around them.
    struct : juce::ExtensionsVisitor
    {
        // Kept as void*, as the effect's struct is not declared here; the dispatcher is found by
        // its offset instead.
        void visitVSTClient (const VSTClient& client) override { effect = client.getAEffectPtr(); }
        void* effect = nullptr;
    } visitor;
    instance->getExtensions (visitor);
    ASSERT_NE (visitor.effect, nullptr);
    using Dispatcher = juce::pointer_sized_int (*) (void*, juce::int32, juce::int32, juce::pointer_sized_int, void*, float);
    // The effect struct starts with a 4-byte magic number, padded to the alignment of a pointer,
    // and the dispatcher is the first function pointer after it. With 8-byte pointers that is
    // offset 8.
    const auto dispatcher = *reinterpret_cast<Dispatcher*> (static_cast<char*> (visitor.effect) + sizeof (void*));
    // The plug-in reads and writes this through a bare pointer, so the order and sizes of the
    // fields are the contract: 4 + 4 + 64 + 4 + 4 = 80 bytes.
    struct
    {
        juce::int32 program, key;
        char name[64];
        juce::int32 reserved, flags;
    } keyName {};
    auto askKey = [&] (int key) {
        keyName.program = 0;
        keyName.key = key;
        // Filled with a visible character, so a field the plug-in leaves untouched cannot pass for
        // an empty name.
        std::memset (keyName.name, 'x', sizeof (keyName.name));
        // The plug-in is expected to answer 1 for a key without a name as well, as key 20 below
        // shows; only the text tells the two cases apart.
        EXPECT_EQ (dispatcher (visitor.effect, 66, 0, 0, &keyName, 0.0f), 1);
        return juce::String (juce::CharPointer_UTF8 (keyName.name));
    };
    // The name may not be there right after loading, so messages are run until it appears. The
    // exact names are checked only after that.
    EXPECT_TRUE (vantor::test::pumpUntil ([&] { return askKey (36).isNotEmpty(); }));
    EXPECT_EQ (askKey (36), "Kick");
    EXPECT_EQ (askKey (37), "Rim Shot");
    EXPECT_EQ (askKey (20), "");
    // Looks at the answer for key 20, the last one asked. The byte held 'x' before the call, so a
    // zero here means the plug-in wrote the end of the field and not just a terminator at its
    // start.
    EXPECT_EQ (keyName.name[63], 0);

    // The wrapper's value texts reach the host.
    auto* volume = instance->getParameters()[0];
    // Parameter values are normalised, so 1 is the top of the volume range.
    volume->setValue (1.0f);
    EXPECT_EQ (volume->getCurrentValueAsText(), "+6.0 dB");

    // The first pad's volume is still at its top here. +6 dB is about twice the amplitude, and the
    // helper's upper limit of 2.0 has to hold for that as well.
    expectRendersABlock (*instance);
}

// The top left of the X screen, read through the X library the framework loads anyway.
juce::Image grabScreen (int width, int height, int left = 0, int top = 0)
{
    // Looked up at run time, so the test binary needs no link to X11. Any failure from here on
    // gives an invalid image, which callers must test for.
    auto* x11 = dlopen ("libX11.so.6", RTLD_NOW);
    if (x11 == nullptr)
        return {};
    using Open = void* (*) (const char*);
    using Root = unsigned long (*) (void*);
    using Get = XImageLike* (*) (void*, unsigned long, int, int, unsigned, unsigned, unsigned long, int);
    using Destroy = int (*) (XImageLike*);
    using Close = int (*) (void*);
    auto open = reinterpret_cast<Open> (dlsym (x11, "XOpenDisplay"));
    auto root = reinterpret_cast<Root> (dlsym (x11, "XDefaultRootWindow"));
    auto get = reinterpret_cast<Get> (dlsym (x11, "XGetImage"));
    auto destroy = reinterpret_cast<Destroy> (dlsym (x11, "XDestroyImage"));
    auto close = reinterpret_cast<Close> (dlsym (x11, "XCloseDisplay"));
    juce::Image result;
    // destroy is left out of the condition because there is a fallback for it below.
    if (open != nullptr && root != nullptr && get != nullptr && close != nullptr)
        if (auto* display = open (nullptr))
        {
            constexpr int zPixmap = 2;
            // The root window's picture includes the windows visible on it. The rectangle has to
            // lie within the screen, since X refuses one that reaches outside; ~0ul asks for all
            // colour planes.
            if (auto* image = get (display, root (display), left, top, (unsigned) width, (unsigned) height, ~0ul, zPixmap))
            {
                // Other pixel sizes are not converted and leave the result invalid.
                if (image->bits_per_pixel == 32)
                {
                    result = juce::Image (juce::Image::RGB, width, height, false);
                    for (int y = 0; y < height; ++y)
                        for (int x = 0; x < width; ++x)
                        {
                            // Rows are bytes_per_line apart, which may be more than width * 4, so
                            // the row offset is added in bytes before the cast and x in whole
                            // pixels after it.
                            const auto* p = reinterpret_cast<const juce::uint32*> (image->data + y * image->bytes_per_line) + x;
                            // The top byte of a screen pixel carries no dependable alpha, so it is
                            // set to opaque: 0x00123456 becomes 0xff123456. The comparisons with
                            // black rely on opaque colours.
                            result.setPixelAt (x, y, juce::Colour ((juce::uint32) (*p | 0xff000000u)));
                        }
                }
                if (destroy != nullptr)
                    destroy (image);
                else
                    std::free (image);
            }
            close (display);
        }
    return result;
}

// The module's editor in a window of this host: the program's editor at its layout size, not
// the framework's generic one; its picture is taken from the (virtual) screen.
TEST (PluginModules, Vst3ModuleShowsTheEditor)
{
    // Goes before the first window, because Xlib's default handler ends the process on an error.
    vantor::test::tolerateXErrors();
    juce::VST3PluginFormat format;
    auto instance = load (format, vst3Bundle().getFullPathName());
    ASSERT_NE (instance, nullptr);
    // Lets the work of starting up settle, so that it does not count towards the idle measurement.
    vantor::test::pumpFor (500);

    // User plus system time of the whole process, all threads together, in seconds.
    const auto seconds = [] {
        rusage u {};
        getrusage (RUSAGE_SELF, &u);
        return (double) u.ru_utime.tv_sec + (double) u.ru_stime.tv_sec + ((double) u.ru_utime.tv_usec + (double) u.ru_stime.tv_usec) / 1e6;
    };
    // CPU time divided by elapsed time over ten seconds: 0.2 s of work in 10 s is 0.02, or 2 % of
    // one core. Several busy threads can push it above 1. Each call adds its ten seconds to the
    // test.
    const auto idleShare = [&] {
        const auto cpu = seconds();
        const auto wall = juce::Time::getMillisecondCounterHiRes();
        vantor::test::pumpFor (10000);
        return (seconds() - cpu) / ((juce::Time::getMillisecondCounterHiRes() - wall) / 1000.0);
    };
    // The baseline has to be taken before the editor exists. Both shares are only printed, not
    // checked.
    const auto withoutEditor = idleShare();

    const auto start = juce::Time::getMillisecondCounterHiRes();
    // The caller owns the editor, while the processor keeps a pointer to it; the teardown at the
    // end has to deal with both.
    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
    const auto created = juce::Time::getMillisecondCounterHiRes() - start;
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 752);
    EXPECT_EQ (editor->getHeight(), 450);

    juce::DocumentWindow window ("Vantor", juce::Colours::black, 0, false);
    window.setUsingNativeTitleBar (false);
    window.setTitleBarHeight (0);
    // The window only borrows the editor, which stays with the unique_ptr, and takes its size from
    // it.
    window.setContentNonOwned (editor.get(), true);
    // The window sits at the screen's origin, because the grabs below use fixed screen
    // coordinates.
    window.setTopLeftPosition (0, 0);
    window.addToDesktop (0);
    window.setVisible (true);
    const auto shown = juce::Time::getMillisecondCounterHiRes();

    // The first paint has finished when the editor's background reaches the screen where the
    // window's own black would show.
    double painted = 0.0;
    // Runs messages for a millisecond, then samples one pixel. A failed grab is ignored and tried
    // again, until five seconds after the editor's creation began; painted is then still 0 and the
    // check below fails.
    while (painted == 0.0 && juce::Time::getMillisecondCounterHiRes() - start < 5000.0)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        const auto probe = grabScreen (1, 1, 700, 100);
        if (probe.isValid() && probe.getPixelAt (0, 0) != juce::Colours::black)
            painted = juce::Time::getMillisecondCounterHiRes();
    }
    EXPECT_GT (painted, 0.0);
    // Keeps the work that follows the first paint out of the idle share.
    vantor::test::pumpFor (1500);

    const auto share = idleShare();
    std::cout << "plug-in editor created in " << created << " ms, shown " << (shown - start)
              << " ms after createEditor, first paint on screen " << (painted - start) << " ms after createEditor; idle share of a core with it open " << share * 100.0 << " %, without it " << withoutEditor * 100.0 << " %" << std::endl;

    // The screen's picture: the module paints into its own window inside ours.
    const auto picture = grabScreen (752, 450);
    ASSERT_TRUE (picture.isValid());
    const auto png = juce::File (VANTOR_BUILD_DIR).getChildFile ("editor-vst3.png");
    // A FileOutputStream appends to an existing file, so a picture from an earlier run has to go.
    // The block around the stream closes the file before the test goes on.
    png.deleteFile();
    {
        juce::FileOutputStream out (png);
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (picture, out));
    }
    // The program's editor fills itself with its scheme's background, unlike the generic editor's.
    EXPECT_NE (picture.getPixelAt (700, 100), juce::Colours::black);

    // The window lets go of the editor first, as it would otherwise hold a pointer to a deleted
    // component. The processor is then told to forget it, and only after that is it destroyed.
    window.clearContentComponent();
    window.removeFromDesktop();
    instance->editorBeingDeleted (editor.get());
    editor.reset();
}

#endif

namespace
{
// Takes off the hosting's wrapper and base 64 layer and gives the plug-in's own document as text,
// or an empty string if a layer is missing or cannot be decoded.
juce::String componentStateText (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock block;
    instance.getStateInformation (block);
    const auto head = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    juce::MemoryBlock component;
    if (head == nullptr || head->getChildByName ("IComponent") == nullptr
        || ! component.fromBase64Encoding (head->getChildByName ("IComponent")->getAllSubText()))
        return {};
    return component.toString();
}

void setComponentStateText (juce::AudioPluginInstance& instance, const juce::String& text)
{
    // The reverse of componentStateText. The element carries component data only and no separate
    // state for the controller.
    juce::XmlElement head ("VST3PluginState");
    // The byte count leaves out the terminating zero, so the plug-in receives just the text.
    const juce::MemoryBlock bytes (text.toRawUTF8(), text.getNumBytesAsUTF8());
    head.createNewChildElement ("IComponent")->addTextElement (bytes.toBase64Encoding());
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (head, block);
    instance.setStateInformation (block.getData(), (int) block.getSize());
}

// Plays the note until it sounds or the time runs out, after letting earlier voices end.
float loudestOfNote (juce::AudioPluginInstance& instance, int note, juce::uint32 waitMs)
{
    juce::AudioBuffer<float> buffer (instance.getTotalNumOutputChannels(), 512);
    // 200 blocks of 512 are 102400 frames, about 2.1 seconds at 48000, for voices of an earlier
    // note to fade out. Without this their tail would count as the new note's sound.
    for (int i = 0; i < 200; ++i)
    {
        juce::MidiBuffer none;
        instance.processBlock (buffer, none);
    }

    float loudest = 0.0f;
    const auto deadline = juce::Time::getMillisecondCounter() + waitMs;
    // A note that stays silent uses up the whole of waitMs and gives 0, so a check for silence
    // takes that long.
    while (loudest == 0.0f && juce::Time::getMillisecondCounter() < deadline)
    {
        buffer.clear();
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
        instance.processBlock (buffer, midi);
        loudest = buffer.getMagnitude (0, 512);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }
    return loudest;
}
} // namespace

// A project whose pad names a kit with a manifest nested far deeper than any document of ours:
// the host restores it, lives on, and the other pads play.
TEST (PluginModules, Vst3ModuleRestoresAStateNamingADeeplyNestedKit)
{
    vantor::test::ScopedTempFolder temp;
    const auto kitFile = temp / "Deep Kit.vantor";
    // The kit contains a real sample beside the nested manifest, so the location set below names
    // an entry that exists in the archive.
    ASSERT_TRUE (vantor::test::KitFixtures::writeZip (kitFile, { { "Samples/kick.wav", vantor::test::KitFixtures::wav (1) },
                                                                 { "kit1.xml", vantor::test::KitFixtures::text (vantor::test::KitFixtures::nestedManifest (30000)) } }));
    const auto snare = temp / "snare.wav";
    const auto snareBytes = vantor::test::KitFixtures::wav (2);
    ASSERT_TRUE (snare.replaceWithData (snareBytes.getData(), snareBytes.getSize()));

    juce::VST3PluginFormat format;
    auto instance = load (format, vst3Bundle().getFullPathName());
    ASSERT_NE (instance, nullptr);
    instance->enableAllBuses();
    instance->prepareToPlay (48000.0, 512);

    // The module's own state, with its pads replaced: pad 1 names the nested kit's entry, pad 2 a file.
    const auto xml = juce::parseXML (componentStateText (*instance));
    // The plug-in's own document serves as the template: only the sounds are replaced, and the
    // rest stays as it was saved.
    ASSERT_NE (xml, nullptr);
    auto* sounds = xml->getChildByName ("state") != nullptr ? xml->getChildByName ("state")->getChildByName ("sounds") : nullptr;
    ASSERT_NE (sounds, nullptr) << xml->toString();
    // Also removes the factory sounds, which is why note 38 must be silent later on.
    sounds->deleteAllChildElements();
    auto* deep = sounds->createNewChildElement ("sound");
    deep->setAttribute ("slot", 0);
    // The file's URL starts with "file:", five characters that substring drops, so the location
    // reads "kit:", the escaped path of the kit and then the entry inside it.
    deep->setAttribute ("location", "kit:" + juce::URL (kitFile).toString (false).substring (5) + "/Samples/kick.wav");
    auto* plain = sounds->createNewChildElement ("sound");
    plain->setAttribute ("slot", 1);
    plain->setAttribute ("location", juce::URL (snare).toString (false));

    setComponentStateText (*instance, xml->toString());

    // Restored: the file's pad plays, the factory kit's other pads are gone, the references are kept.
    EXPECT_GT (loudestOfNote (*instance, 37, 10000), 0.1f);
    // Slot 2 has no sound in the new state. The full second has to pass without any output.
    EXPECT_EQ (loudestOfNote (*instance, 38, 1000), 0.0f);
    const auto restored = juce::parseXML (componentStateText (*instance));
    ASSERT_NE (restored, nullptr);
    const auto text = restored->toString();
    // The reference has to survive being saved again, even though its kit has an unusable
    // manifest. It is matched in its escaped form, with the space as %20.
    EXPECT_TRUE (text.contains ("Deep%20Kit.vantor/Samples/kick.wav")) << text;
    EXPECT_TRUE (text.contains ("snare.wav")) << text;
    instance->releaseResources();
}
