// The base of our own DirectShow filters and pins: state, clock, graph membership, pin
// enumeration and connection bookkeeping, and the media-type and text copies they hand out.
#pragma once

#include "com_object.h"

#include <windows.h>
#include <dshow.h>

#include <cwchar>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace hv {

// Frees a media type's format block and releases its pUnk, leaving the type empty.
void FreeMediaType(AM_MEDIA_TYPE &type);
// Frees a media type that the platform allocated with CoTaskMemAlloc, format block included.
void DeleteMediaType(AM_MEDIA_TYPE *type);
// Copies source into target with a format block of its own; E_OUTOFMEMORY leaves target empty.
HRESULT CopyMediaType(AM_MEDIA_TYPE &target, const AM_MEDIA_TYPE &source);
// A CoTaskMemAlloc'd copy of the type, as enumerators and GetFormat hand out; null without memory.
AM_MEDIA_TYPE *CreateMediaType(const AM_MEDIA_TYPE &source);
// A CoTaskMemAlloc'd copy of text, as pin ids and file names are handed out.
HRESULT CopyText(const wchar_t *text, LPWSTR *out);

// The lock rule of our filters: the filter's state, clock, graph and name, and every pin's
// connection (its peer and media type), are read and changed under the filter's lock. It is
// recursive, since a peer we call while connecting may call back into our pins on the same
// thread. The clock and the peers change only while the filter is stopped (the platform sets the
// clock then, and our pins refuse to connect or disconnect otherwise), so a streaming thread,
// which runs only while the filter is not, reads them without the lock and never waits for a
// state change that may be waiting for it.
class FilterCore {
public:
    FilterCore(const FilterCore &) = delete;
    FilterCore &operator=(const FilterCore &) = delete;

    FILTER_STATE State()
    {
        std::lock_guard<std::recursive_mutex> hold(lock);
        return state_;
    }
    // The graph the filter is in, not referenced: the graph holds the filter.
    IFilterGraph *Graph()
    {
        std::lock_guard<std::recursive_mutex> hold(lock);
        return graph_;
    }
    // For streaming threads only (see above).
    IReferenceClock *StreamingClock() const { return clock_.Get(); }
    IBaseFilter *Filter() const { return self_; }

    std::recursive_mutex lock;

protected:
    explicit FilterCore(IBaseFilter *self) : self_(self) {}
    ~FilterCore() = default;

    IBaseFilter *const self_;
    FILTER_STATE state_ = State_Stopped;
    ComPtr<IReferenceClock> clock_;
    IFilterGraph *graph_ = nullptr;
    std::wstring name_;
};

// A filter of ours: IBaseFilter over the pins Pins() lists, plus the Extra interfaces.
template <class... Extra>
class DirectShowFilter : public ComObject<WithBases<IBaseFilter, IMediaFilter, IPersist>, Extra...>,
                         public FilterCore {
public:
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID *id) override
    {
        if (!id)
            return E_POINTER;
        *id = classId_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Stop() override { return Enter(State_Stopped, 0); }
    HRESULT STDMETHODCALLTYPE Pause() override { return Enter(State_Paused, 0); }
    HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME start) override { return Enter(State_Running, start); }
    HRESULT STDMETHODCALLTYPE GetState(DWORD, FILTER_STATE *state) override
    {
        if (!state)
            return E_POINTER;
        *state = State();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetSyncSource(IReferenceClock *clock) override
    {
        std::lock_guard<std::recursive_mutex> hold(lock);
        clock_ = clock;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetSyncSource(IReferenceClock **clock) override
    {
        if (!clock)
            return E_POINTER;
        std::lock_guard<std::recursive_mutex> hold(lock);
        *clock = clock_.Get();
        if (*clock)
            (*clock)->AddRef();
        return S_OK;
    }
    // The enumerator's references on the pins hold the filter while it lives.
    HRESULT STDMETHODCALLTYPE EnumPins(IEnumPins **pins) override
    {
        if (!pins)
            return E_POINTER;
        const std::vector<IPin *> list = Pins();
        *pins = new (std::nothrow) ListEnumerator<IEnumPins, IPin>(std::vector<ComPtr<IPin>>(list.begin(), list.end()));
        return *pins ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT STDMETHODCALLTYPE FindPin(LPCWSTR id, IPin **pin) override
    {
        if (!id || !pin)
            return E_POINTER;
        *pin = nullptr;
        for (IPin *candidate : Pins()) {
            LPWSTR candidateId = nullptr;
            if (FAILED(candidate->QueryId(&candidateId)))
                continue;
            const bool same = wcscmp(candidateId, id) == 0;
            CoTaskMemFree(candidateId);
            if (same) {
                *pin = candidate;
                candidate->AddRef();
                return S_OK;
            }
        }
        return VFW_E_NOT_FOUND;
    }
    HRESULT STDMETHODCALLTYPE QueryFilterInfo(FILTER_INFO *info) override
    {
        if (!info)
            return E_POINTER;
        std::lock_guard<std::recursive_mutex> hold(lock);
        lstrcpynW(info->achName, name_.c_str(), MAX_FILTER_NAME);
        info->pGraph = graph_;
        if (graph_)
            graph_->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE JoinFilterGraph(IFilterGraph *graph, LPCWSTR name) override
    {
        std::lock_guard<std::recursive_mutex> hold(lock);
        graph_ = graph;
        name_ = name ? name : L"";
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE QueryVendorInfo(LPWSTR *) override { return E_NOTIMPL; }

protected:
    explicit DirectShowFilter(const CLSID &classId) : FilterCore(static_cast<IBaseFilter *>(this)), classId_(classId)
    {
    }

    // The pins in enumeration order; they live as long as the filter.
    virtual std::vector<IPin *> Pins() = 0;
    // Called under the lock before the state changes from one to another (to the same one too);
    // a failure keeps the state. start is Run's.
    virtual HRESULT ChangeState(FILTER_STATE, FILTER_STATE, REFERENCE_TIME) { return S_OK; }

private:
    HRESULT Enter(FILTER_STATE to, REFERENCE_TIME start)
    {
        std::lock_guard<std::recursive_mutex> hold(lock);
        const HRESULT hr = ChangeState(state_, to, start);
        if (SUCCEEDED(hr))
            state_ = to;
        return hr;
    }

    const CLSID classId_;
};

// A pin of ours with its connection: its peer and the connection's media type, kept under the
// filter's lock. An input pin takes connections as ReceiveConnection below; an output pin makes
// them in a Connect of its own and keeps them with Keep.
template <class... Entries>
class DirectShowPin : public ComInterfaces<IPin, Entries...> {
public:
    DirectShowPin(const DirectShowPin &) = delete;
    DirectShowPin &operator=(const DirectShowPin &) = delete;

    HRESULT STDMETHODCALLTYPE Connect(IPin *, const AM_MEDIA_TYPE *) override { return E_UNEXPECTED; }
    HRESULT STDMETHODCALLTYPE ReceiveConnection(IPin *connector, const AM_MEDIA_TYPE *type) override
    {
        std::lock_guard<std::recursive_mutex> hold(filter_.lock);
        HRESULT hr = CheckConnection(PINDIR_INPUT, connector && type);
        if (FAILED(hr))
            return hr;
        if (this->QueryAccept(type) != S_OK)
            return VFW_E_TYPE_NOT_ACCEPTED;
        return Keep(connector, *type);
    }
    HRESULT STDMETHODCALLTYPE Disconnect() override
    {
        std::lock_guard<std::recursive_mutex> hold(filter_.lock);
        if (filter_.State() != State_Stopped)
            return VFW_E_NOT_STOPPED;
        if (!peer_)
            return S_FALSE;
        Disconnected();
        peer_.Reset();
        FreeMediaType(type_);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ConnectedTo(IPin **pin) override
    {
        if (!pin)
            return E_POINTER;
        std::lock_guard<std::recursive_mutex> hold(filter_.lock);
        *pin = peer_.Get();
        if (!peer_)
            return VFW_E_NOT_CONNECTED;
        peer_->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ConnectionMediaType(AM_MEDIA_TYPE *type) override
    {
        if (!type)
            return E_POINTER;
        std::lock_guard<std::recursive_mutex> hold(filter_.lock);
        if (!peer_) {
            *type = AM_MEDIA_TYPE{};
            return VFW_E_NOT_CONNECTED;
        }
        return CopyMediaType(*type, type_);
    }
    // The filter with a reference, the direction and the name (cut to the platform's 128 characters).
    HRESULT STDMETHODCALLTYPE QueryPinInfo(PIN_INFO *info) override
    {
        if (!info)
            return E_POINTER;
        info->pFilter = filter_.Filter();
        info->pFilter->AddRef();
        info->dir = direction_;
        lstrcpynW(info->achName, name_.c_str(), MAX_PIN_NAME);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE QueryDirection(PIN_DIRECTION *direction) override
    {
        if (!direction)
            return E_POINTER;
        *direction = direction_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE QueryId(LPWSTR *id) override { return CopyText(name_.c_str(), id); }
    HRESULT STDMETHODCALLTYPE QueryInternalConnections(IPin **, ULONG *) override { return E_NOTIMPL; }

    // The pin shares its filter's reference count.
    ULONG STDMETHODCALLTYPE AddRef() override { return filter_.Filter()->AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return filter_.Filter()->Release(); }

    const std::wstring &Name() const { return name_; }
    PIN_DIRECTION Direction() const { return direction_; }
    // The connection's peer, for the streaming calls (see the lock rule), or under the filter's lock.
    IPin *Peer() const { return peer_.Get(); }
    bool IsConnected()
    {
        std::lock_guard<std::recursive_mutex> hold(filter_.lock);
        return bool(peer_);
    }

protected:
    DirectShowPin(FilterCore &filter, PIN_DIRECTION direction, std::wstring name)
        : filter_(filter), direction_(direction), name_(std::move(name))
    {
    }
    ~DirectShowPin() { FreeMediaType(type_); }

    // The checks that start Connect and ReceiveConnection, in the platform's order: the pin's
    // direction, the pointers, already connected, not stopped. Call it under the lock.
    HRESULT CheckConnection(PIN_DIRECTION wanted, bool pointersGiven)
    {
        if (direction_ != wanted)
            return E_UNEXPECTED;
        if (!pointersGiven)
            return E_POINTER;
        if (peer_)
            return VFW_E_ALREADY_CONNECTED;
        return filter_.State() == State_Stopped ? S_OK : VFW_E_NOT_STOPPED;
    }
    // Keeps the peer and a copy of the type as the pin's connection; call it under the lock.
    HRESULT Keep(IPin *peer, const AM_MEDIA_TYPE &type)
    {
        AM_MEDIA_TYPE copy;
        const HRESULT hr = CopyMediaType(copy, type);
        if (FAILED(hr))
            return hr;
        FreeMediaType(type_);
        type_ = copy;
        peer_ = peer;
        return S_OK;
    }
    // Called under the lock as the connection ends, for what the pin keeps beside it.
    virtual void Disconnected() {}

    FilterCore &filter_;
    ComPtr<IPin> peer_;
    AM_MEDIA_TYPE type_{};

private:
    const PIN_DIRECTION direction_;
    const std::wstring name_;
};

}  // namespace hv
