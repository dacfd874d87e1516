// Where the programs and files a test uses are. The build names them by
// paths relative to the test's own folder, which are the same in every
// checkout, so that the compiler cache can serve a test compiled in one
// checkout to another; they are made whole here from where the test runs.
#pragma once

#include <filesystem>
#include <string>

inline std::string besideTheTest(const char* relative)
{
    static const std::filesystem::path folder =
        std::filesystem::read_symlink("/proc/self/exe").parent_path();
    return (folder / relative).lexically_normal().string();
}
