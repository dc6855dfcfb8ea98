// The base of our DirectShow filters and pins: state changes, clock, graph membership, pin
// enumeration, and connections made, refused, described and broken under the filter's lock.
#include "dshow_filter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using hv::ComPtr;

class Relay;

// A pin of a relay: the input takes video only; the output offers the input's type. A pin that
// asks its connector calls back into it while taking a connection, as some platform pins do.
class RelayPin final : public hv::DirectShowPin<> {
public:
    // The constructor is defined after Relay, because binding a Relay to the base filter reference
    // that DirectShowPin takes needs Relay to be a complete type.
    RelayPin(Relay &relay, PIN_DIRECTION direction, const wchar_t *name);

    HRESULT STDMETHODCALLTYPE Connect(IPin *receivePin, const AM_MEDIA_TYPE *type) override
    {
        std::lock_guard<std::recursive_mutex> hold(filter_.lock);
        HRESULT hr = CheckConnection(PINDIR_OUTPUT, receivePin && type);
        if (SUCCEEDED(hr))
            hr = receivePin->ReceiveConnection(this, type);
        return SUCCEEDED(hr) ? Keep(receivePin, *type) : hr;
    }
    HRESULT STDMETHODCALLTYPE ReceiveConnection(IPin *connector, const AM_MEDIA_TYPE *type) override
    {
        // Asks the connecting pin about itself while it is still inside its own Connect. The peer
        // starts as a non-null marker so that the check shows ConnectedTo wrote nullptr.
        // askedConnector keeps the answer, which is VFW_E_NOT_CONNECTED because the connector's
        // Keep has not run yet.
        if (asksConnector && connector) {
            IPin *peer = reinterpret_cast<IPin *>(1);
            askedConnector = connector->ConnectedTo(&peer);
            EXPECT_EQ(peer, nullptr);
        }
        return DirectShowPin::ReceiveConnection(connector, type);
    }
    // Only the major type is checked. An audio type gets S_FALSE, which the base ReceiveConnection
    // reports as VFW_E_TYPE_NOT_ACCEPTED.
    HRESULT STDMETHODCALLTYPE QueryAccept(const AM_MEDIA_TYPE *type) override
    {
        return type && type->majortype == MEDIATYPE_Video ? S_OK : S_FALSE;
    }
    // The connections made here always pass an explicit media type, so nothing here calls this
    // enumerator.
    HRESULT STDMETHODCALLTYPE EnumMediaTypes(IEnumMediaTypes **) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EndOfStream() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE BeginFlush() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE EndFlush() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override { return S_OK; }

    bool asksConnector = false;
    HRESULT askedConnector = E_FAIL;
    // Raised by the Disconnected hook. A Disconnect that succeeds raises it once; a Disconnect
    // answering S_FALSE on an unconnected pin leaves it as it was.
    int disconnected = 0;  // how often the connection's own things were dropped

private:
    void Disconnected() override { ++disconnected; }
};

// {6A0C7E52-3B1D-4F8A-9C2E-5D4B3A291F07}
const CLSID kRelayId = {0x6a0c7e52, 0x3b1d, 0x4f8a, {0x9c, 0x2e, 0x5d, 0x4b, 0x3a, 0x29, 0x1f, 0x07}};

// A filter with an input and an output pin whose state changes may be refused.
class Relay final : public hv::DirectShowFilter<> {
public:
    // The pins receive *this during construction. They only take the reference here; the filter is
    // used later.
    Relay() : DirectShowFilter(kRelayId), input(*this, PINDIR_INPUT, L"In"), output(*this, PINDIR_OUTPUT, L"Out") {}

    RelayPin input, output;
    // Returned only for a change out of Stopped into Paused or Running. Stop and the changes
    // between Paused and Running always answer S_OK.
    HRESULT refusal = S_OK;  // what a change from Stopped answers
    // Every call of the hook is recorded as a (from, to) pair, refused calls included, so a test
    // can count how many transitions the base made.
    std::vector<std::pair<FILTER_STATE, FILTER_STATE>> changes;

private:
    // This order is the order EnumPins gives, In before Out, and FindPin matches against these
    // pins' names.
    std::vector<IPin *> Pins() override { return {&input, &output}; }
    HRESULT ChangeState(FILTER_STATE from, FILTER_STATE to, REFERENCE_TIME) override
    {
        changes.emplace_back(from, to);
        // When this answers a failure, the base keeps its old state (Stopped), as the refused
        // cases show.
        return from == State_Stopped && to != State_Stopped ? refusal : S_OK;
    }
};

RelayPin::RelayPin(Relay &relay, PIN_DIRECTION direction, const wchar_t *name) : DirectShowPin(relay, direction, name)
{
}

// A new relay held by one ComPtr only.
ComPtr<Relay> MakeRelay()
{
    ComPtr<Relay> relay(new Relay());
    relay.Get()->Release();
    return relay;
}

// Reads the reference count without changing it: the AddRef raises it by one, and the value
// Release returns is the count from before the pair.
ULONG Count(IUnknown *object)
{
    object->AddRef();
    return object->Release();
}

// A video type with a format block, so that a copy shows as a block of its own.
struct VideoType {
    VideoType()
    {
        type.majortype = MEDIATYPE_Video;
        type.subtype = MEDIASUBTYPE_RGB32;
        type.formattype = FORMAT_VideoInfo;
        type.cbFormat = sizeof block;
        type.pbFormat = block;
    }
    BYTE block[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    AM_MEDIA_TYPE type{};
};

// Every case builds a fresh relay, so it starts Stopped and makes exactly one transition. The
// single recorded change shows that Run from Stopped calls the hook once, going straight to
// Running.
TEST(DirectShowFilter, ChangesStateThroughItsHookAndKeepsItWhenRefused)
{
    struct Case {
        const char *name;
        HRESULT refusal;
        HRESULT (*change)(IBaseFilter *);
        FILTER_STATE after;
    } cases[] = {
        {"pause", S_OK, [](IBaseFilter *f) { return f->Pause(); }, State_Paused},
        {"run", S_OK, [](IBaseFilter *f) { return f->Run(5); }, State_Running},
        {"stop", S_OK, [](IBaseFilter *f) { return f->Stop(); }, State_Stopped},
        {"pause refused", E_ACCESSDENIED, [](IBaseFilter *f) { return f->Pause(); }, State_Stopped},
        {"run refused", E_ACCESSDENIED, [](IBaseFilter *f) { return f->Run(5); }, State_Stopped},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ComPtr<Relay> relay = MakeRelay();
        relay->refusal = c.refusal;
        EXPECT_EQ(c.change(relay.Get()), c.refusal);
        // The state starts as Running so that the check shows GetState actually wrote a value.
        FILTER_STATE state = State_Running;
        EXPECT_EQ(relay->GetState(0, &state), S_OK);
        EXPECT_EQ(state, c.after);
        ASSERT_EQ(relay->changes.size(), 1u);
        EXPECT_EQ(relay->changes[0].first, State_Stopped);
        EXPECT_EQ(relay->GetState(0, nullptr), E_POINTER);
    }
}

TEST(DirectShowFilter, NamesItsClassGraphAndPins)
{
    ComPtr<Relay> relay = MakeRelay();
    CLSID id{};
    EXPECT_EQ(relay->GetClassID(&id), S_OK);
    EXPECT_EQ(id, kRelayId);

    // A name longer than the platform's 128 characters is cut; leaving the graph leaves none.
    const std::wstring longName(200, L'n');
    // A null graph is allowed and the name is still taken. A 200-character name keeps
    // MAX_FILTER_NAME - 1 = 127 characters plus the terminator.
    EXPECT_EQ(relay->JoinFilterGraph(nullptr, longName.c_str()), S_OK);
    FILTER_INFO info{};
    EXPECT_EQ(relay->QueryFilterInfo(&info), S_OK);
    EXPECT_EQ(std::wstring(info.achName), longName.substr(0, MAX_FILTER_NAME - 1));
    EXPECT_EQ(info.pGraph, nullptr);
    // A null name empties the stored name.
    EXPECT_EQ(relay->JoinFilterGraph(nullptr, nullptr), S_OK);
    EXPECT_EQ(relay->QueryFilterInfo(&info), S_OK);
    EXPECT_STREQ(info.achName, L"");
    EXPECT_EQ(relay->QueryFilterInfo(nullptr), E_POINTER);

    // Pins in order, found by id, each holding the filter while it is held.
    ComPtr<IEnumPins> pins;
    ASSERT_EQ(relay->EnumPins(&pins), S_OK);
    IPin *listed[3] = {};
    ULONG fetched = 0;
    // Asking for three pins when the filter has two gives S_FALSE, and fetched reports how many
    // were filled.
    EXPECT_EQ(pins->Next(3, listed, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 2u);
    EXPECT_EQ(listed[0], static_cast<IPin *>(&relay->input));
    EXPECT_EQ(listed[1], static_cast<IPin *>(&relay->output));
    EXPECT_EQ(Count(relay.Get()), 5u);  // the holder's, the enumerator's two and the two pins given
    listed[0]->Release();
    listed[1]->Release();
    // Releasing both pins and the enumerator gives back the four references counted above, leaving
    // only the holder's.
    pins.Reset();
    EXPECT_EQ(Count(relay.Get()), 1u);

    struct Find {
        const wchar_t *id;
        HRESULT result;
        IPin *pin;
    } finds[] = {{L"In", S_OK, &relay->input}, {L"Out", S_OK, &relay->output}, {L"in", VFW_E_NOT_FOUND, nullptr}};
    for (const Find &f : finds) {
        IPin *found = reinterpret_cast<IPin *>(1);
        EXPECT_EQ(relay->FindPin(f.id, &found), f.result);
        EXPECT_EQ(found, f.pin);
        if (found)
            found->Release();
    }

    PIN_INFO pinInfo{};
    ASSERT_EQ(relay->output.QueryPinInfo(&pinInfo), S_OK);
    EXPECT_EQ(pinInfo.pFilter, static_cast<IBaseFilter *>(relay.Get()));
    EXPECT_EQ(pinInfo.dir, PINDIR_OUTPUT);
    EXPECT_STREQ(pinInfo.achName, L"Out");
    // QueryPinInfo adds a reference to the filter, which the caller must release, as the next line
    // does.
    EXPECT_EQ(Count(relay.Get()), 2u);
    pinInfo.pFilter->Release();
    LPWSTR pinId = nullptr;
    ASSERT_EQ(relay->input.QueryId(&pinId), S_OK);
    EXPECT_STREQ(pinId, L"In");
    // The id comes from the COM task allocator, so the caller frees it with CoTaskMemFree.
    CoTaskMemFree(pinId);
}

TEST(DirectShowPin, TakesAConnectionAfterTheChecksInThePlatformsOrder)
{
    VideoType video;
    AM_MEDIA_TYPE audio = video.type;
    audio.majortype = MEDIATYPE_Audio;
    struct Case {
        const char *name;
        bool nullConnector;
        const AM_MEDIA_TYPE *type;
        bool connectedBefore;
        bool paused;
        HRESULT result;
    } cases[] = {
        {"no connector", true, &video.type, true, true, E_POINTER},
        {"no type", false, nullptr, true, true, E_POINTER},
        {"already connected", false, &audio, true, true, VFW_E_ALREADY_CONNECTED},
        {"not stopped", false, &audio, false, true, VFW_E_NOT_STOPPED},
        {"not accepted", false, &audio, false, false, VFW_E_TYPE_NOT_ACCEPTED},
        {"taken", false, &video.type, false, false, S_OK},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ComPtr<Relay> upstream = MakeRelay(), relay = MakeRelay();
        if (c.connectedBefore) {
            ASSERT_EQ(relay->input.ReceiveConnection(&upstream->output, &video.type), S_OK);
        }
        if (c.paused) {
            ASSERT_EQ(relay->Pause(), S_OK);
        }
        // The upstream filter's count before the call. A refused connection must leave it
        // unchanged, and a taken one raises it by exactly the one reference that the kept peer pin
        // holds.
        const ULONG before = Count(upstream.Get());
        EXPECT_EQ(relay->input.ReceiveConnection(c.nullConnector ? nullptr : &upstream->output, c.type), c.result);
        if (c.result != S_OK) {
            EXPECT_EQ(Count(upstream.Get()), before);
            continue;
        }
        EXPECT_EQ(Count(upstream.Get()), before + 1);
        IPin *peer = nullptr;
        EXPECT_EQ(relay->input.ConnectedTo(&peer), S_OK);
        EXPECT_EQ(peer, static_cast<IPin *>(&upstream->output));
        EXPECT_EQ(relay->input.Peer(), peer);
        peer->Release();
        AM_MEDIA_TYPE kept{};
        ASSERT_EQ(relay->input.ConnectionMediaType(&kept), S_OK);
        EXPECT_EQ(kept.majortype, MEDIATYPE_Video);
        ASSERT_EQ(kept.cbFormat, sizeof video.block);
        // The kept type has its own format block, a deep copy of the caller's bytes rather than
        // the caller's pointer. FreeMediaType then releases that copy.
        EXPECT_NE(kept.pbFormat, video.block);
        EXPECT_EQ(memcmp(kept.pbFormat, video.block, sizeof video.block), 0);
        hv::FreeMediaType(kept);
        // A pin of the wrong direction answers E_UNEXPECTED both to ReceiveConnection and to
        // Connect.
        EXPECT_EQ(relay->output.ReceiveConnection(&upstream->output, &video.type), E_UNEXPECTED);
        EXPECT_EQ(relay->input.Connect(&upstream->input, &video.type), E_UNEXPECTED);
    }
}

TEST(DirectShowPin, BreaksAConnectionOnlyWhileStopped)
{
    VideoType video;
    ComPtr<Relay> upstream = MakeRelay(), relay = MakeRelay();
    ASSERT_EQ(relay->input.ReceiveConnection(&upstream->output, &video.type), S_OK);
    // The reference count while connected. A successful Disconnect must give back exactly the one
    // reference the peer held.
    const ULONG connected = Count(upstream.Get());

    ASSERT_EQ(relay->Run(0), S_OK);
    // While the filter is running, Disconnect is refused and the connection stays.
    EXPECT_EQ(relay->input.Disconnect(), VFW_E_NOT_STOPPED);
    EXPECT_TRUE(relay->input.IsConnected());
    ASSERT_EQ(relay->Stop(), S_OK);
    EXPECT_EQ(relay->input.Disconnect(), S_OK);
    EXPECT_EQ(relay->input.disconnected, 1);
    EXPECT_EQ(Count(upstream.Get()), connected - 1);
    // A second Disconnect finds nothing to break: it answers S_FALSE and does not run the hook
    // again.
    EXPECT_EQ(relay->input.Disconnect(), S_FALSE);
    EXPECT_EQ(relay->input.disconnected, 1);

    IPin *peer = reinterpret_cast<IPin *>(1);
    EXPECT_EQ(relay->input.ConnectedTo(&peer), VFW_E_NOT_CONNECTED);
    EXPECT_EQ(peer, nullptr);
    EXPECT_EQ(relay->input.Peer(), nullptr);
    AM_MEDIA_TYPE kept;
    // The media type is filled with a non-zero pattern first, so that the checks below show the
    // failed call cleared pbFormat and majortype.
    memset(&kept, 0xCD, sizeof kept);
    EXPECT_EQ(relay->input.ConnectionMediaType(&kept), VFW_E_NOT_CONNECTED);
    EXPECT_EQ(kept.pbFormat, nullptr);
    EXPECT_EQ(kept.majortype, GUID_NULL);
    EXPECT_EQ(relay->input.ConnectedTo(nullptr), E_POINTER);
    EXPECT_EQ(relay->input.ConnectionMediaType(nullptr), E_POINTER);
}

// The output holds its filter's lock while the input it connects to asks it about itself: the
// lock lets the same thread in again.
TEST(DirectShowPin, AnswersAPeerThatCallsBackWhileConnecting)
{
    VideoType video;
    ComPtr<Relay> upstream = MakeRelay(), downstream = MakeRelay();
    downstream->input.asksConnector = true;
    // This succeeds even though the downstream input calls ConnectedTo on the upstream output
    // while that output holds its filter's lock.
    EXPECT_EQ(upstream->output.Connect(&downstream->input, &video.type), S_OK);
    EXPECT_EQ(downstream->input.askedConnector, VFW_E_NOT_CONNECTED);
    EXPECT_TRUE(upstream->output.IsConnected());
    EXPECT_TRUE(downstream->input.IsConnected());
}

}  // namespace
