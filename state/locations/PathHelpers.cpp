/*
 * Answers questions about paths and URLs: which volume or kit file a path lies in, what a file URL
 * means locally, and which entries of a folder are audio files. One group works on text alone and
 * never needs the file to exist; the other asks the file system through stat() or FolderListing.
 * Browsing, the search for audio in a folder and the extension test all rely on
 * getAudioFileWildcard(), so they agree on what counts as audio. Failures come back as empty
 * values or false.
 */
#include "state/locations/PathHelpers.h"

#include <algorithm>
#include <set>
#include <sys/stat.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include "engine/core/EngineText.h"
#include "platform/text/Utf8Text.h"
#include "platform/search/FolderListing.h"
#include "platform/search/WildcardPatterns.h"

namespace
{
const juce::String separator = juce::File::getSeparatorString();



// Built once, on first use. The set drops extensions that several formats share and keeps the rest
// in sorted order.
const std::set<juce::String>& basicExtensionsLowerCase()
{
    static const std::set<juce::String> extensions = []
    {
        juce::AudioFormatManager manager;
        manager.registerBasicFormats();
        std::set<juce::String> result;
        for (auto* format : manager)
            for (const auto& extension : format->getFileExtensions())
                result.insert (extension.toLowerCase());
        return result;
    }();
    return extensions;
}

// Looks at the last path piece only; a file with an ordinary name inside a hidden folder does not
// count as hidden.
bool isHiddenName (const juce::File& file)
{
    return file.getFileName().startsWithChar ('.');
}
} // namespace

bool isRegularFile (const juce::File& file)
{
    // stat() follows links, so a link to a regular file counts and a broken link does not.
    struct stat info {};
    return file != juce::File() && ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}

bool VolumeEntry::isConnected() const
{
    if (isEmpty())
        return false;
    if (root == juce::File ("/"))
        return true;

    struct stat self {}, parent {};
    if (::stat (root.getFullPathName().toRawUTF8(), &self) != 0 || ! S_ISDIR (self.st_mode))
        return false;
    if (::stat (root.getParentDirectory().getFullPathName().toRawUTF8(), &parent) != 0)
        return false;
    // A differing device number means that a file system is mounted on this folder. A folder left
    // behind under /media after unmounting shares its parent's device and fails. An equal inode on
    // the same device means the folder is its own parent, as at the top of a file system.
    return self.st_dev != parent.st_dev || self.st_ino == parent.st_ino;
}

// Decides by the path's pieces without asking for a mount, so a volume that is unplugged still
// gets its entry and isConnected() tells the difference.
VolumeEntry getVolumeOfPath (const FilePath& path)
{
    const auto file = path.getFile();
    if (file == juce::File())
        return {};

    const auto pieces = juce::StringArray::fromTokens (file.getFullPathName(), separator, "");
    juce::StringArray parts;
    for (const auto& piece : pieces)
        if (piece.isNotEmpty())
            parts.add (piece);

    auto mounted = [] (const juce::StringArray& prefix, const juce::String& name)
    {
        VolumeEntry entry;
        entry.root = juce::File (separator + prefix.joinIntoString (separator) + separator + name);
        entry.name = name;
        return entry;
    };

    // "/media/USER/STICK/a.wav" gives the root "/media/USER/STICK" and the name "STICK".
    // "/media/USER" alone has only two pieces and falls through to the root volume.
    if (parts.size() >= 3 && parts[0] == "media")
        return mounted ({ parts[0], parts[1] }, parts[2]);
    if (parts.size() >= 4 && parts[0] == "run" && parts[1] == "media")
        return mounted ({ parts[0], parts[1], parts[2] }, parts[3]);
    if (parts.size() >= 2 && parts[0] == "mnt")
        return mounted ({ parts[0] }, parts[1]);

    VolumeEntry rootVolume;
    rootVolume.root = juce::File ("/");
    rootVolume.name = "/";
    return rootVolume;
}

bool isFolderWithAudioFiles (const juce::File& folder)
{
    if (! folder.isDirectory())
        return false;

    bool found = false;
    FolderListing::forEach (folder, { .recursive = true, .enterLinkedFolders = true }, [&found] (const FolderListing::Entry& entry) {
        // The extension is tested first, which spares a stat() for other files. The walk must stop
        // at the first hit, because the next entry would overwrite `found`.
        found = isAudioFileExtension (entry.file.getFileExtension()) && isRegularFile (entry.file);
        return ! found;
    });
    return found;
}

juce::String getUrlScheme (const juce::String& urlText)
{
    const auto colon = urlText.indexOfChar (':');
    if (colon <= 0)
        return {};

    const auto scheme = urlText.substring (0, colon);
    if (! scheme.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+-."))
        return {};
    return scheme;
}

namespace
{
// The framework drops what climbs above the root and is left with a relative name.
bool climbsAboveRoot (const juce::String& path)
{
    // Most paths have no ".." at all; they are not split (file lists ask this of every entry).
    if (! path.contains (".."))
        return false;

    // The depth below the root after each piece. "/a/../../b" goes 1, 0, -1 and climbs out;
    // "/a/../b" goes 1, 0, 1 and stays inside. Checking at each step matters, because a later name
    // could bring the count back above zero.
    int depth = 0;
    for (const auto& piece : juce::StringArray::fromTokens (path, "/", ""))
    {
        if (piece == "..")
        {
            if (--depth < 0)
                return true;
        }
        else if (piece.isNotEmpty() && piece != ".")
        {
            // A name that merely contains two dots, such as "a..b", counts as an ordinary folder.
            ++depth;
        }
    }
    return false;
}
} // namespace

juce::File absoluteFileOf (const juce::String& path)
{
    if (! path.startsWithChar ('/') || climbsAboveRoot (path))
        return {};

    const juce::File file (path);
    // The framework may rewrite the text, so its result must be absolute too.
    return file.getFullPathName().startsWithChar ('/') ? file : juce::File();
}

bool isInsideFolder (const juce::File& file, const juce::File& folder)
{
    // A folder does not count as lying inside itself.
    return file.getFullPathName().startsWithChar ('/') && folder.getFullPathName().startsWithChar ('/')
        && file.isAChildOf (folder);
}

juce::File childFileOf (const juce::File& folder, const juce::String& relativePath)
{
    const auto child = folder.getChildFile (relativePath);
    if (child.getFullPathName().startsWithChar ('/') || ! folder.getFullPathName().startsWithChar ('/'))
        return child;
    // A leading "./" keeps the framework from reading "~" as a home reference, so "~kick.wav" in
    // /samples becomes /samples/~kick.wav. A relative folder is not retried, since its children
    // cannot be absolute anyway.
    return folder.getChildFile ("./" + relativePath);
}

juce::String fileUrlToPath (const juce::URL& url)
{
    const auto text = url.toString (false);
    if (getUrlScheme (text) != "file")
        return {};

    // Network paths ("file://server/share/...") do not exist on this system.
    if (! text.startsWith ("file:///"))
        return {};

    // Drops "file:" and then every leading slash, so extra slashes at the front do not change the
    // path.
    auto rest = text.substring (5);
    while (rest.startsWithChar ('/'))
        rest = rest.substring (1);

    const auto end = rest.indexOfAnyOf ("/:");
    const auto firstComponent = end < 0 ? rest : rest.substring (0, end);
    const auto subPath = end < 0 ? juce::String() : rest.substring (end).fromFirstOccurrenceOf ("/", false, false);

    // A piece whose escapes are no text makes the whole path unusable.
    const auto unescape = [] (const juce::String& piece, bool& ok)
    {
        // A plus is escaped before decoding so that it comes back as a plus; URL decoding commonly
        // turns it into a space.
        const auto decoded = Utf8Text::unescapeUrlText (piece.replace ("+", "%2B"));
        // Nothing decoded from a piece that held text is the sign of failure. The flag only ever
        // goes from true to false, so one bad piece is remembered to the end.
        ok = ok && (decoded.isNotEmpty() || piece.isEmpty());
        return decoded;
    };

    bool ok = true;
    juce::String path = separator + unescape (firstComponent, ok);

    for (const auto& piece : juce::StringArray::fromTokens (subPath, "/", ""))
        if (piece.isNotEmpty())
            path += separator + unescape (piece, ok);

    if (! ok)
        return {};

    return path == separator && firstComponent.isEmpty() ? juce::String() : path;
}

bool isLocalFileUrl (const juce::URL& url)
{
    const auto path = fileUrlToPath (url);
    return path.isNotEmpty() && juce::File::isAbsolutePath (path);
}

int countPathSeparators (const juce::File& file, const juce::File& folder)
{
    // Zero for a direct child and one more for each folder between: /a/b/c.wav seen from /a is
    // "b/c.wav" and counts 1.
    return file.getRelativePathFrom (folder).retainCharacters (separator).length();
}

juce::String joinUrlPath (const juce::String& base, const juce::String& name)
{
    return base.endsWithChar ('/') ? base + name : base + "/" + name;
}

juce::String getUrlFolderPrefix (const juce::String& name)
{
    const auto slash = name.lastIndexOfChar ('/');
    // "Kit/Kick/a.wav" gives "Kit/Kick/" with its slash. A name whose only slash is the first
    // character has no folder and gives empty text.
    return slash > 0 ? name.substring (0, slash + 1) : juce::String();
}

juce::String getUrlPathFileName (const juce::String& name)
{
    // Text without a slash comes back whole, so the extension and name helpers below accept bare
    // names too.
    return name.fromLastOccurrenceOf ("/", false, false);
}

juce::String getUrlPathExtension (const juce::String& name)
{
    // Cutting to the last piece first keeps a folder's dot out of it: "v1.2/kick" has no
    // extension. A name like ".wav" is all extension, and its name part is empty.
    const auto last = getUrlPathFileName (name);
    const auto dot = last.lastIndexOfChar ('.');
    return dot < 0 ? juce::String() : last.substring (dot);
}

juce::String getUrlPathNameWithoutExtension (const juce::String& name)
{
    const auto last = getUrlPathFileName (name);
    const auto dot = last.lastIndexOfChar ('.');
    return dot < 0 ? last : last.substring (0, dot);
}

juce::String getStoredPathFileName (const juce::String& storedPath)
{
    // The later of the two separators wins. With neither, both searches give -1 and the cut at 0
    // returns the whole text.
    const auto cut = juce::jmax (storedPath.lastIndexOfChar ('/'), storedPath.lastIndexOfChar ('\\'));
    return storedPath.substring (cut + 1);
}

std::vector<FilePath> listFilesForBrowsing (const FilePath& folder, int whatToLookFor, const juce::String& wildcard)
{
    const auto folderFile = folder.getFile();
    if (folderFile == juce::File() || ! folderFile.isDirectory())
        return {};

    const bool ignoreHidden = (whatToLookFor & juce::File::ignoreHiddenFiles) != 0;
    const WildcardPatterns filter (wildcard);

    // Keeps the folder flag next to the path so that sorting need not ask the file system again.
    struct Listed
    {
        juce::String path;
        bool isFolder;
    };
    std::vector<Listed> listed;

    const bool folders = (whatToLookFor & juce::File::findDirectories) != 0;
    const bool files = (whatToLookFor & juce::File::findFiles) != 0;
    if (folders || files)
        FolderListing::forEach (folderFile, { .what = folders && files ? FolderListing::What::both : folders ? FolderListing::What::folders : FolderListing::What::files },
                                [&] (const FolderListing::Entry& entry) {
            // Returning true goes on to the next entry, for those left out as well.
            if (ignoreHidden && (entry.isHidden || isHiddenName (entry.file)))
                return true;
            // Folders skip the wildcard, which applies to file names only.
            if (entry.isFolder)
                listed.push_back ({ entry.file.getFullPathName(), true });
            else if (filter.matches (entry.file.getFileName()) && isRegularFile (entry.file))
                listed.push_back ({ entry.file.getFullPathName(), false });
            return true;
        });

    std::sort (listed.begin(), listed.end(), [] (const Listed& a, const Listed& b)
    {
        if (a.isFolder != b.isFolder)
            return a.isFolder;
        // Natural order compares runs of digits as numbers, so "kick2" comes before "kick10".
        return a.path.compareNatural (b.path, false) < 0;
    });

    std::vector<FilePath> result;
    result.reserve (listed.size());
    for (const auto& item : listed)
        result.emplace_back (item.path);
    return result;
}

std::vector<FilePath> findAudioFiles (const FilePath& folder)
{
    // The order of this listing also decides what findAdjacentSample() takes as next and previous.
    return listFilesForBrowsing (folder, juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, getAudioFileWildcard());
}

// Walks from the end of the path towards the root, collecting the pieces it passes.
// "/s/Drums.vantor/Kick/a.wav" gives the kit "/s/Drums.vantor" and the entry "Kick/a.wav". With
// nested kit names the deepest one wins, and a path that is itself a kit has an empty entry.
KitPathSplit findEnclosingKitPath (const juce::String& path)
{
    if (getPathLastPiece (path).isEmpty())
        return {};

    auto current = path;
    juce::StringArray components;

    for (;;)
    {
        const auto parent = getPathParentText (current);
        // getPathParentText() returns its input at "/" and for text without a separator; this ends
        // the loop.
        if (parent == current)
            return {};

        const auto dot = current.lastIndexOfChar ('.');
        // The dot must come after the last separator, or a parent folder's extension would be
        // taken for that of the current piece.
        if (dot > current.lastIndexOf (separator) && current.substring (dot).equalsIgnoreCase (kitFileExtension))
            return { current, components.joinIntoString ("/") };

        components.insert (0, getPathLastPiece (current));
        current = parent;
    }
}

juce::String getAudioFileWildcard()
{
    // The program's formats once a processor has registered them; the basic formats before that.
    const auto registered = getSupportedAudioFileExtensions();
    if (registered.isNotEmpty())
        return registered;

    // Put together on each call rather than stored, so that formats registered later take effect
    // at once.
    juce::String wildcard;
    for (const auto& extension : basicExtensionsLowerCase())
        wildcard << "*" << extension << ";";
    return wildcard;
}

bool isAudioFileExtension (const juce::String& extensionWithDot)
{
    if (extensionWithDot.isEmpty())
        return false;
    // Accepts "wav" as well as ".wav". The wildcard matches file names, so a made-up name,
    // "x.wav", is tested.
    const auto withDot = extensionWithDot.startsWithChar ('.') ? extensionWithDot : "." + extensionWithDot;
    return WildcardPatterns (getAudioFileWildcard()).matches ("x" + withDot);
}

juce::String getPathParentText (const juce::String& path)
{
    // "/a/b.wav" gives "/a", "/a" gives "/", and "/" gives itself. findEnclosingKitPath() depends
    // on that last step to stop.
    const auto slash = path.lastIndexOf (juce::File::getSeparatorString());
    if (slash < 0)
        return path;
    if (slash == 0)
        return juce::File::getSeparatorString();
    return path.substring (0, slash);
}

juce::String getPathLastPiece (const juce::String& path)
{
    // Empty for a path that ends with a separator, which findEnclosingKitPath() turns down at its
    // start.
    return path.fromLastOccurrenceOf (juce::File::getSeparatorString(), false, false);
}
