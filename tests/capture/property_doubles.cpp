// Doubles for the Capture menu's property items.
#include "property_doubles.h"
#include "dshow_services.h"

HRESULT FakePropertyPage::GetPageInfo(PROPPAGEINFO *info)
{
    if (!info)
        return E_POINTER;
    *info = PROPPAGEINFO{};
    // The size field is set after the struct is zeroed so the caller sees a filled-in
    // PROPPAGEINFO, and the page always reports a fixed 200 by 100 size.
    info->cb = sizeof *info;
    info->size = {200, 100};
    // The result of copying the title into pszTitle is this method's result.
    return CopyText(title.c_str(), &info->pszTitle);
}

HRESULT FakePropertyPage::SetObjects(ULONG count, IUnknown **objects)
{
    // A zero count succeeds before the null check, so SetObjects(0, nullptr) is accepted and
    // leaves `given` unchanged.
    if (count == 0)
        return S_OK;
    if (!objects)
        return E_POINTER;
    // Each non-empty call adds one inner list holding the count pointers, in the order the calls
    // came.
    given.emplace_back(objects, objects + count);
    return S_OK;
}
