// The button 导出到Access: the grid into a new table of temp.mdb.

#include "access_statements.h"
#include "state/app_state.h"
#include "state/workspace.h"
#include "export_common.h"
#include "exports.h"
#include "grid/table_grid.h"
#include "services/common/prompter.h"
#include "services/jet/write/jet_writer.h"
#include "services/odbc/db_connection.h"

#include <QDir>
#include <QProgressBar>
#include <QSet>

#include <vector>

namespace vx {

namespace {

const QString kColumnErrorTitle = QStringLiteral("请仔细检查各字段标题！");
constexpr int kRowsListed = 5;  // rows named in the closing message

struct CreatedColumn {
    int grid_column = 0;
    QString name;
    int text_length = 0;  // 0 for a numeric column
    bool key = false;
};

// Rows that could not be stored: how many, and the first few with their reasons.
class SkippedRows {
public:
    void add(int row, const QString& reason) {
        if (count_++ < kRowsListed) listed_ << QStringLiteral("第%1行：%2").arg(row).arg(reason);
    }
    int count() const { return count_; }
    QString summary() const {
        if (count_ == 0) return {};
        return QStringLiteral("\n有%1行未能存入数据表%2：\n")
                   .arg(count_)
                   .arg(count_ > kRowsListed ? QStringLiteral("，前%1行是").arg(kRowsListed)
                                             : QString()) +
               listed_.join(QLatin1Char('\n'));
    }

private:
    int count_ = 0;
    QStringList listed_;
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

class ProgressSteps {
public:
    ProgressSteps(QProgressBar* bar, int maximum) : bar_(bar) {
        step_ = qMax(1, maximum / 200);  // the bar moves in at most 200 steps
        if (bar_) {
            bar_->setMinimum(0);
            bar_->setMaximum(maximum);
            bar_->setValue(0);
        }
    }
    void row_done() {
        if (++done_ % step_ == 0 && bar_) bar_->setValue(done_);
    }
    void reset() {
        if (bar_) bar_->setValue(0);
    }

private:
    QProgressBar* bar_;
    int step_ = 1;
    int done_ = 0;
};

// Asks the column's type and length and adds it to the table. Gives false when the
// column could not be added; the user has been told why.
bool add_column(Workspace& ws, DbConnection& db, int i, CreatedColumn* out) {
    AppState& st = *ws.state;
    const QString field = st.field_name(i);
    const bool key = st.key_column_on && st.key_column == i;

    int length = 0;
    QString typed_length;
    if (st.is_text_column(i)) {
        QString typed = QStringLiteral("30");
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

// Rows: one INSERT each, naming every column that was created. False when the file
// could not be written at the end.
bool write_rows(Workspace& ws, DbConnection& db, const std::vector<CreatedColumn>& columns,
                SkippedRows& skipped) {
    TableGrid& grid = *ws.grid;
    AppState& st = *ws.state;
    WaitCursor wait;
    const int row_total = grid.row_count();
    ProgressSteps progress(ws.progress, row_total - 1);
    if (!st.key_column_on && row_total > 1) st.key_column = 1;

    QStringList names;
    for (const CreatedColumn& c : columns)
        names << c.name;
    InsertBuilder insert(st.table_name, names);
    KeyValues keys;

    for (int row = 1; row < row_total; ++row) {
        progress.row_done();
        if (columns.empty()) {
            skipped.add(row, QStringLiteral("数据表中没有建成任何列"));
            continue;
        }
        insert.start_row();
        QString problem;
        QString key;
        for (const CreatedColumn& c : columns) {
            const QString cell = grid.get_cell(row, c.grid_column);
            if (c.text_length > 0) {
                if (cell.size() > c.text_length)
                    problem =
                        QStringLiteral("[%1]列的文本超过%2个字符").arg(c.name).arg(c.text_length);
                else if (c.key && cell.isEmpty())
                    problem = QStringLiteral("关键列[%1]为空").arg(c.name);
                else if (c.key)
                    key = KeyValues::of_text(cell);
                insert.add_text(cell);
            } else {
                const std::optional<QString> literal = numeric_literal(cell);
                if (!literal)
                    problem = QStringLiteral("[%1]列的“%2”不是数值").arg(c.name, quoted(cell));
                else if (c.key && *literal == QLatin1String("NULL"))
                    problem = QStringLiteral("关键列[%1]为空").arg(c.name);
                else if (c.key)
                    key = KeyValues::of_number(literal->toDouble());
                if (literal) insert.add_literal(*literal);
            }
            if (!problem.isEmpty()) break;
            if (c.key && keys.contains(key)) {
                problem = QStringLiteral("关键列[%1]的值“%2”重复").arg(c.name, quoted(cell));
                break;
            }
        }
        if (!problem.isEmpty()) {
            skipped.add(row, problem);
            continue;
        }
        if (!db.execute(insert.finish_row())) {
            skipped.add(row, db.last_error());
            continue;
        }
        if (!key.isEmpty()) keys.insert(key);
    }

    progress.reset();
    return db.close();
}

}  // namespace

void run_export_to_access(Workspace& ws) {
    TableGrid& grid = *ws.grid;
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
    db.execute(drop_table_statement(st.table_name));  // fails harmlessly when there is none
    if (!db.execute(create_table_statement(st.table_name))) {
        const QString reason = db.last_error();
        db.close();
        prompter.message(file_failure(path, reason));
        return;
    }

    choose_column_types(ws);

    std::vector<CreatedColumn> columns;
    for (int i = 1; i <= st.field_names.size(); ++i) {
        CreatedColumn c;
        if (add_column(ws, db, i, &c)) columns.push_back(c);
    }

    SkippedRows skipped;
    if (!write_rows(ws, db, columns, skipped)) {
        prompter.message(file_failure(path, db.last_error()));
        return;
    }
    prompter.message(QStringLiteral("数据已经输入到:") + QDir::toNativeSeparators(path) +
                     QStringLiteral("中，数据表的名字为：") + st.table_name + QStringLiteral("。") +
                     skipped.summary());
}

}  // namespace vx
