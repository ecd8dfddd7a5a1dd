/*
 * Names, places, hashes and moves a downloaded file through stateless functions that report
 * failure by an empty result or false. Both copying and moving create the destination exclusively,
 * so an existing file is never overwritten, even if it appears between a check and the write. A
 * move tries a hard link first and copies only where linking is not possible, and the source is
 * removed only after the destination is complete.
 */
#include "updates/UpdateDownloadFiles.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <juce_cryptography/juce_cryptography.h>

#include "platform/folders/UserFolders.h"

namespace
{
juce::String lastSegment (const juce::String& path)
{
    // With no separator both searches give -1, so the substring starts at 0 and the whole text is
    // kept; a trailing slash gives an empty name.
    const int slash = juce::jmax (path.lastIndexOfChar ('/'), path.lastIndexOfChar ('\\'));
    return path.substring (slash + 1);
}

juce::String urlPath (const juce::String& url)
{
    // Query and fragment go before the last slash is sought: "/files/a.zip?next=/b" must give
    // "a.zip", not "b".
    return url.upToFirstOccurrenceOf ("?", false, false).upToFirstOccurrenceOf ("#", false, false);
}

bool copyExclusively (const juce::File& from, const juce::File& to, const std::function<bool()>& shouldStop = {})
{
    // The source first: nothing is created for a file that cannot be read.
    juce::FileInputStream in (from);
    if (! in.openedOk())
        return false;
    // O_EXCL makes the open fail if anything has that name, a symbolic link included. The unlink
    // further down can therefore only concern a file this call created.
    const int out = ::open (to.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (out < 0)
        return false;

    bool ok = true;
    std::vector<char> buffer (65536);
    for (;;)
    {
        // The stop request is asked once per block of up to 64 KiB; it skips the read, which ends
        // the loop and leads to the cleanup.
        if (shouldStop && shouldStop())
            ok = false;
        const auto n = ok ? in.read (buffer.data(), (int) buffer.size()) : 0;
        if (n < 0 || in.getStatus().failed())
            ok = false;
        if (n <= 0)
            break;
        // write may accept only part of the block, so the rest is offered again from done onwards.
        for (ssize_t done = 0; ok && done < n;)
        {
            const auto w = ::write (out, buffer.data() + done, (size_t) (n - done));
            if (w < 0 && errno == EINTR)
                continue;
            ok = w > 0;
            done += w;
        }
    }
    // close comes first in the expression so that the descriptor is closed after a failure too,
    // and a write error reported only at closing still counts.
    ok = (::close (out) == 0) && ok;
    if (! ok)
        ::unlink (to.getFullPathName().toRawUTF8());
    return ok;
}

// Places the file at exactly this name unless something is there; errno tells why not.
bool placeAt (const juce::File& file, const juce::File& target)
{
    const auto* from = file.getFullPathName().toRawUTF8();
    const auto* to = target.getFullPathName().toRawUTF8();

    // A hard link is made only where nothing is: the atomic "no replace" of one file system.
    if (::link (from, to) == 0)
    {
        ::unlink (from);
        return true;
    }
    // These errors mean that a link cannot be made here, as across file systems, so copying is
    // worth trying. Others, such as EEXIST for a taken name, end the attempt.
    if (errno != EXDEV && errno != EPERM && errno != ENOTSUP)
        return false;

    if (! copyExclusively (file, target))
        return false;
    ::unlink (from);
    return true;
}
} // namespace

juce::String UpdateDownloadFiles::fileNameFor (const UpdateQuery::Download& download)
{
    const auto urlName = lastSegment (urlPath (download.url));
    auto name = lastSegment (download.fileName.isNotEmpty() ? download.fileName : urlName);

    if (name.isEmpty() || name == "." || name == "..")
    {
        const int dot = urlName.lastIndexOfChar ('.');
        // For a record named ".." and a URL ending in "setup.tar.gz" this gives "VantorUpdate.gz".
        // A leading dot, as in ".hidden", starts no extension, and ".." is excluded because its
        // second dot would pass the test.
        const auto extension = (dot > 0 && urlName != "..") ? urlName.substring (dot) : juce::String();
        name = fallbackName + extension;
    }
    return name;
}

juce::File UpdateDownloadFiles::targetFor (const UpdateQuery::Download& download, const juce::File& downloadsFolder)
{
    const auto target = downloadsFolder.getChildFile (fileNameFor (download));
    // getChildFile can leave the folder, for instance when a name starting with "~" is read as an
    // absolute path; comparing the parent catches that.
    return target.getParentDirectory() == downloadsFolder ? target : juce::File();
}

juce::File UpdateDownloadFiles::makePrivateFolder()
{
    const auto base = UserFolders::privateTemporaryFolder();
    if (base == juce::File())
        return {};

    auto pattern = base.getChildFile ("download-XXXXXX").getFullPathName().toStdString();
    // mkdtemp replaces the six X characters in place, so the pattern must be writable and
    // afterwards holds the real path.
    if (::mkdtemp (pattern.data()) == nullptr)
        return {};
    return juce::File (juce::String (pattern));
}

juce::String UpdateDownloadFiles::sha256Of (const juce::File& file)
{
    juce::FileInputStream in (file);
    // Opening a directory for reading can succeed, hence the second test.
    if (! in.openedOk() || ! file.existsAsFile())
        return {};

    const auto size = in.getTotalLength();
    juce::SHA256 digest (in, -1);
    // A read that stopped early is no digest of the file.
    if (in.getPosition() != size)
        return {};
    return digest.toHexString();
}

bool UpdateDownloadFiles::copyToNewFile (const juce::File& file, const juce::File& target, const std::function<bool()>& shouldStop)
{
    return copyExclusively (file, target, shouldStop);
}

juce::File UpdateDownloadFiles::moveWithoutReplacing (const juce::File& file, const juce::File& target)
{
    const auto folder = target.getParentDirectory();
    if (! folder.isDirectory() && ! folder.createDirectory().wasOk())
        return {};

    // The free names are looked for again when one is taken in the meantime.
    auto candidate = target;
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        if (! candidate.exists() && placeAt (file, candidate))
            return candidate;
        // A candidate that exists now was taken, before or during the attempt, so another name is
        // sought: "a.zip" leads to "a(2).zip". If it still does not exist, placing failed for
        // another reason and a new name would not help.
        if (candidate.exists())
            candidate = target.getNonexistentSibling (true);
        else
            return {};
    }
    return {};
}
