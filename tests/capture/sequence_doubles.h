// Doubles for the capture sequences: a graph that writes its media control calls into the
// builder's log, a file sink, frame counters and stream configurations.
#pragma once

#include "graph_doubles.h"

#include <string>
#include <vector>

// A filter graph with media control whose Run, Pause and Stop go into the log.
class ControlledGraph : public FakeGraph, public IMediaControl {
public:
    explicit ControlledGraph(std::vector<std::string> &log) : log(log) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void **out) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return FakeGraph::AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return FakeGraph::Release(); }

    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo **) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR *, UINT, LCID, DISPID *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS *, VARIANT *, EXCEPINFO *,
                                     UINT *) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Run() override { return Answer("Run", runResult); }
    HRESULT STDMETHODCALLTYPE Pause() override { return Answer("Pause", pauseResult); }
    HRESULT STDMETHODCALLTYPE Stop() override { return Answer("Stop", stopResult); }
    HRESULT STDMETHODCALLTYPE GetState(LONG, OAFilterState *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RenderFile(BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE AddSourceFilter(BSTR, IDispatch **) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_FilterCollection(IDispatch **) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_RegFilterCollection(IDispatch **) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE StopWhenReady() override { return E_NOTIMPL; }

    std::vector<std::string> &log;
    bool hasControl = true;
    HRESULT runResult = S_OK, pauseResult = S_OK, stopResult = S_OK;

private:
    HRESULT Answer(const char *call, HRESULT result)
    {
        log.push_back(call);
        return result;
    }
};

// A file writer's sink interface, for SetOutputFileName to hand out.
class FakeSink : public ComDouble<IFileSinkFilter> {
public:
    HRESULT STDMETHODCALLTYPE SetFileName(LPCOLESTR, const AM_MEDIA_TYPE *) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetCurFile(LPOLESTR *, AM_MEDIA_TYPE *) override { return E_NOTIMPL; }
};

// A capture pin's frame counters.
class FakeCounts : public ComDouble<IAMDroppedFrames> {
public:
    HRESULT STDMETHODCALLTYPE GetNumDropped(LONG *count) override
    {
        *count = dropped;
        return result;
    }
    HRESULT STDMETHODCALLTYPE GetNumNotDropped(LONG *count) override
    {
        *count = delivered;
        return result;
    }
    HRESULT STDMETHODCALLTYPE GetDroppedInfo(LONG, LONG *, LONG *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetAverageFrameSize(LONG *size) override
    {
        *size = averageSize;
        return S_OK;
    }

    LONG dropped = 0, delivered = 0, averageSize = 0;
    HRESULT result = S_OK;
};

// A capture pin's stream configuration whose format is a VIDEOINFOHEADER of a size, under a major
// type (MEDIATYPE_Interleaved for a device that carries its audio in the same stream).
class FakeStreamConfig : public ComDouble<IAMStreamConfig> {
public:
    FakeStreamConfig(const GUID &major, LONG width, LONG height);

    HRESULT STDMETHODCALLTYPE SetFormat(AM_MEDIA_TYPE *) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetFormat(AM_MEDIA_TYPE **type) override;
    HRESULT STDMETHODCALLTYPE GetNumberOfCapabilities(int *, int *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetStreamCaps(int, AM_MEDIA_TYPE **, BYTE *) override { return E_NOTIMPL; }

    AM_MEDIA_TYPE type{};
    VIDEOINFOHEADER info{};
};

// The doubles the capture sequences run against: a scripted builder and a graph that write into
// one log, and the video and audio capture filters, which the log calls "vidcap" and "audcap".
struct ScriptedDevice {
    void MakeScriptedDevice(std::vector<std::string> &log);

    hv::ComPtr<FakeCaptureGraphBuilder> builder;
    hv::ComPtr<ControlledGraph> graph;
    hv::ComPtr<FakeFilter> video, audio;
};
