// A small tmpfs mounted for a test: a full disk, or a folder that cannot be
// written. Mounting needs privileges; without them the test is skipped.
#pragma once

#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/mount.h>
#include <unistd.h>

class TmpfsMount {
public:
    explicit TmpfsMount(const std::string& sizeOption)
    {
        char pattern[] = "/tmp/quorvel-tmpfs-XXXXXX";
        if (!::mkdtemp(pattern))
            return;
        dir = pattern;
        mounted = ::mount("tmpfs", dir.c_str(), "tmpfs", 0, ("size=" + sizeOption).c_str()) == 0;
    }
    ~TmpfsMount()
    {
        if (mounted)
            ::umount2(dir.c_str(), MNT_DETACH);
        if (!dir.empty())
            ::rmdir(dir.c_str());
    }
    // From now on nothing in it can be written, not even by root.
    bool makeReadOnly()
    {
        return ::mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }
    // Fills what is left of the disk with a file of its own.
    void fill()
    {
        std::ofstream filler(dir + "/filler", std::ios::binary);
        const std::string block(4096, 'x');
        while (filler.write(block.data(), block.size()))
            ;
    }
    TmpfsMount(const TmpfsMount&) = delete;
    TmpfsMount& operator=(const TmpfsMount&) = delete;

    std::string dir;
    bool mounted = false;
};
