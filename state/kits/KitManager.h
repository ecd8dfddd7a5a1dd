#pragma once

#include <map>
#include <memory>
#include <set>
#include <vector>

#include <juce_core/juce_core.h>

#include "state/document/StateLocationResolver.h"
#include "state/kits/Kit.h"

// The kit library of one processor: factory and user kits by name (user kits scanned last, so
// they win), kits found elsewhere kept by path, the default kit, kit authors, copies into the user kits.
// Message thread only.
class KitManager : public StateLocationResolver
{
public:
    static constexpr const char* defaultKitName = "Verir 808";

    KitManager();
    ~KitManager() override;

    void rescan();
    std::vector<std::shared_ptr<Kit>> scanKitFolder (const juce::File& folder);
    std::vector<std::shared_ptr<Kit>> scanUserKits();

    std::vector<std::shared_ptr<Kit>> getKits (KitKind kind) const;
    std::vector<std::shared_ptr<Kit>> getFactoryKits() const { return getKits (KitKind::factory); }

    // A factory or user kit registered under exactly this name.
    std::shared_ptr<Kit> getKit (const juce::String& name) const;
    std::shared_ptr<Kit> getDefaultKit() const { return getKit (defaultKitName); }

    // Any registered kit (by name or elsewhere) whose file is this one.
    std::shared_ptr<Kit> getKitForFile (const juce::File& kitFile) const;

    // Factory and user kits go by name; kits elsewhere are kept by path and never take a name.
    void addKit (std::shared_ptr<Kit> kit);

    juce::String getKitCreator (const juce::String& kitFilePath);

    std::shared_ptr<Kit> copyKitToUserKits (const juce::File& kitFile, const juce::String& newName);

    static juce::File getUserKitsFolder();

    // A kit name usable as a file name: no separators, not "." or "..", no control characters.
    static bool isValidKitName (const juce::String& name);

    // StateLocationResolver
    juce::String getKitFileUrl (const std::shared_ptr<Kit>& kit) const override;
    juce::String getKitRelativeLocation (const std::shared_ptr<Kit>& kit, const juce::String& relativePath) const override;
    juce::String normaliseLocation (const juce::String& location, const std::shared_ptr<Kit>& kit) const override;
    juce::String upgradeLegacyLocation (const juce::String& url) const override;

private:
    std::map<juce::String, std::shared_ptr<Kit>> kitsByName;
    std::set<std::shared_ptr<Kit>> otherKits;
    std::map<juce::String, juce::String> creatorsByKitFile;
};
