// Save Results: every face since start-up to a file the user chooses.
#include "app/app.h"

#include <fstream>
#include <vector>

bool writeFaceLog(const std::string& path, std::string* error)
{
    return writeFileAtomically(
        path,
        [](const ChunkSink& sink) {
            // One face a line, written in pieces: the log may hold a billion faces.
            constexpr std::size_t facesPerChunk = 1 << 16;
            std::vector<char> chunk;
            chunk.reserve(facesPerChunk * 2);
            for (std::size_t start = 0; start < faceLog.size(); start += facesPerChunk) {
                const std::size_t end = std::min(faceLog.size(), start + facesPerChunk);
                chunk.clear();
                for (std::size_t i = start; i < end; ++i) {
                    chunk.push_back(faceLog[i]);
                    chunk.push_back('\n');
                }
                if (!sink(chunk.data(), chunk.size()))
                    return false;
            }
            return true;
        },
        error);
}

void saveThroughChooser(const char* title, const char* proposedName, const FileWriter& write)
{
    for (;;) {
        const std::optional<std::string> chosen = chooseFile(title, proposedName);
        if (!chosen)
            return;
        const std::string& path = *chosen;
        const bool exists = std::ifstream(path).is_open();
        if (exists && askUser("Replace File?", "This file already exists, do you want to "
                                               "overwrite?\n\n" + path) == 0)
            continue;
        std::string error;
        if (!write(path, &error))
            tellUser("Save Failed", "The file could not be saved:\n" + path + "\n\n" + error);
        return;
    }
}

void saveResults(Fl_Widget*, void*)
{
    // The faces do not depend on the inputs, but what was typed is taken
    // here as everywhere else a command runs.
    commitTypedInputs();
    saveThroughChooser("Save Results As", "quorvel_results.txt", writeFaceLog);
}
