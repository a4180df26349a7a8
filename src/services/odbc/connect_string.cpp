#include "connect_string.h"

namespace vx::odbc {

namespace {

// Splits at semicolons that are not inside braces.
QStringList split_items(const QString& text) {
    QStringList parts;
    QString current;
    int depth = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'{') {
            ++depth;
        } else if (c == u'}' && depth > 0) {
            // "}}" inside braces stands for one closing brace.
            if (depth == 1 && i + 1 < text.size() && text[i + 1] == u'}') {
                current += QStringLiteral("}}");
                ++i;
                continue;
            } else {
                --depth;
            }
        } else if (c == u';' && depth == 0) {
            parts << current;
            current.clear();
            continue;
        }
        current += c;
    }
    parts << current;
    return parts;
}

QString unbrace(const QString& v) {
    if (v.size() >= 2 && v.front() == u'{' && v.back() == u'}') {
        QString inner = v.mid(1, v.size() - 2);
        inner.replace(QStringLiteral("}}"), QStringLiteral("}"));
        return inner;
    }
    return v;
}

// Driver names compared without case and with runs of blanks as one.
QString normalized(const QString& s) {
    return s.simplified().toLower();
}

} // namespace

ConnectString ConnectString::parse(const QString& text) {
    ConnectString cs;
    QString body = text;
    // The "ODBC;" prefix only says which kind of string this is.
    if (body.trimmed().startsWith(QStringLiteral("ODBC;"), Qt::CaseInsensitive))
        body = body.trimmed().mid(5);

    for (const QString& part : split_items(body)) {
        const qsizetype eq = part.indexOf(u'=');
        if (eq < 0) {
            // A piece without "=" is the rest of a value cut at a semicolon: file names are
            // joined into connect strings unquoted, and a path may hold a semicolon.
            if (!cs.items.isEmpty() && !part.trimmed().isEmpty())
                cs.items.last().second += u';' + part;
            continue;
        }
        cs.items.append({part.left(eq).trimmed(), part.mid(eq + 1)});
    }
    for (auto& item : cs.items)
        item.second = unbrace(item.second.trimmed());
    return cs;
}

QString ConnectString::value(const QString& key) const {
    for (const auto& item : items)
        if (item.first.compare(key, Qt::CaseInsensitive) == 0) return item.second;
    return {};
}

bool ConnectString::has(const QString& key) const {
    for (const auto& item : items)
        if (item.first.compare(key, Qt::CaseInsensitive) == 0) return true;
    return false;
}

DriverKind driver_kind(const QString& driver_name) {
    const QString n = normalized(driver_name);
    static const char* const workbook[] = {
        "microsoft excel driver (*.xls)",
        "microsoft excel driver (*.xls, *.xlsx, *.xlsm, *.xlsb)",
    };
    static const char* const access[] = {
        "microsoft access driver (*.mdb)",
        "microsoft access driver (*.mdb, *.accdb)",
    };
    for (const char* w : workbook)
        if (n == QLatin1String(w)) return DriverKind::Workbook;
    for (const char* a : access)
        if (n == QLatin1String(a)) return DriverKind::Access;
    return DriverKind::Unknown;
}

} // namespace vx::odbc
