// Doubles for the capture sequences: the logging graph, stream configurations and the device.
#include "sequence_doubles.h"
#include "dshow_services.h"

HRESULT ControlledGraph::QueryInterface(REFIID id, void **out)
{
    // Only IMediaControl is answered here, and only with a non-null out; when hasControl is false,
    // *out is cleared and E_NOINTERFACE returned, so a graph without that interface can be
    // modelled.
    if (out && id == IID_IMediaControl) {
        *out = nullptr;
        if (!hasControl)
            return E_NOINTERFACE;
        *out = static_cast<IMediaControl *>(this);
        // The caller owns the returned reference, as the COM rule for QueryInterface requires.
        AddRef();
        return S_OK;
    }
    return FakeGraph::QueryInterface(id, out);
}

FakeStreamConfig::FakeStreamConfig(const GUID &major, LONG width, LONG height)
{
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    type.majortype = major;
    type.formattype = FORMAT_VideoInfo;
    type.cbFormat = sizeof info;
    // pbFormat points into this object's own info, so type stays valid only while the object
    // lives.
    type.pbFormat = reinterpret_cast<BYTE *>(&info);
}

HRESULT FakeStreamConfig::GetFormat(AM_MEDIA_TYPE **out)
{
    *out = CreateMediaType(type);
    return *out ? S_OK : E_OUTOFMEMORY;
}

void ScriptedDevice::MakeScriptedDevice(std::vector<std::string> &log)
{
    // The builder and the graph are given the same log.
    builder = MakeDouble<FakeCaptureGraphBuilder>(log);
    graph = MakeDouble<ControlledGraph>(log);
    video = MakeDouble<FakeFilter>(L"vidcap");
    audio = MakeDouble<FakeFilter>(L"audcap");
    builder->Name(static_cast<IBaseFilter *>(video.Get()), "vidcap");
    builder->Name(static_cast<IBaseFilter *>(audio.Get()), "audcap");
}
