/*
 * Reads one folder in full into memory and closes it again, so a walk holds no directory handle
 * open while it descends.
 */
#include "platform/search/FolderEntries.h"

#include <dirent.h>

bool FolderEntries::isDotOrDotDot (const char* n)
{
    return n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0));
}

bool FolderEntries::read (const std::string& path, std::vector<Item>& items)
{
    DIR* dir = ::opendir (path.c_str());
    if (dir == nullptr)
        return false;
    // Entries are appended; items already in the list stay.
    while (const dirent* entry = ::readdir (dir))
        if (! isDotOrDotDot (entry->d_name))
            items.push_back ({ entry->d_name, entry->d_type });
    ::closedir (dir);
    return true;
}
