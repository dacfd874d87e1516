// A file that this process cannot open while an AnotherUsersFile lives, as a
// person cannot open another's settings file of mode 0600. Root opens
// anything, so root takes the user nobody's id for the while (its folders
// must let others through); anyone else makes the file mode 0, which its
// owner cannot open either.
#pragma once

#include <string>
#include <sys/stat.h>
#include <unistd.h>

class AnotherUsersFile {
public:
    explicit AnotherUsersFile(const std::string& path) : root(::geteuid() == 0)
    {
        if (root)
            unreadable = switched = ::chmod(path.c_str(), 0600) == 0 && ::seteuid(nobody) == 0;
        else
            unreadable = ::chmod(path.c_str(), 0) == 0;
    }
    ~AnotherUsersFile() { giveBack(); }
    AnotherUsersFile(const AnotherUsersFile&) = delete;
    AnotherUsersFile& operator=(const AnotherUsersFile&) = delete;

    // Opens as this process did before; the file keeps its mode.
    void giveBack()
    {
        if (switched && ::seteuid(0) == 0)
            switched = false;
    }

    bool unreadable = false;  // false: the file could not be made so here

private:
    static constexpr uid_t nobody = 65534;
    const bool root;
    bool switched = false;
};
