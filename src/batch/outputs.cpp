#include "batch/outputs.h"

#include "batch/faces.h"
#include "batch/ledger.h"
#include "common/files.h"
#include "common/platform.h"

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

struct Output {
    std::string what;  // as the user knows it: "--faces 'f.txt'"
    std::string path;
};

std::string quoted(const std::string& path)
{
    return "'" + path + "'";
}

// Devices are no one's file: a run may send two outputs to /dev/null.
bool isDevice(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode));
}

}  // namespace

std::string outputsRefused(const Options& options)
{
    std::vector<Output> outputs;
    if (!options.facesPath.empty())
        outputs.push_back({"--faces " + quoted(options.facesPath), options.facesPath});
    if (!options.checkpointPath.empty()) {
        if (!options.facesPath.empty()) {
            const std::string part = PartFacesFile::partPath(options.facesPath);
            outputs.push_back({"the faces' part file " + quoted(part), part});
        }
        outputs.push_back({"--checkpoint " + quoted(options.checkpointPath), options.checkpointPath});
        const std::string lock = CheckpointLock::lockPath(options.checkpointPath);
        outputs.push_back({"the checkpoint's lock file " + quoted(lock), lock});
    }
    for (const auto& [option, path] : {std::pair{"--plot", &options.plotPath},
                                       std::pair{"--report", &options.reportPath}}) {
        if (path->empty())
            continue;
        struct stat info;
        if (::stat(path->c_str(), &info) == 0 && !S_ISREG(info.st_mode))
            return std::string(option) + " " + quoted(*path) +
                   " is not a regular file: it may only replace one, or make a new one";
        outputs.push_back({option + (" " + quoted(*path)), *path});
    }
    // The report on standard output would be lost with a file that one of
    // them replaces; faces without a checkpoint are written where standard
    // output stands, and the report follows them.
    if (options.reportPath.empty()) {
        for (const Output& output : outputs) {
            struct stat info;
            const bool streamed = output.path == options.facesPath && options.checkpointPath.empty();
            if (!streamed && ::stat(output.path.c_str(), &info) == 0 &&
                sameFile(output.path, info, STDOUT_FILENO))
                return output.what + " is where standard output goes, and the report with it";
        }
    }
    for (std::size_t a = 0; a < outputs.size(); ++a) {
        for (std::size_t b = a + 1; b < outputs.size(); ++b) {
            if (!isDevice(outputs[a].path) && namesSameFile(outputs[a].path, outputs[b].path))
                return outputs[a].what + " and " + outputs[b].what + " are the same file";
        }
    }
    return "";
}
