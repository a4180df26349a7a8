/*
 * Keeps a process-wide registry of server factories keyed by ProgID, and wraps one DispatchPtr so
 * callers can reach its members by name. The registry is built on first use with the two ADO
 * servers; register_server adds or replaces an entry, and unregister_server removes it. Every call
 * into a server passes through safe_invoke or safe_create, which turn exceptions into false or an
 * empty object. The getters and callers each try two invoke kinds in turn, so a member works
 * whether the server answers it as a property or as a method.
 */
#include "automation_object.h"

#include "ado_server.h"

#include <QHash>

namespace vx {

namespace {

struct Server {
    AutomationObject::Factory create;
    AutomationObject::Factory running;
};

// ProgIDs are matched without regard to case, as the system registry does.
QString key(const QString& progid) {
    // Surrounding spaces are dropped too, so " adodb.connection " finds the built-in entry.
    return progid.trimmed().toLower();
}

// The servers built into the program; others (the spreadsheet of the export) register
// themselves when they start.
QHash<QString, Server> builtin_servers() {
    QHash<QString, Server> servers;
    servers.insert(key(QStringLiteral("ADODB.Connection")), Server{create_ado_connection, {}});
    servers.insert(key(QStringLiteral("ADODB.Recordset")), Server{create_ado_recordset, {}});
    return servers;
}

QHash<QString, Server>& registry() {
    // Built once, on first use, from the built-in servers.
    static QHash<QString, Server> servers = builtin_servers();
    return servers;
}

// A server's failure comes back as a failed call, never as an exception.
bool safe_invoke(const DispatchPtr& object, const QString& member, InvokeKind kind,
                 const QVariantList& args, QVariant* result) {
    try {
        return object->invoke(member, kind, args, result);
    } catch (...) {
        return false;
    }
}

DispatchPtr safe_create(const AutomationObject::Factory& factory) {
    try {
        return factory();
    } catch (...) {
        return {};
    }
}

DispatchPtr as_dispatch(const QVariant& v) {
    // A result that does not hold a DispatchPtr, such as a number or an invalid value, gives a
    // null pointer and so an empty object.
    return v.canConvert<DispatchPtr>() ? v.value<DispatchPtr>() : DispatchPtr{};
}

} // namespace

void AutomationObject::register_server(const QString& progid, Factory create, Factory running) {
    registry().insert(key(progid), Server{std::move(create), std::move(running)});
}

void AutomationObject::unregister_server(const QString& progid) {
    registry().remove(key(progid));
}

AutomationObject AutomationObject::wrap(DispatchPtr p) {
    AutomationObject o;
    o.object_ = std::move(p);
    return o;
}

bool AutomationObject::create(const QString& progid) {
    auto it = registry().constFind(key(progid));
    // A missing entry, an entry without a create factory, a throwing factory or a null result all
    // fail and leave the held object as it was.
    if (it == registry().constEnd() || !it->create) return false;
    DispatchPtr p = safe_create(it->create);
    if (!p) return false;
    object_ = std::move(p);
    return true;
}

bool AutomationObject::attach_running(const QString& progid) {
    auto it = registry().constFind(key(progid));
    if (it == registry().constEnd() || !it->running) return false;
    DispatchPtr p = safe_create(it->running);
    if (!p) return false;
    object_ = std::move(p);
    return true;
}

QVariant AutomationObject::get_value(const QString& member, const QVariantList& args) const {
    if (!object_) return {};
    QVariant r;
    if (safe_invoke(object_, member, InvokeKind::Get, args, &r)) return r;
    // The get attempt may have written into r before it failed, so r is cleared before the method
    // attempt.
    r.clear();
    if (safe_invoke(object_, member, InvokeKind::Method, args, &r)) return r;
    return {};
}

AutomationObject AutomationObject::get_object(const QString& member,
                                              const QVariantList& args) const {
    return wrap(as_dispatch(get_value(member, args)));
}

bool AutomationObject::get_bool(const QString& member, const QVariantList& args) const {
    return get_value(member, args).toBool();
}

QString AutomationObject::get_text(const QString& member, const QVariantList& args) const {
    const QVariant v = get_value(member, args);
    // A value with no text form gives an empty string.
    return v.canConvert<QString>() ? v.toString() : QString();
}

bool AutomationObject::set_property(const QString& member, const QVariant& value) {
    if (!object_) return false;
    const QVariantList args{value};
    // No result pointer is passed, so a server's invoke must accept null for Put and PutRef.
    return safe_invoke(object_, member, InvokeKind::Put, args, nullptr) ||
           safe_invoke(object_, member, InvokeKind::PutRef, args, nullptr);
}

bool AutomationObject::call_method(const QString& member, const QVariantList& args) {
    if (!object_) return false;
    QVariant r;
    return safe_invoke(object_, member, InvokeKind::Method, args, &r) ||
           safe_invoke(object_, member, InvokeKind::Get, args, &r);
}

AutomationObject AutomationObject::call_method_object(const QString& member,
                                                      const QVariantList& args) {
    if (!object_) return {};
    QVariant r;
    if (safe_invoke(object_, member, InvokeKind::Method, args, &r) ||
        safe_invoke(object_, member, InvokeKind::Get, args, &r))
        return wrap(as_dispatch(r));
    return {};
}

} // namespace vx
