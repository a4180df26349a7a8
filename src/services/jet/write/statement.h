#pragma once
// The SQL statements the writer accepts, in Jet's usual spellings:
//   DROP TABLE t
//   CREATE TABLE t [ ( column type [NOT NULL] [UNIQUE], ... ) ]
//   ALTER TABLE t ADD [COLUMN] column type [NOT NULL] [UNIQUE]
//   INSERT INTO t [ (c1, c2, ...) ] VALUES (v1, v2, ...)
//   UPDATE t SET c1 = v1 [, c2 = v2 ...] [WHERE c = v]
// Types: VARCHAR(n), TEXT(n), CHAR(n) (n characters, 255 when omitted), DOUBLE, FLOAT,
// REAL, SINGLE. Names bare or in [brackets]; values are 'text' (an inner ' doubled),
// numbers with an optional sign, or NULL. Keywords in any case; a trailing ; is allowed.

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace vx::jet::write {

struct Literal {
    enum class Kind { Null, Number, Text };
    Kind kind = Kind::Null;
    double number = 0;
    QString text;
};

struct ColumnDecl {
    enum class Type { Text, Double, Single };
    QString name;
    Type type = Type::Text;
    int length = 255; // characters, for Text
    bool not_null = false;
    bool unique = false;
};

struct Statement {
    enum class Kind { DropTable, CreateTable, AddColumn, Insert, Update };
    Kind kind = Kind::DropTable;
    QString table;
    std::vector<ColumnDecl> columns; // CreateTable (may be empty), AddColumn (one)
    QStringList insert_columns;      // empty: all columns in order
    std::vector<Literal> values;
    int values_start = 0; // INSERT: where the values begin, just after "VALUES("
    std::vector<std::pair<QString, Literal>> assignments;
    bool has_where = false;
    QString where_column;
    Literal where_value;
};

enum class ParseFailure { Syntax, TooLong };

// False with a message naming the place of the fault.
bool parse_statement(const QString& sql, Statement* out, QString* error,
                     ParseFailure* failure = nullptr);

// The values of an INSERT from `start` (its values_start) to the end of `sql`: the list,
// its closing parenthesis and an optional ;. Messages count characters from the start of
// `sql`.
bool parse_insert_values(const QString& sql, int start, std::vector<Literal>* values,
                         QString* error);

} // namespace vx::jet::write
