// Save Results: every face since start-up to a file the user chooses.
#include "app/results.h"

#include "app/dialogs.h"
#include "app/background.h"
#include "app/inputs.h"
#include "app/results_pane.h"
#include "app/state.h"
#include "base/assert.h"
#include "base/faces.h"
#include "common/files.h"
#include "common/platform.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

bool writeFaceLog(const std::string& path, std::string* error)
{
    return writeFileAtomically(
        path,
        [](const ChunkSink& sink) {
            // One face a line, written in pieces: the log may hold a billion faces.
            constexpr std::size_t facesPerChunk = 1 << 16;
            std::vector<char> chunk;
            chunk.reserve(facesPerChunk * (1 + lineEnd.size()));
            for (std::size_t start = 0; start < faceLog.size(); start += facesPerChunk) {
                const std::size_t end = std::min(faceLog.size(), start + facesPerChunk);
                chunk.clear();
                for (std::size_t i = start; i < end; ++i)
                    appendFaceLine(chunk, faceLog[i], lineEnd);
                if (!sink(chunk.data(), chunk.size()))
                    return false;
            }
            return true;
        },
        error);
}

// Anything under that name, even a file that cannot be read or a link to
// nothing: replacing it needs the user's Yes.
static bool somethingIsThere(const std::string& path)
{
    std::error_code error;
    const fs::file_status status = fs::symlink_status(path, error);
    return !error && status.type() != fs::file_type::not_found;
}

static std::optional<std::string> saveWithQuestions(const char* title, const char* proposedName,
                                                    const FileWriter& write)
{
    for (;;) {
        const std::optional<std::string> chosen = app.dialogs->chooseFile(title, proposedName);
        if (!chosen)
            return std::nullopt;
        const std::string& path = *chosen;
        const std::string question =
            "This file already exists, do you want to overwrite?\n\n" + path;
        if (somethingIsThere(path) && app.dialogs->askUser("Replace File?", question, Dialogs::OnReturn::no) == 0)
            continue;
        std::string error;
        if (write(path, &error))
            return path;
        app.dialogs->tellUser("Save Failed", "The file could not be saved:\n" + path + "\n\n" + error);
        return std::nullopt;
    }
}

std::optional<std::string> saveThroughChooser(const char* title, const char* proposedName,
                                              const FileWriter& write)
{
    QUORVEL_ASSERT(title && proposedName, "a title and a name to propose");
    QUORVEL_ASSERT(write, "a writer of the file");
    // The dialogues take the keyboard; it goes back where it was (the view,
    // say, so that its keys work at once).
    Fl_Widget* focus = Fl::focus();
    const std::optional<std::string> saved = saveWithQuestions(title, proposedName, write);
    if (focus && focus->window() && focus->window()->shown())
        focus->take_focus();
    return saved;
}

void saveResults(Fl_Widget*, void*)
{
    // The faces do not depend on the inputs, but what was typed is taken
    // here as everywhere else a command runs.
    commitTypedInputs();
    const std::optional<std::string> saved =
        saveThroughChooser("Save Results As", "quorvel_results.txt", writeFaceLog);
    if (saved)
        publishToPane(savedResultsNote(static_cast<long long>(faceLog.size()),
                                       runProgress().runsRolled, *saved));
}
