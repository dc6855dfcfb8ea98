// The holders of what COM calls hand over inside a structure: every reference and block they
// are given goes exactly once.
#include "com_holders.h"
#include "graph_doubles.h"

#include <gtest/gtest.h>

#include <vector>

// Each case starts from a fresh filter and measures its count before any query, so the check at
// the end sees only what the holder left behind. For example, "filled again" takes two references
// through the same holder and still expects the count to return to before + 0.
TEST(PinInfo, ReleasesTheFilterOnceUnlessHandedOn)
{
    const struct {
        const char *name;
        int queries;  // QueryPinInfo answers received into the same holder
        bool detach;
        // Only the "handed on" case leaves one, because DetachFilter moves the holder's reference
        // into handed, and the test releases it itself after the check.
        ULONG extraAfter;  // references the holder leaves on the filter
    } cases[] = {
        {"never filled", 0, false, 0},
        {"filled once", 1, false, 0},
        {"filled again: the first reference goes too", 2, false, 0},
        {"handed on", 1, true, 1},
    };
    for (const auto &c : cases) {
        hv::ComPtr<FakeFilter> filter = MakeDouble<FakeFilter>();
        FakePin *pin = filter->AddPin(PINDIR_OUTPUT, L"out");
        const ULONG before = RefCount(filter.Get());
        IBaseFilter *handed = nullptr;
        {
            // The holder lives in its own block so that its destructor has run before the count is
            // compared below.
            hv::PinInfo info;
            for (int i = 0; i < c.queries; ++i) {
                // A second Receive on a filled holder must release the filter reference it already
                // holds, or "filled again" would end one reference above before.
                ASSERT_EQ(pin->QueryPinInfo(info.Receive()), S_OK) << c.name;
                EXPECT_EQ(info->pFilter, static_cast<IBaseFilter *>(filter.Get())) << c.name;
                EXPECT_EQ(info->dir, PINDIR_OUTPUT) << c.name;
            }
            if (c.detach) {
                handed = info.DetachFilter();
                // Once detached, pFilter is null, so the holder's destructor has nothing to
                // release and the reference belongs to handed alone.
                EXPECT_EQ(info->pFilter, nullptr) << c.name;
            }
        }
        EXPECT_EQ(RefCount(filter.Get()), before + c.extraAfter) << c.name;
        if (handed)
            handed->Release();
    }
}

namespace {

// Watches the task allocator: the blocks freed through it.
class FreeSpy final : public hv::ComObject<IMallocSpy> {
public:
    // Each non-null block passed to the task allocator's free, in the order the frees happened.
    std::vector<void *> freed;

    SIZE_T STDMETHODCALLTYPE PreAlloc(SIZE_T size) override { return size; }
    void *STDMETHODCALLTYPE PostAlloc(void *actual) override { return actual; }
    // The request is returned unchanged so the free goes ahead; a null request is not recorded.
    void *STDMETHODCALLTYPE PreFree(void *request, BOOL) override
    {
        if (request)
            freed.push_back(request);
        return request;
    }
    void STDMETHODCALLTYPE PostFree(BOOL) override {}
    // Reallocation passes the block and size through untouched.
    SIZE_T STDMETHODCALLTYPE PreRealloc(void *request, SIZE_T size, void **newRequest, BOOL) override
    {
        *newRequest = request;
        return size;
    }
    void *STDMETHODCALLTYPE PostRealloc(void *actual, BOOL) override { return actual; }
    void *STDMETHODCALLTYPE PreGetSize(void *request, BOOL) override { return request; }
    SIZE_T STDMETHODCALLTYPE PostGetSize(SIZE_T actual, BOOL) override { return actual; }
    void *STDMETHODCALLTYPE PreDidAlloc(void *request, BOOL) override { return request; }
    int STDMETHODCALLTYPE PostDidAlloc(void *, BOOL, int actual) override { return actual; }
    void STDMETHODCALLTYPE PreHeapMinimize() override {}
    void STDMETHODCALLTYPE PostHeapMinimize() override {}
};

}  // namespace

TEST(CoTaskUuids, FreesEachBlockTheCalleeAllocatedOnce)
{
    hv::ComPtr<FreeSpy> spy = MakeDouble<FreeSpy>();
    // Once the spy is registered, COM's task allocator calls it on every free until
    // CoRevokeMallocSpy at the end.
    ASSERT_EQ(CoRegisterMallocSpy(spy.Get()), S_OK);
    const PageList list = {{CLSID_VideoInputDeviceCategory, CLSID_AudioInputDeviceCategory}};
    void *first = nullptr, *second = nullptr;
    {
        hv::CoTaskUuids pages;
        // An empty holder has no block.
        EXPECT_EQ(pages->pElems, nullptr);
        ASSERT_EQ(list.Give(pages.Receive()), S_OK);
        ASSERT_EQ(pages->cElems, 2u);
        EXPECT_EQ(pages->pElems[1], CLSID_AudioInputDeviceCategory);
        // The first block's address is kept so it can be matched against what the spy saw freed.
        first = pages->pElems;
        // Filled again: the first block goes before the callee writes.
        ASSERT_EQ(list.Give(pages.Receive()), S_OK);
        second = pages->pElems;
        // So far only the first block has gone, freed by the second Receive.
        EXPECT_EQ(spy->freed, std::vector<void *>{first});
    }
    // Leaving the block frees the second block: each block is freed exactly once, first before
    // second.
    EXPECT_EQ(spy->freed, (std::vector<void *>{first, second}));
    EXPECT_EQ(CoRevokeMallocSpy(), S_OK);
}
