// The button 导出到Access: the grid into a new table of temp.mdb.

#include "access_statements.h"
#include "export_common.h"
#include "exports.h"
#include "services/common/progress.h"
#include "services/common/prompter.h"
#include "services/dialogs/wait_cursor.h"
#include "services/jet/write/jet_writer.h"
#include "services/odbc/db_connection.h"
#include "state/app_state.h"
#include "state/workspace.h"
#include "table/grid_table.h"

#include <QDir>
#include <QSet>

#include <vector>

namespace vx {

namespace {

const QString kColumnErrorTitle = QStringLiteral("请仔细检查各字段标题！");
constexpr int kListed = 5; // cells and rows named in the closing message
constexpr int kDefaultTextLength = 30;
constexpr int kMaxTextLength = 255;

struct CreatedColumn {
    int grid_column = 0;
    QString name;
    int text_length = 0; // 0 for a numeric column
    bool key = false;
};

// What did not reach the table, for the closing message: single cells (their row was
// stored with the cell empty), whole columns that could not be created, and rows refused
// for their key.
class LossReport {
public:
    void cell(int row, const QString& column, const QString& reason) {
        ++cells_;
        if (cells_listed_.size() < kListed)
            cells_listed_ << QStringLiteral("第%1行[%2]：%3").arg(row).arg(column, reason);
    }
    void column(const QString& title, int filled_cells) {
        column_cells_ += filled_cells;
        columns_ << QStringLiteral("[%1]列没有建成，它的%2个单元格")
                        .arg(title, QString::number(filled_cells));
    }
    void row(int row, const QString& reason) {
        if (rows_++ < kListed) rows_listed_ << QStringLiteral("第%1行：%2").arg(row).arg(reason);
    }
    QString summary() const {
        QString s;
        if (cells_ + column_cells_ > 0) {
            s += QStringLiteral("\n有%1个单元格的值未能存入：").arg(cells_ + column_cells_);
            for (const QString& c : columns_)
                s += QLatin1Char('\n') + c;
            if (cells_ > 0) s += QStringLiteral("\n以下单元格存为空值：");
            for (const QString& c : cells_listed_)
                s += QLatin1Char('\n') + c;
            if (cells_ > cells_listed_.size())
                s += QStringLiteral("\n……另有%1个单元格").arg(cells_ - cells_listed_.size());
        }
        if (rows_ > 0) {
            s += QStringLiteral("\n有%1行未能存入数据表%2：")
                     .arg(rows_)
                     .arg(rows_ > kListed ? QStringLiteral("，前%1行是").arg(kListed) : QString());
            for (const QString& r : rows_listed_)
                s += QLatin1Char('\n') + r;
        }
        return s;
    }

private:
    int cells_ = 0;        // single cells stored as NULL
    int column_cells_ = 0; // filled cells of columns that were not created
    int rows_ = 0;
    QStringList cells_listed_;
    QStringList columns_;
    QStringList rows_listed_;
};

// Values already stored in the unique key column, compared as Access's unique index
// does: numbers by value, texts without regard to case.
class KeyValues {
public:
    static QString of_text(const QString& text) {
        return QStringLiteral("t") + text.toCaseFolded();
    }
    static QString of_number(double v) {
        return QStringLiteral("n") + QString::number(v == 0 ? 0.0 : v, 'g', 17);
    }
    bool contains(const QString& key) const { return seen_.contains(key); }
    void insert(const QString& key) { seen_.insert(key); }

private:
    QSet<QString> seen_;
};

// The length proposed for a text column: its longest text, so that accepting the
// proposal loses nothing, within the usual 30 and the 255 a text column can hold.
int proposed_text_length(const GridTable& grid, int column) {
    int longest = kDefaultTextLength;
    for (int row = 1; row < grid.row_count() && longest < kMaxTextLength; ++row)
        longest = qMax(longest, int(grid.get_cell(row, column).size()));
    return qMin(longest, kMaxTextLength);
}

// Filled cells of a grid column: what is lost when the column cannot be created.
int filled_cells(const GridTable& grid, int column) {
    int n = 0;
    for (int row = 1; row < grid.row_count(); ++row)
        n += grid.get_cell(row, column).isEmpty() ? 0 : 1;
    return n;
}

// Asks the column's type and length and adds it to the table. Gives false when the
// column could not be added; the user has been told why.
bool add_column(Workspace& ws, DbConnection& db, int i, CreatedColumn* out) {
    AppState& st = *ws.state;
    const QString field = st.field_name(i);
    const bool key = st.key_column_on && st.key_column == i;

    int length = 0;
    QString typed_length;
    if (st.is_text_column(i)) {
        QString typed = QString::number(proposed_text_length(*ws.table, i));
        if (ws.prompter->input(
                QStringLiteral("请输入列 [") + field + QStringLiteral("]数据的最大字符数："),
                QStringLiteral("数据输入，如果发现该列不是文本格式，单击取消即可！"), typed)) {
            typed_length = typed;
            length = parse_text_length(typed).value_or(-1);
        }
    }

    if (length < 0 || !is_valid_access_name(field)) {
        // What the statement would have been, for the user to see what is wrong with it;
        // it is not sent.
        QString shown = QStringLiteral("ALTER TABLE [") + st.table_name +
                        QStringLiteral("] ADD [") + field + QStringLiteral("] ");
        if (length < 0)
            shown += QStringLiteral("VARCHAR(") + typed_length + QLatin1Char(')');
        else
            shown +=
                length > 0 ? QStringLiteral("VARCHAR(%1)").arg(length) : QStringLiteral("DOUBLE");
        if (key) shown += QStringLiteral(" NOT NULL UNIQUE");
        const QString why = length < 0 ? QStringLiteral("（最大字符数应为1到255的整数）")
                                       : QStringLiteral("（列名不能用于Access数据库）");
        ws.prompter->message(shown + QStringLiteral("--出问题了！") + why, kColumnErrorTitle);
        return false;
    }

    const QString statement = add_column_statement(st.table_name, field, length, key);
    if (!db.execute(statement)) {
        QString text = statement + QStringLiteral("--出问题了！");
        if (!db.last_error().isEmpty()) text += QStringLiteral("\n原因：") + db.last_error();
        ws.prompter->message(text, kColumnErrorTitle);
        return false;
    }
    *out = CreatedColumn{i, field, length, key};
    return true;
}

// A cell as the closing message quotes it: long texts cut short.
QString quoted(const QString& cell) {
    constexpr int kShown = 20;
    return cell.size() > kShown ? cell.left(kShown) + QStringLiteral("…") : cell;
}

QString file_failure(const QString& path, const QString& reason) {
    QString s = QStringLiteral("无法打开或写入数据库 ") + QDir::toNativeSeparators(path) +
                QStringLiteral("，数据没有导出。");
    if (!reason.isEmpty()) s += QStringLiteral("\n原因：") + reason;
    return s;
}

// Rows: one INSERT each, naming every column that was created. A cell that its column
// cannot hold is stored as NULL and reported; only a missing or repeated key refuses the
// whole row. False when the file could not be written at the end.
bool write_rows(Workspace& ws, DbConnection& db, const std::vector<CreatedColumn>& columns,
                LossReport& losses) {
    const GridTable& grid = *ws.table;
    AppState& st = *ws.state;
    WaitCursor wait;
    const int row_total = grid.row_count();
    Progress& progress = *ws.progress;
    progress.begin(row_total - 1);
    if (!st.key_column_on && row_total > 1) st.key_column = 1;

    QStringList names;
    for (const CreatedColumn& c : columns)
        names << c.name;
    InsertBuilder insert(st.table_name, names);
    KeyValues keys;
    struct CellLoss {
        QString column, reason;
    };
    std::vector<CellLoss> row_losses;

    for (int row = 1; row < row_total; ++row) {
        progress.advance();
        if (columns.empty()) continue; // every cell is counted with its column
        insert.start_row();
        row_losses.clear();
        QString refusal;
        QString key;
        for (const CreatedColumn& c : columns) {
            const QString cell = grid.get_cell(row, c.grid_column);
            QString problem;
            bool empty = false;
            if (c.text_length > 0) {
                if (cell.size() > c.text_length) {
                    problem = QStringLiteral("文本有%1个字符，超过了该列的%2个")
                                  .arg(cell.size())
                                  .arg(c.text_length);
                    insert.add_literal(QStringLiteral("NULL"));
                } else {
                    empty = cell.isEmpty();
                    if (c.key) key = KeyValues::of_text(cell);
                    insert.add_text(cell);
                }
            } else {
                QString literal;
                switch (read_numeric_cell(cell, &literal)) {
                case NumericCell::NotANumber:
                    problem = QStringLiteral("“%1”不是数值").arg(quoted(cell));
                    break;
                case NumericCell::OutOfRange:
                    problem = QStringLiteral("“%1”超出了数值列能存的范围").arg(quoted(cell));
                    break;
                case NumericCell::Empty:
                    empty = true;
                    break;
                case NumericCell::Number:
                    if (c.key) key = KeyValues::of_number(literal.toDouble());
                    break;
                }
                insert.add_literal(problem.isEmpty() ? literal : QStringLiteral("NULL"));
            }
            if (c.key) {
                if (!problem.isEmpty())
                    refusal = QStringLiteral("关键列[%1]的值无法存入：%2").arg(c.name, problem);
                else if (empty)
                    refusal = QStringLiteral("关键列[%1]为空").arg(c.name);
                else if (keys.contains(key))
                    refusal = QStringLiteral("关键列[%1]的值“%2”重复").arg(c.name, quoted(cell));
                if (!refusal.isEmpty()) break;
            } else if (!problem.isEmpty()) {
                row_losses.push_back({c.name, problem});
            }
        }
        if (!refusal.isEmpty()) {
            losses.row(row, refusal);
            continue;
        }
        if (!db.execute(insert.finish_row())) {
            losses.row(row, db.last_error());
            continue;
        }
        for (const CellLoss& l : row_losses)
            losses.cell(row, l.column, l.reason);
        if (!key.isEmpty()) keys.insert(key);
    }

    progress.end();
    return db.close();
}

} // namespace

void run_export_to_access(Workspace& ws) {
    const GridTable& grid = *ws.table;
    AppState& st = *ws.state;
    Prompter& prompter = *ws.prompter;

    if (grid.col_count() < 2) {
        prompter.message(QStringLiteral("内容过少，请重新导入数据或设置筛选条件！"));
        return;
    }

    const QString path = temp_mdb_path(ws.temp_mdb_dir);
    jet::ensure_temp_mdb(ws.temp_mdb_dir);

    prompter.input(QStringLiteral("请输入数据库的表单名："), QStringLiteral("表单名你可得输入啊！"),
                   st.table_name);
    if (st.table_name.isEmpty()) return;
    if (!is_valid_table_name(st.table_name)) {
        prompter.message(
            QStringLiteral("“") + st.table_name +
            QStringLiteral("”不能用作Access数据库的表名，数据没有导出。\n表名最多64个字符，"
                           "不能以空格开头，不能含有 . ! ` [ ] 和控制字符，也不能以MSys开头。"));
        return;
    }

    DbConnection& db = *ws.export_db;
    if (!db.open(access_connect_string(ws.temp_mdb_dir))) {
        prompter.message(file_failure(path, db.last_error()));
        return;
    }
    db.execute(drop_table_statement(st.table_name)); // fails harmlessly when there is none
    if (!db.execute(create_table_statement(st.table_name))) {
        const QString reason = db.last_error();
        db.close();
        prompter.message(file_failure(path, reason));
        return;
    }

    choose_column_types(ws);

    LossReport losses;
    std::vector<CreatedColumn> columns;
    for (int i = 1; i <= st.field_names.size(); ++i) {
        CreatedColumn c;
        if (add_column(ws, db, i, &c))
            columns.push_back(c);
        else if (const int filled = filled_cells(grid, i); filled > 0)
            losses.column(st.field_name(i), filled);
    }

    if (!write_rows(ws, db, columns, losses)) {
        prompter.message(file_failure(path, db.last_error()));
        return;
    }
    prompter.message(QStringLiteral("数据已经输入到:") + QDir::toNativeSeparators(path) +
                     QStringLiteral("中，数据表的名字为：") + st.table_name + QStringLiteral("。") +
                     losses.summary());
}

} // namespace vx
