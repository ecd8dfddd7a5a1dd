/*
 * Lists a folder through a stack of frames, depth first, handing matching entries to a visitor.
 * For each entry it settles the type, reports it if kind and wildcard fit, and only then considers
 * descending, so a folder comes before its contents and can be entered even when it was not itself
 * reported. list collects what the walk reports, while isEmptyFolder reads the folder directly.
 */
#include "platform/search/FolderListing.h"

#include <dirent.h>
#include <sys/stat.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/search/FolderEntries.h"
#include "platform/search/WildcardPatterns.h"
#include "platform/text/Utf8Text.h"

using FolderEntries::Frame;

void FolderListing::forEach (const juce::File& folder, const Options& options, const Visitor& visitor)
{
    const auto rootPath = folder.getFullPathName().toStdString();
    struct stat rootInfo {};
    if (rootPath.empty() || ::stat (rootPath.c_str(), &rootInfo) != 0 || ! S_ISDIR (rootInfo.st_mode))
        return;

    const WildcardPatterns patterns (options.wildcard);
    const bool wantFiles = ((int) options.what & (int) What::files) != 0;
    const bool wantFolders = ((int) options.what & (int) What::folders) != 0;

    // Starts with the root, so a link back to it is not entered again.
    std::set<std::pair<dev_t, ino_t>> entered { { rootInfo.st_dev, rootInfo.st_ino } };
    std::vector<Frame> stack (1);
    stack.back().path = rootPath;
    if (! FolderEntries::read (rootPath, stack.back().items))
        return;

    while (! stack.empty())
    {
        auto& frame = stack.back();
        if (frame.next >= frame.items.size())
        {
            stack.pop_back();
            continue;
        }

        const auto& item = frame.items[frame.next++];
        if (! Utf8Text::isValid (item.name.data(), item.name.size()))
            continue;

        std::string path = frame.path;
        // A root of / keeps its single slash: /etc, not //etc.
        if (path.back() != '/')
            path += '/';
        path += item.name;

        // The type as the framework reports it: a link counts as what it points at, a dangling one as a file.
        bool isFolder = item.type == DT_DIR;
        const bool isLink = item.type == DT_LNK;
        struct stat info {};
        bool haveInfo = false;
        if (item.type == DT_LNK || item.type == DT_UNKNOWN)
        {
            haveInfo = ::stat (path.c_str(), &info) == 0;
            isFolder = haveInfo && S_ISDIR (info.st_mode);
        }

        if (isFolder ? wantFolders : wantFiles)
        {
            const auto name = juce::String::fromUTF8 (item.name.data(), (int) item.name.size());
            if (patterns.matches (name))
            {
                const Entry entry { juce::File (juce::String::fromUTF8 (path.data(), (int) path.size())), isFolder, item.name[0] == '.' };
                // False from the visitor ends the whole listing, not just this folder.
                if (! visitor (entry))
                    return;
            }
        }

        // Reporting and entering are separate choices: a linked folder can still be reported when
        // enterLinkedFolders is off.
        if (! isFolder || ! options.recursive || (isLink && ! options.enterLinkedFolders))
            continue;
        // An entry listed as a folder has not been examined yet, and its device and inode are
        // needed below.
        if (! haveInfo && ::stat (path.c_str(), &info) != 0)
            continue;
        // A folder reachable by two paths can be reported under both, but its contents are listed
        // once.
        if (! entered.insert ({ info.st_dev, info.st_ino }).second)
            continue;

        Frame next;
        next.path = std::move (path);
        // An unreadable subfolder is passed over.
        if (FolderEntries::read (next.path, next.items))
            stack.push_back (std::move (next)); // frame is not used past this point
    }
}

juce::Array<juce::File> FolderListing::list (const juce::File& folder, const Options& options)
{
    juce::Array<juce::File> files;
    forEach (folder, options, [&files] (const Entry& entry) {
        files.add (entry.file);
        return true;
    });
    return files;
}

// A folder that cannot be opened also answers false, so true means it was opened and no entry was
// seen. Reading stops at the first real entry, so a large folder costs little.
bool FolderListing::isEmptyFolder (const juce::File& folder)
{
    const auto path = folder.getFullPathName().toStdString();
    DIR* dir = path.empty() ? nullptr : ::opendir (path.c_str());
    if (dir == nullptr)
        return false;
    bool empty = true;
    while (const dirent* entry = ::readdir (dir))
        if (! FolderEntries::isDotOrDotDot (entry->d_name))
        {
            empty = false;
            break;
        }
    ::closedir (dir);
    return empty;
}
