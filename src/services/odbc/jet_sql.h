#pragma once
// The Jet spellings that SQLite does not share, turned into SQLite's, and the one SELECT
// form that queries take: SELECT [DISTINCT] [TOP n] list FROM table [[AS] alias] rest.

#include <QString>

#include <vector>

namespace vx::odbc {

struct SelectParts {
    QString select_list; // as typed, between SELECT [DISTINCT] [TOP n] and FROM
    bool distinct = false;
    long long top = -1; // TOP n, or -1
    QString table;      // without its brackets or quotes
    QString alias;      // empty when none
    QString rest;       // WHERE, ORDER BY ... as typed, trailing semicolons removed
};

// False when the text is not one SELECT over one table.
bool split_select(const QString& sql, SelectParts* out);

// Jet to SQLite: 'text' stays, "text" becomes 'text', [name] becomes "name", #date#
// becomes its serial day number, & becomes ||, True and False become -1 and 0, Mod
// becomes %. False when a literal or a bracket is not closed.
bool translate_jet(const QString& jet, QString* sqlite);

// A Jet date literal's inside ("2024-03-01", "3/1/2024 14:05", "12:30:00 PM") as a serial
// day number; false when it is not a date.
bool parse_jet_date(const QString& text, double* serial);

// Jet's LIKE: * and % any run of characters, ? and _ one character, # one digit, [abc],
// [a-z] and [!abc] one character of (not of) the set. Case is ignored.
bool jet_like(QStringView pattern, QStringView text);

// The same pattern read once, for matching many texts.
class LikePattern {
public:
    explicit LikePattern(QStringView pattern);
    bool matches(QStringView text) const;

    struct Item {
        enum Kind { Literal, One, Any, Digit, Set } kind;
        QChar ch;
        QString set; // pairs of low, high
        bool negate = false;
    };

private:
    std::vector<Item> items_;
};

} // namespace vx::odbc
