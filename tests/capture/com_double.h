// Test doubles as COM objects: reference counted, answering QueryInterface for their interfaces,
// and able to hide one as a real object of their kind may lack it.
#pragma once

#include <windows.h>
#include <unknwn.h>
#include "com_object.h"
#include "win32_support.h"

#include <utility>

template <class... Interfaces>
class ComDouble : public hv::ComObject<Interfaces...> {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void **out) override
    {
        if (out && !Exposes(id)) {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        return hv::ComObject<Interfaces...>::QueryInterface(id, out);
    }

    // A double may hide one of its interfaces, as a real object of that kind would lack it.
    virtual bool Exposes(REFIID) const { return true; }
};

// An enumerator over a fixed list, as the platform's are.
template <class Enum, class Item, class Entry = hv::ComPtr<Item>>
using FakeEnum = hv::ListEnumerator<Enum, Item, Entry>;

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
