// Routines: a table of step kinds, a line-by-line check that follows the robot's posture, and
// the player that sends the steps on the robot's clock.
#include "robots/Routine.h"

#include "catalogue/CatalogueView.h"
#include "catalogue/CommandPosture.h"
#include "link/Commands.h"
#include "link/Join.h"
#include "link/RobotLink.h"
#include "link/RobotVocabulary.h"
#include "link/SendCommand.h"
#include "link/TextLength.h"
#include "platform/Winsock.h"
#include "robots/InterruptibleWait.h"
#include "robots/StatusSample.h"
#include "robots/TextFile.h"
#include "robots/Vocabulary.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <map>

#include <nlohmann/json.hpp>

namespace {

using Words = std::vector<std::string>;

// ParseRoutine cuts each line at the first of these before it splits the words. There is no
// quoting, so a mark inside a say's text also begins a comment.
constexpr const char* COMMENT_MARK = "#";
constexpr const char* IDLE_WORD = "idle";

// A number of milliseconds, digits only, up to ROUTINE_MAX_MS.
bool ParseMs(const std::string& text, unsigned& ms, std::string& error) {
    // from_chars takes no leading blank and, for an unsigned, no sign. "250ms" stops at the m with
    // ptr short of end, and a number too large for unsigned comes back in ec, so both are refused
    // along with values above ROUTINE_MAX_MS. ms is written only when the whole word is good.
    unsigned value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end || value > ROUTINE_MAX_MS) {
        error = text + ": not a number of milliseconds from 0 to " + std::to_string(ROUTINE_MAX_MS);
        return false;
    }
    ms = value;
    return true;
}

// One send may name several things, and they all become the commands of a single step, which
// PlayStep sends in this order. On failure the text in error is what counts: Statement looks at
// error, not at the returned bool, so a parse function that fails must fill it.
bool ParseSend(const Words& args, RoutineStep& step, std::string& error) {
    return TranslateCommands(args, step.commands, error);
}

// The direction is put behind the word look and translated as a send would be, so "look X" and
// "send look X" give the same commands.
bool ParseLook(const Words& args, RoutineStep& step, std::string& error) {
    return TranslateCommands({"look", args[0]}, step.commands, error);
}

// The action is looked up here, so a misspelt name is reported with its line before anything is
// sent. Whether the robot is in a posture the action starts from is left to FollowPostures, since
// that needs the whole routine's paths.
bool ParsePlay(const Words& args, RoutineStep& step, std::string& error) {
    if (RowsNamed(args[0]).empty()) {
        error = NoSuchActionText(args[0]);
        return false;
    }
    // The robot knows the name only as the catalogue spells it.
    const std::string action = ActionSpelling(args[0]);
    char command[PLAY_COMMAND_SIZE];
    FormatPlayCommand(command, action.c_str());
    step.commands = {command};
    return true;
}

bool ParseSleep(const Words& args, RoutineStep& step, std::string& error) {
    return ParseMs(args[0], step.ms, error);
}

bool ParseWait(const Words& args, RoutineStep& step, std::string& error) {
    if (args[0] != IDLE_WORD) {
        error = "wait " + args[0] + ": the only wait is wait idle [TIMEOUT_MS]";
        return false;
    }
    // The default goes in first and a second word, if there is one, replaces it. "wait idle" keeps
    // WAIT_IDLE_DEFAULT_MS, "wait idle 500" ends with 500, and "wait idle 0" is allowed: WaitIdle
    // then asks once and gives its verdict.
    step.ms = WAIT_IDLE_DEFAULT_MS;
    return args.size() < 2 || ParseMs(args[1], step.ms, error);
}

// The name is checked for its length alone, not against a list of variables, so a query may ask
// for a variable this program has no constant for.
bool ParseQuery(const Words& args, RoutineStep& step, std::string& error) {
    error = TextLengthProblem(args[0], "the variable's name",
                              static_cast<std::size_t>(QUERY_NAME_MAX_LENGTH));
    if (!error.empty())
        return false;
    step.variable = args[0];
    return true;
}

// What a line holds that a text file never does: a NUL, control characters other than the
// tab, bytes that are not UTF-8. Empty when the line is text.
std::string NotText(std::string_view line) {
    // Walks the line one character at a time, where a character is one to four bytes. The first
    // problem ends the walk, so a line gets one message however many bad bytes it holds.
    for (std::size_t i = 0; i < line.size();) {
        const auto byte = static_cast<unsigned char>(line[i]);
        if (byte == 0)
            return "a NUL byte: not a text file";
        if ((byte < 0x20 && byte != '\t') || byte == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "0x%02X", byte);
            return std::string("a control character (") + hex + "): not a text file";
        }
        // The length comes from the lead byte. C3 promises two bytes, so C3 A9 passes, because A9
        // masked with C0 gives 80. A length of 0 marks a byte that can't begin a character, such
        // as a stray 80, or C0, C1, and F5 upwards.
        std::size_t length = byte < 0x80                    ? 1
                             : byte >= 0xC2 && byte <= 0xDF ? 2
                             : byte >= 0xE0 && byte <= 0xEF ? 3
                             : byte >= 0xF0 && byte <= 0xF4 ? 4
                                                            : 0;
        // The bound is tested before the following bytes are read, so a character cut off by the
        // end of the line is refused instead of being read past the end of the view.
        bool valid = length > 0 && i + length <= line.size();
        for (std::size_t k = 1; valid && k < length; ++k)
            valid = (static_cast<unsigned char>(line[i + k]) & 0xC0) == 0x80;
        if (!valid)
            return "bytes that are not UTF-8: not a text file";
        i += length;
    }
    return "";
}

// Runs of blanks and tabs count as one separator and empty words are not produced, so a blank
// line, or one that held just a comment, gives an empty list. ParseRoutine drops such lines, which
// is why the parser may read words[0] without a test.
Words SplitWords(std::string_view text) {
    Words words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
            ++i;
        std::size_t end = i;
        while (end < text.size() && text[end] != ' ' && text[end] != '\t')
            ++end;
        if (end > i)
            words.emplace_back(text.substr(i, end - i));
        i = end;
    }
    return words;
}

// Where a send leaves the robot, and for each posture the line it came from.
using Origins = std::array<int, POSTURE_COUNT>; // 0 for the start, -1 for none

// The commands are applied in the order they are sent, so the last one that fixes a posture
// decides. A command of kind Kept changes neither the postures nor their origins. After One a
// single origin is left, while after Anywhere every posture is said to come from this line.
void FollowCommands(const RoutineStep& step, PostureSet& after, Origins& origins) {
    for (const std::string& command : step.commands) {
        const PostureAfter where = PostureAfterCommand(command);
        if (where.kind == PostureAfter::One) {
            after = OnlyPosture(where.posture);
            origins.fill(-1);
            origins[static_cast<std::size_t>(where.posture)] = step.line;
        } else if (where.kind == PostureAfter::Anywhere) {
            after.set();
            origins.fill(step.line);
        }
    }
}

// Relies on how Statement builds step.text: the words joined by single blanks, with play taking
// exactly one argument. What follows the first blank is therefore the whole name, spelled as in
// the routine and not as in the catalogue.
std::string PlayedAction(const RoutineStep& step) {
    return step.text.substr(step.text.find(' ') + 1);
}

// Where a step leaves a robot that may be in one of before. An action of ANY keeps the
// posture; one that plays from none of before is taken as played, leaving the robot where
// its rows end, so that what follows is still checked without one error bringing more. (Not
// "anywhere": in a loop that would reach the action again as "not known" and hide its error.)
void Follow(const RoutineStep& step, const PostureSet& before, const Origins& from,
            PostureSet& after, Origins& origins) {
    // Starts from "nothing changed", which is the right answer for steps that send nothing, such
    // as sleep, query or a block's head, since their list of commands is empty.
    after = before;
    origins = from;
    if (step.kind != StepKind::Play) {
        FollowCommands(step, after, origins);
        return;
    }
    // Two fallbacks keep the set from becoming empty, which elsewhere means "never played". If the
    // action starts from none of before, its ends from every posture are taken; if that too gives
    // nothing, every posture is possible.
    after = PosturesAfterAction(PlayedAction(step), before);
    if (after.none())
        after = PosturesAfterAction(PlayedAction(step), PostureSet().set());
    if (after.none())
        after.set();
    // A posture reached by this play gets this line as its origin, and one no longer possible gets
    // -1. If the set is the same as before, the older origins stay: from STAND to STAND the
    // message still points to the line that first made the robot stand, while from STAND to SIT it
    // points here.
    for (std::size_t p = 0; p < after.size(); ++p) {
        if (after.test(p) && !(before.test(p) && after == before))
            origins[p] = step.line;
        else if (!after.test(p))
            origins[p] = -1;
    }
}

// The postures of before an action does not start from, or none when the robot's posture is
// not known at all (as at the start without --from): then any action may be the right one.
PostureSet NotStartingFrom(const std::string& action, const PostureSet& before) {
    // Each posture is tried by itself, because asking about the whole set would succeed as soon as
    // one of them fits. With before holding STAND and SIT and an action that starts from STAND
    // alone, the result is SIT, and that is enough for an error.
    PostureSet wrong;
    if (before.all())
        return wrong;
    for (int p = 0; p < POSTURE_COUNT; ++p) {
        if (before.test(static_cast<std::size_t>(p)) &&
            PosturesAfterAction(action, OnlyPosture(p)).none())
            wrong.set(static_cast<std::size_t>(p));
    }
    return wrong;
}

// "SIT (line 4)", "STAND (the start)": where each of the postures came from.
std::string WhereFrom(const PostureSet& postures, const Origins& origins) {
    std::string text;
    for (int p = 0; p < POSTURE_COUNT; ++p) {
        if (!postures.test(static_cast<std::size_t>(p)))
            continue;
        const int line = origins[static_cast<std::size_t>(p)];
        const std::string from = line > 0 ? "line " + std::to_string(line) : "the start";
        text += (text.empty() ? "" : ", ") +
                (postures.count() > 1 ? DescribePostures(OnlyPosture(p)) + " " : "") + "from " +
                from;
    }
    return text;
}

struct Error {
    // The line in the file, counted from 1. The routine's name is not kept here; ErrorList puts it
    // in front. Warnings are carried in the same type.
    int line;
    std::string why;
};

// One line of the routine: its number and its words, the comment left out.
struct Line {
    int number;
    // At least one word is present, since ParseRoutine does not keep lines without any.
    Words words;
};

// The kinds that open a block with an end of its own. else and else if are not among them: they
// belong to their if, share its end and are read by Statement's branch loop.
bool IsBlock(StepKind kind) {
    return kind == StepKind::Repeat || kind == StepKind::While || kind == StepKind::Until ||
           kind == StepKind::If || kind == StepKind::Define;
}

// The words of a condition: names, numbers, operators and parentheses.
Words ConditionTokens(const Words& words) {
    // Operators and parentheses split a word even without blanks around them, so "(battery<=20)"
    // becomes "(", "battery", "<=", "20", ")". A minus sign is not a separator, so "-5" stays one
    // token and can be read as a number.
    Words tokens;
    for (const std::string& word : words) {
        std::size_t i = 0;
        while (i < word.size()) {
            const char c = word[i];
            if (c == '(' || c == ')') {
                tokens.emplace_back(1, c);
                ++i;
            } else if (c == '<' || c == '>' || c == '=' || c == '!') {
                // An operator takes a second character when that is an equals sign. A lone "=" or
                // "!" still becomes a token, which Atom then refuses by name as not an operator.
                const std::size_t n = i + 1 < word.size() && word[i + 1] == '=' ? 2 : 1;
                tokens.push_back(word.substr(i, n));
                i += n;
            } else {
                std::size_t end = i;
                while (end < word.size() &&
                       std::string("()<>=!").find(word[end]) == std::string::npos)
                    ++end;
                tokens.push_back(word.substr(i, end - i));
                i = end;
            }
        }
    }
    return tokens;
}

// After ConditionTokens an operator is one or two characters, and Atom accepts just these. Compare
// has a branch for each of them except the last, which it takes for granted, so an operator added
// here needs a branch there too.
const char* const OPERATORS[] = {"<", "<=", ">", ">=", "==", "!="};
constexpr const char* CONDITIONS =
    "ball seen, bone seen, busy, battery OP N, distance OP N, cliff OP N, var NAME OP N";

// A recursive-descent reader of one condition's tokens.
class ConditionReader {
public:
    // From loosest to tightest the grammar is or, and, not or parentheses, then a single test.
    // "busy or ball seen and not bone seen" becomes an Or of busy and an And, whose second part is
    // a Not. Each level returns false with error filled, and the levels above pass that on
    // unchanged.
    explicit ConditionReader(Words tokens) : m_tokens(std::move(tokens)) {}

    bool Read(Condition& condition, std::string& error) {
        if (!Or(condition, 0, error))
            return false;
        // The grammar stops at the first token it can't use, so whatever is left is an error.
        // Without this test "busy busy" would be accepted as plain "busy".
        if (m_at < m_tokens.size()) {
            error = m_tokens[m_at] + ": unexpected in the condition";
            return false;
        }
        return true;
    }

private:
    bool AtWord(const char* word) const { return m_at < m_tokens.size() && m_tokens[m_at] == word; }
    // Gives an empty string once the tokens run out. Atom and Unary can then compare the result as
    // usual, and a condition that ends too soon falls into their error messages without a bounds
    // test at each place.
    std::string Next() { return m_at < m_tokens.size() ? m_tokens[m_at++] : std::string(); }

    bool Or(Condition& out, int depth, std::string& error) {
        return Joined("or", Condition::Kind::Or, &ConditionReader::And, out, depth, error);
    }
    bool And(Condition& out, int depth, std::string& error) {
        return Joined("and", Condition::Kind::And, &ConditionReader::Unary, out, depth, error);
    }
    // Reads one level: parts of the tighter level, joined by word. part is the method for that
    // tighter level, And below Or and Unary below And, and depth goes down unchanged because a
    // chain of joined tests nests nothing.
    bool Joined(const char* word, Condition::Kind kind,
                bool (ConditionReader::*part)(Condition&, int, std::string&), Condition& out,
                int depth, std::string& error) {
        Condition first;
        if (!(this->*part)(first, depth, error))
            return false;
        // A single part is handed up as it is, so an Or or And node has at least two parts. "a or
        // b or c" makes one Or with three parts, not nested pairs, so a long chain costs no depth
        // here or in Holds.
        if (!AtWord(word)) {
            out = std::move(first);
            return true;
        }
        out = Condition{};
        out.kind = kind;
        out.parts.push_back(std::move(first));
        while (AtWord(word)) {
            ++m_at;
            Condition more;
            if (!(this->*part)(more, depth, error))
                return false;
            out.parts.push_back(std::move(more));
        }
        return true;
    }
    bool Unary(Condition& out, int depth, std::string& error) {
        // The limit bounds the recursion of this reader and later that of Holds, which walks the
        // same tree. Each not and each opening parenthesis counts one level.
        if (depth >= ROUTINE_MAX_DEPTH) {
            error = "a condition nested more than " + std::to_string(ROUTINE_MAX_DEPTH) + " deep";
            return false;
        }
        // not takes the next unary part only: "not busy and ball seen" means "(not busy) and ball
        // seen". The child is read straight into the one element of parts, and Holds relies on a
        // Not having that element.
        if (AtWord("not")) {
            ++m_at;
            out = Condition{};
            out.kind = Condition::Kind::Not;
            out.parts.emplace_back();
            return Unary(out.parts.back(), depth + 1, error);
        }
        if (AtWord("(")) {
            // Parentheses leave no node of their own. The condition inside is read into out,
            // beginning again at the loosest level, so they do no more than change the grouping.
            ++m_at;
            if (!Or(out, depth + 1, error))
                return false;
            if (Next() != ")") {
                error = "a ( without its )";
                return false;
            }
            return true;
        }
        return Atom(out, error);
    }
    // Reads one test. The named ones are shorthands that fill in the variable, so Holds needs
    // nothing but the kind, the variable and, for a comparison, op and value.
    bool Atom(Condition& out, std::string& error) {
        const std::string word = Next();
        out = Condition{};
        if (word.empty()) {
            error = "a missing condition: one of " + std::string(CONDITIONS);
            return false;
        }
        if (word == "ball" || word == "bone") {
            if (Next() != "seen") {
                error = word + ": the condition is " + word + " seen";
                return false;
            }
            out.kind = Condition::Kind::Seen;
            out.variable = word == "ball" ? VAR_PINK_BALL : VAR_BONE;
            return true;
        }
        if (word == "busy") {
            out.kind = Condition::Kind::Busy;
            out.variable = VAR_BUSY;
            return true;
        }
        if (word == "battery")
            out.variable = VAR_BATTERY;
        else if (word == "distance")
            out.variable = VAR_DISTANCE;
        else if (word == "cliff")
            out.variable = VAR_CLIFF_DISTANCE;
        else if (word == "var") {
            out.variable = Next();
            // A name must begin with a letter, so that "var > 5" is reported as a missing name
            // instead of taking the operator for one.
            if (out.variable.empty() ||
                !std::isalpha(static_cast<unsigned char>(out.variable[0]))) {
                error = "var " + out.variable + ": a missing variable name: var NAME OP N";
                return false;
            }
            error = TextLengthProblem(out.variable, "the variable's name",
                                      static_cast<std::size_t>(QUERY_NAME_MAX_LENGTH));
            if (!error.empty())
                return false;
        } else {
            error = word + ": no such condition; one of " + std::string(CONDITIONS);
            return false;
        }
        out.op = Next();
        if (std::find(std::begin(OPERATORS), std::end(OPERATORS), out.op) == std::end(OPERATORS)) {
            error = word + " " + out.op + ": not an operator; one of < <= > >= == !=";
            return false;
        }
        // The value may be negative, since from_chars accepts a minus sign for a signed number,
        // but not a plus sign. Trailing characters as in "20cm", a missing number and one out of
        // range all end in the same message.
        const std::string number = Next();
        const char* end = number.data() + number.size();
        const auto [ptr, ec] = std::from_chars(number.data(), end, out.value);
        if (number.empty() || ec != std::errc() || ptr != end) {
            error = word + " " + out.op + " " + number + ": not a whole number";
            return false;
        }
        return true;
    }

    Words m_tokens;
    std::size_t m_at = 0;
};

// Reads "[any|all] CONDITION" into the step.
bool ParseCondition(const Words& args, RoutineStep& step, std::string& error) {
    // any or all counts as the quantifier only as the first word; without it the step keeps its
    // default, which TroupeConditionErrors looks for. "while any" alone leaves no words, and the
    // reader then reports the missing condition.
    Words words = args;
    if (!words.empty() && (words[0] == "any" || words[0] == "all")) {
        step.quantifier = words[0] == "any" ? Quantifier::Any : Quantifier::All;
        words.erase(words.begin());
    }
    // The condition is attached to the step only once it has been read whole. It is held by a
    // shared pointer, so copies of the step refer to the same tree.
    auto condition = std::make_shared<Condition>();
    if (!ConditionReader(ConditionTokens(words)).Read(*condition, error))
        return false;
    step.condition = std::move(condition);
    return true;
}

// The lower limit of 1 matters beyond this check: Successors and PlayRoutine both take it that a
// repeat's block plays at least once, and CostCounter multiplies by the count.
bool ParseRepeat(const Words& args, RoutineStep& step, std::string& error) {
    const std::string& text = args[0];
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, step.count);
    if (ec != std::errc() || ptr != end || step.count < 1 || step.count > ROUTINE_MAX_REPEAT) {
        error = text + ": not a number of times from 1 to " + std::to_string(ROUTINE_MAX_REPEAT);
        return false;
    }
    return true;
}

// For define and do alike step.variable holds the move's name and not a robot variable.
// RoutineParser::Moves matches the two by this exact spelling, so upper and lower case differ.
bool ParseName(const Words& args, RoutineStep& step, std::string&) {
    step.variable = args[0]; // the move's name
    return true;
}

// There is nothing to read: the text said is already in step.text, and the result line prints it
// with the time since the run began.
bool ParseSay(const Words&, RoutineStep&, std::string&) {
    return true;
}

// One row for each kind of step. Statement compares the number of arguments with least and most
// before it calls parse, so a parse function may use args[0] without a test.
struct StepSyntax {
    const char* name;
    StepKind kind;
    const char* arguments; // for messages
    std::size_t least, most;
    bool (*parse)(const Words& args, RoutineStep& step, std::string& error);
};

// end, else and else if are missing here on purpose: Block and Statement recognise them by their
// place. A new step also needs its turn in PlayStep or PlayRoutine, in CostCounter if it takes
// time or sends, and in Successors if it can lead anywhere but to the next step.
const StepSyntax STEPS[] = {
    {"send", StepKind::Send, "NAME...", 1, SIZE_MAX, ParseSend},
    {"look", StepKind::Look, "DIRECTION", 1, 1, ParseLook},
    {"play", StepKind::Play, "ACTION", 1, 1, ParsePlay},
    {"sleep", StepKind::Sleep, "MS", 1, 1, ParseSleep},
    {"wait", StepKind::WaitIdle, "idle [TIMEOUT_MS]", 1, 2, ParseWait},
    {"query", StepKind::Query, "VARIABLE", 1, 1, ParseQuery},
    {"repeat", StepKind::Repeat, "N", 1, 1, ParseRepeat},
    {"while", StepKind::While, "CONDITION", 1, SIZE_MAX, ParseCondition},
    {"until", StepKind::Until, "CONDITION", 1, SIZE_MAX, ParseCondition},
    {"if", StepKind::If, "CONDITION", 1, SIZE_MAX, ParseCondition},
    {"define", StepKind::Define, "NAME", 1, 1, ParseName},
    {"do", StepKind::Do, "NAME", 1, 1, ParseName},
    {"say", StepKind::Say, "TEXT", 1, SIZE_MAX, ParseSay},
};

// The routine's lines read into steps, block by block; the errors go to errors and the
// reading goes on after each.
class RoutineParser {
public:
    // Both references must outlive the parser. errors may already hold entries, since ParseRoutine
    // puts the lines that are not text there first.
    RoutineParser(const std::vector<Line>& lines, std::vector<Error>& errors)
        : m_lines(lines), m_errors(errors) {}

    // The result is a flat list in which blocks are indexes: jump and end say where to go on.
    // Moves runs only on a list without errors, because a failed line leaves steps or indexes out.
    // The steps are moved away at the end, so a parser serves for one call.
    std::vector<RoutineStep> Parse(std::vector<Error>& warnings) {
        Block(nullptr, 0);
        if (m_errors.empty())
            Moves(warnings);
        return std::move(m_steps);
    }

private:
    void Fail(int line, std::string why) { m_errors.push_back({line, std::move(why)}); }

    // Steps up to the end of the block opened by opener (null: the whole file); leaves m_at
    // on the end, else or else if that closes it.
    void Block(const RoutineStep* opener, int depth) {
        // opener is only tested for null. It points into m_steps, which grows while the block is
        // being read, so nothing may be read through it here.
        while (m_at < m_lines.size()) {
            const Line& line = m_lines[m_at];
            const std::string& word = line.words[0];
            if (word == "end" || word == "else") {
                if (opener)
                    return;
                Fail(line.number, word == "end" ? "end without a block" : "else without an if");
                // Stepping over the stray line lets the reading go on, so later mistakes are
                // reported in the same run. Without it the loop would stay on this line.
                ++m_at;
                continue;
            }
            Statement(line, depth);
        }
    }

    // One step; a block's opening reads its whole block.
    void Statement(const Line& line, int depth) {
        // The line is consumed first, so that the call of Block below begins with the line after
        // the head.
        ++m_at;
        const std::string& word = line.words[0];
        const StepSyntax* syntax = nullptr;
        for (const StepSyntax& s : STEPS) {
            if (word == s.name)
                syntax = &s;
        }
        if (!syntax) {
            Fail(line.number, word + ": no such step; one of " + JoinNames(STEPS, ", "));
            return;
        }
        RoutineStep step;
        step.kind = syntax->kind;
        step.line = line.number;
        // The comment is gone and runs of blanks are single by now. This text appears in messages,
        // plans and results, and PlayedAction takes the action's name from it.
        step.text = Join(line.words, " ");
        const Words args(line.words.begin() + 1, line.words.end());
        const std::string usage = std::string(syntax->name) + " " + syntax->arguments;
        std::string error;
        if (args.size() < syntax->least)
            error = "a missing argument: " + usage;
        else if (args.size() > syntax->most)
            error = "too many arguments: " + usage;
        else
            syntax->parse(args, step, error);
        // A head with a bad argument is reported, but its block is still read below, so its end
        // finds its partner and does not bring a second, misleading error. A plain step with an
        // error is just left out, since ParseRoutine refuses the whole routine anyway.
        if (!error.empty())
            Fail(line.number, error);
        if (!IsBlock(step.kind)) {
            if (error.empty())
                m_steps.push_back(std::move(step));
            return;
        }
        if (step.kind == StepKind::Define && depth > 0)
            Fail(line.number, "a define inside a block: moves are defined outside every block");
        // The limit keeps the recursion of Statement and Block bounded. Moving m_at to the end
        // stops the reading altogether, and m_tooDeep keeps each block around this one from
        // reporting a missing end.
        if (depth >= ROUTINE_MAX_DEPTH) {
            Fail(line.number,
                 "blocks nested more than " + std::to_string(ROUTINE_MAX_DEPTH) + " deep");
            m_at = m_lines.size();
            m_tooDeep = true; // the blocks around it are not missing their ends
            return;
        }
        // Kept as an index and not as a reference: the pushes while the block is read may move the
        // steps in memory.
        const std::size_t head = m_steps.size();
        m_steps.push_back(std::move(step));
        Block(&m_steps[head], depth + 1);
        // With if at 0, A at 1, else if at 2, B at 3, else at 4, C at 5 and end at 6, the loop
        // sets the if's jump to 2 and the else if's jump to 5. Both branch steps get 6 as their
        // end once the end is read, and test finishes on the else, which has no test that could
        // fail.
        std::vector<std::size_t> branchEnds; // else and else if: jump to the end
        std::size_t test = head;             // the step whose condition leads to the next branch
        bool sawElse = false;
        while (m_steps[head].kind == StepKind::If && m_at < m_lines.size() &&
               m_lines[m_at].words[0] == "else") {
            const Line& branch = m_lines[m_at++];
            RoutineStep next;
            next.line = branch.number;
            next.text = Join(branch.words, " ");
            // "else if" is told by the second word. Its condition begins at the third, and as
            // ParseCondition reads it, any or all may come first there too.
            const bool elseIf = branch.words.size() > 1 && branch.words[1] == "if";
            next.kind = elseIf ? StepKind::ElseIf : StepKind::Else;
            std::string why;
            if (sawElse)
                why = next.text + ": after the if's else";
            else if (elseIf)
                ParseCondition(Words(branch.words.begin() + 2, branch.words.end()), next, why);
            else if (branch.words.size() > 1)
                why = "too many arguments: else";
            if (!why.empty())
                Fail(branch.number, why);
            const std::size_t at = m_steps.size();
            branchEnds.push_back(at);
            // A failed test goes on at else if's own test, or past else.
            m_steps[test].jump = elseIf ? at : at + 1;
            // From here on a failed test of this branch is what leads to the next one, so the next
            // round of the loop, or the end, fills in its jump.
            test = at;
            sawElse = sawElse || !elseIf;
            m_steps.push_back(std::move(next));
            Block(&m_steps[head], depth + 1);
        }
        if (m_at >= m_lines.size()) {
            if (!m_tooDeep)
                Fail(line.number, Join(line.words, " ") + ": a block without its end");
            return;
        }
        // The reference is to m_lines, which does not change during the reading, so it stays good
        // while steps are added.
        const Line& close = m_lines[m_at++];
        if (close.words.size() > 1)
            Fail(close.number, "too many arguments: end");
        RoutineStep end;
        end.kind = StepKind::End;
        end.line = close.number;
        end.text = "end";
        const std::size_t at = m_steps.size();
        // The end points back to its head, which is how Successors and PlayRoutine find out what
        // kind of block closes and, for a loop, where it goes round again.
        end.jump = head;
        if (m_steps[test].kind != StepKind::Else)
            m_steps[test].jump = at;
        // The other kinds jump past their end. With while at 0, one step at 1 and end at 2, a
        // failed test goes on at 3. An if without else jumps to its end instead, set just above.
        // Code elsewhere uses jump - 1 as the index of a block's end.
        if (m_steps[head].kind != StepKind::If)
            m_steps[head].jump = at + 1;
        for (std::size_t b : branchEnds)
            m_steps[b].end = at;
        m_steps.push_back(std::move(end));
    }

    // Each do finds its define; a move that plays itself, through any path, is refused.
    void Moves(std::vector<Error>& warnings) {
        // All defines are collected before any do is looked up, so a move may be played above the
        // place where it is defined. Of two with the same name the first is kept, and the second
        // is reported with the line of the first.
        std::map<std::string, std::size_t> defined;
        for (std::size_t i = 0; i < m_steps.size(); ++i) {
            if (m_steps[i].kind != StepKind::Define)
                continue;
            if (!defined.emplace(m_steps[i].variable, i).second)
                Fail(m_steps[i].line,
                     m_steps[i].text + ": defined before, on line " +
                         std::to_string(m_steps[defined[m_steps[i].variable]].line));
        }
        std::vector<bool> used(m_steps.size(), false);
        for (RoutineStep& step : m_steps) {
            if (step.kind != StepKind::Do)
                continue;
            const auto found = defined.find(step.variable);
            if (found == defined.end()) {
                Fail(step.line, step.text + ": no such move; define " + step.variable + " ... end");
                continue;
            }
            // For a do, end holds the index of the define it plays, not of an end step.
            // Successors, CostCounter and PlayRoutine go on at end + 1, the first step of the
            // move.
            step.end = found->second;
            used[found->second] = true;
        }
        const std::vector<std::vector<std::size_t>> plays = MovesPlayed(defined);
        // A move nobody plays is just a warning, since it does no harm to the run. One that plays
        // itself is an error: PlayRoutine would go on pushing returns, and CostCounter::Move would
        // recurse without end.
        for (const auto& [name, head] : defined) {
            if (!used[head])
                warnings.push_back({m_steps[head].line, "warning: " + m_steps[head].text +
                                                            ": the move is never played"});
            else if (Reaches(plays, head))
                Fail(m_steps[head].line, m_steps[head].text + ": the move plays itself");
        }
    }
    // For each define (by its index), the defines its block plays.
    std::vector<std::vector<std::size_t>>
    MovesPlayed(const std::map<std::string, std::size_t>& defined) const {
        std::vector<std::vector<std::size_t>> plays(m_steps.size());
        for (const auto& [name, head] : defined) {
            // The define's jump is one past its end, so the loop stops before the end step: define
            // at 0, do at 1, end at 2 and jump 3 looks at index 1 alone. The test of the target's
            // kind passes over a do whose move was not found.
            for (std::size_t i = head + 1; i + 1 < m_steps[head].jump; ++i) {
                if (m_steps[i].kind == StepKind::Do &&
                    m_steps[m_steps[i].end].kind == StepKind::Define)
                    plays[head].push_back(m_steps[i].end);
            }
        }
        return plays;
    }
    // Whether the define at head plays itself, directly or through the moves it plays: each
    // move looked at once, so that moves playing each other many times over take no longer
    // than their number.
    static bool Reaches(const std::vector<std::vector<std::size_t>>& plays, std::size_t head) {
        std::vector<bool> seen(plays.size(), false);
        // The search begins with the moves that head plays, not with head itself, so meeting head
        // means there is a way back to it. For A playing B and B playing A, the list starts with
        // B, then A is found.
        std::vector<std::size_t> work = plays[head];
        while (!work.empty()) {
            const std::size_t move = work.back();
            work.pop_back();
            if (move == head)
                return true;
            if (seen[move])
                continue;
            seen[move] = true;
            work.insert(work.end(), plays[move].begin(), plays[move].end());
        }
        return false;
    }

    // m_at is the index of the next line to read and is shared by Block and Statement, which is
    // how an inner block tells the outer one where it stopped.
    const std::vector<Line>& m_lines;
    std::vector<Error>& m_errors;
    std::vector<RoutineStep> m_steps;
    std::size_t m_at = 0;
    bool m_tooDeep = false;
};

// Where the play goes on when it reaches step at by going forward: a branch's else or else
// if is where the branch before it ends, and the play leaves the if.
std::size_t Forward(const std::vector<RoutineStep>& steps, std::size_t at) {
    // After the last step of a taken branch the next index may be an else or else if, and the play
    // has to leave the if there. A failed test uses its jump directly and not this function,
    // because it must arrive at the else if to make its test.
    if (at < steps.size() &&
        (steps[at].kind == StepKind::Else || steps[at].kind == StepKind::ElseIf))
        return steps[at].end;
    return at;
}

// The steps a step may lead to.
std::vector<std::size_t> Successors(const std::vector<RoutineStep>& steps, std::size_t i) {
    // The indexes may equal steps.size(), meaning the routine is over, so the caller has to test
    // them before use.
    const RoutineStep& step = steps[i];
    const std::size_t next = Forward(steps, i + 1);
    switch (step.kind) {
    case StepKind::Repeat:
        return {next}; // at least once
    case StepKind::While:
    case StepKind::Until:
    case StepKind::If:
    case StepKind::ElseIf:
        return {next, step.jump};
    case StepKind::Define:
        return {step.jump}; // its block plays only when a do calls it
    // The postures flow into the move and come back through its end, not past the do. What follows
    // the do is thus checked with the postures that the move leaves.
    case StepKind::Do:
        return {Forward(steps, step.end + 1)};
    case StepKind::End: {
        const RoutineStep& head = steps[step.jump];
        if (head.kind == StepKind::Define) {
            // The returns are not told apart: the postures at the move's end, gathered from all
            // the places that play it, flow to each of those places. The check may therefore allow
            // for a posture that one particular do could not bring about.
            std::vector<std::size_t> back; // where each do that plays it goes on
            for (std::size_t d = 0; d < steps.size(); ++d) {
                if (steps[d].kind == StepKind::Do && steps[d].end == step.jump)
                    back.push_back(Forward(steps, d + 1));
            }
            return back;
        }
        if (head.kind == StepKind::Repeat)
            return {Forward(steps, step.jump + 1), i + 1};
        if (head.kind == StepKind::While || head.kind == StepKind::Until)
            return {step.jump};
        return {i + 1};
    }
    default:
        return {next};
    }
}

// Follows the postures over every path until nothing more is possible, and lists each action
// played where the robot may be in a posture it does not start from.
void FollowPostures(std::vector<RoutineStep>& steps, const PostureSet& start,
                    std::vector<Error>& errors) {
    if (steps.empty())
        return;
    // For each step, where each posture it may start in came from; -1 until the posture has been
    // seen there. The first origin found stays, so a message names one way to the posture and not
    // all of them.
    std::vector<Origins> origins(steps.size());
    for (Origins& o : origins)
        o.fill(-1);
    // A step's before left empty at the end means that no path reaches it. PlanLine, RoutinePlan
    // and LeastCost read it that way, so this function has to run before they do.
    for (RoutineStep& step : steps)
        step.before.reset();
    steps[0].before = start;
    origins[0].fill(0);
    std::vector<std::size_t> work = {0};
    std::vector<bool> queued(steps.size(), false);
    queued[0] = true;
    while (!work.empty()) {
        const std::size_t i = work.back();
        work.pop_back();
        queued[i] = false;
        Origins after;
        Follow(steps[i], steps[i].before, origins[i], steps[i].after, after);
        for (std::size_t next : Successors(steps, i)) {
            if (next >= steps.size())
                continue;
            const PostureSet grown = steps[next].before | steps[i].after;
            bool changed = grown != steps[next].before;
            for (std::size_t p = 0; p < after.size(); ++p) {
                if (steps[i].after.test(p) && origins[next][p] < 0) {
                    origins[next][p] = after[p];
                    changed = true;
                }
            }
            steps[next].before = grown;
            if (changed && !queued[next]) {
                queued[next] = true;
                work.push_back(next);
            }
        }
    }
    // The errors are gathered after the sets have settled, so each play gets one message with all
    // its wrong postures and not one for each visit.
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (steps[i].kind != StepKind::Play || steps[i].before.none())
            continue;
        const std::string action = PlayedAction(steps[i]);
        const PostureSet wrong = NotStartingFrom(action, steps[i].before);
        if (wrong.any())
            errors.push_back({steps[i].line, NotFromText(action, wrong) + " (" +
                                                 WhereFrom(wrong, origins[i]) + ")"});
    }
}

// "NAME:LINE: why", one a line in the file's order, the first ROUTINE_MAX_ERRORS of them.
std::string ErrorList(std::vector<Error> errors, const std::string& name) {
    // Errors come out of order, for a missing end is found after the errors inside its block, and
    // posture errors follow the path. The stable sort keeps those of one line in the order they
    // were found.
    std::stable_sort(errors.begin(), errors.end(),
                     [](const Error& a, const Error& b) { return a.line < b.line; });
    std::string text;
    for (std::size_t i = 0; i < errors.size() && i < ROUTINE_MAX_ERRORS; ++i)
        text +=
            (i ? "\n" : "") + name + ":" + std::to_string(errors[i].line) + ": " + errors[i].why;
    if (errors.size() > ROUTINE_MAX_ERRORS)
        text += "\n" + name + ": " + std::to_string(errors.size() - ROUTINE_MAX_ERRORS) +
                " more errors";
    return text;
}

std::string TooBig(std::size_t limit, const char* unit) {
    std::string text = "more than ";
    text += std::to_string(limit);
    text += std::string(" ") + unit + ": not a routine";
    return text;
}

// Waits ms on the link's clock; false as soon as the user asks to stop.
bool Pause(RoutineRobot& robot, unsigned ms) {
    return InterruptibleWait(ms, [&robot] { return robot.Interrupted(); });
}

// What became of one step. A condition that does not hold is Done with the result "no"; Failed and
// Interrupted each end the run.
enum class Outcome { Done, Failed, Interrupted };

// Robots are known by their index from 0 to Count() - 1, and lists of such indexes are what Query
// takes and Send gives back.
std::vector<std::size_t> AllRobots(const RoutineRobot& robot) {
    std::vector<std::size_t> all;
    for (std::size_t i = 0; i < robot.Count(); ++i)
        all.push_back(i);
    return all;
}

// "rex, 10.0.1.6": the robots listed, for a result; empty when only one plays.
std::string Naming(const RoutineRobot& robot, const std::vector<std::size_t>& robots) {
    // Empty with one robot even when the list is not, so callers use an empty text to mean "leave
    // the name out" and must not read it as "no robot concerned".
    if (robot.Count() < 2)
        return "";
    std::string text;
    for (std::size_t r : robots)
        text += (text.empty() ? "" : ", ") + robot.Label(r);
    return text;
}

// "still busy after 200 ms", and with several robots ": rex, bob" behind it.
std::string Named(const std::string& what, const RoutineRobot& robot,
                  const std::vector<std::size_t>& robots) {
    const std::string names = Naming(robot, robots);
    return names.empty() ? what : what + ": " + names;
}

std::string AnswerText(int value) {
    return value == NO_ANSWER ? "no answer" : std::to_string(value);
}

using Json = nlohmann::ordered_json;

// Null keeps silence apart from a number for whoever reads the JSON, who need not know NO_ANSWER.
Json AnswerJson(int value) {
    return value == NO_ANSWER ? Json(nullptr) : Json(value);
}

// The answers one robot gave, in the order they were asked: variable and value.
using Asked = std::vector<std::pair<std::string, int>>;

// "Pink_Ball=1, Distance=250" for the one robot; "Pink_Ball=1 Distance=250" inside a robot's
// part of a troupe's line.
std::string AskedText(const Asked& asked, const char* between) {
    std::string text;
    for (const auto& [variable, value] : asked)
        text += (text.empty() ? "" : between) + variable + "=" + AnswerText(value);
    return text;
}

Json AskedJson(const Asked& asked) {
    // The ordered JSON type keeps the members in the order the questions were asked.
    Json object = Json::object();
    for (const auto& [variable, value] : asked)
        object[variable] = AnswerJson(value);
    return object;
}

// What a test decided for one robot, or for all of them.
enum class Decision { False, True, NoAnswer };

// A missing answer is a third outcome of its own, so that silence is not reported as a condition
// that is false.
const char* DecisionText(Decision d) {
    return d == Decision::True ? "true" : d == Decision::False ? "false" : "no answer";
}

Json DecisionJson(Decision d) {
    return d == Decision::NoAnswer ? Json(nullptr) : Json(d == Decision::True);
}

// What the run says as it goes: each step's result line, and with the trace what happens
// inside each step, as text or as JSON. Remembers when nobody reads any more.
class Reporter {
public:
    // The clock starts here, so the times count from the making of the reporter, just before the
    // first step. The output options are held by reference and must outlive it.
    Reporter(RoutineRobot& robot, const RoutineOutput& output)
        : m_robot(robot), m_output(output), m_startMs(plat::WaitedMs()) {}

    // The time since the run started, on the link's clock.
    std::uint64_t Ms() const { return plat::WaitedMs() - m_startMs; }
    // Set once Print has returned false, and not reset. PlayRoutine asks after Begin and Result,
    // and the longer steps ask in between, so that no further commands go out for a reader who has
    // left.
    bool Gone() const { return m_gone; }

    // Step at (its number at + 1) is reached.
    void Begin(std::size_t at, const RoutineStep& step) {
        // The step is remembered by pointer until the next Begin, and the other reports take their
        // number, line and text from it. Begin therefore comes first for each step, and the list
        // of steps must stay as it is.
        m_at = at;
        m_step = &step;
        if (m_output.trace)
            Emit(m_output.json ? Head("step").dump() : TracePrefix());
    }
    // A command went out; failed lists the robots whose send failed.
    void Sent(const std::string& command, const std::vector<std::size_t>& failed) {
        if (!m_output.trace)
            return;
        if (m_output.json) {
            Json event = Head("send");
            event["command"] = command;
            event["sent"] = failed.empty();
            if (m_robot.Count() > 1)
                event["failed"] = Labels(failed);
            Emit(event.dump());
            return;
        }
        // Naming is empty both when nothing failed and when there is just one robot, so failed is
        // tested first and the empty name then means the single robot.
        const std::string names = Naming(m_robot, failed);
        Emit(TracePrefix() + ": " + command + " -> " +
             (failed.empty()  ? "sent"
              : names.empty() ? "failed"
                              : "failed on " + names));
    }
    // A question the step asks itself (query, wait idle): each robot's answer.
    void Answered(const std::string& variable, const std::vector<std::size_t>& robots,
                  const std::vector<int>& values) {
        if (!m_output.trace)
            return;
        // robots and values run side by side: values[i] is the answer of robots[i]. Each becomes a
        // list of one question, the form a condition's answers also have, so both go through the
        // same printing.
        std::vector<Asked> each;
        for (int value : values)
            each.push_back({{variable, value}});
        if (m_output.json) {
            Json event = Head("answers");
            Parts(event, robots, each, nullptr);
            Emit(event.dump());
            return;
        }
        Emit(TracePrefix() + ": " + PartsText(robots, each, nullptr));
    }
    // A condition's questions and answers for each robot, what it made of them for each, and
    // what it decided in the end.
    void Decided(const std::vector<Asked>& each, const std::vector<Decision>& decisions,
                 Decision decision) {
        if (!m_output.trace)
            return;
        // Conditions look at every robot, so here the index in each and decisions is the robot's
        // own index.
        const std::vector<std::size_t> all = AllRobots(m_robot);
        if (m_output.json) {
            Json event = Head("condition");
            Parts(event, all, each, &decisions);
            event["holds"] = DecisionJson(decision);
            Emit(event.dump());
            return;
        }
        Emit(TracePrefix() + ": " + PartsText(all, each, &decisions) + " -> " +
             DecisionText(decision));
    }
    // The step's result line. A quiet step (end, define) has none.
    void Result(const std::string& result, Outcome outcome, bool quiet) {
        // Quiet leaves out the result line alone; with the trace on, Begin has already reported
        // the step.
        if (quiet)
            return;
        if (!m_output.json) {
            Emit(PlanLine(m_at + 1, *m_step, false) + ": " + result);
            return;
        }
        Json event = Head("result");
        event["result"] = result;
        event["outcome"] = outcome == Outcome::Done     ? "done"
                           : outcome == Outcome::Failed ? "failed"
                                                        : "interrupted";
        Emit(event.dump());
    }

private:
    std::string TracePrefix() const {
        return "trace: line " + std::to_string(m_step->line) + ": " + m_step->text;
    }
    Json Head(const char* event) const {
        return {{"event", event},
                {"step", m_at + 1},
                {"line", m_step->line},
                {"text", m_step->text},
                {"ms", Ms()}};
    }
    Json Labels(const std::vector<std::size_t>& robots) const {
        Json labels = Json::array();
        for (std::size_t r : robots)
            labels.push_back(m_robot.Label(r));
        return labels;
    }
    // The answers (and decisions) of the robots listed: for the one robot "answers" (and
    // nothing more, the decision being the event's own); for several "robots", each with its
    // label.
    void Parts(Json& event, const std::vector<std::size_t>& robots, const std::vector<Asked>& each,
               const std::vector<Decision>* decisions) const {
        if (m_robot.Count() < 2) {
            // The guard covers an empty list; otherwise the single robot's answers stand directly
            // in the event, without a label.
            event["answers"] = AskedJson(each.empty() ? Asked{} : each.front());
            return;
        }
        Json parts = Json::array();
        for (std::size_t i = 0; i < robots.size(); ++i) {
            Json part = {{"robot", m_robot.Label(robots[i])}, {"answers", AskedJson(each[i])}};
            if (decisions)
                part["holds"] = DecisionJson((*decisions)[i]);
            parts.push_back(std::move(part));
        }
        event["robots"] = std::move(parts);
    }
    std::string PartsText(const std::vector<std::size_t>& robots, const std::vector<Asked>& each,
                          const std::vector<Decision>* decisions) const {
        if (m_robot.Count() < 2)
            return each.empty() ? "" : AskedText(each.front(), ", ");
        std::string text;
        for (std::size_t i = 0; i < robots.size(); ++i) {
            text += (i ? ", " : "") + m_robot.Label(robots[i]) + " " + AskedText(each[i], " ");
            if (decisions)
                text += std::string(" (") + DecisionText((*decisions)[i]) + ")";
        }
        return text;
    }
    void Emit(const std::string& line) {
        // After the first failed print nothing more is tried, so callers may go on reporting
        // without a test of their own.
        if (!m_gone && !m_robot.Print(line))
            m_gone = true;
    }

    RoutineRobot& m_robot;
    const RoutineOutput& m_output;
    std::uint64_t m_startMs;
    std::size_t m_at = 0;
    const RoutineStep* m_step = nullptr;
    bool m_gone = false;
};

// Asks whether the robots perform until every one says no, or the time is up. A robot that
// has said no is not asked again: nothing is sent to it while the others finish.
Outcome WaitIdle(const RoutineStep& step, RoutineRobot& robot, Reporter& report,
                 std::string& result) {
    const std::uint64_t start = plat::WaitedMs();
    std::vector<std::size_t> pending = AllRobots(robot);
    // Whether each robot has answered at least once, by its own index. When the time is up this
    // parts "still busy" from "no answer", so a robot that answered busy once and then fell silent
    // is listed as still busy.
    std::vector<bool> answered(robot.Count(), false);
    for (;;) {
        const std::vector<int> busy = robot.Query(VAR_BUSY, pending);
        report.Answered(VAR_BUSY, pending, busy);
        std::vector<std::size_t> still;
        for (std::size_t i = 0; i < pending.size(); ++i) {
            answered[pending[i]] = answered[pending[i]] || busy[i] != NO_ANSWER;
            if (busy[i] == NO_ANSWER || IsBusy(busy[i]))
                still.push_back(pending[i]);
        }
        // Only robots that answered and said they are not busy drop out; silence does not count as
        // idle. pending[i] and busy[i] belong together until this line, after which a fresh
        // question is needed.
        pending = std::move(still);
        const std::uint64_t waited = plat::WaitedMs() - start;
        const std::string after = " after " + std::to_string(waited) + " ms";
        if (pending.empty()) {
            result = "idle" + after;
            return Outcome::Done;
        }
        // The time is looked at after the answers, so even a timeout of 0 gets one question. When
        // some robots are busy and others silent, the result names both groups, joined by a
        // semicolon.
        if (waited >= step.ms) {
            std::vector<std::size_t> busyOnes, silentOnes;
            for (std::size_t r : pending)
                (answered[r] ? busyOnes : silentOnes).push_back(r);
            result.clear();
            if (!busyOnes.empty())
                result = Named("still busy" + after, robot, busyOnes);
            if (!silentOnes.empty())
                result +=
                    (result.empty() ? "" : "; ") + Named("no answer" + after, robot, silentOnes);
            return Outcome::Failed;
        }
        if (report.Gone())
            return Outcome::Done; // the run ends as soon as the step has said so
        // The last pause is cut to what is left: with a timeout of 200 and 150 ms gone it is at
        // most 50 ms, after which the robots are asked once more. The subtraction can't wrap,
        // since waited is below step.ms here.
        if (!Pause(robot, static_cast<unsigned>(
                              std::min<std::uint64_t>(WAIT_IDLE_POLL_MS, step.ms - waited))))
            return Outcome::Interrupted;
    }
}

Outcome PlayStep(const RoutineStep& step, RoutineRobot& robot, Reporter& report,
                 std::string& result) {
    switch (step.kind) {
    case StepKind::Send:
    case StepKind::Look:
    case StepKind::Play:
        // The interrupt and the reader are looked at before each command, so a step of several
        // commands can be stopped between two of them. At the first failed send the rest of the
        // commands stay unsent.
        for (const std::string& command : step.commands) {
            if (robot.Interrupted())
                return Outcome::Interrupted;
            if (report.Gone())
                return Outcome::Done;
            const std::vector<std::size_t> failed = robot.Send(command);
            report.Sent(command, failed);
            if (!failed.empty()) {
                const std::string names = Naming(robot, failed);
                result = names.empty() ? "the send failed" : "the send failed on " + names;
                return Outcome::Failed;
            }
        }
        result = "sent";
        return Outcome::Done;
    case StepKind::Sleep:
        if (!Pause(robot, step.ms))
            return Outcome::Interrupted;
        result = "slept " + std::to_string(step.ms) + " ms";
        return Outcome::Done;
    case StepKind::WaitIdle:
        return WaitIdle(step, robot, report, result);
    case StepKind::Query: {
        const std::vector<std::size_t> all = AllRobots(robot);
        const std::vector<int> values = robot.Query(step.variable.c_str(), all);
        report.Answered(step.variable, all, values);
        // Query is counted on to give one value for each robot asked, in the order of all. Silence
        // is a result here and not a failure: the step says "no answer" and the run goes on,
        // unlike a condition, which fails.
        if (robot.Count() < 2) {
            result = AnswerText(values.front());
            return Outcome::Done;
        }
        result.clear();
        for (std::size_t i = 0; i < all.size(); ++i)
            result += (i ? ", " : "") + robot.Label(all[i]) + "=" + AnswerText(values[i]);
        return Outcome::Done;
    }
    default: // the blocks are played by PlayRoutine
        return Outcome::Done;
    }
    return Outcome::Failed;
}

// The answers a condition has got so far while it is tested: each variable asked of every
// robot once, side by side, when the first robot's test needs it.
class Answers {
public:
    explicit Answers(RoutineRobot& robot) : m_robot(robot), m_all(AllRobots(robot)) {}

    // The answer of robot r; NO_ANSWER (and the variable remembered) for none.
    int Of(const std::string& variable, std::size_t r) {
        // The first need of a variable asks all the robots at once, and later needs read the
        // stored answers. "distance > 10 and distance < 50" is therefore judged on one reading,
        // and a value that changes between two questions can't contradict itself.
        auto found = m_answers.find(variable);
        if (found == m_answers.end()) {
            found = m_answers.emplace(variable, m_robot.Query(variable.c_str(), m_all)).first;
            m_order.push_back(variable);
        }
        const int value = found->second[r];
        // Keeps the first variable whose answer was missed by a robot whose test needed it; Test
        // names it in the failure. Silence from a robot whose test never got to that variable is
        // not recorded.
        if (value == NO_ANSWER && m_silent.empty())
            m_silent = variable;
        return value;
    }
    const std::string& Silent() const { return m_silent; }
    // What robot r was asked, in the order the variables were first needed.
    Asked Of(std::size_t r) const {
        // Includes variables that this robot's own test did not reach, as they were asked of it
        // along with the others.
        Asked asked;
        for (const std::string& variable : m_order)
            asked.emplace_back(variable, m_answers.at(variable)[r]);
        return asked;
    }

private:
    RoutineRobot& m_robot;
    std::vector<std::size_t> m_all;
    std::map<std::string, std::vector<int>> m_answers;
    std::vector<std::string> m_order;
    std::string m_silent;
};

bool Compare(int a, const std::string& op, int b) {
    if (op == "<")
        return a < b;
    if (op == "<=")
        return a <= b;
    if (op == ">")
        return a > b;
    if (op == ">=")
        return a >= b;
    if (op == "==")
        return a == b;
    return a != b;
}

// Whether the condition holds for robot r; false with ok false when an answer is missing.
bool Holds(const Condition& c, std::size_t r, Answers& answers, bool& ok) {
    switch (c.kind) {
    case Condition::Kind::Not:
        // For a missing answer the part gives false and this turns it into true, with ok false.
        // The result therefore means something only while ok is true, which is why And and Or test
        // ok as well.
        return !Holds(c.parts[0], r, answers, ok);
    case Condition::Kind::And:
        // And stops at the first part that fails, Or at the first that holds, so later variables
        // may not be asked at all. In "ball seen or busy" a seen ball settles it, and silence
        // about busy can't spoil a test that did not need it.
        for (const Condition& part : c.parts) {
            if (!Holds(part, r, answers, ok) || !ok)
                return false;
        }
        return true;
    case Condition::Kind::Or:
        for (const Condition& part : c.parts) {
            if (Holds(part, r, answers, ok) || !ok)
                return ok;
        }
        return false;
    default:
        break;
    }
    const int value = answers.Of(c.variable, r);
    if (value == NO_ANSWER) {
        ok = false;
        return false;
    }
    if (c.kind == Condition::Kind::Busy)
        return IsBusy(value);
    if (c.kind == Condition::Kind::Seen)
        return IsSeen(value);
    return Compare(value, c.op, c.value);
}

// Tests a step's condition on every robot: any or all of them (the one robot alone); Failed
// when a question it needed got no answer.
Outcome Test(const RoutineStep& step, RoutineRobot& robot, Reporter& report, bool& holds,
             std::string& result) {
    // Made afresh for each test, so every round of a while or until asks the robots again.
    Answers answers(robot);
    std::vector<std::size_t> silent;
    std::vector<Decision> decisions;
    std::size_t yes = 0;
    for (std::size_t r = 0; r < robot.Count(); ++r) {
        bool ok = true;
        const bool held = Holds(*step.condition, r, answers, ok);
        yes += held ? 1 : 0;
        if (!ok)
            silent.push_back(r);
        decisions.push_back(!ok ? Decision::NoAnswer : held ? Decision::True : Decision::False);
    }
    // Gathered after all robots have been tested, because a later robot's test may have brought in
    // a variable that the earlier ones did not need.
    std::vector<Asked> each;
    for (std::size_t r = 0; r < robot.Count(); ++r)
        each.push_back(answers.Of(r));
    // One robot without a needed answer fails the step, even if the quantifier is any and another
    // robot has already said yes. holds is left as it was.
    if (!silent.empty()) {
        report.Decided(each, decisions, Decision::NoAnswer);
        result = Named("no answer to " + answers.Silent(), robot, silent);
        return Outcome::Failed;
    }
    // Without a quantifier and with one robot, the second form compares yes with 1, which is that
    // robot's own answer. With three robots of which two say yes, any holds and all does not.
    holds = step.quantifier == Quantifier::Any ? yes > 0 : yes == robot.Count();
    report.Decided(each, decisions, holds ? Decision::True : Decision::False);
    result = holds ? "yes" : "no";
    return Outcome::Done;
}

} // namespace

bool ParseRoutine(std::string_view text, const std::string& name, int from,
                  std::vector<RoutineStep>& steps, std::string& error,
                  std::vector<std::string>* warnings) {
    // Reading goes through four stages: the text into lines of words, the lines into steps, the
    // moves matched, the postures followed. steps is assigned only at the very end, so a failed
    // parse leaves the caller's list untouched.
    std::vector<Line> lines;
    std::vector<Error> errors;
    std::size_t start = 0;
    // Lines are counted from 1. A final newline does not begin another line, because start then
    // equals the text's size; an empty text has no lines and gives a routine without steps.
    for (int number = 1; start < text.size(); ++number) {
        const std::size_t newline = text.find('\n', start);
        const std::size_t end = newline == std::string_view::npos ? text.size() : newline + 1;
        // Too big is not a routine at all: nothing more is said about it.
        std::string why;
        // end is the number of bytes read so far, newline included, so a file too large in either
        // way is refused at the line that passes the limit, without parsing the remainder.
        if (number > ROUTINE_MAX_LINES)
            why = TooBig(ROUTINE_MAX_LINES, "lines");
        else if (end > ROUTINE_MAX_BYTES)
            why = TooBig(ROUTINE_MAX_BYTES, "bytes");
        if (!why.empty()) {
            error = name + ":" + std::to_string(number) + ": " + why;
            return false;
        }
        std::string_view line = text.substr(start, end - start);
        start = end;
        if (!line.empty() && line.back() == '\n')
            line.remove_suffix(1);
        if (!line.empty() && line.back() == '\r') // written on Windows
            line.remove_suffix(1);
        // Done before the comment is cut off, so comments have to be text as well. The line is
        // dropped after its error, and the reading goes on with the next.
        if (why = NotText(line); !why.empty()) {
            errors.push_back({number, why});
            continue;
        }
        Words words = SplitWords(line.substr(0, line.find(COMMENT_MARK)));
        if (!words.empty())
            lines.push_back({number, std::move(words)});
    }
    std::vector<Error> notes;
    std::vector<RoutineStep> result = RoutineParser(lines, errors).Parse(notes);
    PostureSet posture;
    if (from < 0)
        posture.set();
    else
        posture = OnlyPosture(from);
    // The posture check follows jump and end through the list, so it runs only when the parser has
    // found nothing wrong and all of them are set.
    if (errors.empty())
        FollowPostures(result, posture, errors);
    if (!errors.empty()) {
        error = ErrorList(errors, name);
        return false;
    }
    // All the notes go into one string, a line for each, and replace what the caller's list held.
    // Without notes the list is left alone.
    if (warnings && !notes.empty())
        *warnings = {ErrorList(notes, name)};
    steps = std::move(result);
    return true;
}

std::string TroupeConditionErrors(const std::vector<RoutineStep>& steps, const std::string& name) {
    // Made for a run with several robots, where a condition needs any or all; with one robot a
    // condition without them is fine. The hint repeats the step's own words: "else if busy" is
    // answered with "else if any ...", "while busy" with "while any ...".
    std::vector<Error> errors;
    for (const RoutineStep& step : steps) {
        if (step.condition && step.quantifier == Quantifier::None)
            errors.push_back({step.line, step.text +
                                             ": several robots play: say whose answer "
                                             "counts, any or all (" +
                                             step.text.substr(0, step.text.find(' ')) +
                                             (step.kind == StepKind::ElseIf ? " if" : "") +
                                             " any ...)"});
    }
    return errors.empty() ? "" : ErrorList(errors, name);
}

bool ReadRoutine(const std::string& path, int from, std::vector<RoutineStep>& steps,
                 std::string& error, std::vector<std::string>* warnings) {
    // The path also serves as the routine's name, so errors read "PATH:LINE: why". The size limit
    // is given to the reading too, before the text reaches the parser.
    std::string text;
    return ReadTextFile(path, ROUTINE_MAX_BYTES, text, error) &&
           ParseRoutine(text, path, from, steps, error, warnings);
}

std::string PlanLine(std::size_t number, const RoutineStep& step, bool postures) {
    // Also the start of a step's result line, where postures is false and the result follows.
    // number counts from 1, unlike the indexes in the list.
    std::string text =
        "step " + std::to_string(number) + ", line " + std::to_string(step.line) + ": " + step.text;
    if (postures && step.before.none()) // a move's block that no do plays
        text += ": never played";
    else if (postures)
        text += ": " + DescribePostures(step.before) + POSTURE_CHANGE_MARK +
                DescribePostures(step.after);
    return text;
}

namespace {

// Adds and multiplies counts that stop at the largest value instead of wrapping.
struct Saturating {
    // Stays set once a count has hit the ceiling, so one look at the end tells whether the total
    // can be believed.
    bool saturated = false;
    std::uint64_t Add(std::uint64_t a, std::uint64_t b) {
        // The comparison is turned round so that it can't overflow itself: a + b passes the
        // maximum exactly when a is above the maximum less b. Times does the same with a division,
        // and tests n first to avoid dividing by zero.
        if (a > UINT64_MAX - b) {
            saturated = true;
            return UINT64_MAX;
        }
        return a + b;
    }
    std::uint64_t Times(std::uint64_t a, std::uint64_t n) {
        if (n != 0 && a > UINT64_MAX / n) {
            saturated = true;
            return UINT64_MAX;
        }
        return a * n;
    }
};

// The least commands and time of the steps from first up to (not including) last, a
// repeat's block counted its times over and each move as often as it is played. The checker
// has refused a move that plays itself, so the moves' costs are counted once each, on first
// need, and kept.
class CostCounter {
public:
    explicit CostCounter(const std::vector<RoutineStep>& steps)
        : m_steps(steps), m_moves(steps.size()) {}

    // Waits, queries and says add nothing, because they may be over at once; that makes the result
    // a lower bound. The caller has to rule out conditions first, as LeastCost does, since the
    // branches of an if would be added together here.
    void Count(std::size_t first, std::size_t last, std::uint64_t& commands, std::uint64_t& ms) {
        commands = ms = 0;
        for (std::size_t i = first; i < last && i < m_steps.size();) {
            const RoutineStep& step = m_steps[i];
            std::uint64_t c = 0, t = 0;
            std::size_t next = i + 1;
            if (step.kind == StepKind::Send || step.kind == StepKind::Look ||
                step.kind == StepKind::Play) {
                c = step.commands.size();
                t = m_sum.Times(c, COMMAND_SETTLE_MS);
            } else if (step.kind == StepKind::Sleep) {
                t = step.ms;
            } else if (step.kind == StepKind::Repeat) {
                // jump - 1 is the repeat's end, which is left out. For "repeat 3" round a
                // one-command send and "sleep 100", the block gives 1 command and 100 +
                // COMMAND_SETTLE_MS ms, so the repeat adds 3 commands and three times that time.
                Count(i + 1, step.jump - 1, c, t);
                c = m_sum.Times(c, step.count);
                t = m_sum.Times(t, step.count);
                next = step.jump;
            } else if (step.kind == StepKind::Define) {
                next = step.jump; // counted where it is played
            } else if (step.kind == StepKind::Do) {
                Move(step.end, c, t);
            }
            commands = m_sum.Add(commands, c);
            ms = m_sum.Add(ms, t);
            i = next;
        }
    }
    bool Saturated() const { return m_sum.saturated; }

private:
    void Move(std::size_t define, std::uint64_t& commands, std::uint64_t& ms) {
        // The reference stays good while Count recurses into other moves, because m_moves gets its
        // full size in the constructor and is not resized. Keeping the cost matters: thirty moves
        // that each play the next one twice would otherwise be walked about a thousand million
        // times.
        Cost& cost = m_moves[define];
        if (!cost.counted) {
            Count(define + 1, m_steps[define].jump - 1, cost.commands, cost.ms);
            cost.counted = true;
        }
        commands = cost.commands;
        ms = cost.ms;
    }

    struct Cost {
        bool counted = false;
        std::uint64_t commands = 0, ms = 0;
    };
    const std::vector<RoutineStep>& m_steps;
    std::vector<Cost> m_moves; // by the index of their define
    Saturating m_sum;
};

nlohmann::ordered_json PosturesJson(const PostureSet& postures) {
    // Three cases come out differently: null when any posture is possible, an empty list for a
    // step that no path reaches, and otherwise the names.
    if (postures.all())
        return nullptr; // unknown
    nlohmann::ordered_json names = nlohmann::ordered_json::array();
    for (int p = 0; p < POSTURE_COUNT; ++p) {
        if (postures.test(static_cast<std::size_t>(p)))
            names.push_back(GetPostureName(p));
    }
    return names;
}

} // namespace

RoutineCost LeastCost(const std::vector<RoutineStep>& steps) {
    RoutineCost cost;
    for (const RoutineStep& step : steps) {
        // Needs the before sets from FollowPostures. The first condition that can be reached makes
        // the cost unknown, since the robot's answers decide what is played, and its line is kept
        // so that the plan can point to it.
        if (step.condition && step.before.any()) { // a move never played asks nothing
            cost.known = false;
            cost.conditionLine = step.line;
            return cost;
        }
    }
    CostCounter counter(steps);
    counter.Count(0, steps.size(), cost.commands, cost.ms);
    cost.saturated = counter.Saturated();
    return cost;
}

std::vector<std::string> RoutinePlan(const std::vector<RoutineStep>& steps, bool json) {
    std::vector<std::string> lines;
    // One line for each step, end and define included, so the numbers match those in the result
    // lines of a run; a last line gives the cost.
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (!json) {
            lines.push_back(PlanLine(i + 1, steps[i], true));
            continue;
        }
        nlohmann::ordered_json event = {
            {"event", "plan"}, {"step", i + 1}, {"line", steps[i].line}, {"text", steps[i].text}};
        event["played"] = steps[i].before.any();
        event["before"] = PosturesJson(steps[i].before);
        event["after"] = PosturesJson(steps[i].after);
        lines.push_back(event.dump());
    }
    const RoutineCost cost = LeastCost(steps);
    if (json) {
        // known tells which members follow: condition_line when it is false, saturated when the
        // counts hit their ceiling, otherwise commands and least_ms.
        nlohmann::ordered_json event = {{"event", "cost"}, {"known", cost.known}};
        if (!cost.known) {
            event["condition_line"] = cost.conditionLine;
        } else if (cost.saturated) {
            event["saturated"] = true;
        } else {
            event["commands"] = cost.commands;
            event["least_ms"] = cost.ms;
        }
        lines.push_back(event.dump());
    } else if (!cost.known) {
        lines.push_back("in all: the commands and the time depend on the robot's answers (the "
                        "condition on line " +
                        std::to_string(cost.conditionLine) + ")");
    } else if (cost.saturated) {
        lines.push_back("in all: more commands and time than can be counted");
    } else {
        lines.push_back("in all: " + std::to_string(cost.commands) +
                        (cost.commands == 1 ? " command" : " commands") + ", at least " +
                        std::to_string(cost.ms) + " ms (the sleeps, and " +
                        std::to_string(COMMAND_SETTLE_MS) + " ms after each command)");
    }
    return lines;
}

RoutineEnd PlayRoutine(const std::vector<RoutineStep>& steps, const std::string& name,
                       RoutineRobot& robot, std::string& why, const RoutineOutput& output) {
    // Indexed by the repeat's own step. The count is set back to 1 each time the repeat is reached
    // from above, so a repeat inside another one plays all its rounds in each outer round.
    std::vector<unsigned> rounds(steps.size(), 0); // each repeat's rounds played so far
    // Used as a stack, since a move may play another: each do pushes where it goes on, and the end
    // of a define takes the latest off. With a do at 5 followed by a plain step, 6 is pushed, the
    // move plays, and its end goes on at 6.
    std::vector<std::size_t> returns;              // where each move being played goes on
    Reporter report(robot, output);
    std::size_t at = 0;
    while (at < steps.size()) {
        const RoutineStep& step = steps[at];
        // The plain way forward; the branches below replace it where a step leads elsewhere. On a
        // repeat's last round the end keeps this value, and so the play leaves the loop.
        std::size_t next = Forward(steps, at + 1);
        std::string result;
        Outcome outcome = Outcome::Done;
        bool quiet = false; // end and else say nothing
        report.Begin(at, step);
        // Looked at before the step acts, so a reader found gone at the trace line stops the run
        // before anything more is sent.
        if (report.Gone()) {
            return RoutineEnd::OutputGone;
        } else if (robot.Interrupted()) {
            outcome = Outcome::Interrupted;
        } else if (step.kind == StepKind::Repeat) {
            rounds[at] = 1;
            result = "round 1 of " + std::to_string(step.count);
        } else if (step.kind == StepKind::Define) {
            // Reaching a define in the file's order just skips its block; its steps play through a
            // do.
            quiet = true;
            next = step.jump;
        } else if (step.kind == StepKind::Do) {
            returns.push_back(next);
            next = Forward(steps, step.end + 1);
            result = "playing";
        } else if (step.kind == StepKind::Say) {
            result = "at " + std::to_string(report.Ms()) + " ms";
        } else if (step.kind == StepKind::End) {
            quiet = true;
            const RoutineStep& head = steps[step.jump];
            if (head.kind == StepKind::Define && !returns.empty()) {
                next = returns.back();
                returns.pop_back();
            } else if (head.kind == StepKind::Repeat && rounds[step.jump] < head.count) {
                // Round 1 was reported by the repeat itself, and this end reports the later ones.
                // For a count of 3 it goes back with rounds 2 and 3, and the third time it is
                // reached it passes on quietly.
                ++rounds[step.jump];
                next = Forward(steps, step.jump + 1);
                quiet = false;
                result = "round " + std::to_string(rounds[step.jump]) + " of " +
                         std::to_string(head.count);
            } else if (head.kind == StepKind::While || head.kind == StepKind::Until) {
                // Back to the head and not to the first step of the block, so that the condition
                // is tested again before each round.
                next = step.jump;
            }
        } else if (step.condition) {
            // Starts as false so that it has a value even when Test fails; the jump worked out
            // from it then doesn't matter, as a failure ends the run further down.
            bool holds = false;
            outcome = Test(step, robot, report, holds, result);
            // until goes on while the condition does not hold; the others while it does.
            if (holds == (step.kind == StepKind::Until))
                next = step.jump;
        } else {
            outcome = PlayStep(step, robot, report, result);
        }
        // Replaces whatever the step had to say, and the line is still reported, so the output
        // shows at which step the run was stopped.
        if (outcome == Outcome::Interrupted)
            result = "interrupted";
        // The result goes out before the outcome is acted on, so a failed or interrupted step gets
        // its line too. If that print finds the reader gone, OutputGone is returned in place of
        // the step's own ending.
        report.Result(result, outcome, quiet);
        if (report.Gone())
            return RoutineEnd::OutputGone;
        if (outcome == Outcome::Interrupted)
            return RoutineEnd::Interrupted;
        if (outcome == Outcome::Failed) {
            // Reads like "NAME:7: wait idle 200: still busy after 200 ms; the run stops here". why
            // is set for a failure alone, so callers should look at the returned end first.
            why = name + ":" + std::to_string(step.line) + ": " + step.text + ": " + result +
                  "; the run stops here";
            return RoutineEnd::Failed;
        }
        at = next;
    }
    return RoutineEnd::Done;
}
