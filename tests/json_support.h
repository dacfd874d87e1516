// A small reader of JSON for tests: strict enough that what it reads is
// JSON, and enough to walk what the runners write.
#pragma once

#include <cctype>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

// Turns JSON text into a tree of values by recursive descent, held in one struct whose kind says
// which of its fields are meaningful. The reader keeps a single position in the text, which every
// parsing step moves forward; the value step looks at the next character to choose object, list,
// string, literal or number, and calls itself for nested values. A failure at any depth comes back
// as an empty optional, so a caller gets the whole tree or nothing. The tree owns copies of its
// strings and can outlive the text.
struct JsonValue {
    enum class Kind { null, boolean, number, text, list, object };
    Kind kind = Kind::null;
    bool boolean = false;
    double number = 0;
    std::string text;  // a string's, or a number's as written
    std::vector<JsonValue> items;
    std::map<std::string, JsonValue> members;
    std::vector<std::string> keys;  // the members' in the order written

    // Both lookups throw std::out_of_range for a missing key or index, also when the value is not
    // an object or a list, since its container is then empty.
    const JsonValue& operator[](const std::string& key) const { return members.at(key); }
    const JsonValue& operator[](std::size_t index) const { return items.at(index); }
};

class JsonReader {
public:
    // The one value `text` holds, with nothing but white space around it.
    static std::optional<JsonValue> read(const std::string& text)
    {
        JsonReader reader(text);
        std::optional<JsonValue> value = reader.value();
        reader.space();
        // Anything left over refuses the text: "1 2" reads 1, then stops at the 2 with input
        // remaining.
        if (!value || reader.at != text.size())
            return std::nullopt;
        return value;
    }

private:
    explicit JsonReader(const std::string& text) : text(text) {}

    void space()
    {
        while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
            ++at;
    }
    // Skips white space first, and that space stays consumed even when the character does not
    // match.
    bool take(char c)
    {
        space();
        if (at < text.size() && text[at] == c) {
            ++at;
            return true;
        }
        return false;
    }
    // Needs a position within the text, as compare throws beyond its end; value() checks this
    // before calling.
    bool word(const std::string& w)
    {
        if (text.compare(at, w.size(), w) != 0)
            return false;
        at += w.size();
        return true;
    }

    std::optional<std::string> string()
    {
        if (!take('"'))
            return std::nullopt;
        std::string s;
        while (at < text.size() && text[at] != '"') {
            // Without the cast, bytes from 0x80 up would be negative where char is signed, and
            // UTF-8 text would be refused as control characters.
            if (static_cast<unsigned char>(text[at]) < 0x20)
                return std::nullopt;
            if (text[at] == '\\') {
                if (++at >= text.size() || std::string("\"\\/bfnrt").find(text[at]) == std::string::npos)
                    return std::nullopt;  // no \u escapes are written
            }
            s += text[at++];
        }
        if (!take('"'))
            return std::nullopt;
        return s;
    }

    std::optional<JsonValue> number()
    {
        // -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
        const std::size_t start = at;
        auto digits = [this] {
            const std::size_t from = at;
            while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])))
                ++at;
            return at > from;
        };
        if (at < text.size() && text[at] == '-')
            ++at;
        // A leading zero ends the integer part: "012" yields 0 and leaves "12", which the caller
        // then refuses.
        if (at < text.size() && text[at] == '0')
            ++at;
        else if (!digits())
            return std::nullopt;
        // The comma expression steps past the point before looking for digits, so "1." fails.
        if (at < text.size() && text[at] == '.' && (++at, !digits()))
            return std::nullopt;
        if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
            ++at;
            if (at < text.size() && (text[at] == '+' || text[at] == '-'))
                ++at;
            if (!digits())
                return std::nullopt;
        }
        JsonValue v;
        v.kind = JsonValue::Kind::number;
        // Keeps the spelling, because a double cannot hold every integer above 2^53 exactly.
        v.text = text.substr(start, at - start);
        v.number = std::strtod(v.text.c_str(), nullptr);
        return v;
    }

    std::optional<JsonValue> value()
    {
        space();
        JsonValue v;
        if (at >= text.size())
            return std::nullopt;
        if (text[at] == '{') {
            ++at;
            v.kind = JsonValue::Kind::object;
            if (take('}'))
                return v;
            do {
                const std::optional<std::string> key = string();
                // A repeated key refuses the whole object. After a comma another key must follow,
                // so {"a":1,} fails here too.
                if (!key || !take(':') || v.members.count(*key))
                    return std::nullopt;
                std::optional<JsonValue> member = value();
                if (!member)
                    return std::nullopt;
                v.keys.push_back(*key);
                v.members.emplace(*key, std::move(*member));
            } while (take(','));
            return take('}') ? std::optional<JsonValue>(v) : std::nullopt;
        }
        if (text[at] == '[') {
            ++at;
            v.kind = JsonValue::Kind::list;
            if (take(']'))
                return v;
            do {
                std::optional<JsonValue> item = value();
                if (!item)
                    return std::nullopt;
                v.items.push_back(std::move(*item));
            } while (take(','));
            return take(']') ? std::optional<JsonValue>(v) : std::nullopt;
        }
        if (text[at] == '"') {
            std::optional<std::string> s = string();
            if (!s)
                return std::nullopt;
            v.kind = JsonValue::Kind::text;
            v.text = *s;
            return v;
        }
        for (const bool b : {true, false}) {
            if (word(b ? "true" : "false")) {
                v.kind = JsonValue::Kind::boolean;
                v.boolean = b;
                return v;
            }
        }
        if (word("null"))
            return v;
        // Whatever matched nothing above must be a number; a stray character, such as the ] in
        // [1,], fails there.
        return number();
    }

    // A reference, not a copy: the text must outlive the reader, which read() ensures by keeping
    // the reader local.
    const std::string& text;
    std::size_t at = 0;
};
