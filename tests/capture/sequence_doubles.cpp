// Doubles for the capture sequences: the logging builder and graph.
#include "sequence_doubles.h"
#include "dshow_services.h"

std::string GuidName(const GUID *id)
{
    static const struct {
        const GUID *id;
        const char *name;
    } known[] = {
        {&PIN_CATEGORY_CAPTURE, "capture"},  {&PIN_CATEGORY_PREVIEW, "preview"},
        {&PIN_CATEGORY_CC, "cc"},            {&PIN_CATEGORY_VBI, "vbi"},
        {&MEDIATYPE_Interleaved, "interleaved"}, {&MEDIATYPE_Video, "video"},
        {&MEDIATYPE_Audio, "audio"},         {&MEDIASUBTYPE_Avi, "avi"},
        {&IID_IAMDroppedFrames, "IAMDroppedFrames"}, {&IID_IAMStreamConfig, "IAMStreamConfig"},
        {&LOOK_UPSTREAM_ONLY, "upstream"},   {&IID_IAMCrossbar, "IAMCrossbar"},
        {&IID_IAMTVTuner, "IAMTVTuner"},     {&IID_IAMTVAudio, "IAMTVAudio"},
        {&IID_IAMVideoCompression, "IAMVideoCompression"}, {&IID_IAMVfwCaptureDialogs, "IAMVfwCaptureDialogs"},
    };
    if (!id)
        return "-";
    for (const auto &k : known)
        if (*k.id == *id)
            return k.name;
    return "other";
}

std::string ScriptedBuilder::NameOf(IUnknown *object) const
{
    if (!object)
        return "-";
    auto found = names.find(object);
    return found == names.end() ? "?" : found->second;
}

HRESULT ScriptedBuilder::Answer(const std::string &line)
{
    log.push_back(line);
    auto found = results.find(line);
    return found == results.end() ? S_OK : found->second;
}

HRESULT ScriptedBuilder::SetOutputFileName(const GUID *type, LPCOLESTR, IBaseFilter **filter, IFileSinkFilter **sink)
{
    HRESULT hr = Answer("SetOutputFileName " + GuidName(type));
    if (FAILED(hr))
        return hr;
    *filter = mux.Get();
    if (*filter)
        (*filter)->AddRef();
    *sink = this->sink.Get();
    if (*sink)
        (*sink)->AddRef();
    return hr;
}

HRESULT ScriptedBuilder::FindInterface(const GUID *category, const GUID *type, IBaseFilter *filter, REFIID id,
                                       void **out)
{
    const std::string line =
        "FindInterface " + GuidName(category) + " " + GuidName(type) + " " + NameOf(filter) + " " + GuidName(&id);
    HRESULT hr = Answer(line);
    *out = nullptr;
    auto found = interfaces.find(line);
    if (FAILED(hr) || found == interfaces.end())
        return FAILED(hr) ? hr : E_NOINTERFACE;
    return found->second->QueryInterface(id, out);
}

HRESULT ScriptedBuilder::RenderStream(const GUID *category, const GUID *type, IUnknown *source, IBaseFilter *compressor,
                                      IBaseFilter *renderer)
{
    return Answer("RenderStream " + GuidName(category) + " " + GuidName(type) + " " + NameOf(source) + " " +
                  NameOf(compressor) + " " + NameOf(renderer));
}

HRESULT ScriptedBuilder::ControlStream(const GUID *category, const GUID *type, IBaseFilter *filter,
                                       REFERENCE_TIME *start, REFERENCE_TIME *stop, WORD startCookie, WORD stopCookie)
{
    char times[80];
    snprintf(times, sizeof times, " %s %llx %d %d", start ? "start" : "now", stop ? (unsigned long long)*stop : 0ull,
             startCookie, stopCookie);
    return Answer("ControlStream " + GuidName(category) + " " + GuidName(type) + " " + NameOf(filter) + times);
}

HRESULT ScriptedBuilder::FindPin(IUnknown *source, PIN_DIRECTION, const GUID *category, const GUID *, BOOL, int,
                                 IPin **pin)
{
    *pin = nullptr;
    HRESULT hr = Answer("FindPin " + NameOf(source) + " " + GuidName(category));
    return SUCCEEDED(hr) ? VFW_E_NOT_FOUND : hr;
}

HRESULT ControlledGraph::QueryInterface(REFIID id, void **out)
{
    if (out && id == IID_IMediaControl) {
        *out = nullptr;
        if (!hasControl)
            return E_NOINTERFACE;
        *out = static_cast<IMediaControl *>(this);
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
    type.pbFormat = reinterpret_cast<BYTE *>(&info);
}

HRESULT FakeStreamConfig::GetFormat(AM_MEDIA_TYPE **out)
{
    *out = CreateMediaType(type);
    return *out ? S_OK : E_OUTOFMEMORY;
}

void ScriptedDevice::MakeScriptedDevice(std::vector<std::string> &log)
{
    builder = MakeDouble<ScriptedBuilder>(log);
    graph = MakeDouble<ControlledGraph>(log);
    video = MakeDouble<FakeFilter>(L"vidcap");
    audio = MakeDouble<FakeFilter>(L"audcap");
    builder->Name(static_cast<IBaseFilter *>(video.Get()), "vidcap");
    builder->Name(static_cast<IBaseFilter *>(audio.Get()), "audcap");
}
