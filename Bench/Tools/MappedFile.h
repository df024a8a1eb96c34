// A file's bytes mapped rather than read, for the programs the benchmarks time as whole
// processes: a read would first clear a buffer of the file's size and then copy into it, fresh
// memory both times.
#pragma once

#include <cstddef>
#include <string_view>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

class MappedFile {
public:
    explicit MappedFile(const char* path)
    {
        const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && st.st_size > 0) {
            void* at = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
            if (at != MAP_FAILED)
                m_data = static_cast<const char*>(at), m_size = static_cast<std::size_t>(st.st_size);
        }
        ::close(fd);
    }
    ~MappedFile()
    {
        if (m_data)
            ::munmap(const_cast<char*>(m_data), m_size);
    }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    std::string_view bytes() const { return {m_data ? m_data : "", m_size}; }

private:
    const char* m_data = nullptr;
    std::size_t m_size = 0;
};
