#include "KitFixtures.h"

#include "state/StateIdentifiers.h"
#include "support/WavFixtures.h"

namespace ids = StateIdentifiers;

namespace vantor::test
{
namespace
{
juce::uint32 u32 (const juce::MemoryBlock& b, size_t at)
{
    auto* p = static_cast<const juce::uint8*> (b.getData()) + at;
    return (juce::uint32) p[0] | ((juce::uint32) p[1] << 8) | ((juce::uint32) p[2] << 16) | ((juce::uint32) p[3] << 24);
}

int u16 (const juce::MemoryBlock& b, size_t at)
{
    auto* p = static_cast<const juce::uint8*> (b.getData()) + at;
    return p[0] | (p[1] << 8);
}
} // namespace

bool KitFixtures::writeZip (const juce::File& file, const std::vector<ZipItem>& items)
{
    juce::ZipFile::Builder builder;
    for (const auto& item : items)
        builder.addEntry (new juce::MemoryInputStream (item.bytes, true), 0, item.name, juce::Time::getCurrentTime());

    file.deleteFile();
    file.getParentDirectory().createDirectory();
    juce::FileOutputStream out (file);
    return out.openedOk() && builder.writeToStream (out, nullptr);
}

juce::String KitFixtures::manifest (const std::vector<juce::NamedValueSet>& sounds, int version)
{
    juce::XmlElement root ("vantor");
    root.setAttribute ("version", version);
    root.setAttribute ("minorVersion", 1);
    root.setAttribute ("creator", "Vantor 2.1.1");
    auto* kit = root.createNewChildElement ("kit");
    kit->setAttribute ("label", "Fixture");
    auto* soundsElement = kit->createNewChildElement ("sounds");
    for (const auto& properties : sounds)
    {
        auto* sound = soundsElement->createNewChildElement ("sound");
        for (const auto& property : properties)
            sound->setAttribute (property.name, property.value.toString());
    }
    kit->createNewChildElement ("meta")->setAttribute ("creator", "Fixture Maker");
    return root.toString();
}

juce::MemoryBlock KitFixtures::text (const juce::String& s)
{
    return { s.toRawUTF8(), s.getNumBytesAsUTF8() };
}

juce::MemoryBlock KitFixtures::wav (int seed, int frames)
{
    const auto buffer = WavFixtures::noiseBursts (2, frames, { 0 }, frames, 0.5f, seed);
    juce::TemporaryFile temporary (".wav");
    WavFixtures::write (temporary.getFile(), buffer, 48000.0, 16);
    juce::MemoryBlock bytes;
    temporary.getFile().loadFileAsData (bytes);
    return bytes;
}

juce::ValueTree KitFixtures::state (const juce::StringArray& locations)
{
    juce::ValueTree root (ids::state);
    juce::ValueTree sounds (ids::sounds);
    for (int i = 0; i < locations.size(); ++i)
        sounds.appendChild (juce::ValueTree (ids::sound, { { ids::slot, i }, { ids::location, locations[i] } }), nullptr);
    root.appendChild (sounds, nullptr);
    root.appendChild (juce::ValueTree (ids::kit, { { ids::label, "Live" } }), nullptr);
    root.appendChild (juce::ValueTree (ids::meta, { { ids::creator, "Tester" } }), nullptr);
    return root;
}

std::vector<KitFixtures::LocalHeader> KitFixtures::localHeaders (const juce::File& file)
{
    std::vector<LocalHeader> headers;
    juce::MemoryBlock b;
    if (! file.loadFileAsData (b))
        return headers;

    size_t pos = 0;
    while (pos + 30 <= b.getSize() && u32 (b, pos) == 0x04034b50)
    {
        const int method = u16 (b, pos + 8);
        const auto compressed = u32 (b, pos + 18);
        const auto nameLength = (size_t) u16 (b, pos + 26);
        const auto extraLength = (size_t) u16 (b, pos + 28);
        headers.push_back ({ juce::String::fromUTF8 (static_cast<const char*> (b.getData()) + pos + 30, (int) nameLength), method });
        pos += 30 + nameLength + extraLength + compressed;
    }
    return headers;
}

bool KitFixtures::patchDeclaredSize (const juce::File& file, const juce::String& entryName, juce::uint32 size)
{
    juce::MemoryBlock b;
    if (! file.loadFileAsData (b))
        return false;

    bool patched = false;
    for (size_t pos = 0; pos + 46 <= b.getSize(); ++pos)
    {
        if (u32 (b, pos) != 0x02014b50)
            continue;
        const auto nameLength = (size_t) u16 (b, pos + 28);
        const auto name = juce::String::fromUTF8 (static_cast<const char*> (b.getData()) + pos + 46, (int) nameLength);
        if (name != entryName)
            continue;
        auto* p = static_cast<juce::uint8*> (b.getData()) + pos;
        for (int i = 0; i < 4; ++i)
        {
            p[20 + i] = (juce::uint8) (size >> (8 * i)); // compressed
            p[24 + i] = (juce::uint8) (size >> (8 * i)); // uncompressed
        }
        patched = true;
    }
    return patched && file.replaceWithData (b.getData(), b.getSize());
}
} // namespace vantor::test
