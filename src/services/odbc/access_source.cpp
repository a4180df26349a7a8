/*
 * Adapts a Jet database to the program's data source interface. `open_access_source` opens the
 * file with the reader, maps its error to a message, and flags a wrong password. `AccessSource`
 * reads each requested table whole into a row table through that reader. It opens a write session
 * on the same path and password only at the first statement, and commit ends that session. Every
 * message from the writer has the password masked before it is shown.
 */
#include "data_source.h"

#include "services/jet/jet_database.h"
#include "services/jet/table_def.h"
#include "services/jet/write/jet_writer.h"

namespace vx::odbc {

namespace {

// A message from below never shows the password, whatever it says.
QString without_password(QString message, const QString& password) {
    // With an empty password the message is returned as it is.
    if (!password.isEmpty()) message.replace(password, QStringLiteral("***"));
    return message;
}

class AccessSource : public DataSource {
public:
    AccessSource(std::unique_ptr<jet::Database> db, QString path, QString password)
        : db_(std::move(db)), path_(std::move(path)), password_(std::move(password)) {}

    // The reader's own detail is discarded; the user sees only whether the table is missing or
    // damaged.
    std::shared_ptr<const TableRows> load(const QString& name, QString* error) override {
        QString detail;
        const std::optional<jet::TableInfo> info = db_->table(name, &detail);
        if (!info) {
            *error = QStringLiteral("数据库中没有表 [%1]").arg(name);
            return nullptr;
        }
        auto t = std::make_shared<RowTable>();
        QStringList names;
        for (const jet::ColumnInfo& c : info->columns) {
            names << c.name;
            // Currency and Decimal come as exact decimal texts; they filter and sort as
            // numbers.
            t->numeric_text.push_back(c.type == jet::kMoney || c.type == jet::kNumeric);
        }
        t->column_names = unique_column_names(names);
        t->rows.reserve(info->row_count);
        const bool ok = db_->read_rows(
            info->name,
            [&](std::vector<Value>& row) {
                // Each row is resized to the column count, padding a short row with default Values
                // or cutting a long one.
                row.resize(names.size());
                t->rows.push_back(std::move(row));
                return true;
            },
            &detail);
        if (!ok) {
            *error = QStringLiteral("表 [%1] 已损坏，无法读取").arg(name);
            return nullptr;
        }
        return t;
    }

    QStringList table_names() const override { return db_->user_tables(); }

    // The session is opened at the first statement and kept until commit. A failed statement
    // leaves it open for the next one.
    bool execute(const QString& statement, QString* error) override {
        if (!session_) {
            QString detail;
            session_ = jet::WriteSession::open(path_, password_, &detail);
            if (!session_) {
                *error = detail.isEmpty() ? QStringLiteral("无法写入数据库文件")
                                          : without_password(detail, password_);
                return false;
            }
        }
        jet::ExecError e{jet::ExecErrorKind::Syntax, {}};
        if (!session_->execute(statement, &e)) {
            *error = without_password(e.message, password_);
            return false;
        }
        return true;
    }

    // With no session there is nothing to write. After a failure the session is rolled back and
    // then discarded anyway, so the next statement opens a fresh session from the file.
    bool commit(QString* error) override {
        if (!session_) return true;
        const bool ok = session_->commit(error);
        if (!ok) {
            *error = without_password(*error, password_);
            session_->rollback();
        }
        session_.reset();
        return ok;
    }

private:
    std::unique_ptr<jet::Database> db_;
    QString path_;
    QString password_; // for the writer only; never shown
    std::unique_ptr<jet::WriteSession> session_;
};

// `None` and any value not listed get the generic message.
QString open_message(jet::OpenError e) {
    switch (e) {
    case jet::OpenError::NotFound:
        return QStringLiteral("文件不存在");
    case jet::OpenError::NotAccessFile:
        return QStringLiteral("文件不是 Access 数据库");
    case jet::OpenError::WrongPassword:
        return QStringLiteral("数据库密码不正确");
    case jet::OpenError::Damaged:
        return QStringLiteral("数据库文件已损坏");
    case jet::OpenError::Io:
        return QStringLiteral("读取文件出错");
    case jet::OpenError::Encrypted:
        return QStringLiteral("数据库的加密方式无法识别，不能读取");
    case jet::OpenError::None:
        break;
    }
    return QStringLiteral("无法打开数据库");
}

} // namespace

// `*password_rejected` is set before `db` is checked, so it is set on every return.
std::unique_ptr<DataSource> open_access_source(const QString& path, const QString& password,
                                               bool* password_rejected, QString* error) {
    jet::OpenError e = jet::OpenError::None;
    QString detail;
    std::unique_ptr<jet::Database> db = jet::Database::open(path, password, &e, &detail);
    *password_rejected = e == jet::OpenError::WrongPassword;
    if (!db) {
        *error = open_message(e);
        return nullptr;
    }
    return std::make_unique<AccessSource>(std::move(db), path, password);
}

} // namespace vx::odbc
