// A reference-counted COM object base for test doubles: answers QueryInterface for its interfaces.
#pragma once

#include <windows.h>
#include <unknwn.h>
#include "win32_support.h"

#include <utility>

// The interface id a double answers for I; specialised where a header gives I no __uuidof.
template <class I>
struct InterfaceIdOf {
    static const IID &Get() { return __uuidof(I); }
};

template <class First, class... Rest>
class ComDouble : public First, public Rest... {
public:
    virtual ~ComDouble() = default;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void **out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (id == __uuidof(IUnknown))
            *out = static_cast<First *>(this);
        else
            Find<First, Rest...>(id, out);
        if (!*out || !Exposes(id)) {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(InterlockedIncrement(&refs)); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        LONG left = InterlockedDecrement(&refs);
        if (left == 0)
            delete this;
        return ULONG(left);
    }

    // A double may hide one of its interfaces, as a real object of that kind would lack it.
    virtual bool Exposes(REFIID) const { return true; }

    LONG refs = 1;

private:
    template <class I, class... More>
    void Find(REFIID id, void **out)
    {
        if (id == InterfaceIdOf<I>::Get()) {
            *out = static_cast<I *>(this);
            return;
        }
        if constexpr (sizeof...(More) > 0)
            Find<More...>(id, out);
    }
};

// The object's reference count as its next AddRef/Release pair shows it.
template <class T>
ULONG RefCount(T *object)
{
    object->AddRef();
    return object->Release();
}

// A new double held by one ComPtr only (mingw-w64's ComPtr::Attach would add a reference).
template <class T, class... Args>
hv::ComPtr<T> MakeDouble(Args &&...args)
{
    hv::ComPtr<T> object(new T(std::forward<Args>(args)...));
    object.Get()->Release();
    return object;
}
