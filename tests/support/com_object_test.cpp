// The COM object base: QueryInterface over its list, base interfaces, reference counting, and
// the list enumerator's Next, Skip, Reset and Clone.
#include "com_object.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using hv::ComPtr;

// Answers for IPersistStream, its base IPersist, and IClassFactory; says when it is deleted.
class Sample final : public hv::ComObject<hv::WithBases<IPersistStream, IPersist>, IClassFactory> {
public:
    explicit Sample(bool &deleted) : deleted(deleted) {}
    ~Sample() override { deleted = true; }

    HRESULT STDMETHODCALLTYPE GetClassID(CLSID *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE IsDirty() override { return S_FALSE; }
    HRESULT STDMETHODCALLTYPE Load(IStream *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Save(IStream *, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetSizeMax(ULARGE_INTEGER *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown *, REFIID, void **) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return E_NOTIMPL; }

private:
    bool &deleted;
};

ULONG Count(IUnknown *object)
{
    object->AddRef();
    return object->Release();
}

TEST(ComObject, AnswersForItsInterfacesTheirBasesAndNothingElse)
{
    bool deleted = false;
    auto *sample = new Sample(deleted);
    IUnknown *identity = static_cast<IPersistStream *>(sample);
    const struct {
        const char *name;
        IID id;
        void *expected;  // null: E_NOINTERFACE
    } cases[] = {
        {"IUnknown", IID_IUnknown, identity},
        {"IPersistStream", IID_IPersistStream, static_cast<IPersistStream *>(sample)},
        {"its base IPersist", IID_IPersist, static_cast<IPersistStream *>(sample)},
        {"IClassFactory", IID_IClassFactory, static_cast<IClassFactory *>(sample)},
        {"IStream", IID_IStream, nullptr},
        {"IPersistFile, another IPersist", IID_IPersistFile, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        void *out = reinterpret_cast<void *>(1);
        EXPECT_EQ(sample->QueryInterface(c.id, &out), c.expected ? S_OK : E_NOINTERFACE);
        EXPECT_EQ(out, c.expected);
        EXPECT_EQ(Count(identity), c.expected ? 2u : 1u);
        if (out)
            static_cast<IUnknown *>(out)->Release();
    }
    // Every interface gives the same identity.
    ComPtr<IUnknown> fromFactory;
    ASSERT_EQ(static_cast<IClassFactory *>(sample)->QueryInterface(IID_PPV_ARGS(fromFactory.GetAddressOf())), S_OK);
    EXPECT_EQ(fromFactory.Get(), identity);
    fromFactory.Reset();

    EXPECT_EQ(sample->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
    EXPECT_FALSE(deleted);
    EXPECT_EQ(identity->Release(), 0u);
    EXPECT_TRUE(deleted);
}

// A class on ComInterfaces with a constructor of its own that counts on its owner's count, as a
// filter's pins do.
class OwnersCount : public hv::ComInterfaces<IClassFactory> {
public:
    ULONG STDMETHODCALLTYPE AddRef() override { return ++owner; }
    ULONG STDMETHODCALLTYPE Release() override { return --owner; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown *, REFIID, void **) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return E_NOTIMPL; }

protected:
    explicit OwnersCount(ULONG &owner) : owner(owner) {}
    ~OwnersCount() = default;

    ULONG &owner;
};

// The same class counting its own references: its owner's count is left alone.
class CountsItsOwn final : public hv::Counted<OwnersCount> {
public:
    CountsItsOwn(ULONG &owner, bool &deleted) : Counted(owner), deleted(deleted) {}
    ~CountsItsOwn() override { deleted = true; }

private:
    bool &deleted;
};

TEST(Counted, GivesAClassOnABaseACountOfItsOwn)
{
    ULONG owner = 1;
    bool deleted = false;
    IClassFactory *object = new CountsItsOwn(owner, deleted);
    EXPECT_EQ(Count(object), 1u);
    ComPtr<IUnknown> identity;
    ASSERT_EQ(object->QueryInterface(IID_PPV_ARGS(identity.GetAddressOf())), S_OK);
    EXPECT_EQ(Count(object), 2u);
    identity.Reset();
    EXPECT_EQ(object->Release(), 0u);
    EXPECT_TRUE(deleted);
    EXPECT_EQ(owner, 1u);
}

// A new object held by one ComPtr only (mingw-w64's ComPtr::Attach would add a reference).
template <class T>
ComPtr<T> Adopt(T *object)
{
    ComPtr<T> held(object);
    object->Release();
    return held;
}

ComPtr<IUnknown> Entry(bool &deleted)
{
    return Adopt<IUnknown>(static_cast<IPersistStream *>(new Sample(deleted)));
}

TEST(ListEnumerator, HandsOutItsEntriesWithAReferenceAndCountsAsThePlatformDoes)
{
    bool deleted[3] = {};
    auto *list = new hv::ListEnumerator<IEnumUnknown, IUnknown>({Entry(deleted[0]), Entry(deleted[1]), Entry(deleted[2])});
    IUnknown *items[3] = {};
    ULONG fetched = 99;
    EXPECT_EQ(list->Next(2, items, &fetched), S_OK);
    EXPECT_EQ(fetched, 2u);
    EXPECT_EQ(Count(items[0]), 2u);  // the list's and ours
    EXPECT_EQ(list->Next(2, items + 2, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 1u);
    EXPECT_EQ(list->Next(1, items, nullptr), S_FALSE);
    EXPECT_EQ(list->Next(2, items, nullptr), E_POINTER);  // more than one needs a count

    // Skip answers S_OK only when it skipped as many as asked.
    const struct {
        ULONG from, skip;
        HRESULT result;
        ULONG next;  // fetched by a following Next(3)
    } skips[] = {{0, 0, S_OK, 3}, {0, 2, S_OK, 1}, {0, 3, S_OK, 0}, {1, 3, S_FALSE, 0}, {3, 1, S_FALSE, 0}};
    for (const auto &s : skips) {
        SCOPED_TRACE(testing::Message() << "from " << s.from << " skip " << s.skip);
        IUnknown *more[3] = {};
        list->Reset();
        ASSERT_EQ(list->Skip(s.from), S_OK);
        EXPECT_EQ(list->Skip(s.skip), s.result);
        list->Next(3, more, &fetched);
        EXPECT_EQ(fetched, s.next);
        for (ULONG i = 0; i < fetched; ++i)
            more[i]->Release();
    }

    // A clone goes on from the same place, on its own.
    list->Reset();
    list->Skip(1);
    ComPtr<IEnumUnknown> clone;
    ASSERT_EQ(list->Clone(clone.GetAddressOf()), S_OK);
    IUnknown *second = nullptr;
    ASSERT_EQ(clone->Next(1, &second, nullptr), S_OK);
    EXPECT_EQ(second, items[1]);
    second->Release();
    EXPECT_EQ(list->Next(1, &second, nullptr), S_OK);
    EXPECT_EQ(second, items[1]);
    second->Release();

    clone.Reset();
    list->Release();
    for (IUnknown *item : items)
        item->Release();
    EXPECT_TRUE(deleted[0] && deleted[1] && deleted[2]);
}

TEST(ListEnumerator, StopsWhereAnItemCannotBeMade)
{
    auto give = [](const std::wstring &text) -> LPOLESTR {
        if (text == L"no memory")
            return nullptr;
        auto *copy = static_cast<LPOLESTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
        wcscpy(copy, text.c_str());
        return copy;
    };
    ComPtr<IEnumString> list = Adopt<IEnumString>(
        new hv::ListEnumerator<IEnumString, OLECHAR, std::wstring>({L"one", L"no memory", L"three"}, give));
    LPOLESTR texts[3] = {};
    ULONG fetched = 0;
    EXPECT_EQ(list->Next(3, texts, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 1u);
    EXPECT_STREQ(texts[0], L"one");
    CoTaskMemFree(texts[0]);
    // The entry stays where it was: the next call tries it again.
    EXPECT_EQ(list->Next(1, texts, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);
}

}  // namespace
