// The texts that name a project's maps: UMAPINFO, MAPINFO and ZMAPINFO lumps, DeHackEd strings.
#include "map_names.h"

#include <algorithm>

#include "base/utf8.h"
#include "storage/text_file.h"

namespace kw {
namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

char upper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string upperText(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), upper);
    return out;
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

enum class TokenKind { End, Word, String, Symbol };

struct Token {
    TokenKind kind = TokenKind::End;
    // A string's text between its quotes, escapes still in it; a symbol's one character.
    std::string_view text;

    bool isWord(std::string_view word) const { return kind == TokenKind::Word && equalsIgnoringCase(text, word); }
    bool isSymbol(char c) const { return kind == TokenKind::Symbol && text.size() == 1 && text[0] == c; }
    // A word or a string that is not empty: "" names no lump and no string.
    bool isName() const { return (kind == TokenKind::Word || kind == TokenKind::String) && !text.empty(); }
};

// The tokens of a map information lump: words, quoted strings and the symbols { } = , with
// comments skipped. An unclosed string or comment runs to the end of the text.
class Scanner {
public:
    Scanner(std::string_view text, bool semicolonComments) : text_(text), semicolonComments_(semicolonComments) {}

    Token next()
    {
        skipSpaceAndComments();
        if (pos_ >= text_.size())
            return {};
        const char c = text_[pos_];
        if (c == '"') {
            const size_t start = ++pos_;
            while (pos_ < text_.size() && text_[pos_] != '"')
                pos_ += text_[pos_] == '\\' ? 2 : 1;
            const size_t end = std::min(pos_, text_.size());
            pos_ = end + 1;
            return {TokenKind::String, text_.substr(start, end - start)};
        }
        if (isSymbolCharacter(c))
            return {TokenKind::Symbol, text_.substr(pos_++, 1)};
        const size_t start = pos_;
        while (pos_ < text_.size() && !isSpace(text_[pos_]) && !isSymbolCharacter(text_[pos_]) && text_[pos_] != '"' &&
               !startsComment(pos_))
            ++pos_;
        return {TokenKind::Word, text_.substr(start, pos_ - start)};
    }

    Token peek()
    {
        const size_t saved = pos_;
        const Token token = next();
        pos_ = saved;
        return token;
    }

private:
    static bool isSymbolCharacter(char c) { return c == '{' || c == '}' || c == '=' || c == ','; }

    bool startsComment(size_t at) const
    {
        if (semicolonComments_ && text_[at] == ';')
            return true;
        return text_[at] == '/' && at + 1 < text_.size() && (text_[at + 1] == '/' || text_[at + 1] == '*');
    }

    void skipSpaceAndComments()
    {
        while (pos_ < text_.size()) {
            if (isSpace(text_[pos_])) {
                ++pos_;
            } else if (!startsComment(pos_)) {
                return;
            } else if (text_[pos_] == '/' && text_[pos_ + 1] == '*') {
                const size_t end = text_.find("*/", pos_ + 2);
                pos_ = end == std::string_view::npos ? text_.size() : end + 2;
            } else {
                while (pos_ < text_.size() && text_[pos_] != '\n' && text_[pos_] != '\r')
                    ++pos_;
            }
        }
    }

    std::string_view text_;
    bool semicolonComments_;
    size_t pos_ = 0;
};

// A string token's text with its escapes taken out: \n a line break, \ before any other
// character that character.
std::string unescaped(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            ++i;
            out += text[i] == 'n' ? '\n' : text[i];
        } else {
            out += text[i];
        }
    }
    return out;
}

// The lump a map line names: a Hexen map number is the MAPxx of that number.
std::string markerOf(std::string_view name)
{
    if (!name.empty() && name.size() <= 3 && std::all_of(name.begin(), name.end(), isDigit))
        return "MAP" + std::string(name.size() < 2 ? "0" : "") + std::string(name);
    return upperText(name);
}

// A label such as "MAP07", "E1M1", "C1M1" or "M7": one or two runs of a few letters each followed
// by a few digits. Longer words ("Chapter1") are names of their own.
bool isLabelWord(std::string_view word)
{
    size_t i = 0;
    int runs = 0;
    while (i < word.size()) {
        const size_t letters = i;
        while (i < word.size() && isLetter(word[i]))
            ++i;
        const size_t digits = i;
        while (i < word.size() && isDigit(word[i]))
            ++i;
        if (digits - letters < 1 || digits - letters > 3 || i - digits < 1 || i - digits > 3 || ++runs > 2)
            return false;
    }
    return runs > 0;
}

// The text after a leading label and its colon ("MAP07:", "level 7:", the marker itself), or the
// text as it stands.
std::string_view withoutLabel(std::string_view marker, std::string_view text)
{
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos)
        return text;
    const std::string_view label = text.substr(0, colon);
    bool isLabel = isLabelWord(label) || equalsIgnoringCase(label, marker);
    // The stock names' own form: "level 7: dead simple".
    if (!isLabel && label.size() > 5 && equalsIgnoringCase(label.substr(0, 5), "level")) {
        const std::string_view number = trimmed(label.substr(5));
        isLabel = isSpace(label[5]) && !number.empty() && std::all_of(number.begin(), number.end(), isDigit);
    }
    return isLabel ? trimmed(text.substr(colon + 1)) : text;
}

} // namespace

std::vector<MapNameText> umapinfoNames(std::string_view text)
{
    std::vector<MapNameText> names;
    Scanner scanner(text, false);
    int depth = 0;
    std::string header; // the map whose block opens next
    std::string inside; // the map whose block the scanner is in
    for (Token token = scanner.next(); token.kind != TokenKind::End; token = scanner.next()) {
        if (token.isSymbol('{')) {
            if (depth++ == 0)
                inside = std::exchange(header, {});
        } else if (token.isSymbol('}')) {
            if (depth > 0 && --depth == 0)
                inside.clear();
        } else if (depth == 0 && token.isWord("map") && scanner.peek().isName()) {
            header = upperText(scanner.next().text);
        } else if (depth == 1 && !inside.empty() && token.isWord("levelname") && scanner.peek().isSymbol('=')) {
            scanner.next();
            if (scanner.peek().kind == TokenKind::String)
                names.push_back({inside, unescaped(scanner.next().text)});
        }
    }
    return names;
}

std::vector<MapNameText> mapinfoNames(std::string_view text)
{
    std::vector<MapNameText> names;
    Scanner scanner(text, true);
    int depth = 0;
    for (Token token = scanner.next(); token.kind != TokenKind::End; token = scanner.next()) {
        if (token.isSymbol('{')) {
            ++depth;
        } else if (token.isSymbol('}')) {
            depth = std::max(0, depth - 1);
        } else if (depth == 0 && token.isWord("map") && scanner.peek().isName()) {
            std::string marker = markerOf(scanner.next().text);
            if (scanner.peek().isWord("lookup")) {
                scanner.next();
                if (scanner.peek().isName())
                    names.push_back({std::move(marker), upperText(scanner.next().text), true});
            } else if (scanner.peek().kind == TokenKind::String) {
                names.push_back({std::move(marker), unescaped(scanner.next().text)});
            }
        }
    }
    return names;
}

std::vector<std::pair<std::string, std::string>> dehackedStrings(std::string_view text)
{
    std::vector<std::pair<std::string, std::string>> strings;
    LineReader lines(text);
    bool inStrings = false;
    std::string_view line;
    while (lines.next(line)) {
        line = trimmed(line);
        if (line.empty() || line.front() == '#')
            continue;
        if (line.front() == '[') {
            inStrings = equalsIgnoringCase(line.substr(0, 9), "[STRINGS]");
            continue;
        }
        if (!inStrings)
            continue;
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            inStrings = false;
            continue;
        }
        const std::string_view key = trimmed(line.substr(0, equals));
        std::string value(trimmed(line.substr(equals + 1)));
        while (!value.empty() && value.back() == '\\') {
            value.pop_back();
            if (!lines.next(line))
                break;
            value += trimmed(line);
        }
        if (key.empty() || std::any_of(key.begin(), key.end(), isSpace))
            continue;
        strings.emplace_back(upperText(key), unescaped(value));
    }
    return strings;
}

std::string shownMapName(std::string_view marker, std::string_view text)
{
    std::string clean = validUtf8(text);
    for (char& c : clean) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = ' ';
    }
    const std::string_view name = withoutLabel(marker, trimmed(clean));
    if (equalsIgnoringCase(name, marker) || isLabelWord(name))
        return {};
    return std::string(name);
}

} // namespace kw
