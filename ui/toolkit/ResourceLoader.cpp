/*
 * Finds compiled-in resources by name and returns either a pointer to the data or a copied block.
 * The copying method first turns a file name into a resource name.
 */
#include "ui/toolkit/ResourceLoader.h"

#include "VantorResources.h"

const char* ResourceLoader::getNamedResource (const char* resourceName, int& sizeInBytes)
{
    sizeInBytes = 0;

    if (resourceName == nullptr || *resourceName == 0)
        return nullptr;

    return VantorResources::getNamedResource (resourceName, sizeInBytes);
}

juce::MemoryBlock ResourceLoader::loadNamedResource (const juce::String& fileName)
{
    int size = 0;
    // Every dot is replaced, so "a.b.svg" looks up "a_b_svg".
    const auto* data = getNamedResource (fileName.replace (".", "_").toRawUTF8(), size);

    if (data == nullptr || size <= 0)
        return {};

    return { data, static_cast<size_t> (size) };
}
