/*
 * Parses one SQL statement in two passes. tokenize turns the text into Tokens ending with an End
 * token; statement then walks them by recursive descent, with pos_ as the cursor, filling a
 * Statement. Every failure goes through fail, which writes a message with the 1-based character
 * position, sets the ParseFailure kind and returns false, so each rule only propagates false.
 * parse_insert_values re-enters at a saved INSERT values_start, tokenizing only from there, and
 * requires the value list to run to the end of the text. The Parser holds a reference to the SQL
 * string, so it must not outlive it.
 */
#include "services/jet/write/statement.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace vx::jet::write {

namespace {

// at is the character offset where the token starts; for End it is the text length. It feeds
// messages and values_start.
struct Token {
    enum class Kind { Word, Name, String, Number, Punct, End };
    Kind kind = Kind::End;
    QString text; // word / name / string contents / number as written
    char16_t punct = 0;
    double number = 0;
    int at = 0;
};

// A number as the tokenizer found it (digits, a point, an exponent). Most are short and
// are read straight from their characters; anything else goes through Qt, which reads
// the same numbers to the same doubles.
double read_number(QStringView text, bool* ok) {
    char ascii[64];
    if (text.size() < qsizetype(sizeof ascii)) {
        for (qsizetype k = 0; k < text.size(); ++k)
            ascii[k] = char(text[k].unicode());
        double v = 0;
        const auto [end, ec] = std::from_chars(ascii, ascii + text.size(), v);
        if (ec == std::errc() && end == ascii + text.size() && std::isfinite(v)) {
            *ok = true;
            return v;
        }
    }
    return text.toDouble(ok);
}

bool is_word_char(QChar c) {
    // Any non-ASCII character counts as a word character, so names in other scripts tokenize as
    // words. U+3000 is skipped as space before this test is reached.
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c.unicode() >= 0x80;
}

class Parser {
public:
    Parser(const QString& sql, QString* error, ParseFailure* failure)
        : sql_(sql), error_(error), failure_(failure) {}

    bool tokenize(int from = 0) {
        tokens_.reserve(64);
        int i = from;
        const int n = int(sql_.size());
        while (true) {
            // The ideographic space U+3000 separates tokens just like ASCII whitespace.
            while (i < n && (sql_[i].isSpace() || sql_[i] == QChar(0x3000)))
                ++i;
            Token t;
            t.at = i;
            // An End token is always appended, so peek never reads past the vector.
            if (i >= n) {
                tokens_.push_back(t);
                return true;
            }
            const QChar c = sql_[i];
            if (c == QLatin1Char('[')) {
                // A bracketed name runs to the first ']', with no escaping. It cannot contain ']',
                // and the text inside, spaces included, is kept as is.
                const int close = int(sql_.indexOf(QLatin1Char(']'), i + 1));
                if (close < 0) return fail(i, QStringLiteral("名称的“[”没有对应的“]”"));
                t.kind = Token::Kind::Name;
                t.text = sql_.mid(i + 1, close - i - 1);
                i = close + 1;
            } else if (c == QLatin1Char('\'')) {
                t.kind = Token::Kind::String;
                ++i;
                bool closed = false;
                // Most literals hold no doubled quote: take them whole.
                const int end = int(sql_.indexOf(QLatin1Char('\''), i));
                if (end >= 0 && (end + 1 >= n || sql_[end + 1] != QLatin1Char('\''))) {
                    t.text = sql_.mid(i, end - i);
                    i = end + 1;
                    closed = true;
                }
                while (!closed && i < n) {
                    if (sql_[i] == QLatin1Char('\'')) {
                        if (i + 1 < n && sql_[i + 1] == QLatin1Char('\'')) {
                            t.text.append(QLatin1Char('\''));
                            i += 2;
                            continue;
                        }
                        closed = true;
                        ++i;
                        break;
                    }
                    t.text.append(sql_[i++]);
                }
                if (!closed) return fail(t.at, QStringLiteral("文本值缺少结尾的单引号"));
            } else if (c.isDigit() ||
                       (c == QLatin1Char('.') && i + 1 < n && sql_[i + 1].isDigit())) {
                // A number may begin with '.' when a digit follows, as in ".5". A sign is never
                // part of the token; '-' and '+' are Punct, and literal applies them.
                int j = i;
                while (j < n && sql_[j].isDigit())
                    ++j;
                if (j < n && sql_[j] == QLatin1Char('.')) {
                    ++j;
                    while (j < n && sql_[j].isDigit())
                        ++j;
                }
                // An 'e' with no digits after its optional sign is left unconsumed, so "1e" then
                // fails the word-character check below.
                if (j < n && (sql_[j] == QLatin1Char('e') || sql_[j] == QLatin1Char('E'))) {
                    int k = j + 1;
                    if (k < n && (sql_[k] == QLatin1Char('+') || sql_[k] == QLatin1Char('-'))) ++k;
                    if (k < n && sql_[k].isDigit()) {
                        while (k < n && sql_[k].isDigit())
                            ++k;
                        j = k;
                    }
                }
                // A number glued to a word character, as in "12ab", fails rather than splitting
                // into two tokens. The message includes that character.
                if (j < n && is_word_char(sql_[j]))
                    return fail(i,
                                QStringLiteral("无法识别的数字“%1”").arg(sql_.mid(i, j - i + 1)));
                bool ok = false;
                t.kind = Token::Kind::Number;
                t.number = read_number(QStringView(sql_).mid(i, j - i), &ok);
                if (!ok || !std::isfinite(t.number))
                    return fail(i, QStringLiteral("数字“%1”超出范围").arg(sql_.mid(i, j - i)));
                i = j;
            } else if (is_word_char(c)) {
                int j = i;
                while (j < n && is_word_char(sql_[j]))
                    ++j;
                t.kind = Token::Kind::Word;
                t.text = sql_.mid(i, j - i);
                i = j;
            } else if (c.unicode() < 0x80 && std::strchr("(),=;+-", char(c.unicode()))) {
                t.kind = Token::Kind::Punct;
                t.punct = c.unicode();
                ++i;
            } else {
                return fail(i, QStringLiteral("无法识别的字符“%1”").arg(c));
            }
            tokens_.push_back(t);
        }
    }

    bool statement(Statement* out) {
        Statement s;
        // Dispatches on the first keyword. Each branch consumes its whole grammar, then an
        // optional ';' is taken, and nothing else may remain.
        if (keyword("DROP")) {
            s.kind = Statement::Kind::DropTable;
            if (!expect_keyword("TABLE") || !name(&s.table)) return false;
        } else if (keyword("CREATE")) {
            s.kind = Statement::Kind::CreateTable;
            if (!expect_keyword("TABLE") || !name(&s.table)) return false;
            // CREATE TABLE without a column list is accepted, leaving columns empty.
            if (punct("(")) {
                do {
                    ColumnDecl c;
                    if (!column(&c)) return false;
                    s.columns.push_back(c);
                } while (punct(","));
                if (!expect_punct(")")) return false;
            }
        } else if (keyword("ALTER")) {
            s.kind = Statement::Kind::AddColumn;
            if (!expect_keyword("TABLE") || !name(&s.table) || !expect_keyword("ADD")) return false;
            // COLUMN is optional, so the result of keyword is ignored.
            keyword("COLUMN");
            ColumnDecl c;
            if (!column(&c)) return false;
            s.columns.push_back(c);
        } else if (keyword("INSERT")) {
            s.kind = Statement::Kind::Insert;
            if (!expect_keyword("INTO") || !name(&s.table)) return false;
            if (punct("(")) {
                do {
                    QString c;
                    if (!name(&c)) return false;
                    s.insert_columns.append(c);
                } while (punct(","));
                if (!expect_punct(")")) return false;
            }
            if (!expect_keyword("VALUES") || !expect_punct("(")) return false;
            // values_start is the offset just after the '(' token. For "INSERT INTO t VALUES (1)"
            // the '(' is at 21, so values_start is 22.
            s.values_start = tokens_[pos_ - 1].at + 1;
            if (!value_list(&s.values)) return false;
        } else if (keyword("UPDATE")) {
            s.kind = Statement::Kind::Update;
            if (!name(&s.table) || !expect_keyword("SET")) return false;
            do {
                QString c;
                Literal v;
                if (!name(&c) || !expect_punct("=") || !literal(&v)) return false;
                s.assignments.emplace_back(c, v);
            } while (punct(","));
            // WHERE takes a single column = literal equality.
            if (keyword("WHERE")) {
                s.has_where = true;
                if (!name(&s.where_column) || !expect_punct("=") || !literal(&s.where_value))
                    return false;
            }
        } else {
            return fail(peek().at,
                        QStringLiteral("只支持 DROP TABLE、CREATE TABLE、ALTER TABLE … ADD、"
                                       "INSERT INTO 和 UPDATE 语句"));
        }
        punct(";");
        if (peek().kind != Token::Kind::End)
            return fail(peek().at, QStringLiteral("语句结尾多出了“%1”").arg(sql_.mid(peek().at)));
        *out = std::move(s);
        return true;
    }

    // v1, v2, ...) [;] and the end of the text.
    bool value_list(std::vector<Literal>* values) {
        // At least one literal is required; "()" fails because literal meets ')'.
        do {
            values->emplace_back();
            if (!literal(&values->back())) return false;
        } while (punct(","));
        return expect_punct(")");
    }
    bool values_to_end(std::vector<Literal>* values) {
        if (!value_list(values)) return false;
        punct(";");
        if (peek().kind != Token::Kind::End)
            return fail(peek().at, QStringLiteral("语句结尾多出了“%1”").arg(sql_.mid(peek().at)));
        return true;
    }

private:
    const Token& peek() const { return tokens_[pos_]; }

    bool fail(int at, const QString& why, ParseFailure kind = ParseFailure::Syntax) {
        // at + 1 makes the reported position 1-based.
        if (error_) *error_ = QStringLiteral("语法错误（第 %1 个字符处）：%2").arg(at + 1).arg(why);
        if (failure_) *failure_ = kind;
        return false;
    }

    bool keyword(const char* word) {
        const Token& t = peek();
        // Only Word tokens match, case-insensitively, so a bracketed [Table] is never taken as a
        // keyword.
        if (t.kind == Token::Kind::Word &&
            t.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0) {
            ++pos_;
            return true;
        }
        return false;
    }
    bool expect_keyword(const char* word) {
        return keyword(word) ||
               fail(peek().at, QStringLiteral("此处应为 %1").arg(QLatin1String(word)));
    }
    bool punct(const char* p) {
        const Token& t = peek();
        // Only the first character of p is compared.
        if (t.kind == Token::Kind::Punct && t.punct == char16_t(p[0])) {
            ++pos_;
            return true;
        }
        return false;
    }
    bool expect_punct(const char* p) {
        return punct(p) || fail(peek().at, QStringLiteral("此处应为“%1”").arg(QLatin1String(p)));
    }
    bool name(QString* out) {
        const Token& t = peek();
        // A bare word is accepted as a name even when it spells a keyword.
        if (t.kind == Token::Kind::Name || t.kind == Token::Kind::Word) {
            *out = t.text;
            ++pos_;
            return true;
        }
        return fail(t.at, QStringLiteral("此处应为名称"));
    }
    bool literal(Literal* out) {
        if (keyword("NULL")) {
            out->kind = Literal::Kind::Null;
            return true;
        }
        double sign = 1;
        // A leading '-' or '+' is consumed first. After a sign only a number may follow, so -'x'
        // fails, and "- 5" is accepted because spaces are not tokens.
        const bool signed_number = punct("-") ? (sign = -1, true) : punct("+");
        const Token& t = peek();
        if (t.kind == Token::Kind::Number) {
            out->kind = Literal::Kind::Number;
            out->number = sign * t.number;
            ++pos_;
            return true;
        }
        if (!signed_number && t.kind == Token::Kind::String) {
            out->kind = Literal::Kind::Text;
            out->text = t.text;
            ++pos_;
            return true;
        }
        return fail(t.at, QStringLiteral("此处应为值（'文本'、数字或 NULL）"));
    }
    bool column(ColumnDecl* c) {
        if (!name(&c->name)) return false;
        // t is taken before any type keyword is consumed, so the unsupported-type message names
        // the token that stood there.
        const Token& t = peek();
        if (keyword("VARCHAR") || keyword("TEXT") || keyword("CHAR")) {
            c->type = ColumnDecl::Type::Text;
            c->length = 255;
            if (punct("(")) {
                const Token& n = peek();
                if (n.kind != Token::Kind::Number)
                    return fail(n.at, QStringLiteral("此处应为文本列的长度"));
                // The length must be a whole number from 1 to 255; 0, 2.5 and 300 all fail as
                // TooLong, which callers can tell apart from Syntax.
                if (n.number != std::floor(n.number) || n.number < 1 || n.number > 255)
                    return fail(n.at,
                                QStringLiteral("文本列的长度 %1 无效：应为 1 到 255").arg(n.number),
                                ParseFailure::TooLong);
                c->length = int(n.number);
                ++pos_;
                if (!expect_punct(")")) return false;
            }
        } else if (keyword("DOUBLE") || keyword("FLOAT") || keyword("FLOAT8") ||
                   keyword("NUMBER")) {
            // The optional PRECISION allows "DOUBLE PRECISION", and is also accepted after FLOAT,
            // FLOAT8 or NUMBER.
            keyword("PRECISION");
            c->type = ColumnDecl::Type::Double;
        } else if (keyword("REAL") || keyword("SINGLE") || keyword("FLOAT4")) {
            c->type = ColumnDecl::Type::Single;
        } else {
            return fail(t.at, QStringLiteral("不支持的列类型“%1”").arg(t.text));
        }
        // Constraints may come in any order and repeat. A later NULL undoes an earlier NOT NULL:
        // "NOT NULL NULL" ends nullable.
        while (true) {
            if (keyword("NOT")) {
                if (!expect_keyword("NULL")) return false;
                c->not_null = true;
            } else if (keyword("UNIQUE")) {
                c->unique = true;
            } else if (keyword("NULL")) {
                c->not_null = false;
            } else {
                return true;
            }
        }
    }

    const QString& sql_;
    QString* error_;
    ParseFailure* failure_;
    std::vector<Token> tokens_;
    size_t pos_ = 0;
};

} // namespace

bool parse_statement(const QString& sql, Statement* out, QString* error, ParseFailure* failure) {
    // Preset to Syntax, so callers see Syntax unless a column length failed as TooLong.
    if (failure) *failure = ParseFailure::Syntax;
    Parser p(sql, error, failure);
    return p.tokenize() && p.statement(out);
}

bool parse_insert_values(const QString& sql, int start, std::vector<Literal>* values,
                         QString* error) {
    values->clear();
    // No failure kind is reported; only column lengths produce TooLong, and a value list has none.
    Parser p(sql, error, nullptr);
    return p.tokenize(start) && p.values_to_end(values);
}

} // namespace vx::jet::write
