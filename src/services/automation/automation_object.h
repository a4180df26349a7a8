#pragma once
// A reference to one automation object whose members are bound by name when called.
// The program's automation servers ("ADODB.Connection", "Excel.Application") are built in:
// each registers a factory under its ProgID. Failures come back as false or an empty
// result; nothing is thrown to the caller.

#include <QString>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <memory>

namespace vx {

enum class InvokeKind { Get, Put, PutRef, Method };

// One object of a built-in server. `invoke` returns false when the member is unknown
// or fails. An object result is returned as a QVariant holding a DispatchPtr.
class Dispatch {
public:
    virtual ~Dispatch() = default;
    virtual bool invoke(const QString& member, InvokeKind kind, const QVariantList& args,
                        QVariant* result) = 0;
};
using DispatchPtr = std::shared_ptr<Dispatch>;

class AutomationObject {
public:
    AutomationObject() = default;

    // A new running object of the server; only on success it replaces the held one.
    bool create(const QString& progid);
    // The running object registered for the ProgID, if any, replaces the held one.
    bool attach_running(const QString& progid);

    // Property get, else method call; an empty object on failure.
    AutomationObject get_object(const QString& member, const QVariantList& args = {}) const;
    // The same member read as a plain value (an invalid QVariant on failure).
    QVariant get_value(const QString& member, const QVariantList& args = {}) const;
    bool get_bool(const QString& member, const QVariantList& args = {}) const;
    QString get_text(const QString& member, const QVariantList& args = {}) const;

    // Put, else put by reference; true on success.
    bool set_property(const QString& member, const QVariant& value);
    // Method, else property get; the result is dropped.
    bool call_method(const QString& member, const QVariantList& args = {});
    // Method, else property get; the result taken as an object.
    AutomationObject call_method_object(const QString& member, const QVariantList& args = {});

    void release() { object_.reset(); }
    bool is_empty() const { return !object_; }

    DispatchPtr dispatch() const { return object_; }
    static AutomationObject wrap(DispatchPtr p);

    // Server registry. `create` makes a new object; `running` (optional) finds the one
    // this program already runs.
    using Factory = std::function<DispatchPtr()>;
    static void register_server(const QString& progid, Factory create, Factory running = {});
    static void unregister_server(const QString& progid);

private:
    DispatchPtr object_;
};

} // namespace vx

Q_DECLARE_METATYPE(vx::DispatchPtr)
