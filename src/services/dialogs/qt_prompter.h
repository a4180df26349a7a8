#pragma once
// The dialogs of the running program, shown with Qt's message, input and file dialogs.

#include "services/common/prompter.h"

#include <QPointer>
#include <QWidget>

namespace vx {

class QtPrompter : public Prompter {
public:
    explicit QtPrompter(QWidget* parent = nullptr) : parent_(parent) {}
    void set_parent(QWidget* parent) { parent_ = parent; }

    void message(const QString& text, const QString& title = default_title()) override;
    bool confirm(const QString& text, const QString& title) override;
    bool input(const QString& prompt, const QString& title, QString& text,
               bool masked = false) override;
    QString open_file(const OpenFileRequest& request) override;

    // "Excel文件(*.xls)|*.xls|..." into Qt's "Excel文件 (*.xls);;..." form.
    static QString qt_filter(const QString& filter);

private:
    QWidget* active_parent() const;
    QPointer<QWidget> parent_;
};

} // namespace vx
