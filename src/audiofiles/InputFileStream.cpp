#include "audiofiles/InputFileStream.h"

#include <cerrno>
#include <mutex>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

class InputFileStream::OpenFile
{
public:
    OpenFile (int fileDescriptor, juce::int64 fileLength) noexcept : descriptor (fileDescriptor), length (fileLength) {}
    ~OpenFile() { ::close (descriptor); }

    OpenFile (const OpenFile&) = delete;
    OpenFile& operator= (const OpenFile&) = delete;

    // Read with pread only, which leaves the descriptor's own offset alone: the streams
    // over it keep their positions apart and may read on different threads.
    const int descriptor;
    const juce::int64 length;

    // Readers on different threads keep and take the scan.
    mutable std::mutex scanLock;
    mutable std::shared_ptr<const Scan> scan;
};

InputFileStream::InputFileStream (std::shared_ptr<const OpenFile> openFile)
    : file (std::move (openFile)), length (file != nullptr ? file->length : 0)
{
}

InputFileStream::~InputFileStream() = default;

std::unique_ptr<InputFileStream> InputFileStream::open (const juce::File& file)
{
    const auto path = file.getFullPathName();

    if (path.isEmpty())
        return {};

    // Checked before opening, as opening a device can act on it, and again on what was
    // opened, in case the path was swapped in between. Opening without blocking keeps a
    // pipe from holding the caller until a writer comes.
    struct stat status {};

    if (::stat (path.toRawUTF8(), &status) != 0 || ! S_ISREG (status.st_mode))
        return {};

    const auto fd = ::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);

    if (fd < 0)
        return {};

    if (::fstat (fd, &status) != 0 || ! S_ISREG (status.st_mode) || status.st_size < 0)
    {
        ::close (fd);
        return {};
    }

    ::fcntl (fd, F_SETFL, ::fcntl (fd, F_GETFL) & ~O_NONBLOCK);

    std::shared_ptr<const OpenFile> openFile;

    try
    {
        openFile = std::make_shared<const OpenFile> (fd, static_cast<juce::int64> (status.st_size));
    }
    catch (...)
    {
        ::close (fd);
        throw;
    }

    return std::make_unique<InputFileStream> (std::move (openFile));
}

std::shared_ptr<const InputFileStream::Scan> InputFileStream::getScan() const
{
    if (file == nullptr)
        return {};

    const std::lock_guard<std::mutex> lock (file->scanLock);
    return file->scan;
}

void InputFileStream::keepScan (std::shared_ptr<const Scan> newScan)
{
    if (file == nullptr)
        return;

    const std::lock_guard<std::mutex> lock (file->scanLock);
    file->scan = std::move (newScan);
}

int InputFileStream::read (void* destBuffer, int maxBytesToRead)
{
    if (maxBytesToRead <= 0 || position >= length)
        return 0;

    // Never past the length taken at opening: a file that grew since is read as it was.
    const auto wanted = static_cast<size_t> (juce::jmin (static_cast<juce::int64> (maxBytesToRead), length - position));
    size_t done = 0;

    while (done < wanted)
    {
        const auto got = ::pread (file->descriptor, static_cast<char*> (destBuffer) + done, wanted - done,
                                  static_cast<off_t> (position + static_cast<juce::int64> (done)));

        if (got < 0 && errno == EINTR)
            continue;

        // The file shrank since it was opened: it ends here now.
        if (got <= 0)
        {
            readableEnd = position + static_cast<juce::int64> (done);
            break;
        }

        done += static_cast<size_t> (got);
    }

    position += static_cast<juce::int64> (done);
    return static_cast<int> (done);
}

bool InputFileStream::setPosition (juce::int64 newPosition)
{
    position = juce::jlimit (juce::int64 { 0 }, length, newPosition);
    return true;
}
