/*
 * Turns Jet SQL into the SQLite dialect the rows are queried in, and matches Jet's LIKE patterns.
 * split_select accepts only a single-table SELECT and cuts out DISTINCT, TOP, the select list, the
 * table, its alias and the remaining clauses. translate_jet rewrites Jet text one character run at
 * a time: literals, bracketed names, #date# literals, True, False, Mod, Left, Right and &. When &
 * occurred, a second, token-based pass turns each & into a jet_cat call. parse_jet_date gives a
 * date literal's serial number, and LikePattern compiles a pattern once into items that are
 * matched with a single remembered star.
 */
#include "jet_sql.h"

#include "services/common/value.h"

#include <QRegularExpression>

#include <vector>

namespace vx::odbc {

namespace {

bool is_name_char(QChar c) {
    // Every code unit at 0x80 or above counts, so a name such as 名 is one word.
    return c.isLetterOrNumber() || c == u'_' || c == u'$' || c.unicode() >= 0x80;
}
bool is_name_start(QChar c) {
    return is_name_char(c) && !c.isDigit();
}

// Index just past the literal or bracketed name opening at `i`, or -1 when it never closes.
// Quotes are escaped by doubling them; brackets cannot be escaped in Jet.
qsizetype skip_quoted(const QString& s, qsizetype i) {
    const QChar open = s[i];
    const QChar close = open == u'[' ? QChar(u']') : open;
    for (qsizetype j = i + 1; j < s.size(); ++j) {
        if (s[j] != close) continue;
        // For 'it''s' opening at 0, the doubled quote is stepped over and 7 is returned.
        if (open != u'[' && j + 1 < s.size() && s[j + 1] == close) {
            ++j;
            continue;
        }
        return j + 1;
    }
    return -1;
}

bool is_quote(QChar c) {
    return c == u'\'' || c == u'"' || c == u'[' || c == u'`';
}

// Position of the keyword at nesting depth 0 outside literals, from `from`; -1 if none.
qsizetype find_keyword(const QString& s, const QString& word, qsizetype from) {
    // A stray ')' can make depth negative, and only depth 0 counts. An unclosed quote makes the
    // search give -1 rather than look inside it.
    int depth = 0;
    for (qsizetype i = from; i < s.size();) {
        const QChar c = s[i];
        if (is_quote(c)) {
            const qsizetype end = skip_quoted(s, i);
            if (end < 0) return -1;
            i = end;
            continue;
        }
        if (c == u'(') ++depth;
        if (c == u')') --depth;
        if (is_name_char(c)) {
            qsizetype j = i;
            while (j < s.size() && is_name_char(s[j]))
                ++j;
            // Whole words only: fromage never matches from.
            if (depth == 0 && s.sliced(i, j - i).compare(word, Qt::CaseInsensitive) == 0) return i;
            i = j;
            continue;
        }
        ++i;
    }
    return -1;
}

qsizetype skip_space(const QString& s, qsizetype i) {
    while (i < s.size() && s[i].isSpace())
        ++i;
    return i;
}

// Reads a name at `i`: bracketed, quoted or bare. Returns the index past it, or -1.
qsizetype read_name(const QString& s, qsizetype i, QString* name) {
    if (i >= s.size()) return -1;
    if (s[i] == u'[' || s[i] == u'`' || s[i] == u'"') {
        const qsizetype end = skip_quoted(s, i);
        if (end < 0) return -1;
        // end - i - 2 drops both delimiters: [Sheet1$] gives Sheet1$.
        QString inner = s.sliced(i + 1, end - i - 2);
        // Doubled delimiters in quoted and backticked names become single; a bracketed name is
        // taken as it stands.
        if (s[i] != u'[') inner.replace(QString(2, s[i]), QString(s[i]));
        *name = inner;
        return end;
    }
    qsizetype j = i;
    while (j < s.size() && is_name_char(s[j]))
        ++j;
    if (j == i) return -1;
    *name = s.sliced(i, j - i);
    return j;
}

bool word_at(const QString& s, qsizetype i, const char* word) {
    const QLatin1StringView w(word);
    if (i + w.size() > s.size()) return false;
    if (s.sliced(i, w.size()).compare(w, Qt::CaseInsensitive) != 0) return false;
    // The next character must not continue a name, so Selection does not match select.
    return i + w.size() == s.size() || !is_name_char(s[i + w.size()]);
}

QString quote_name(const QString& name) {
    QString q = name;
    // "a"b" as a name comes out as "a""b" in double quotes.
    q.replace(u'"', QStringLiteral("\"\""));
    return u'"' + q + u'"';
}

// Whether an opening parenthesis follows position i, blanks skipped: a function call.
bool is_call(const QString& s, qsizetype i) {
    while (i < s.size() && s[i].isSpace())
        ++i;
    return i < s.size() && s[i] == u'(';
}

QString number_literal(double v) {
    // 17 significant digits give the double back exactly. A negative value is put in parentheses,
    // because a minus in front would otherwise make --, which SQLite reads as the start of a
    // comment.
    const QString n = QString::number(v, 'g', 17);
    return v < 0 ? u'(' + n + u')' : n;
}

// ---- Jet's & -----------------------------------------------------------------------------
// In Jet, & joins texts below arithmetic and above comparisons, and a NULL side counts as
// the empty text. SQLite's || binds tightest and gives NULL, so each & becomes a call of
// jet_cat over its two operands, found by Jet's precedence.

const QChar kConcatMark(0xE000); // stands for & between the two passes

struct Token {
    QString text;
    enum Kind { Space, Word, Open, Close, Comma, Compare, Mark, Other } kind;
};

std::vector<Token> tokenize(const QString& s) {
    std::vector<Token> tokens;
    for (qsizetype i = 0; i < s.size();) {
        const QChar c = s[i];
        qsizetype j = i + 1;
        Token::Kind kind = Token::Other;
        if (c == kConcatMark) {
            kind = Token::Mark;
        } else if (c.isSpace()) {
            while (j < s.size() && s[j].isSpace())
                ++j;
            kind = Token::Space;
        } else if (c == u'\'' || c == u'"' || c == u'`') {
            j = skip_quoted(s, i);
            if (j < 0) j = s.size();
        } else if (is_name_char(c)) {
            // A word that starts with a digit also takes dots, so 1.5 is one token.
            while (j < s.size() && (is_name_char(s[j]) || (c.isDigit() && s[j] == u'.')))
                ++j;
            kind = Token::Word;
        } else if (c == u'(') {
            kind = Token::Open;
        } else if (c == u')') {
            kind = Token::Close;
        } else if (c == u',') {
            kind = Token::Comma;
        } else if (c == u'=' || c == u'<' || c == u'>' || c == u'!') {
            // A run of =, < and > forms one comparison token, such as <> or >=.
            while (j < s.size() && (s[j] == u'=' || s[j] == u'<' || s[j] == u'>'))
                ++j;
            kind = Token::Compare;
        }
        tokens.push_back({s.sliced(i, j - i), kind});
        i = j;
    }
    return tokens;
}

// Words that end an operand of &: everything that binds more loosely than it.
bool ends_operand(const Token& t) {
    // Arithmetic signs are Other and do not end an operand, so in a + b & c the left operand is a
    // + b.
    if (t.kind == Token::Comma || t.kind == Token::Compare || t.kind == Token::Mark) return true;
    if (t.kind != Token::Word) return false;
    static const char* const words[] = {
        "and",    "or",    "not",      "like", "in",     "between", "is", "where",
        "order",  "by",    "asc",      "desc", "select", "from",    "as", "when",
        "then",   "else",  "end",      "case", "group",  "having",  "on", "limit",
        "escape", "union", "distinct", "glob", "collate"};
    for (const char* w : words)
        if (t.text.compare(QLatin1String(w), Qt::CaseInsensitive) == 0) return true;
    return false;
}

QString join_tokens(const std::vector<Token>& tokens, size_t from, size_t to) {
    QString s;
    for (size_t k = from; k < to; ++k)
        s += tokens[k].text;
    return s.trimmed();
}

// a & b & c: the first & becomes jet_cat(a, b), and that call is then the left operand of the
// second, giving jet_cat(jet_cat(a, b), c). In x = a & b the comparison ends the left operand, so
// only a and b are joined.
QString rewrite_concatenation(const QString& text) {
    std::vector<Token> tokens = tokenize(text);
    for (;;) {
        size_t mark = 0;
        while (mark < tokens.size() && tokens[mark].kind != Token::Mark)
            ++mark;
        if (mark == tokens.size()) break;
        // Left operand: back to an unmatched "(" or a looser operator at this depth.
        size_t begin = mark;
        for (int depth = 0; begin > 0; --begin) {
            const Token& t = tokens[begin - 1];
            if (t.kind == Token::Close) ++depth;
            // An unmatched '(' is where the operand begins, as inside a call's argument list;
            // depth-- == 0 is true only at depth 0.
            if (t.kind == Token::Open && depth-- == 0) break;
            if (depth == 0 && ends_operand(t)) break;
        }
        size_t end = mark + 1;
        for (int depth = 0; end < tokens.size(); ++end) {
            const Token& t = tokens[end];
            if (t.kind == Token::Open) ++depth;
            // An unmatched ')' ends the right operand the same way.
            if (t.kind == Token::Close && depth-- == 0) break;
            if (depth == 0 && ends_operand(t)) break;
        }
        const QString call =
            QStringLiteral(" jet_cat(%1, %2) ")
                .arg(join_tokens(tokens, begin, mark), join_tokens(tokens, mark + 1, end));
        // The operand tokens and the spaces between them are replaced by the single call token.
        tokens.erase(tokens.begin() + std::ptrdiff_t(begin), tokens.begin() + std::ptrdiff_t(end));
        // The call is one operand now: a later & takes it whole.
        tokens.insert(tokens.begin() + std::ptrdiff_t(begin), Token{call, Token::Other});
    }
    return join_tokens(tokens, 0, tokens.size()).prepend(u' ');
}

} // namespace

// SELECT TOP 5 a, b FROM [Sheet1$] AS s WHERE a > 1; gives top 5, select list a, b, table Sheet1$,
// alias s and rest WHERE a > 1. Without a trailing semicolon the rest keeps its leading space.
bool split_select(const QString& sql, SelectParts* out) {
    SelectParts p;
    qsizetype i = skip_space(sql, 0);
    if (!word_at(sql, i, "select")) return false;
    i = skip_space(sql, i + 6);
    if (word_at(sql, i, "distinct")) {
        p.distinct = true;
        i = skip_space(sql, i + 8);
    } else if (word_at(sql, i, "all")) {
        i = skip_space(sql, i + 3);
    }
    // TOP must be followed by digits, because an empty number fails toLongLong; TOP n PERCENT is
    // refused.
    if (word_at(sql, i, "top")) {
        i = skip_space(sql, i + 3);
        qsizetype j = i;
        while (j < sql.size() && sql[j].isDigit())
            ++j;
        bool ok = false;
        p.top = sql.sliced(i, j - i).toLongLong(&ok);
        if (!ok) return false;
        i = skip_space(sql, j);
        if (word_at(sql, i, "percent")) return false;
    }
    // from inside parentheses or inside a literal is skipped, so a subquery in the select list
    // does not end it.
    const qsizetype from = find_keyword(sql, QStringLiteral("from"), i);
    if (from < 0) return false;
    p.select_list = sql.sliced(i, from - i).trimmed();
    if (p.select_list.isEmpty()) return false;

    i = read_name(sql, skip_space(sql, from + 4), &p.table);
    if (i < 0) return false;
    i = skip_space(sql, i);
    if (word_at(sql, i, "as")) {
        i = read_name(sql, skip_space(sql, i + 2), &p.alias);
        if (i < 0) return false;
    } else if (i < sql.size() && (is_name_start(sql[i]) || sql[i] == u'[')) {
        static const char* const clause_words[] = {"where", "order", "group", "having", "union"};
        bool clause = false;
        for (const char* w : clause_words)
            clause = clause || word_at(sql, i, w);
        if (!clause) {
            i = read_name(sql, i, &p.alias);
            if (i < 0) return false;
        }
    }
    QString rest = sql.mid(i);
    // Joins and lists of tables are more than a query over one sheet or table can be.
    const QString lead = rest.trimmed();
    // FROM a JOIN b and FROM a, b are both refused.
    for (const char* w : {"join", "inner", "left", "right", "outer", "cross"})
        if (word_at(lead, 0, w)) return false;
    if (lead.startsWith(u',')) return false;
    // All trailing semicolons go: x;; becomes x.
    while (true) {
        const QString t = rest.trimmed();
        if (!t.endsWith(u';')) break;
        rest = t.chopped(1);
    }
    p.rest = rest;
    *out = p;
    return true;
}

bool translate_jet(const QString& jet, QString* sqlite) {
    QString out;
    out.reserve(jet.size() + 16);
    for (qsizetype i = 0; i < jet.size();) {
        const QChar c = jet[i];
        // Single-quoted and backticked runs are copied unchanged.
        if (c == u'\'' || c == u'`') {
            const qsizetype end = skip_quoted(jet, i);
            if (end < 0) return false;
            out += jet.sliced(i, end - i);
            i = end;
        } else if (c == u'"') {
            // Jet's double quotes hold text, so "it's" becomes 'it''s'.
            const qsizetype end = skip_quoted(jet, i);
            if (end < 0) return false;
            QString inner = jet.sliced(i + 1, end - i - 2);
            inner.replace(QStringLiteral("\"\""), QStringLiteral("\""));
            inner.replace(u'\'', QStringLiteral("''"));
            out += u'\'' + inner + u'\'';
            i = end;
        } else if (c == u'[') {
            // [Order Date] becomes "Order Date".
            const qsizetype end = skip_quoted(jet, i);
            if (end < 0) return false;
            out += quote_name(jet.sliced(i + 1, end - i - 2));
            i = end;
        } else if (c == u'#') {
            const qsizetype close = jet.indexOf(u'#', i + 1);
            double serial = 0;
            // A # not followed by a valid date and a closing # is copied as a plain character.
            if (close > i && parse_jet_date(jet.sliced(i + 1, close - i - 1), &serial)) {
                out += number_literal(serial);
                i = close + 1;
            } else {
                out += c;
                ++i;
            }
        } else if (c == u'&') {
            // & is marked for the second pass; an & inside a literal was copied with the literal
            // and is not marked.
            out += kConcatMark;
            ++i;
        } else if (c.isDigit()) {
            // Numbers are copied whole so that an exponent is not read as a name.
            qsizetype j = i;
            while (j < jet.size() && (is_name_char(jet[j]) || jet[j] == u'.'))
                ++j;
            out += jet.sliced(i, j - i);
            i = j;
        } else if (is_name_start(c)) {
            qsizetype j = i;
            while (j < jet.size() && is_name_char(jet[j]))
                ++j;
            const QString word = jet.sliced(i, j - i);
            // A word after a dot belongs to a qualified name, such as t.true, and is copied
            // unchanged.
            const bool qualified = i > 0 && jet[i - 1] == u'.';
            // Jet's True is -1.
            if (!qualified && word.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
                out += QStringLiteral("(-1)");
            else if (!qualified && word.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
                out += QStringLiteral("0");
            else if (!qualified && word.compare(QLatin1String("mod"), Qt::CaseInsensitive) == 0)
                out += QStringLiteral(" % ");
            else if (!qualified && is_call(jet, j) &&
                     (word.compare(QLatin1String("left"), Qt::CaseInsensitive) == 0 ||
                      word.compare(QLatin1String("right"), Qt::CaseInsensitive) == 0))
                out += QStringLiteral("jet_") + word; // SQLite keeps these words for joins
            else
                out += word;
            i = j;
        } else {
            out += c;
            ++i;
        }
    }
    *sqlite = out.contains(kConcatMark) ? rewrite_concatenation(out) : out;
    return true;
}

bool parse_jet_date(const QString& text, double* serial) {
    static const QRegularExpression re(
        QStringLiteral(R"(^\s*(?:(\d{1,4})([-/.])(\d{1,2})\2(\d{1,4}))?\s*)"
                       R"((?:(\d{1,2}):(\d{1,2})(?::(\d{1,2}))?\s*([AaPp][Mm])?)?\s*$)"));
    const QRegularExpressionMatch m = re.match(text);
    // The regex also matches blank text, so that is refused here.
    if (!m.hasMatch() || text.trimmed().isEmpty()) return false;
    DateTime dt;
    if (m.capturedLength(1)) {
        int a = m.captured(1).toInt(), b = m.captured(3).toInt(), c = m.captured(4).toInt();
        // Three or more digits in the first field mean year first. The separator must repeat, so
        // 2024-03/01 does not match.
        if (m.capturedLength(1) >= 3) { // year first: 2024-03-01
            dt.year = a;
            dt.month = b;
            dt.day = c;
        } else { // month first, as Jet reads #3/1/2024#
            dt.month = a;
            dt.day = b;
            dt.year = c;
            // A two-digit year below 30 is 20xx and any other is 19xx: 3/1/24 is 2024 and 3/1/95
            // is 1995.
            if (m.capturedLength(4) <= 2) dt.year = c < 30 ? 2000 + c : 1900 + c;
        }
        if (dt.year < 100 || dt.year > 9999 || dt.month < 1 || dt.month > 12 || dt.day < 1)
            return false;
        static const int days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        const bool leap = (dt.year % 4 == 0 && dt.year % 100 != 0) || dt.year % 400 == 0;
        // February allows 29 only in leap years: 2/29/2024 passes, while 2/29/2023 and 2/29/2100
        // fail.
        if (dt.day > days[dt.month - 1] || (dt.month == 2 && dt.day == 29 && !leap)) return false;
    }
    if (m.capturedLength(5)) {
        dt.hour = m.captured(5).toInt();
        dt.minute = m.captured(6).toInt();
        dt.second = m.captured(7).toInt();
        if (m.capturedLength(8)) {
            if (dt.hour < 1 || dt.hour > 12) return false;
            const bool pm = m.captured(8).compare(QLatin1String("pm"), Qt::CaseInsensitive) == 0;
            // 12 AM becomes 0, 12 PM stays 12, and 1 PM becomes 13.
            dt.hour = dt.hour % 12 + (pm ? 12 : 0);
        }
        if (dt.hour > 23 || dt.minute > 59 || dt.second > 59) return false;
    }
    *serial = datetime_to_serial(dt);
    return true;
}

namespace {

using PatternItem = LikePattern::Item;

std::vector<PatternItem> compile(QStringView p) {
    std::vector<PatternItem> items;
    for (qsizetype i = 0; i < p.size(); ++i) {
        const QChar c = p[i];
        // A run of stars collapses into one Any, so a**b gives a, Any, b; % and _ act like * and
        // ?.
        if (c == u'*' || c == u'%') {
            if (items.empty() || items.back().kind != PatternItem::Any)
                items.push_back({PatternItem::Any, {}, {}});
        } else if (c == u'?' || c == u'_') {
            items.push_back({PatternItem::One, {}, {}});
        } else if (c == u'#') {
            items.push_back({PatternItem::Digit, {}, {}});
        } else if (c == u'[' && p.indexOf(u']', i + 1) > i) {
            const qsizetype close = p.indexOf(u']', i + 1);
            QStringView body = p.sliced(i + 1, close - i - 1);
            PatternItem item{PatternItem::Set, {}, {}};
            // [!] alone is a set holding '!', not a negation.
            if (body.startsWith(u'!') && body.size() > 1) {
                item.negate = true;
                body = body.sliced(1);
            }
            // The set is stored as lo, hi pairs: [a-cx] gives a c x x, and a final - is a single
            // character, so [a-] gives a a - -.
            for (qsizetype k = 0; k < body.size(); ++k) {
                QChar lo = body[k].toCaseFolded(), hi = lo;
                if (k + 2 < body.size() && body[k + 1] == u'-') {
                    hi = body[k + 2].toCaseFolded();
                    k += 2;
                }
                item.set += lo;
                item.set += hi;
            }
            // "[]" matches nothing in Jet's rules; an empty set never matches here either.
            items.push_back(item);
            i = close;
        } else {
            items.push_back({PatternItem::Literal, c.toCaseFolded(), {}});
        }
    }
    return items;
}

bool matches_one(const PatternItem& item, QChar c) {
    switch (item.kind) {
    case PatternItem::Literal:
        return c.toCaseFolded() == item.ch;
    case PatternItem::One:
        return true;
    case PatternItem::Digit:
        return c.isDigit();
    case PatternItem::Set: {
        const QChar f = c.toCaseFolded();
        bool in = false;
        // Each pair is an inclusive range of case-folded characters.
        for (qsizetype k = 0; k + 1 < item.set.size(); k += 2)
            in = in || (f >= item.set[k] && f <= item.set[k + 1]);
        return in != item.negate;
    }
    case PatternItem::Any:
        return true;
    }
    return false;
}

} // namespace

LikePattern::LikePattern(QStringView pattern) : items_(compile(pattern)) {}

// Compiles the pattern on every call; a LikePattern kept by the caller compiles it once.
bool jet_like(QStringView pattern, QStringView text) {
    return LikePattern(pattern).matches(text);
}

bool LikePattern::matches(QStringView text) const {
    const std::vector<PatternItem>& items = items_;
    // Greedy match with one remembered star: linear for the patterns people type.
    size_t p = 0;
    qsizetype t = 0;
    size_t star = SIZE_MAX;
    qsizetype star_t = 0;
    // Pattern a*c on text abc: a matches, the star is remembered with t = 1, c fails on b, and the
    // star then takes b, so c matches c and the items run out together.
    while (t < text.size()) {
        if (p < items.size() && items[p].kind == PatternItem::Any) {
            star = p++;
            star_t = t;
        } else if (p < items.size() && matches_one(items[p], text[t])) {
            ++p;
            ++t;
        } else if (star != SIZE_MAX) {
            // After a mismatch the last star takes one more character and matching resumes just
            // after it.
            p = star + 1;
            t = ++star_t;
        } else {
            return false;
        }
    }
    while (p < items.size() && items[p].kind == PatternItem::Any)
        ++p;
    // Leftover items mean the text was too short: a? does not match a.
    return p == items.size();
}

} // namespace vx::odbc
