// Media-type and text copies for our DirectShow filters and pins.
#include "dshow_filter.h"

#include <cstring>

namespace hv {

void FreeMediaType(AM_MEDIA_TYPE &type)
{
    // Frees what the structure owns but not the structure; the cleared pointers make a second call
    // harmless.
    if (type.pbFormat) {
        CoTaskMemFree(type.pbFormat);
        type.pbFormat = nullptr;
    }
    type.cbFormat = 0;
    if (type.pUnk) {
        type.pUnk->Release();
        type.pUnk = nullptr;
    }
}

// For structures from CoTaskMemAlloc, as CreateMediaType makes; null is ignored.
void DeleteMediaType(AM_MEDIA_TYPE *type)
{
    if (!type)
        return;
    FreeMediaType(*type);
    CoTaskMemFree(type);
}

HRESULT CopyMediaType(AM_MEDIA_TYPE &target, const AM_MEDIA_TYPE &source)
{
    // The assignment copies pointers shallowly; the format block is then duplicated and pUnk given
    // its own reference. On failure target is zeroed so it owns nothing, and a zero size or null
    // block yields neither.
    target = source;
    if (source.cbFormat && source.pbFormat) {
        target.pbFormat = static_cast<BYTE *>(CoTaskMemAlloc(source.cbFormat));
        if (!target.pbFormat) {
            target = AM_MEDIA_TYPE{};
            return E_OUTOFMEMORY;
        }
        memcpy(target.pbFormat, source.pbFormat, source.cbFormat);
    } else {
        target.pbFormat = nullptr;
        target.cbFormat = 0;
    }
    if (target.pUnk)
        target.pUnk->AddRef();
    return S_OK;
}

AM_MEDIA_TYPE *CreateMediaType(const AM_MEDIA_TYPE &source)
{
    auto *type = static_cast<AM_MEDIA_TYPE *>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
    if (type && FAILED(CopyMediaType(*type, source))) {
        CoTaskMemFree(type);
        type = nullptr;
    }
    return type;
}

HRESULT CopyText(const wchar_t *text, LPWSTR *out)
{
    if (!out)
        return E_POINTER;
    // The size counts the terminator; the caller frees the copy with CoTaskMemFree.
    const size_t bytes = (wcslen(text) + 1) * sizeof(wchar_t);
    *out = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    if (!*out)
        return E_OUTOFMEMORY;
    memcpy(*out, text, bytes);
    return S_OK;
}

}  // namespace hv
