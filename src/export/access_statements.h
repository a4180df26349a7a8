#pragma once
// The SQL texts of the export to Access, and the rules for the names and values that go
// into them. Names are checked before they are bracketed; values are written as literals
// the Jet engine reads back unchanged.

#include <QString>
#include <QStringList>

#include <optional>

namespace vx {

// An Access object or field name: 1 to 64 characters, no leading blank, no control
// character, none of . ! ` [ ].
bool is_valid_access_name(const QString& name);
// A table name the export may drop and create: a valid name that is not in the system
// tables' "MSys" range.
bool is_valid_table_name(const QString& name);

// A text column's length as typed at the prompt: a whole number from 1 to 255.
std::optional<int> parse_text_length(const QString& typed);

QString access_connect_string(const QString& program_dir);
QString temp_mdb_path(const QString& program_dir);

QString drop_table_statement(const QString& table);
QString create_table_statement(const QString& table);
// text_length > 0 gives VARCHAR(n), otherwise DOUBLE; `key` adds NOT NULL UNIQUE.
QString add_column_statement(const QString& table, const QString& field, int text_length, bool key);

// A text literal: the text in apostrophes, inner apostrophes doubled.
void append_text_literal(QString& out, const QString& text);
// How a cell of a numeric column reads.
enum class NumericCell {
    Number,     // a literal that reads back as the same double
    Empty,      // blank: NULL
    NotANumber, // text that is no number
    OutOfRange, // written as a number, but beyond what a double holds (1e400, or 1e-400,
                // which would silently become 0)
};
// Blanks trimmed, full-width forms folded; `literal` receives the number or NULL.
NumericCell read_numeric_cell(const QString& cell, QString* literal);
// The literal alone; nullopt for a cell that cannot be stored as a number.
std::optional<QString> numeric_literal(const QString& cell);

// Builds the INSERT statements of one table in one reused buffer: start a row, add one
// value per field in the order of the fields, finish.
class InsertBuilder {
public:
    InsertBuilder(const QString& table, const QStringList& fields);
    void start_row();
    void add_text(const QString& text);
    void add_literal(const QString& literal); // a number or NULL, as numeric_literal gives
    const QString& finish_row();

private:
    void separate();
    QString head_; // INSERT INTO [T] ([F1], [F2]) VALUES(
    QString buffer_;
    bool first_ = true;
};

} // namespace vx
