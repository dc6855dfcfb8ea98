// Holders for what COM calls hand to their caller inside a structure: a CoTaskMem array of ids
// (CAUUID) and a pin's description with its filter reference (PIN_INFO).
#pragma once

#include <ocidl.h>
#include <strmif.h>

namespace hv {

// Frees what the structure it holds owns, once, whatever way the holder goes. Receive() gives
// the structure to a call that fills it, freeing what it held before. Neither copied nor moved:
// it lives in the function that asked.
template <class Value, void (*Free)(Value &)>
class StructHolder {
public:
    StructHolder() = default;
    ~StructHolder() { Free(value); }
    StructHolder(const StructHolder &) = delete;
    StructHolder &operator=(const StructHolder &) = delete;

    Value *Receive()
    {
        Free(value);
        value = Value{};
        return &value;
    }
    const Value &operator*() const { return value; }
    const Value *operator->() const { return &value; }

protected:
    Value value{};
};

namespace com_detail {
inline void FreeUuids(CAUUID &uuids)
{
    CoTaskMemFree(uuids.pElems);
}
inline void ReleaseFilter(PIN_INFO &info)
{
    if (info.pFilter)
        info.pFilter->Release();
}
}  // namespace com_detail

// A counted array of ids whose elements the callee allocated (ISpecifyPropertyPages::GetPages).
using CoTaskUuids = StructHolder<CAUUID, com_detail::FreeUuids>;

// IPin::QueryPinInfo's answer: its filter's reference released with the holder, unless handed
// on with DetachFilter.
class PinInfo : public StructHolder<PIN_INFO, com_detail::ReleaseFilter> {
public:
    IBaseFilter *DetachFilter()
    {
        IBaseFilter *filter = value.pFilter;
        value.pFilter = nullptr;
        return filter;
    }
};

}  // namespace hv
