// The message boxes the commands ask and tell through, and the layout of
// their text.
#include "app/dialogs.h"

#include "base/assert.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Window.H>
#include <FL/fl_ask.H>
#include <FL/fl_draw.H>
#include <FL/fl_utf8.h>

#include <algorithm>
#include <string>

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

// A question whose Return (and Escape, and the close box) answers No, drawn
// as the toolkit draws its own: Yes needs a click, or Tab to it and Space.
class QuestionDefaultNo {
public:
    QuestionDefaultNo(const char* title, const std::string& question)
        : text(fitForMessageBox(question))
    {
        QUORVEL_ASSERT(title, "every dialog has a title");
        fl_font(FL_HELVETICA, FL_NORMAL_SIZE);
        int textW = 0, textH = 0;
        fl_measure(text.c_str(), textW, textH);
        const int w = std::max(2 * buttonW + 30 + iconEnd, iconEnd + textW + 2 * margin);
        const int textTop = std::max(margin, margin + (iconSize - textH) / 2);
        const int buttonsTop = std::max(margin + iconSize, textTop + textH) + margin;
        window = new Fl_Window(w, buttonsTop + buttonH + margin, title);
        Fl_Box* icon = new Fl_Box(margin, margin, iconSize, iconSize, "?");
        icon->box(FL_THIN_UP_BOX);
        icon->color(FL_WHITE);
        icon->labelfont(FL_TIMES_BOLD);
        icon->labelsize(34);
        icon->labelcolor(FL_BLUE);
        Fl_Box* message = new Fl_Box(iconEnd, textTop, textW, textH, text.c_str());
        message->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_TOP);
        no = new Fl_Return_Button(w - margin - buttonW, buttonsTop, buttonW, buttonH, "No");
        yes = new Fl_Button(no->x() - 10 - buttonW, buttonsTop, buttonW, buttonH, "Yes");
        no->callback(answered, this);
        yes->callback(answered, this);
        window->callback(answered, this);  // Escape and the close box
        window->end();
        window->set_modal();
        window->hotspot(no);
    }
    ~QuestionDefaultNo() { delete window; }
    QuestionDefaultNo(const QuestionDefaultNo&) = delete;
    QuestionDefaultNo& operator=(const QuestionDefaultNo&) = delete;

    int ask()
    {
        window->show();
        no->take_focus();
        while (window->shown())
            Fl::wait();
        return answer;
    }

private:
    static constexpr int margin = 10;
    static constexpr int iconSize = 50;
    static constexpr int iconEnd = margin + iconSize + 15;
    static constexpr int buttonW = 70;
    static constexpr int buttonH = 23;

    static void answered(Fl_Widget* widget, void* data)
    {
        QUORVEL_ASSERT(data, "each button's data is its question");
        QuestionDefaultNo& question = *static_cast<QuestionDefaultNo*>(data);
        question.answer = widget == question.yes ? 1 : 0;
        question.window->hide();
    }

    std::string text;
    Fl_Window* window = nullptr;
    Fl_Button* yes = nullptr;
    Fl_Button* no = nullptr;
    int answer = 0;
};

}  // namespace

int askInMessageBox(const char* title, const std::string& question, Dialogs::OnReturn onReturn)
{
    QUORVEL_ASSERT(title, "every dialog has a title");
    if (onReturn == Dialogs::OnReturn::no)
        return QuestionDefaultNo(title, question).ask();
    fl_message_title(title);
    // Button 0 ("No") is also what Escape and the close box give.
    return fl_choice("%s", "No", "Yes", nullptr, fitForMessageBox(question).c_str());
}

void tellInMessageBox(const char* title, const std::string& message)
{
    QUORVEL_ASSERT(title, "every dialog has a title");
    fl_message_title(title);
    fl_alert("%s", fitForMessageBox(message).c_str());
}

// Where a line that is too wide is best broken: after the last '/' or space
// in its second half, else just before the character that does not fit.
static std::size_t breakPoint(const std::string& line, std::size_t fits)
{
    QUORVEL_ASSERT(!line.empty() && fits <= line.size(), "a part of the line fits");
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
    QUORVEL_ASSERT(maxWidth > 0, "a message box has some width");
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
