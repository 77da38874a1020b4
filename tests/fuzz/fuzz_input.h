// What the fuzz targets share: the input as a file (a memory file named by
// its /proc path, so the readers open it as they open any file), a sink for
// output, and a folder for results.
#pragma once

#include "crypto/cipher.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

using namespace qvr;

namespace qvr::fuzz {

class TInputAsFile {
public:
    TInputAsFile(const std::uint8_t* data, std::size_t size) : fFd(::memfd_create("qvr-fuzz", MFD_CLOEXEC))
    {
        if (fFd < 0)
            std::abort();
        for (std::size_t done = 0; done < size;) {
            const ssize_t k = ::write(fFd, data + done, size - done);
            if (k <= 0)
                std::abort();
            done += std::size_t(k);
        }
    }
    ~TInputAsFile() { ::close(fFd); }
    TInputAsFile(const TInputAsFile&) = delete;
    TInputAsFile& operator=(const TInputAsFile&) = delete;
    std::string Path() const { return "/proc/self/fd/" + std::to_string(fFd); }

private:
    int fFd;
};

// Takes whatever is written and keeps nothing.
class TNullStream : public TDCP_stream {
public:
    std::size_t Read(void*, std::size_t) override { return 0; }
    void Write(const void*, std::size_t count) override { written += count; }
    std::uint64_t written = 0;
};

// A folder of this process's own for results, in memory where there is
// /dev/shm.
inline const std::filesystem::path& ResultFolder()
{
    static const std::filesystem::path folder = [] {
        std::filesystem::path base = std::filesystem::exists("/dev/shm") ? std::filesystem::path("/dev/shm")
                                                                          : std::filesystem::temp_directory_path();
        std::filesystem::path p = base / ("qvr-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(p);
        return p;
    }();
    return folder;
}

} // namespace qvr::fuzz
