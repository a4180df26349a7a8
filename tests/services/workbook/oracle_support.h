#pragma once
// Runs the Python readers we compare against (python3-xlrd, python3-openpyxl) and hands
// back their JSON. Debian's /usr/bin/python3 is used on purpose: another python first on
// PATH may lack the Debian packages.

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace vx::test {

inline QString oracle_script(const QString& name) {
    return QStringLiteral(VX_SOURCE_DIR "/tests/services/workbook/oracles/") + name;
}

// True when /usr/bin/python3 can import `module`.
inline bool python_has(const QString& module) {
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"), QStringLiteral("import ") + module});
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Runs an oracle script on `file`; an empty object when it could not run.
inline QJsonObject run_oracle(const QString& script, const QStringList& args, QString* error) {
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), QStringList{oracle_script(script)} + args);
    if (!p.waitForFinished(300000) || p.exitCode() != 0) {
        *error = QString::fromUtf8(p.readAllStandardError());
        return {};
    }
    // The readers print warnings on stdout too; the JSON is the last line.
    const QList<QByteArray> lines = p.readAllStandardOutput().trimmed().split('\n');
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(lines.last(), &pe);
    if (pe.error != QJsonParseError::NoError) *error = pe.errorString();
    return doc.object();
}

} // namespace vx::test
