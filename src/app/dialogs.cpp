// The message boxes the commands ask and tell through, and the layout of
// their text.
#include "app/app.h"

#include <FL/Fl.H>
#include <FL/fl_ask.H>
#include <FL/fl_draw.H>
#include <FL/fl_utf8.h>

#include <algorithm>

// The widest a message box's text may be: well inside any screen.
static int messageWidthLimit()
{
    return std::max(200, std::min(640, Fl::w() - 160));
}

static std::string fitForMessageBox(const std::string& text)
{
    fl_font(FL_HELVETICA, FL_NORMAL_SIZE);  // the message boxes' font
    return fitMessage(text, messageWidthLimit());
}

namespace {

class ToolkitDialogs : public Dialogs {
public:
    int askUser(const char* title, const std::string& question) override
    {
        fl_message_title(title);
        // Button 0 ("No") is also what Escape and the close box give.
        return fl_choice("%s", "No", "Yes", nullptr, fitForMessageBox(question).c_str());
    }
    std::optional<std::string> chooseFile(const char* title, const char* proposedName) override
    {
        return chooseSavePath(title, proposedName);
    }
    void tellUser(const char* title, const std::string& message) override
    {
        fl_message_title(title);
        fl_alert("%s", fitForMessageBox(message).c_str());
    }
};

}  // namespace

Dialogs& toolkitDialogs()
{
    static ToolkitDialogs dialogs;
    return dialogs;
}

// Where a line that is too wide is best broken: after the last '/' or space
// in its second half, else just before the character that does not fit.
static std::size_t breakPoint(const std::string& line, std::size_t fits)
{
    for (std::size_t i = fits; i > fits / 2; --i) {
        if (line[i - 1] == '/' || line[i - 1] == ' ')
            return i;
    }
    if (fits > 0)
        return fits;
    return std::min<std::size_t>(line.size(), std::max(1, fl_utf8len(line[0])));
}

// The bytes of whole characters at the start of `line` that fit in `maxWidth`.
static std::size_t prefixThatFits(const std::string& line, int maxWidth)
{
    std::size_t fits = 0;
    double width = 0.0;
    while (fits < line.size()) {
        const int length = std::max(1, fl_utf8len(line[fits]));
        const int bytes = static_cast<int>(std::min<std::size_t>(length, line.size() - fits));
        width += fl_width(line.c_str() + fits, bytes);
        if (width > maxWidth)
            break;
        fits += static_cast<std::size_t>(bytes);
    }
    return fits;
}

std::string fitMessage(const std::string& text, int maxWidth)
{
    std::string fitted;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        std::string line = text.substr(start, end - start);
        while (fl_width(line.c_str(), static_cast<int>(line.size())) > maxWidth) {
            const std::size_t cut = breakPoint(line, prefixThatFits(line, maxWidth));
            fitted += line.substr(0, cut) + "\n";
            line.erase(0, cut);
        }
        fitted += line;
        if (end < text.size())
            fitted += '\n';
        start = end + 1;
    }
    std::string escaped;
    for (char c : fitted) {
        escaped += c;
        if (c == '@')
            escaped += '@';
    }
    return escaped;
}
