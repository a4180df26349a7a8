#pragma once
// Where the shared sample files are; tests that need them skip when they are missing.

#include <QDir>
#include <QString>
#include <QTest>

namespace vx::test {

inline QString shared_dir() {
    return QString::fromUtf8(VX_SHARED_DIR);
}
inline QString fixture_path(const QString& relative) {
    return shared_dir() + QStringLiteral("/fixtures/") + relative;
}
inline bool fixtures_present(const QString& sub) {
    return QDir(shared_dir() + QStringLiteral("/fixtures/") + sub).exists();
}

} // namespace vx::test

// Skips the current test function when the shared fixtures folder `sub` is missing.
#define VX_REQUIRE_FIXTURES(sub)                                                                   \
    do {                                                                                           \
        if (!vx::test::fixtures_present(QStringLiteral(sub)))                                      \
            QSKIP("shared fixtures folder " sub " not found beside the project; skipped");         \
    } while (0)
