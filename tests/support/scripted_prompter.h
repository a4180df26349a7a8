#pragma once
// A Prompter that answers from scripted queues and records every question, for tests.

#include "services/common/prompter.h"

#include <QQueue>
#include <QStringList>

namespace vx::test {

class ScriptedPrompter : public Prompter {
public:
    struct InputAnswer {
        bool ok = true;
        QString text;
        bool keep_initial = false; // OK on the text as proposed
    };

    // Recorded questions, in order.
    QStringList messages; // texts of message boxes
    QStringList message_titles;
    QStringList confirms; // texts of OK/Cancel boxes
    QStringList input_prompts;
    QStringList input_titles;
    QStringList input_initial_texts; // what each input box showed before the answer
    QList<bool> input_masked;
    QList<OpenFileRequest> file_requests;

    // Answers; when a queue is empty: confirm says OK, input cancels, open_file cancels.
    QQueue<bool> confirm_answers;
    QQueue<InputAnswer> input_answers;
    QQueue<QString> file_answers;

    void message(const QString& text, const QString& title = default_title()) override {
        messages << text;
        message_titles << title;
    }
    bool confirm(const QString& text, const QString&) override {
        confirms << text;
        return confirm_answers.isEmpty() ? true : confirm_answers.dequeue();
    }
    bool input(const QString& prompt, const QString& title, QString& text, bool masked) override {
        input_prompts << prompt;
        input_titles << title;
        input_initial_texts << text;
        input_masked << masked;
        if (input_answers.isEmpty()) return false;
        const InputAnswer a = input_answers.dequeue();
        if (a.ok && !a.keep_initial) text = a.text;
        return a.ok;
    }
    QString open_file(const OpenFileRequest& request) override {
        file_requests << request;
        return file_answers.isEmpty() ? QString() : file_answers.dequeue();
    }
};

} // namespace vx::test
