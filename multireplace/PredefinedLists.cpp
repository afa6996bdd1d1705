/*
 * Builds replacement-list lines from tables held in the program. The word tables are made at
 * compile time and published as spans, and a table of nine lists ties a span to a heading and a
 * case mode. AddPredefinedList looks a list up by name and passes its span and mode to
 * AddKeywordRules, which turns each word into one rule line. The tenth list is fixed text, copied
 * as it stands. Lines are appended to what the caller already has, and the list table and the name
 * list are built on first use and then shared.
 */
#include "multireplace/PredefinedLists.h"

#include "multireplace/ZQUtil.h"

#include <array>

namespace {

// Packs a word into its fixed record at compile time. The length is stored in full while the copy
// stops at 15 characters, so a table word must not be longer than that: word() trusts the length.
// "initialization", with 14, still fits. There is no terminating zero to rely on.
constexpr TKeyword K(std::string_view w)
{
    TKeyword k{};
    k.length = static_cast<std::uint8_t>(w.size());
    for (std::size_t i = 0; i < w.size() && i < sizeof k.chars; ++i)
        k.chars[i] = w[i];
    return k;
}

constexpr std::array kPascalWords = {
    K("and"), K("array"), K("as"), K("asm"), K("begin"), K("case"), K("class"), K("const"),
    K("constructor"), K("destructor"), K("div"), K("do"), K("downto"), K("else"), K("end"),
    K("except"), K("exports"), K("file"), K("finally"), K("for"), K("function"), K("goto"),
    K("if"), K("implementation"), K("in"), K("inherited"), K("initialization"), K("inline"),
    K("interface"), K("is"), K("label"), K("library"), K("mod"), K("nil"), K("not"),
    K("object"), K("of"), K("on"), K("or"), K("packed"), K("procedure"), K("program"),
    K("property"), K("raise"), K("record"), K("repeat"), K("set"), K("shl"), K("shr"),
    K("string"), K("then"), K("to"), K("try"), K("type"), K("unit"), K("until"), K("uses"),
    K("var"), K("while"), K("with"), K("xor"),
};
// The array takes its size from its initialiser, so this count catches a word lost or added by
// accident; change it together with the table.
static_assert(kPascalWords.size() == 61);

// The last five entries contain a blank, which makes AddKeywordRules write their lines with
// another separator.
constexpr std::array kSqlWords = {
    K("all"), K("alter"), K("and"), K("any"), K("asc"), K("avg"), K("begin"), K("between"),
    K("break"), K("check"), K("close"), K("commit"), K("convert"), K("count"), K("create"),
    K("declare"), K("default"), K("delete"), K("desc"), K("distinct"), K("drop"), K("else"),
    K("end"), K("escape"), K("exists"), K("fetch"), K("foreign"), K("from"), K("go"),
    K("goto"), K("grant"), K("having"), K("if"), K("in"), K("index"), K("indicator"),
    K("insert"), K("into"), K("is"), K("isnull"), K("key"), K("like"), K("max"), K("min"),
    K("not"), K("null"), K("on"), K("open"), K("or"), K("primary"), K("privileges"),
    K("public"), K("rollback"), K("references"), K("return"), K("revoke"), K("select"),
    K("set"), K("some"), K("sum"), K("table"), K("to"), K("tran"), K("union"), K("unique"),
    K("update"), K("user"), K("values"), K("view"), K("while"), K("where"), K("with"),
    K("check option"), K("current of"), K("grant option"), K("group by"), K("order by"),
};
static_assert(kSqlWords.size() == 77);

constexpr std::array kPowerBuilderWords = {
    K("and"), K("call"), K("case"), K("choose"), K("close"), K("commit"), K("connect"),
    K("continue"), K("create"), K("cursor"), K("declare"), K("delete"), K("describe"),
    K("descriptor"), K("destroy"), K("disconnect"), K("do"), K("dynamic"), K("else"),
    K("elseif"), K("end"), K("enumerated"), K("event"), K("execute"), K("exit"),
    K("external"), K("false"), K("fetch"), K("first"), K("for"), K("forward"), K("from"),
    K("function"), K("global"), K("goto"), K("halt"), K("if"), K("immediate"), K("insert"),
    K("into"), K("is"), K("last"), K("library"), K("loop"), K("next"), K("not"), K("of"),
    K("on"), K("open"), K("or"), K("parent"), K("prepare"), K("prior"), K("private"),
    K("procedure"), K("protected"), K("prototypes"), K("public"), K("readonly"), K("ref"),
    K("return"), K("rollback"), K("select"), K("selectblob"), K("shared"), K("step"),
    K("subroutine"), K("super"), K("system"), K("then"), K("this"), K("to"), K("true"),
    K("type"), K("until"), K("update"), K("updateable"), K("using"), K("variables"),
    K("while"), K("with"), K("within"),
};
static_assert(kPowerBuilderWords.size() == 82);

// Only the 26 ASCII letters change, whatever the locale; bytes from 128 up pass through untouched.
char upperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string upperCased(std::string_view s)
{
    std::string r(s);
    for (char& c : r)
        c = upperAscii(c);
    return r;
}

std::string lowerCased(std::string_view s)
{
    std::string r(s);
    for (char& c : r)
        c = lowerAscii(c);
    return r;
}

// First character and every one after a blank, underscore or tab upper-cased.
std::string wordCapped(std::string_view s)
{
    std::string r(s);
    // Letters that follow no separator keep their case, so the result is a true word capital only
    // for lower-case input: "group by" becomes "Group By".
    for (std::size_t i = 0; i < r.size(); ++i)
        if (i == 0 || r[i - 1] == ' ' || r[i - 1] == '_' || r[i - 1] == '\t')
            r[i] = upperAscii(r[i]);
    return r;
}

// Ties one offered name to its table. The mode must be spelled exactly as AddKeywordRules compares
// it, since any other text yields rules that replace a word with itself.
struct KeywordList {
    const char* name;
    const char* heading;
    std::span<const TKeyword> words;
    const char* mode;
};

// Lines whose replacement contains blanks separate their parts with ~~~, the others with plain
// blanks. Unit names come once with a comma and once with a semicolon, and each replacement ends
// in the same mark, so the surrounding list stays well formed: "DB;" becomes "DB, wwDatSrc;".
const char* const kInfoPowerLines[] = {
    "// Replacement List to Convert",
    "// Delphi Database Components to InfoPower Database Components",
    " ",
    "TDataSource    TwwDataSource    /DFM  /W /U",
    "TTable         TwwTable         /DFM  /W /U",
    "TQuery         TwwQuery         /DFM  /W /U",
    "TDBGrid        TwwDBGrid        /DFM  /W /U",
    "TDBComboBox    TwwDBComboBox    /DFM  /W /U",
    "TDBLookupCombo TwwDBLookupCombo /DFM  /W /U",
    "LookupDisplay                   /DFMx /U /D",
    "LookupSource                    /DFMx /U /D",
    "DBTables,~~~DBTables, wwTable, wwQuery,~~~/W~~~/U",
    "DBGrids,~~~wwDBiGrd, wwDBGrid,~~~/W~~~/U",
    "DBLookup,~~~DBLookup, wwDBLook,~~~/W~~~/U",
    "DB,~~~DB, wwDatSrc,~~~/W~~~/U",
    "DBTables;~~~DBTables, wwTable, wwQuery;~~~/W~~~/U",
    "DBGrids;~~~wwDBiGrd, wwDBGrid;~~~/W~~~/U",
    "DBLookup;~~~DBLookup, wwDBLook;~~~/W~~~/U",
    "DB;~~~DB, wwDatSrc;~~~/W~~~/U",
};

const char* const kInfoPowerName = "Delphi to InfoPower";

// The array size must equal the number of rows. A missing row would still compile but leave an
// entry with a null name, which the comparison in AddPredefinedList cannot take.
const std::array<KeywordList, 9>& keywordLists()
{
    static const std::array<KeywordList, 9> lists = {{
        {"Pascal Upper Case", "// Replacement List to Force Pascal Reserved Words to Upper Case", PascalWords, "LowToUp"},
        {"Pascal Lower Case", "// Replacement List to Force Pascal Reserved Words to Lower Case", PascalWords, "UpToLow"},
        {"Pascal Word Cap", "// Replacement List to Force Pascal Reserved Words to Word Cap", PascalWords, "WordCap"},
        {"PowerBuilder Upper Case", "// Replacement List to Force PowerBuilder Reserved Words to Upper Case",
         PowerBuilderWords, "LowToUp"},
        {"PowerBuilder Lower Case", "// Replacement List to Force PowerBuilder Reserved Words to Lower Case",
         PowerBuilderWords, "UpToLow"},
        {"PowerBuilder Word Cap", "// Replacement List to Force PowerBuilder Reserved Words to Word Cap",
         PowerBuilderWords, "WordCap"},
        {"SQL Upper Case", "// Replacement List to Force SQL Reserved Words to Upper Case", SqlWords, "LowToUp"},
        {"SQL Lower Case", "// Replacement List to Force SQL Reserved Words to Lower Case", SqlWords, "UpToLow"},
        {"SQL Word Cap", "// Replacement List to Force SQL Reserved Words to Word Cap", SqlWords, "WordCap"},
    }};
    return lists;
}

}  // namespace

// The extern declarations in the header give these const objects external linkage; without them
// they would be private to this source file.
const std::span<const TKeyword> PascalWords(kPascalWords);
const std::span<const TKeyword> SqlWords(kSqlWords);
const std::span<const TKeyword> PowerBuilderWords(kPowerBuilderWords);

void AddKeywordRules(std::vector<std::string>& lines, std::span<const TKeyword> words, std::string_view mode,
                     bool wholeWord, bool ignoreCase, bool deleteWord, bool verify)
{
    lines.reserve(lines.size() + words.size());
    for (const TKeyword& k : words) {
        const std::string_view word = k.word();
        // A blank inside a word could not be told from a blank between columns, so such a line
        // uses ~~~ throughout: "order by" gives "order by~~~ORDER BY~~~/W~~~/U" in LowToUp mode
        // with those two flags.
        const bool twoWords = word.find_first_of(" \t") != std::string_view::npos;
        const std::string sep = twoWords ? "~~~" : " ";

        std::string oldWord, newWord;
        if (mode == "LowToUp") {
            oldWord = std::string(word);
            newWord = upperCased(word);
        } else if (mode == "UpToLow") {
            oldWord = upperCased(word);
            newWord = std::string(word);
        } else if (mode == "WordCap") {
            // The old word is derived from the capitalised one, so the two differ only in case.
            newWord = wordCapped(word);
            oldWord = lowerCased(newWord);
        } else {
            oldWord = std::string(word);
            newWord = std::string(word);
        }

        // The one-word form sets both words in columns of width 15; the two-word form must not be
        // padded, only joined by its separator.
        std::string line = twoWords ? oldWord + sep + newWord : PadRight(oldWord, 15) + PadRight(newWord, 15);
        if (wholeWord)
            line += sep + "/W";
        if (ignoreCase)
            line += sep + "/U";
        if (deleteWord)
            line += sep + "/D";
        if (verify)
            line += sep + "/V";
        lines.push_back(std::move(line));
    }
}

void AddPredefinedList(std::vector<std::string>& lines, std::string_view name)
{
    for (const KeywordList& list : keywordLists()) {
        if (name == list.name) {
            lines.emplace_back(list.heading);
            lines.emplace_back(" ");
            // Whole-word matching keeps the rule for "in" from changing the middle of "begin".
            // Ignoring case lets a rule catch mixed spellings too, such as "Begin", and not just
            // the one written as its old word.
            AddKeywordRules(lines, list.words, list.mode, true, true, false, false);
            return;
        }
    }
    if (name == kInfoPowerName)
        lines.insert(lines.end(), std::begin(kInfoPowerLines), std::end(kInfoPowerLines));
}

const std::vector<std::string>& PredefinedListNames()
{
    // Taken from the same table and constant that AddPredefinedList compares with, so an offered
    // name is found again letter for letter.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (const KeywordList& list : keywordLists())
            n.emplace_back(list.name);
        n.emplace_back(kInfoPowerName);
        return n;
    }();
    return names;
}
