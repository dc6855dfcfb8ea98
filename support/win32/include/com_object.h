// COM objects of our own: QueryInterface over a list of interfaces, reference counting, and
// enumerators over a fixed list (pins, media types, monikers).
#pragma once

#include "win32_support.h"

#include <unknwn.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <functional>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace hv {

// The interface id of I; specialised where a platform header gives I no __uuidof.
template <class I>
struct InterfaceIdOf {
    static const IID &Get() { return __uuidof(I); }
};

// In an interface list: the object answers for I and, through I, for the interfaces I derives
// from (IBaseFilter's IMediaFilter and IPersist, IStream's ISequentialStream).
template <class I, class... Bases>
struct WithBases {
    static_assert((std::is_base_of_v<Bases, I> && ...), "each of Bases must be a base interface of I");
};

namespace com_detail {

template <class Entry>
struct ListEntry {
    using Interface = Entry;
    static bool Answers(REFIID id) { return id == InterfaceIdOf<Entry>::Get(); }
};

template <class I, class... Bases>
struct ListEntry<WithBases<I, Bases...>> {
    using Interface = I;
    static bool Answers(REFIID id)
    {
        return id == InterfaceIdOf<I>::Get() || ((id == InterfaceIdOf<Bases>::Get()) || ...);
    }
};

template <class First, class...>
struct FirstOf {
    using Type = First;
};

}  // namespace com_detail

// QueryInterface for the listed interfaces: IUnknown gives the first one, an id of the list its
// interface, any other id E_NOINTERFACE. AddRef and Release are the derived class's: a count of
// its own (ComObject), its owner's (a filter's pins share the filter's), or none at all.
template <class... Entries>
class ComInterfaces : public com_detail::ListEntry<Entries>::Interface... {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void **out) override
    {
        if (!out)
            return E_POINTER;
        *out = Find(id);
        if (!*out)
            return E_NOINTERFACE;
        Unknown()->AddRef();
        return S_OK;
    }

protected:
    // The object as IUnknown: its first interface.
    IUnknown *Unknown()
    {
        using First = typename com_detail::ListEntry<typename com_detail::FirstOf<Entries...>::Type>::Interface;
        return static_cast<First *>(this);
    }

private:
    void *Find(REFIID id)
    {
        if (id == IID_IUnknown)
            return Unknown();
        void *found = nullptr;
        ((found = found ? found : Pick<Entries>(id)), ...);
        return found;
    }
    template <class Entry>
    void *Pick(REFIID id)
    {
        using Interface = typename com_detail::ListEntry<Entry>::Interface;
        return com_detail::ListEntry<Entry>::Answers(id) ? static_cast<Interface *>(this) : nullptr;
    }
};

// Base, a ComInterfaces or a class on one, as a heap object with a reference count of its own,
// which starts at 1 for its creator; the last Release deletes it. The count may change on any
// thread.
template <class Base>
class Counted : public Base {
public:
    using Base::Base;
    Counted() = default;
    Counted(const Counted &) = delete;
    Counted &operator=(const Counted &) = delete;
    virtual ~Counted() = default;

    ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(++refs_); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const LONG left = --refs_;
        if (left == 0)
            delete this;
        return ULONG(left);
    }

private:
    std::atomic<LONG> refs_{1};
};

template <class... Entries>
using ComObject = Counted<ComInterfaces<Entries...>>;

// An enumerator of the platform's kind (IEnumPins, IEnumMediaTypes, IEnumMoniker ...) over a
// fixed list. Give makes the item handed out for an entry, or null when it cannot (out of
// memory), which ends that Next; by default an entry is a COM object, handed out with a reference.
template <class Enum, class Item, class Entry = ComPtr<Item>>
class ListEnumerator final : public ComObject<Enum> {
public:
    using Give = std::function<Item *(const Entry &)>;

    explicit ListEnumerator(std::vector<Entry> entries, Give give = GiveReference)
        : entries_(std::move(entries)), give_(std::move(give))
    {
    }

    HRESULT STDMETHODCALLTYPE Next(ULONG wanted, Item **out, ULONG *fetched) override
    {
        if (!out || (wanted > 1 && !fetched))
            return E_POINTER;
        ULONG given = 0;
        while (given < wanted && position_ < entries_.size()) {
            Item *item = give_(entries_[position_]);
            if (!item)
                break;
            out[given++] = item;
            ++position_;
        }
        if (fetched)
            *fetched = given;
        return given == wanted ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override
    {
        const size_t skipped = std::min<size_t>(count, entries_.size() - position_);
        position_ += skipped;
        return skipped == count ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Reset() override
    {
        position_ = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clone(Enum **out) override
    {
        if (!out)
            return E_POINTER;
        auto *copy = new (std::nothrow) ListEnumerator(entries_, give_);
        *out = copy;
        if (!copy)
            return E_OUTOFMEMORY;
        copy->position_ = position_;
        return S_OK;
    }

private:
    static Item *GiveReference(const Entry &entry)
    {
        entry->AddRef();
        return entry.Get();
    }

    std::vector<Entry> entries_;
    Give give_;
    size_t position_ = 0;
};

}  // namespace hv
