#pragma once

#include <string>
#include <vector>

// A folder's raw entries as the system lists them, for the walks that must see names before the
// framework's strings do.
namespace FolderEntries
{
struct Item
{
    std::string name;
    unsigned char type; // the dirent type; DT_UNKNOWN where the file system does not say
};

// One folder on a walk's stack, with the next of its entries to visit.
struct Frame
{
    std::string path;
    std::vector<Item> items;
    size_t next = 0;
};

bool isDotOrDotDot (const char* name);

// The folder's entries, "." and ".." left out; false when it cannot be opened.
bool read (const std::string& path, std::vector<Item>& items);
} // namespace FolderEntries
