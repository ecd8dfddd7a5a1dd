#pragma once

// Signals and observers: a signal is a list of connections; an Observer loses all its
// connections when it dies. Slots run newest connection first. Emission is safe when a slot
// disconnects any connection, destroys a receiver or destroys the signal itself: records
// removed during an emission are only marked dead, and unlinked after the outermost one.
// Not thread-safe: connect, emit and destroy a signal and its receivers on one thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace Nano
{

class Observer;
class SignalBase;

using ConnectionId = std::uint64_t;

namespace detail
{
struct Record
{
    virtual ~Record() = default;

    Observer* receiver = nullptr; // null for free functions and closures without an owner
    const void* instance = nullptr; // receiver instance (for member slots) used to match disconnects
    const void* method = nullptr; // identity of the member function, null for closures
    ConnectionId id = 0;
    bool dead = false;
    Record* next = nullptr;
};

template <auto Method>
struct MethodTag
{
    static inline const char tag = 0;
};

struct Owned
{
    virtual ~Owned() = default;
};

template <typename T>
struct OwnedHolder final : Owned
{
    explicit OwnedHolder (std::unique_ptr<T> p) : object (std::move (p)) {}
    std::unique_ptr<T> object;
};
} // namespace detail

class Observer
{
public:
    Observer() = default;
    Observer (const Observer&) = delete;
    Observer& operator= (const Observer&) = delete;
    virtual ~Observer() { disconnectAllSignals(); }

    // Drops every connection in which this object is the receiver.
    void disconnectAllSignals();

private:
    friend class SignalBase;

    struct Link
    {
        SignalBase* signal;
        detail::Record* record;
    };

    void addLink (SignalBase* signal, detail::Record* record) { links.push_back ({ signal, record }); }

    void removeLink (const detail::Record* record)
    {
        for (auto it = links.begin(); it != links.end(); ++it)
            if (it->record == record)
            {
                links.erase (it);
                return;
            }
    }

    std::vector<Link> links;
};

class SignalBase
{
public:
    SignalBase() = default;
    SignalBase (const SignalBase&) = delete;
    SignalBase& operator= (const SignalBase&) = delete;

    ~SignalBase() { destroyAll(); }

    bool isEmpty() const
    {
        for (auto* r = head; r != nullptr; r = r->next)
            if (! r->dead)
                return false;
        return true;
    }

    int getNumConnections() const
    {
        int n = 0;
        for (auto* r = head; r != nullptr; r = r->next)
            n += r->dead ? 0 : 1;
        return n;
    }

    void disconnect (ConnectionId id)
    {
        for (auto* r = head; r != nullptr; r = r->next)
            if (! r->dead && r->id == id)
            {
                remove (r);
                return;
            }
    }

    // Drops every connection of this signal.
    void disconnectAll()
    {
        // Outside an emission remove() frees the record, so the walk reads its successor first.
        for (auto* r = head; r != nullptr;)
        {
            auto* next = r->next;
            if (! r->dead)
                remove (r);
            r = next;
        }
    }

    // Does what destroying the signal does (owned objects, then connections; a running emission
    // stops), leaving an empty signal.
    void reset() { destroyAll(); }

    // Objects owned by the signal are deleted when it is destroyed, before its connections drop.
    template <typename T>
    T* ownObject (std::unique_ptr<T> object)
    {
        auto* raw = object.get();
        owned.push_back (std::make_unique<detail::OwnedHolder<T>> (std::move (object)));
        return raw;
    }

protected:
    // Emission state shared with every walk in progress, so a walk can tell that the signal died.
    struct EmitGuard
    {
        bool signalDestroyed = false;
        EmitGuard* outer = nullptr;
        detail::Record* orphans = nullptr; // records of a destroyed signal, freed when this walk unwinds
    };

    void insert (detail::Record* record)
    {
        record->id = ++lastId;
        record->next = head;
        head = record;
        if (record->receiver != nullptr)
            record->receiver->addLink (this, record);
    }

    void removeMatching (const void* instance, const void* method)
    {
        for (auto* r = head; r != nullptr; r = r->next)
            if (! r->dead && r->instance == instance && r->method == method)
            {
                remove (r);
                return;
            }
    }

    void remove (detail::Record* record)
    {
        if (record->receiver != nullptr)
            record->receiver->removeLink (record);
        record->receiver = nullptr;
        dropRecord (record);
    }

    // Called with the guard of a walk; returns false when the signal died during the call.
    template <typename Fn>
    void walk (Fn&& callRecord)
    {
        EmitGuard guard;
        guard.outer = guards;
        guards = &guard;
        ++emitDepth;

        for (auto* r = head; r != nullptr; r = r->next)
        {
            if (r->dead)
                continue;
            callRecord (r);
            if (guard.signalDestroyed)
            {
                // The signal is gone; only records it left to us remain to free.
                while (guard.orphans != nullptr)
                {
                    auto* o = guard.orphans;
                    guard.orphans = o->next;
                    delete o;
                }
                return;
            }
        }

        guards = guard.outer;
        if (--emitDepth == 0 && hasDeadRecords)
            purgeDead();
    }

private:
    friend class Observer;

    // The receiver is dying: its records go without touching it again.
    void removeFromObserver (detail::Record* record)
    {
        record->receiver = nullptr;
        dropRecord (record);
    }

    void dropRecord (detail::Record* record)
    {
        if (emitDepth > 0)
        {
            record->dead = true;
            hasDeadRecords = true;
            return;
        }

        detail::Record** link = &head;
        while (*link != nullptr && *link != record)
            link = &(*link)->next;
        if (*link == record)
            *link = record->next;
        delete record;
    }

    void purgeDead()
    {
        detail::Record** link = &head;
        while (*link != nullptr)
        {
            auto* r = *link;
            if (r->dead)
            {
                *link = r->next;
                delete r;
            }
            else
                link = &r->next;
        }
        hasDeadRecords = false;
    }

    void destroyAll()
    {
        // A slot may be running inside one of these records: the outermost walk frees them.
        EmitGuard* outermost = nullptr;
        for (auto* g = guards; g != nullptr; g = g->outer)
        {
            g->signalDestroyed = true;
            outermost = g;
        }
        guards = nullptr;

        auto ownedObjects = std::move (owned);
        for (auto& o : ownedObjects)
            o.reset();

        while (head != nullptr)
        {
            auto* r = head;
            head = r->next;
            if (r->receiver != nullptr)
                r->receiver->removeLink (r);
            r->receiver = nullptr;
            if (outermost != nullptr)
            {
                r->next = outermost->orphans;
                outermost->orphans = r;
            }
            else
                delete r;
        }
    }

    detail::Record* head = nullptr;
    EmitGuard* guards = nullptr;
    int emitDepth = 0;
    bool hasDeadRecords = false;
    ConnectionId lastId = 0;
    std::vector<std::unique_ptr<detail::Owned>> owned;
};

inline void Observer::disconnectAllSignals()
{
    // A slot run by removeFromObserver cannot reconnect us: records are dropped, not called.
    auto current = std::move (links);
    links.clear();
    for (auto& link : current)
        link.signal->removeFromObserver (link.record);
}

template <typename Signature>
class Signal;

template <typename... Args>
class Signal<void (Args...)> : public SignalBase
{
public:
    using Function = std::function<void (Args...)>;

    // A member function of an Observer-derived receiver.
    template <auto Method, typename T>
    ConnectionId connect (T* receiver)
    {
        static_assert (std::is_base_of_v<Observer, T>, "member slots need an Observer receiver");
        auto* record = new TypedRecord ([receiver] (Args... args) { (receiver->*Method) (std::forward<Args> (args)...); });
        record->receiver = receiver;
        record->instance = receiver;
        record->method = &detail::MethodTag<Method>::tag;
        insert (record);
        return record->id;
    }

    // A closure whose connection ends when owner dies.
    ConnectionId connect (Observer* owner, Function fn)
    {
        auto* record = new TypedRecord (std::move (fn));
        record->receiver = owner;
        insert (record);
        return record->id;
    }

    // A free function or closure; disconnect it with the returned id.
    ConnectionId connect (Function fn)
    {
        auto* record = new TypedRecord (std::move (fn));
        insert (record);
        return record->id;
    }

    template <auto Method, typename T>
    void disconnect (T* receiver)
    {
        removeMatching (receiver, &detail::MethodTag<Method>::tag);
    }

    using SignalBase::disconnect;

    void fire (Args... args)
    {
        walk ([&] (detail::Record* r) { static_cast<TypedRecord*> (r)->function (args...); });
    }

    void operator() (Args... args) { fire (args...); }

private:
    struct TypedRecord final : detail::Record
    {
        explicit TypedRecord (Function f) : function (std::move (f)) {}
        Function function;
    };
};

} // namespace Nano
