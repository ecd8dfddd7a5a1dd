/*
 * Checks how registry text is parsed, which files are searched and in what order, and how the
 * InstallLocation value decides the kit folders. The folder tests replace the registry's text
 * through a scoped override, each in its own block so that one ends before the next begins.
 */
#include <gtest/gtest.h>

#include "platform/registry/Registry.h"
#include "state/files/ApplicationFolders.h"

TEST (Registry, ParsesTextAndNumbersAndSkipsMalformedLines)
{
    // Big is 2^32, one more than 32 bits hold, and Neg is below zero. InstallLocation has blanks
    // around it and a carriage return, all of which must be trimmed off.
    const juce::String text = "# comment\n"
                              "; another\n"
                              "  InstallLocation = /opt/vantor/data  \r\n"
                              "garbage line\n"
                              "=novalue\n"
                              "Big=dword:4294967296\n"
                              "Neg=dword:-1\n"
                              "VStNativeType=dword:64\n";

    const auto location = Registry::parse (text, "InstallLocation");
    ASSERT_TRUE (location.has_value());
    EXPECT_EQ (location->type, Registry::Value::Type::text);
    EXPECT_EQ (location->text, "/opt/vantor/data");

    const auto type = Registry::parse (text, "VStNativeType");
    ASSERT_TRUE (type.has_value());
    EXPECT_EQ (type->type, Registry::Value::Type::dword);
    // The digits after "dword:" are decimal: 64 stays 64 and is not read as hexadecimal, which
    // would give 100.
    EXPECT_EQ (type->number, 64u);
    EXPECT_EQ (type->asText(), "64");

    // Out of range numbers are not values; names compare exactly.
    EXPECT_FALSE (Registry::parse (text, "Big").has_value());
    EXPECT_FALSE (Registry::parse (text, "Neg").has_value());
    EXPECT_FALSE (Registry::parse (text, "installlocation").has_value());
    EXPECT_FALSE (Registry::parse (text, "Missing").has_value());
}

TEST (Registry, SearchesBesideTheModuleThenEtc)
{
    const auto files = Registry::getSearchFiles();
    ASSERT_EQ (files.size(), 2);
    EXPECT_EQ (files[0].getFileName(), "Vantor.registry");
    EXPECT_TRUE (files[0].getParentDirectory().isDirectory());
    EXPECT_EQ (files[1].getFullPathName(), "/etc/vantor/registry");
}

TEST (ApplicationFolders, KitFoldersWithAndWithoutInstallLocation)
{
    {
        Registry::ScopedOverride none ("");
        const auto folders = getKitFolders ("Factory Kits");
        ASSERT_EQ (folders.size(), 2u);
        // The install location keeps its place as an empty File when there is none, so the app
        // data folder is at index 1 either way.
        EXPECT_EQ (folders[0], juce::File());
        EXPECT_EQ (folders[1], getAppDataFile ("Factory Kits"));
    }
    {
        Registry::ScopedOverride installed ("InstallLocation=/opt/vantor\n");
        const auto folders = getKitFolders ("Mapping Presets");
        EXPECT_EQ (folders[0].getFullPathName(), "/opt/vantor/Mapping Presets");
    }
    {
        // A number is read as its decimal text; not being an absolute path, it names no folder here.
        Registry::ScopedOverride number ("InstallLocation=dword:123\n");
        EXPECT_EQ (Registry::readText ("InstallLocation"), "123");
        EXPECT_EQ (getInstallLocationFile ("Factory Kits"), juce::File());
    }
}
