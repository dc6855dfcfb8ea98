// Doubles for the capture sequences: a builder and a graph that write every call into one log
// and answer what each test scripts, and frame counters.
#pragma once

#include "graph_doubles.h"

#include <map>
#include <string>
#include <vector>

// The names the log uses for categories, types and filters.
std::string GuidName(const GUID *id);

// A capture graph builder whose calls go into a log ("RenderStream capture video vidcap mux"),
// each answered from results by its log line (S_OK when not listed).
class ScriptedBuilder : public ComDouble<ICaptureGraphBuilder2> {
public:
    explicit ScriptedBuilder(std::vector<std::string> &log) : log(log) {}

    HRESULT STDMETHODCALLTYPE SetFiltergraph(IGraphBuilder *) override { return Answer("SetFiltergraph"); }
    HRESULT STDMETHODCALLTYPE GetFiltergraph(IGraphBuilder **) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetOutputFileName(const GUID *type, LPCOLESTR file, IBaseFilter **filter,
                                                IFileSinkFilter **sink) override;
    HRESULT STDMETHODCALLTYPE FindInterface(const GUID *category, const GUID *type, IBaseFilter *filter,
                                            REFIID id, void **out) override;
    HRESULT STDMETHODCALLTYPE RenderStream(const GUID *category, const GUID *type, IUnknown *source,
                                           IBaseFilter *compressor, IBaseFilter *renderer) override;
    HRESULT STDMETHODCALLTYPE ControlStream(const GUID *category, const GUID *type, IBaseFilter *filter,
                                            REFERENCE_TIME *start, REFERENCE_TIME *stop, WORD startCookie,
                                            WORD stopCookie) override;
    HRESULT STDMETHODCALLTYPE AllocCapFile(LPCOLESTR, DWORDLONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CopyCaptureFile(LPOLESTR, LPOLESTR, int, IAMCopyCaptureFileProgress *) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE FindPin(IUnknown *source, PIN_DIRECTION direction, const GUID *category,
                                      const GUID *type, BOOL unconnected, int index, IPin **pin) override;

    // Names the objects the log should know by name.
    void Name(IUnknown *object, std::string name) { names[object] = std::move(name); }
    std::string NameOf(IUnknown *object) const;

    std::vector<std::string> &log;
    std::map<std::string, HRESULT> results;
    std::map<std::string, hv::ComPtr<IUnknown>> interfaces;  // FindInterface answers, by log line
    hv::ComPtr<IBaseFilter> mux;  // what SetOutputFileName hands out
    hv::ComPtr<IFileSinkFilter> sink;

private:
    HRESULT Answer(const std::string &line);
    std::map<IUnknown *, std::string> names;
};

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

    hv::ComPtr<ScriptedBuilder> builder;
    hv::ComPtr<ControlledGraph> graph;
    hv::ComPtr<FakeFilter> video, audio;
};
